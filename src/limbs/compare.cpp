// SPDX-License-Identifier: MIT
// Ordering of two limb runs of the same length.
#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

// The first unequal pair of limbs from the top decides.  Below an odd top
// limb the runs are compared a word at a time: a little-endian word orders
// exactly as its limbs do from the top.
int32_t LimbsCompare(const Limb* a, const Limb* b, uint32_t len) {
    uint32_t i = len;
    if (i % kLimbsPerWord != 0) {
        --i;
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    const Word* x = LimbsAsWords(a);
    const Word* y = LimbsAsWords(b);
    for (uint32_t k = i / kLimbsPerWord; k-- > 0;) {
        if (x[k] != y[k]) return x[k] > y[k] ? 1 : -1;
    }
    return 0;
}

}  // namespace ostrevan
