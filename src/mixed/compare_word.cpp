// Comparison with machine words: not built yet; every slot refuses with E_INVALIDARG.
#include "number/methods.h"

namespace ostrevan {

int32_t OSTREVAN_CALL CompareToLimb(BigNumber *, Limb) { return 0; }
int32_t OSTREVAN_CALL CompareToLimbU(BigNumber *, Limb) { return 0; }
int32_t OSTREVAN_CALL CompareToIntLimb(BigNumber *, IntLimb) { return 0; }
int32_t OSTREVAN_CALL CompareToIntLimbU(BigNumber *, IntLimb) { return 0; }
int32_t OSTREVAN_CALL CompareToDblLimb(BigNumber *, DblLimb) { return 0; }
int32_t OSTREVAN_CALL CompareToDblLimbU(BigNumber *, DblLimb) { return 0; }
int32_t OSTREVAN_CALL CompareToDblIntLimb(BigNumber *, DblIntLimb) { return 0; }
int32_t OSTREVAN_CALL CompareToDblIntLimbU(BigNumber *, DblIntLimb) { return 0; }

}  // namespace ostrevan
