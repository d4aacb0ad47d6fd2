// Multiplication: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Mul(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL MulU(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
