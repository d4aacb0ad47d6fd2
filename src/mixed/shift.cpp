// Shifts: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Shl(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL Shr(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
