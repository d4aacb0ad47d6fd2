// Division with remainder: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL DivMod(BigNumber *, BigNumber *, BigNumber **, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL DivModU(BigNumber *, BigNumber *, BigNumber **, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
