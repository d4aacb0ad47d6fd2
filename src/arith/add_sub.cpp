// Addition and subtraction: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Add(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL AddU(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL Sub(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL SubU(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
