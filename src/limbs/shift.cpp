// SPDX-License-Identifier: MIT
// Shifts of limb runs by 0 to 31 bits; whole-limb shifts are the caller's,
// which offsets its pointers.
//
// Both shifts step a word (two limbs on x86-64) at a time: a destination word
// is the source word shifted, with the bits that cross from its neighbour
// word ORed in.  The limbs that do not fill a word (the odd top limb of a
// left shift, the last one to three limbs of a right shift) go limb by limb.
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

// Each source word is read before the destination word of the same index is
// written, and each source limb before the destination limb of the same
// index, so dest may be source itself.
uint32_t LimbsShl(const Limb* source, Limb* dest, uint32_t len, uint32_t bits) {
    if (bits == 0) {
        memmove(dest, source, len * sizeof(Limb));
        return len;
    }
    const Word* s = LimbsAsWords(source);
    Word* d = LimbsAsWords(dest);
    const uint32_t words = len / kLimbsPerWord;
    const uint32_t back = kWordBits - bits;
    Word below = 0;  // the source word under the current one
    uint32_t k = 0;
    // Two words a step, both read before either is written, so that the
    // two shift counts are each set once per step.
    for (; k + 2 <= words; k += 2) {
        Word v0 = s[k], v1 = s[k + 1];
        d[k] = (v0 << bits) | (below >> back);
        d[k + 1] = (v1 << bits) | (v0 >> back);
        below = v1;
    }
    if (k < words) {
        Word v = s[k];
        d[k] = (v << bits) | (below >> back);
        below = v;
    }
    // bits < 32, so what leaves a word fits in a limb.
    Limb carry = Limb(below >> back);
    if (len % kLimbsPerWord != 0) {
        Limb v = source[len - 1];
        dest[len - 1] = (v << bits) | carry;
        carry = v >> (32 - bits);
    }
    if (carry == 0) return len;
    dest[len] = carry;
    return len + 1;
}

uint32_t LimbsShr(const Limb* source, Limb* dest, uint32_t len, uint32_t bits) {
    if (bits == 0) {
        memmove(dest, source, len * sizeof(Limb));
        return len;
    }
    // Words while a whole source word sits above the current one, two a
    // step; the words above are read before the destination words are
    // written.
    const Word* s = LimbsAsWords(source);
    Word* d = LimbsAsWords(dest);
    const uint32_t words = len / kLimbsPerWord, back = kWordBits - bits;
    uint32_t k = 0;
    if (words >= 2) {
        Word current = s[0];
        for (; k + 3 <= words; k += 2) {
            Word v1 = s[k + 1], v2 = s[k + 2];
            d[k] = (current >> bits) | (v1 << back);
            d[k + 1] = (v1 >> bits) | (v2 << back);
            current = v2;
        }
        if (k + 2 <= words) {
            d[k] = (current >> bits) | (s[k + 1] << back);
            ++k;
        }
    }
    // The top word and the odd limb, if any, limb by limb.
    uint32_t i = k * kLimbsPerWord;
    Limb carry = source[i] >> bits;
    for (++i; i < len; ++i) {
        Limb v = source[i];
        dest[i - 1] = carry | (v << (32 - bits));
        carry = v >> bits;
    }
    if (carry == 0 && len > 1) return len - 1;
    dest[len - 1] = carry;
    return len;
}

}  // namespace ostrevan
