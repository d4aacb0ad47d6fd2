// Greatest common divisor: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Gcd(BigNumber *, BigNumber *, BigNumber **) { return E_INVALIDARG; }
HRESULT OSTREVAN_CALL EGcd(BigNumber *, BigNumber *, BigNumber **, BigNumber **, BigNumber **) { return E_INVALIDARG; }

}  // namespace ostrevan
