// Decimal text output: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL ToDec(BigNumber *, char *, int32_t *) { return E_INVALIDARG; }

}  // namespace ostrevan
