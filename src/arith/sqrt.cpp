// Square root: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Sqrt(BigNumber *, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
