// SPDX-License-Identifier: MIT
// Shifts of limb runs by 0 to 31 bits; whole-limb shifts are the caller's,
// which offsets its pointers.
//
// Both shifts step a word (two limbs on x86-64) at a time: a destination word
// is the source word shifted, with the bits that cross from its neighbour
// word ORed in.  The limbs that do not fill a word (the odd top limb of a
// left shift, the last one to three limbs of a right shift) go limb by limb.
//
// On x86-64 the left shift runs from the top word down in SSE2 registers
// (which every x86-64 processor has): a pair of words shifted up, ORed with
// the pair one word below shifted down, both counts held in registers of
// their own, four words a step.  A scalar step needs both counts in cl in
// turn, and took 1.7 times mpn_lshift's time from 64 limbs up; the pairs
// match it.  Going down, each step reads the words it needs before it
// stores the two above them, so dest may be source itself; the right shift
// goes up the same way.
#include <string.h>

#if defined(__x86_64__)
#  include <emmintrin.h>
#endif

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
#if defined(__x86_64__)
    // the odd top limb and the limb that leaves the top, before any store
    const Limb topWordOut = words == 0 ? 0 : Limb(s[words - 1] >> back);
    Limb carry = topWordOut;
    if (len % kLimbsPerWord != 0) {
        const Limb v = source[len - 1];
        dest[len - 1] = (v << bits) | topWordOut;
        carry = v >> (32 - bits);
    }
    const __m128i up = _mm_cvtsi32_si128(int(bits)), down = _mm_cvtsi32_si128(int(back));
    // words k - 1 and k from words k - 2 .. k, k going down
    uint32_t k = words;  // one above the next word to write
    for (; k >= 5; k -= 4) {
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k - 2));
        const __m128i highBelow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k - 3));
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k - 4));
        const __m128i lowBelow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k - 5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k - 2),
                         _mm_or_si128(_mm_sll_epi64(high, up), _mm_srl_epi64(highBelow, down)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k - 4),
                         _mm_or_si128(_mm_sll_epi64(low, up), _mm_srl_epi64(lowBelow, down)));
    }
    for (; k >= 2; --k) d[k - 1] = (s[k - 1] << bits) | (s[k - 2] >> back);
    if (k == 1) d[0] = s[0] << bits;
#else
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
#endif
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
#if defined(__x86_64__)
    // Going up in SSE2 pairs as the left shift goes down: words k and k + 1
    // from words k .. k + 2, four words a step while a whole word sits above.
    const __m128i down = _mm_cvtsi32_si128(int(bits)), up = _mm_cvtsi32_si128(int(back));
    for (; k + 5 <= words; k += 4) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i lowAbove = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 1));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 2));
        const __m128i highAbove = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                         _mm_or_si128(_mm_srl_epi64(low, down), _mm_sll_epi64(lowAbove, up)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 2),
                         _mm_or_si128(_mm_srl_epi64(high, down), _mm_sll_epi64(highAbove, up)));
    }
#endif
    if (k + 2 <= words) {
        Word current = s[k];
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
