// Multiplication by machine words: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL MulLimb(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL MulLimbU(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL MulIntLimb(BigNumber *, IntLimb, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
