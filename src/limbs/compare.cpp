// Ordering of two limb runs of the same length.
#include "limbs/limbs.h"

namespace ostrevan {

// The first unequal pair of limbs from the top decides.
int32_t LimbsCompare(const Limb* a, const Limb* b, uint32_t len) {
    for (uint32_t i = len; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

}  // namespace ostrevan
