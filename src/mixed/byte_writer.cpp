// Two's-complement byte output: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL ToPByte(BigNumber *, uint8_t *, uint32_t *) { return E_INVALIDARG; }

}  // namespace ostrevan
