// Division with machine words: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL DivModLimb(BigNumber *, Limb, BigNumber **, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL LimbDivMod(BigNumber *, Limb, BigNumber **, Limb *) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL DivModLimbU(BigNumber *, Limb, BigNumber **, Limb *) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL LimbDivModU(BigNumber *, Limb, Limb *, Limb *) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL DivModIntLimb(BigNumber *, IntLimb, BigNumber **, IntLimb *) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL IntLimbDivMod(BigNumber *, IntLimb, IntLimb *, IntLimb *) { return E_INVALIDARG; }

}  // namespace ostrevan
