// Addition and subtraction with machine words: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL AddLimb(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL AddLimbU(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL AddIntLimb(BigNumber *, IntLimb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL SubLimb(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL LimbSub(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL SubLimbU(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL LimbSubU(BigNumber *, Limb, Limb *) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL SubIntLimb(BigNumber *, IntLimb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL IntLimbSub(BigNumber *, IntLimb, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
