// Sharing and sign operations: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Duplicate(BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL Abs(BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL Negate(BigNumber *, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
