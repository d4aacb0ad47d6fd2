// Modular power and inverse: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL ModPow(BigNumber *, BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL ModInverse(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
