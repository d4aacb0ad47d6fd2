// Powers: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Pow(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL PowU(BigNumber *, Limb, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
