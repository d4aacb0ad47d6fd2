// SPDX-License-Identifier: MIT
// Long division with a precomputed reciprocal of the divisor's top words.
/*
 * Dividing without a hardware division per quotient digit
 * =======================================================
 *
 * The reference long division (LimbsDivRem) estimates each quotient limb
 * with a 64-by-32-bit hardware division and refines it with one more limb.
 * This one does the same work with multiplications only, and on 64-bit
 * targets produces a 64-bit quotient digit per step, so that the
 * multiply-and-subtract pass runs over half as many words.
 *
 * Words.  Let B = 2^w be the word base: w = 64 where the compiler has a
 * 128-bit product (x86-64), w = 32 elsewhere (i386).  The divisor V of n
 * limbs, top bit set, has its top 2w bits as two words d1, d0 (d1's top bit
 * set; limbs below V's bottom read as 0), and V = D 2^k + Vlow with
 * D = d1 B + d0 and Vlow below 2^k.
 *
 * The reciprocal.  inv = floor((B^3 - 1) / D) - B, one word, computed once
 * per division: first the reciprocal of d1 alone, floor((B^2 - 1) / d1) - B
 * (one double-by-single division), then corrected for d0 with a few
 * comparisons.
 *
 * The 3-by-2 step.  For three words u2 u1 u0 with u2 B + u1 < D, the exact
 * quotient q = floor((u2 B^2 + u1 B + u0) / D) and the remainder r = r1 B + r0
 * come from the product inv u2 and a few word operations: the candidate is
 * the top word of inv u2 + u2 B + u1, plus one; when the remainder it leaves
 * wraps (its top word reaches the product's low word) it was one too large,
 * and in a rare last case one too small.  No division instruction runs.
 *
 * One quotient digit.  The window W (the current partial remainder and the
 * next dividend word, n limbs plus one word) is below B V.  Its top three
 * words N, read against D, give q' = floor(N / D) through the 3-by-2 step,
 * and q' is the true digit floor(W / V) or one more: q' D <= N gives q' >= q,
 * and V < (D + 1) 2^k with q' < B <= D gives (q' - 1) V < W.  Then
 *     W - q' V = r 2^k + Wlow - q' Vlow,
 * so only Vlow times q' is subtracted, from Wlow, and its borrow taken from r.
 * When that goes negative (probability about 1 / B), q' was one too large:
 * V is added back once.  The remainder's top words come from r, the words
 * above them are zero.
 *
 * The top words equal.  When u2 B + u1 = D the 3-by-2 step cannot run; then
 * the true digit is exactly B - 1 (W >= D B 2^k and V < (D + 1) 2^k give
 * W / V > B - 1 - B / (D + 1) > B - 2), and q' = B - 1 times the whole V is
 * subtracted with no correction.
 *
 * Limbs as words.  On 64-bit targets a 64-bit word is two adjacent limbs,
 * read and written unaligned; the windows start at a fixed parity of limb
 * offset, so an odd number of quotient limbs takes its top limb in a first
 * step whose window has a zero word half above the dividend's top (skipped
 * when that limb is 0 anyway, as the normalised dividend's extra top limb
 * often is).  An odd Vlow starts with one limb multiplied as a 64-by-32-bit
 * product, so that its top pair is stored where the next window reads its
 * lowest top word.  The remainder's top words pass from window to window in
 * registers and reach memory once, at the end: a word stored and at once
 * read back as halves, or as a word straddling two stores, stalls the load.
 *
 * A worked example in 32-bit words: V = 80000000 00000001 (n = 2, so
 * D = V, Vlow empty) and W = 7FFFFFFF FFFFFFFF 00000000.  inv is
 * floor((2^96 - 1) / D) - 2^32 = FFFFFFFF.  inv u2 + u2 B + u1 has the top
 * word FFFFFFFE, so the candidate is FFFFFFFF; no correction applies, and
 * r = W - FFFFFFFF V = 7FFFFFFE 00000001, below V.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace OSTREVAN_ROWS {
namespace {

// The arithmetic of one word size; Wide holds the product of two words.
template <typename Word, typename Wide>
struct WordDivision {
    static constexpr unsigned kBits = sizeof(Word) * 8;

    static Wide Join(Word high, Word low) { return (Wide(high) << kBits) | low; }

    // floor((B^2 - 1) / d) - B for d with its top bit set: the one division.
    static Word Reciprocal(Word d) {
#if defined(__x86_64__)
        if constexpr (sizeof(Word) == 8) {
            uint64_t r;  // ~d < d, so the quotient fits one word: a single divq
            return Word(DivideWordPair(~uint64_t(d), ~uint64_t(0), uint64_t(d), &r));
        }
#elif defined(OSTREVAN_ROWS32)
        if constexpr (sizeof(Word) == 4) {
            uint32_t r;  // a single divl, as above
            return Word(Rows32DivideLimbPair(~uint32_t(d), ~uint32_t(0), uint32_t(d), &r));
        }
#endif
        return Word(Join(Word(~d), Word(~Word(0))) / d);
    }

    // floor((B^3 - 1) / (d1 B + d0)) - B for d1 with its top bit set.
    static Word Reciprocal3By2(Word d1, Word d0) {
        Word inv = Reciprocal(d1);
        Word p = Word(d1 * inv);
        p = Word(p + d0);
        if (p < d0) {
            --inv;
            if (p >= d1) {
                --inv;
                p = Word(p - d1);
            }
            p = Word(p - d1);
        }
        const Wide t = Wide(inv) * d0;
        const Word t1 = Word(t >> kBits), t0 = Word(t);
        p = Word(p + t1);
        if (p < t1) {
            --inv;
            if (p > d1 || (p == d1 && t0 >= d0)) --inv;
        }
        return inv;
    }

    // floor((u2 B^2 + u1 B + u0) / D) and the remainder, for u2 B + u1 < D.
    static Word Divide3By2(Word u2, Word u1, Word u0, Word d1, Word d0, Word inv, Wide* remainder) {
        const Step step = Divide3By2(u2, u1, u0, d1, d0, inv);
        *remainder = step.r;
        return step.q;
    }

    // The same, returned by value: a remainder passed out through memory
    // would stay there across the multiply-and-subtract's assembly.
    struct Step {
        Word q;
        Wide r;
    };
    static Step Divide3By2(Word u2, Word u1, Word u0, Word d1, Word d0, Word inv) {
        const Wide d = Join(d1, d0);
        const Wide estimate = Wide(inv) * u2 + Join(u2, u1);
        Word q = Word(estimate >> kBits);
        const Word qLow = Word(estimate);
        const Word r1 = Word(u1 - q * d1);
        Wide r = Join(r1, u0) - Wide(d0) * q - d;  // modulo B^2
        ++q;
        if (Word(r >> kBits) >= qLow) {
            --q;
            r += d;
        }
        if (r >= d) {  // rare
            ++q;
            r -= d;
        }
        return Step{q, r};
    }
};

// w[0..n - 1] += v[0..n - 1]; returns the carry out of the top.
Limb AddBack(Limb* w, const Limb* v, uint32_t n) {
    Limb carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        DblLimb t = DblLimb(w[i]) + v[i] + carry;
        w[i] = Limb(t);
        carry = Limb(t >> 32);
    }
    return carry;
}

// When the top n limbs of u reach v, they are reduced by one v (they stay
// below it, since v's top bit is set): the quotient's top bit.
bool ReduceTop(Limb* top, const Limb* v, uint32_t n) {
    if (LimbsCompare(top, v, n) < 0) return false;
    Limb borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        DblLimb t = DblLimb(top[i]) - v[i] - borrow;
        top[i] = Limb(t);
        borrow = Limb(t >> 32) & 1;
    }
    return true;
}

// --- 32-bit words --------------------------------------------------------------

using Division32 = WordDivision<Limb, DblLimb>;

// w[0..n - 1] -= q v[0..n - 1]; returns the borrow out of the top.
Limb SubMulLimb(Limb* w, const Limb* v, uint32_t n, Limb q) {
#if defined(OSTREVAN_ROWS32)
    return Rows32SubMulRow(w, v, n, q);
#else
    Limb borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        DblLimb t = DblLimb(q) * v[i] + borrow;
        Limb low = Limb(t);
        borrow = Limb(t >> 32) + (w[i] < low);
        w[i] -= low;
    }
    return borrow;
#endif
}

}  // namespace

bool LimbsDivRemBasecasePortable(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV) {
    const uint32_t n = lenV, m = lenU - lenV;
    const bool high = ReduceTop(u + m, v, n);
    const Limb d1 = v[n - 1], d0 = v[n - 2];
    const Limb inv = Division32::Reciprocal3By2(d1, d0);
    for (uint32_t j = m; j-- > 0;) {
        Limb* w = u + j;  // the window w[0 .. n], below B V
        Limb digit;
        if (w[n] == d1 && w[n - 1] == d0) {
            // top words equal (see above): the digit is B - 1, exactly
            digit = ~Limb(0);
            SubMulLimb(w, v, n, digit);
        } else {
            DblLimb r;
            digit = Division32::Divide3By2(w[n], w[n - 1], w[n - 2], d1, d0, inv, &r);
            const Limb borrow = SubMulLimb(w, v, n - 2, digit);
            if (r < borrow) {  // one too large: add V back
                --digit;
                r += DblLimb(AddBack(w, v, n - 2)) + Division32::Join(d1, d0);
            }
            r -= borrow;
            w[n - 2] = Limb(r);
            w[n - 1] = Limb(r >> 32);
        }
        w[n] = 0;
        q[j] = digit;
    }
    return high;
}

#if defined(__SIZEOF_INT128__)

namespace {

// --- 64-bit words over pairs of limbs --------------------------------------------

using Wide128 = unsigned __int128;
using Division64 = WordDivision<uint64_t, Wide128>;

inline uint64_t LoadPair(const Limb* p) {
    uint64_t x;
    memcpy(&x, p, sizeof x);
    return x;
}

inline void StorePair(Limb* p, uint64_t x) { memcpy(p, &x, sizeof x); }

#if defined(OSTREVAN_ADX_ROWS)

// words 64-bit words of w -= q v, two per step: mulx forms each product
// without touching the flags, adox carries the high halves into the next
// word's low half (overflow flag), and w - p is formed as w + NOT p + 1 with
// adcx (carry flag, set at the start: it holds "no borrow"), because sbb
// would overwrite the overflow flag.  Two independent chains; not, lea and
// jrcxz leave both flags alone.
// borrow is the amount to take from word 0 on top of its product; returns
// the borrow out of the top word.
inline uint64_t SubMulWords(Limb* w, const Limb* v, uint64_t words, uint64_t q, uint64_t borrow) {
    if (words & 1) {
        Wide128 p = Wide128(LoadPair(v)) * q + borrow;
        uint64_t low = uint64_t(p), x = LoadPair(w);
        borrow = uint64_t(p >> 64) + (x < low);
        StorePair(w, x - low);
        w += 2;
        v += 2;
    }
    uint64_t blocks = words >> 1;
    if (blocks == 0) return borrow;
    uint64_t low, high, zero;
    __asm__ volatile(
        "xor %k[zero], %k[zero]\n\t"
        "stc\n\t"
        "1:\n\t"
        "mulx (%[v]), %[low], %[high]\n\t"
        "adox %[borrow], %[low]\n\t"
        "not %[low]\n\t"
        "adcx (%[w]), %[low]\n\t"
        "mov %[low], (%[w])\n\t"
        "mulx 8(%[v]), %[low], %[borrow]\n\t"
        "adox %[high], %[low]\n\t"
        "not %[low]\n\t"
        "adcx 8(%[w]), %[low]\n\t"
        "mov %[low], 8(%[w])\n\t"
        "lea 16(%[v]), %[v]\n\t"
        "lea 16(%[w]), %[w]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "adox %[zero], %[borrow]\n\t"
        "cmc\n\t"
        "adc %[zero], %[borrow]\n\t"
        : [w] "+r"(w), [v] "+r"(v), [n] "+c"(blocks), [borrow] "+r"(borrow), [low] "=&r"(low), [high] "=&r"(high),
          [zero] "=&r"(zero)
        : "d"(q)
        : "cc", "memory");
    return borrow;
}

#else

// words 64-bit words of w -= q v, plus borrow taken from word 0; returns the
// borrow out of the top word.
inline uint64_t SubMulWords(Limb* w, const Limb* v, uint64_t words, uint64_t q, uint64_t borrow) {
    for (uint64_t i = 0; i < words; ++i, w += 2, v += 2) {
        Wide128 p = Wide128(LoadPair(v)) * q + borrow;
        uint64_t low = uint64_t(p), x = LoadPair(w);
        borrow = uint64_t(p >> 64) + (x < low);
        StorePair(w, x - low);
    }
    return borrow;
}

#endif

// w[0..n - 1] -= q v[0..n - 1] for a 64-bit q: an odd bottom limb alone,
// then two limbs at a time, so that the top pair is stored where the next
// window reads its lowest top word; returns the borrow, weighing 2^(32 n),
// below 2^64.  Inlined into the window step: with the call gone the step's
// words stay in registers, 10% faster at 16-limb divisors (2n-by-n kernel
// timings).
inline __attribute__((always_inline)) uint64_t SubMulWord(Limb* w, const Limb* v, uint32_t n, uint64_t q) {
    uint64_t borrow = 0;
    if (n & 1) {
        Wide128 p = Wide128(v[0]) * q;  // below 2^96
        Limb low = Limb(p);
        borrow = uint64_t(p >> 32) + (w[0] < low);
        w[0] -= low;
        ++w;
        ++v;
    }
    return SubMulWords(w, v, n / 2, q, borrow);
}

// Limb i of u, or 0 below limb `from` or at limb lenU and above: the windows'
// top words, with the zero half-word above an odd quotient's first window.
inline Limb LimbOrZero(const Limb* u, int64_t i, int64_t from, int64_t lenU) {
    return i >= from && i < lenU ? u[i] : 0;
}

struct Divisor64 {
    uint64_t d1, d0, inv;
    uint32_t n;
};

// One 64-bit quotient digit for the window u[j .. j + n + 1] of a divisor
// of 2 or 3 limbs (the top limb may lie at lenU, read as 0): leaves the
// remainder in u[j .. j + n - 1] and zeros above it, within u.
uint64_t DivideShortWindow(Limb* u, uint32_t j, uint32_t lenU, const Divisor64& d) {
    const uint32_t n = d.n;
    const int64_t top = int64_t(j) + n + 1;  // the window's top limb
    const uint64_t u2 = (uint64_t(LimbOrZero(u, top, j, lenU)) << 32) | u[top - 1];
    const uint64_t u1 = LoadPair(u + top - 3);
    const uint64_t u0 = uint64_t(LimbOrZero(u, top - 4, j, lenU)) << 32;
    Wide128 r;
    // u2 u1 < D: the top n limbs of the window are below V, which is D
    const uint64_t digit = Division64::Divide3By2(u2, u1, u0, d.d1, d.d0, d.inv, &r);
    // r's limbs sit at top - 5 .. top - 2; those below the window are 0
    StorePair(u + top - 3, uint64_t(r >> 64));
    if (n == 3) u[top - 4] = Limb(uint64_t(r) >> 32);
    u[top - 1] = 0;
    if (top < lenU) u[top] = 0;
    return digit;
}

// One 64-bit quotient digit for the window u[j .. j + n + 1], n >= 4, whose
// top two words u2, u1 the caller holds (they are not read from u): the
// window's low n - 4 limbs become those of the remainder, whose top two
// words come back in the result's u2, u1.  The limbs of u at the top words'
// places are left as they are.  Everything passes by value, so that the
// words stay in registers across the multiply-and-subtract's assembly.
struct WindowStep {
    uint64_t digit, u2, u1;
};

#if defined(__x86_64__)

// Division64::Divide3By2 on the remainder's two words apart: GCC keeps a
// 128-bit value that a branch updates in memory, and the window step's
// chain would wait on those stores.
struct Step64 {
    uint64_t q, r1, r0;
};

inline __attribute__((always_inline)) Step64 Divide3By2Words(uint64_t u2, uint64_t u1, uint64_t u0, uint64_t d1,
                                                             uint64_t d0, uint64_t inv) {
    unsigned long long q, qLow, r1, r0;
    const Wide128 estimate = Wide128(inv) * u2;
    unsigned char c = _addcarry_u64(0, uint64_t(estimate), u1, &qLow);
    _addcarry_u64(c, uint64_t(estimate >> 64), u2, &q);
    const Wide128 p = Wide128(d0) * q;
    c = _subborrow_u64(0, u0, uint64_t(p), &r0);
    _subborrow_u64(c, u1 - q * d1, uint64_t(p >> 64), &r1);
    c = _subborrow_u64(0, r0, d0, &r0);
    _subborrow_u64(c, r1, d1, &r1);
    ++q;
    if (r1 >= qLow) {
        --q;
        c = _addcarry_u64(0, r0, d0, &r0);
        _addcarry_u64(c, r1, d1, &r1);
    }
    if (r1 > d1 || (r1 == d1 && r0 >= d0)) {  // rare
        ++q;
        c = _subborrow_u64(0, r0, d0, &r0);
        _subborrow_u64(c, r1, d1, &r1);
    }
    return Step64{q, r1, r0};
}

#endif

inline WindowStep DivideWindow(Limb* u, const Limb* v, uint32_t j, const Divisor64 d, uint64_t u2, uint64_t u1) {
    const uint32_t n = d.n;
    const uint32_t top = j + n + 1;  // the window's top limb
    Limb* w = u + j;
    if (u2 == d.d1 && u1 == d.d0) {
        // top words equal (see above): the digit is B - 1, exactly.  Rare:
        // the whole window goes through memory.
        StorePair(u + top - 3, u1);
        SubMulWord(w, v, n, ~uint64_t(0));
        return WindowStep{~uint64_t(0), LoadPair(u + top - 3), LoadPair(u + top - 5)};
    }
    const uint64_t u0 = LoadPair(u + top - 5);  // within the window: n >= 4
#if defined(__x86_64__)
    const Step64 step = Divide3By2Words(u2, u1, u0, d.d1, d.d0, d.inv);
    uint64_t digit = step.q;
    unsigned long long r1 = step.r1, r0 = step.r0;
    if (n > 4) {
        const uint64_t borrow = SubMulWord(w, v, n - 4, digit);
        unsigned char c = _subborrow_u64(0, r0, borrow, &r0);
        if (_subborrow_u64(c, r1, 0, &r1)) {  // one too large: add V back
            --digit;
            c = _addcarry_u64(0, r0, AddBack(w, v, n - 4), &r0);
            _addcarry_u64(c, r1, 0, &r1);
            c = _addcarry_u64(0, r0, d.d0, &r0);
            _addcarry_u64(c, r1, d.d1, &r1);
        }
    }
    return WindowStep{digit, r1, r0};
#else
    const Division64::Step step = Division64::Divide3By2(u2, u1, u0, d.d1, d.d0, d.inv);
    uint64_t digit = step.q;
    Wide128 r = step.r;
    if (n > 4) {
        const uint64_t borrow = SubMulWord(w, v, n - 4, digit);
        if (r < borrow) {  // one too large: add V back
            --digit;
            r += Wide128(AddBack(w, v, n - 4)) + Division64::Join(d.d1, d.d0);
        }
        r -= borrow;
    }
    return WindowStep{digit, uint64_t(r >> 64), uint64_t(r)};
#endif
}

}  // namespace

bool LimbsDivRemBasecase(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV) {
    const uint32_t n = lenV;
    uint32_t m = lenU - lenV;
    const bool high = ReduceTop(u + m, v, n);
    Divisor64 d;
    d.n = n;
    d.d1 = LoadPair(v + n - 2);
    d.d0 = (uint64_t(n >= 3 ? v[n - 3] : 0) << 32) | (n >= 4 ? v[n - 4] : 0);
    d.inv = Division64::Reciprocal3By2(d.d1, d.d0);
    if ((m & 1) && u[lenU - 1] == 0 && LimbsCompare(u + m - 1, v, n) < 0) {
        // The top quotient limb is 0 (the normalised dividend's extra top
        // limb often is): dropping it saves the half-word first window.
        q[--m] = 0;
        --lenU;
    }
    uint32_t j = m;
    if (n < 4) {
        if (j & 1) {  // the top limb alone, in a window topped by a zero half-word
            --j;
            q[j] = Limb(DivideShortWindow(u, j, lenU, d));
        }
        while (j >= 2) {
            j -= 2;
            StorePair(q + j, DivideShortWindow(u, j, lenU, d));
        }
        return high;
    }
    if (m == 0) return high;
    // The top words of each window pass from step to step in registers; the
    // remainder's are stored, and the zeros above it, at the end.
    uint64_t u2, u1;
    if (j & 1) {  // the top limb alone, in a window topped by a zero half-word
        --j;
        u2 = u[lenU - 1];
        u1 = LoadPair(u + lenU - 3);
        const WindowStep step = DivideWindow(u, v, j, d, u2, u1);
        q[j] = Limb(step.digit);
        u2 = step.u2;
        u1 = step.u1;
    } else {
        u2 = LoadPair(u + lenU - 2);
        u1 = LoadPair(u + lenU - 4);
    }
    while (j >= 2) {
        j -= 2;
        const WindowStep step = DivideWindow(u, v, j, d, u2, u1);
        StorePair(q + j, step.digit);
        u2 = step.u2;
        u1 = step.u1;
    }
    StorePair(u + n - 2, u2);
    StorePair(u + n - 4, u1);
    memset(u + n, 0, size_t(m) * sizeof(Limb));
    return high;
}

// Short operands in registers.  A dividend of up to four words by a divisor
// of one or two words needs neither the normalised copies in memory nor the
// window loop: a one-word divisor (two limbs) takes at most two hardware
// divisions on x86-64, the first of them mostly skipped, which cost less
// than the reciprocal's one division and the shifts around it; a two-word
// divisor (three or four limbs) is normalised in registers and gives at
// most three digits by the 3-by-2 step.
bool LimbsDivRemShort(const Limb* a, const Limb* b, Limb* q, Limb* r, uint32_t lenA, uint32_t lenB) {
#if !defined(__x86_64__)
    if (lenB == 2) return false;
#endif
    if (lenB < 2 || lenB > 4 || lenA > (lenB == 2 ? 4u : 8u)) return false;
    uint64_t words[5] = {0, 0, 0, 0, 0};  // a, and a word for what the normalising shift moves out
    for (uint32_t i = 0; i < lenA; ++i) words[i / 2] |= uint64_t(a[i]) << (32 * (i & 1));
    if (lenB == 2) {
#if defined(__x86_64__)
        const uint64_t d = LoadPair(b);  // at least 2^32
        uint64_t qHigh = 0, rest = words[1];  // qHigh < 2^32: words[1] < 2^64, d >= 2^32
        if (rest >= d) {
            qHigh = rest / d;
            rest %= d;
        }
        uint64_t remainder;
        const uint64_t qLow = DivideWordPair(rest, words[0], d, &remainder);  // rest < d
        q[0] = Limb(qLow);
        if (lenA >= 3) q[1] = Limb(qLow >> 32);  // below 2^32 for a two-limb dividend
        if (lenA == 4) q[2] = Limb(qHigh);
        StorePair(r, remainder);
        return true;
#endif
    }
    uint64_t d1 = lenB == 4 ? LoadPair(b + 2) : b[2], d0 = LoadPair(b);  // d1 != 0
    const unsigned shift = unsigned(__builtin_clzll(d1));
    const uint32_t top = (lenA + 1) / 2;  // words of a; words[top] takes the bits shifted out
    if (shift != 0) {
        d1 = (d1 << shift) | (d0 >> (64 - shift));
        d0 <<= shift;
        for (uint32_t i = top; i > 0; --i) words[i] = (words[i] << shift) | (words[i - 1] >> (64 - shift));
        words[0] <<= shift;
    }
    const uint64_t inv = Division64::Reciprocal3By2(d1, d0);
    // words[top] < 2^shift <= d1: every window's top two words are below D
    uint64_t u2 = words[top], u1 = words[top - 1], digits[3] = {0, 0, 0};
    for (uint32_t j = top - 1; j-- > 0;) {
        Wide128 remainder;
        digits[j] = Division64::Divide3By2(u2, u1, words[j], d1, d0, inv, &remainder);
        u2 = uint64_t(remainder >> 64);
        u1 = uint64_t(remainder);
    }
    // the quotient is below 2^(32 (lenA - lenB + 1)): its higher limbs are 0
    for (uint32_t i = 0; i <= lenA - lenB; ++i) q[i] = Limb(digits[i / 2] >> (32 * (i & 1)));
    if (shift != 0) {
        u1 = (u1 >> shift) | (u2 << (64 - shift));
        u2 >>= shift;
    }
    StorePair(r, u1);
    r[2] = Limb(u2);
    if (lenB == 4) r[3] = Limb(u2 >> 32);
    return true;
}

#else

bool LimbsDivRemBasecase(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV) {
    return LimbsDivRemBasecasePortable(u, v, q, lenU, lenV);
}

bool LimbsDivRemShort(const Limb*, const Limb*, Limb*, Limb*, uint32_t, uint32_t) { return false; }

#endif

}  // namespace OSTREVAN_ROWS
