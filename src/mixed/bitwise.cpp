// Bitwise operations: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL And(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL AndU(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL Or(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL OrU(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL Xor(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
