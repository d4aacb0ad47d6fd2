// SPDX-License-Identifier: MIT
// Multiplication of limb runs.  Every partial product is formed in a 64-bit
// intermediate: (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1, so a limb times a limb
// plus two further limbs never overflows it.
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

// The schoolbook product, one row per limb of b: row j adds b[j] a into the
// destination from limb j up.  A zero limb of b adds nothing and is skipped,
// so callers pass the shorter run as b.  Limb j + lenA is still 0 when row j
// ends (no earlier row reached it), so the row's carry is stored, not added.
void LimbsMul(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    memset(dest, 0, (size_t(lenA) + lenB) * sizeof(Limb));
    for (uint32_t j = 0; j < lenB; ++j) {
        Limb w = b[j];
        if (w == 0) continue;
        Limb* row = dest + j;
        Limb carry = 0;
        for (uint32_t i = 0; i < lenA; ++i) {
            DblLimb t = DblLimb(w) * a[i] + carry + row[i];
            row[i] = Limb(t);
            carry = Limb(t >> 32);
        }
        row[lenA] = carry;
    }
}

// A word at a time through the word row multiplier (w fits a limb, so its
// carry word does too), then the odd top limb, if any, as a limb.  The row
// multiplier reads each word before writing the word of the same index, so
// dest may be a.
bool LimbsMulLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    const uint32_t words = len / kLimbsPerWord;
    Limb carry = Limb(WordsMulWord(LimbsAsWords(dest), LimbsAsWords(a), words, w));
    if (len % kLimbsPerWord != 0) {
        DblLimb t = DblLimb(w) * a[len - 1] + carry;
        dest[len - 1] = Limb(t);
        carry = Limb(t >> 32);
    }
    dest[len] = carry;
    return carry != 0;
}

bool LimbsMulLimbInPlace(Limb* a, Limb w, uint32_t len) { return LimbsMulLimb(a, w, a, len); }

}  // namespace ostrevan
