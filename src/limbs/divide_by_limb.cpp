// SPDX-License-Identifier: MIT
// Division of a run by one limb with a precomputed reciprocal.
/*
 * One-limb divisors without a division per limb
 * =============================================
 *
 * LimbsDivLimb divides each running remainder r 2^32 + limb by d with one
 * hardware division.  Here the division becomes two multiplications by a
 * reciprocal computed once, and on 64-bit targets each step takes two limbs.
 *
 * Normalising.  The step divides a two-word number u1 B + u0 (B = 2^w) by a
 * word D whose top bit is set, with u1 < D.  With s = the leading zero bits
 * of d, D = d shifted left by (w - 32) + s bits.  Shifting the running
 * number x = r B' + (the next w bits of the dividend) (B' = 2^w, r < d)
 * by the same amount keeps x 2^k < d 2^(w + k) <= B D, so its top word is
 * below D, and floor(x 2^k / (d 2^k)) = floor(x / d) with the remainder
 * shifted by k, its low k bits zero.
 *
 * The 2-by-1 step.  With inv = floor((B^2 - 1) / D) - B, the candidate
 * q = the top word of inv u1 + (u1 B + u0), plus one, leaves r = u0 - q D
 * (modulo B) at most one D off in either direction; comparing r with the
 * candidate's low word tells when q was one too large, and r >= D (rare)
 * when it was one too small.
 *
 * The words.  w = 64 where the compiler has 128-bit products: the limbs are
 * taken in pairs from the top, an odd top limb first on its own.  Elsewhere
 * the hardware division per limb of LimbsDivLimb is as fast, and is used.
 * Runs of up to three limbs, one pair at most, divide the pair with the
 * x86-64 128-by-64-bit division itself: the reciprocal would cost that
 * same division and its steps besides.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

#if defined(__SIZEOF_INT128__)

namespace {

template <typename Word, typename Wide>
struct OneWordDivisor {
    static constexpr unsigned kBits = sizeof(Word) * 8;
    Word d, inv;

    explicit OneWordDivisor(Word normalised) : d(normalised), inv(Reciprocal(normalised)) {}

    // floor((B^2 - 1) / w) - B, w with its top bit set: the one division.
    static Word Reciprocal(Word w) {
#if defined(__x86_64__)
        if constexpr (sizeof(Word) == 8) {
            uint64_t r;  // ~w < w: the quotient fits one word
            return Word(DivideWordPair(~uint64_t(w), ~uint64_t(0), uint64_t(w), &r));
        }
#endif
        return Word(((Wide(Word(~w)) << kBits) | Word(~Word(0))) / w);
    }

    // floor((u1 B + u0) / d) and the remainder, u1 < d.
    Word Divide(Word u1, Word u0, Word* remainder) const {
        const Wide estimate = Wide(inv) * u1 + ((Wide(u1) << kBits) | u0);
        Word q = Word(Word(estimate >> kBits) + 1);
        Word r = Word(u0 - q * d);
        if (r > Word(estimate)) {
            --q;
            r = Word(r + d);
        }
        if (r >= d) {  // rare
            ++q;
            r = Word(r - d);
        }
        *remainder = r;
        return q;
    }
};

}  // namespace

Limb LimbsDivLimbFast(const Limb* source, Limb* dest, uint32_t len, Limb d) {
    using Wide = unsigned __int128;
#if defined(__x86_64__)
    if (len <= 3) {
        // One pair at most: a hardware division costs less than the
        // reciprocal's own one
        uint32_t i = len;
        uint64_t r = 0;
        if (i & 1) {
            --i;
            const Limb top = source[i];  // dest may be source
            dest[i] = top / d;
            r = top % d;
        }
        if (i == 2) {
            uint64_t pair;
            memcpy(&pair, source, sizeof pair);
            const uint64_t q = DivideWordPair(r, pair, d, &r);  // r < d
            memcpy(dest, &q, sizeof q);
        }
        return Limb(r);
    }
#endif
    const unsigned shift = 32 + unsigned(__builtin_clz(d));  // 32 to 63
    const OneWordDivisor<uint64_t, Wide> divisor(uint64_t(d) << shift);
    uint32_t i = len;
    Limb r = 0;  // below d
    if (i & 1) {  // an odd top limb on its own
        --i;
        const Limb top = source[i];
        dest[i] = top / d;
        r = top % d;
    }
    while (i >= 2) {
        i -= 2;
        uint64_t pair;
        memcpy(&pair, source + i, sizeof pair);
        const Wide x = ((Wide(r) << 64) | pair) << shift;  // below d 2^(64 + shift)
        uint64_t shifted;
        const uint64_t q = divisor.Divide(uint64_t(x >> 64), uint64_t(x), &shifted);
        memcpy(dest + i, &q, sizeof q);
        r = Limb(shifted >> shift);
    }
    return r;
}

#else

// With 32-bit words the reciprocal saves nothing over the hardware's
// 64-by-32-bit division (measured on i386 with 1000-limb runs), which
// LimbsDivLimb reaches through divl on 32-bit x86.
Limb LimbsDivLimbFast(const Limb* source, Limb* dest, uint32_t len, Limb d) {
    return LimbsDivLimb(source, dest, len, d);
}

#endif

}  // namespace ostrevan
