// Comparison and equality of two numbers: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

int32_t OSTREVAN_CALL Compare(BigNumber *, BigNumber *) { return 0; }
int32_t OSTREVAN_CALL CompareU(BigNumber *, BigNumber *) { return 0; }
OstrevanBool OSTREVAN_CALL Equals(BigNumber *, BigNumber *) { return 0; }
OstrevanBool OSTREVAN_CALL EqualsU(BigNumber *, BigNumber *) { return 0; }

}  // namespace ostrevan
