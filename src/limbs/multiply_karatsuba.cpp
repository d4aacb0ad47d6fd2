// SPDX-License-Identifier: MIT
// Karatsuba's product: three half-size products instead of four.
//
// Split both n-word operands at h = ceil(n / 2) words, a = a0 + a1 X and
// b = b0 + b1 X with X = 2^(w h), a1 and b1 of l = n - h words.  Then
//
//     a b = a0 b0 + (a0 b0 + a1 b1 - (a0 - a1)(b0 - b1)) X + a1 b1 X^2,
//
// and the middle coefficient a0 b1 + a1 b0 is never negative.  The
// differences are formed as magnitudes |a0 - a1|, |b0 - b1| with their signs
// remembered, so every product is of unsigned h-word runs: when the signs
// agree the product t = |a0 - a1| |b0 - b1| is subtracted, otherwise added.
// a0 b0 lands in r[0..2h), a1 b1 in r[2h..2n), and the middle coefficient
// is added in place from word h (see AddMiddle).  Squaring is the same with
// t = (a0 - a1)^2, always subtracted.
//
// Scratch: t (2h words), the two differences (h words each), then the
// halves' own scratch.
//
// The thresholds: measured with bench/multiply_bench.cpp and by timing
// whole products and squares of every length from 24 to 33 words with one
// threshold moved at a time, interleaved in one run on one core.  On x86-64
// the assembly rows are 2% ahead at 25 words and Karatsuba 2-4% ahead at 26
// and 27 words (52-55 limbs), and ahead above; squares go to it from 29
// words, past the straight-line column squares (up to 28 words), which take
// 0.90-0.93x mpn_sqr's time at 25-28 words where the half squares take
// 0.96-1.05x; at 29-31 the two are within 5% and at 32 the half squares
// lead by 3-5%.  On i386 (portable rows) products are level from about 24
// limbs, and squares are 20% faster from 25 limbs, past the columns.
#include "limbs/words.h"

namespace ostrevan {

#if defined(__x86_64__)
// r += (lo + hi -+ t) X in place, where lo = r[0..2h), hi = r[2h..2n), in
// one pass.  With lo = L0 + L1 X, hi = H0 + H1 X and t = T0 + T1 X (h words
// each, H1 shorter for odd n), the product by powers of X is
//
//     L0 + (L0 + S -+ T0) X + (S + H1 -+ T1) X^2 + H1 X^3,  S = L1 + H0,
//
// so word i of the two middle coefficients needs only word i of the six
// runs: one walk reads them and writes the coefficients over L1 and H0
// (each read before it is written), where the passes one sum at a time
// read and write the middle four times over.  The walk runs five carry
// chains (S; S + L0; -+ T0; S + H1; -+ T1) on the one carry flag: each
// takes two words at a time and parks its carry in a register between
// turns (sbb r, r keeps -carry; add r, r brings it back), two
// instructions for each turn of a chain.  Measured on the middle sum alone
// (h of 16 to 64 words): 2.0-2.7 time-stamp ticks a word of h where the
// passes took 2.8-3.7; whole products 1-4% faster at 26-149 words, squares
// 3-6% from 32 words.  Unrolled to two pairs a step it measured level.
//
// Past the walk, the carries of S, S + L0 and T0 land at X^2 and those of
// S, S + H1 and T1 at X^3, up to three each way.  The sum before t is
// subtracted can exceed 2n words, so every carry and borrow out of the top
// is dropped: the arithmetic is modulo 2^(w 2n), where the product fits.

// The five chains' carries, 0 or 1 each.
struct MiddleCarries {
    unsigned char s, low, lowT, high, highT;
};

// The walk over the first 2 `blocks` words (see above): L0 at r, L1 at
// r + h, H0 at r + 2h, H1 at r + 3h, T0 at t, T1 at t + h.
template <bool subtractT>
static void FoldMiddlePairs(Word* r, size_t h, const Word* t, size_t blocks, MiddleCarries& c) {
    Word* p = r;
    const Word* q = r + 3 * h;
    const Word* end = r + 2 * blocks;
    const size_t hb = h * sizeof(Word);
    Word cs = 0, cl = 0, clt = 0, ch = 0, cht = 0, s0, s1, x0, x1;
#  define OSTREVAN_FOLD_MIDDLE_PAIRS(op)                                                             \
    __asm__ volatile(                                                                                \
        "1:\n\t"                                                                                      \
        "add %[cs], %[cs]\n\t"                                                                       \
        "mov (%[p],%[hb]), %[s0]\n\t"                                                                \
        "adc (%[p],%[hb],2), %[s0]\n\t"                                                              \
        "mov 8(%[p],%[hb]), %[s1]\n\t"                                                               \
        "adc 8(%[p],%[hb],2), %[s1]\n\t"                                                             \
        "sbb %[cs], %[cs]\n\t"                                                                       \
        "add %[cl], %[cl]\n\t"                                                                       \
        "mov (%[p]), %[x0]\n\t"                                                                      \
        "adc %[s0], %[x0]\n\t"                                                                       \
        "mov 8(%[p]), %[x1]\n\t"                                                                     \
        "adc %[s1], %[x1]\n\t"                                                                       \
        "sbb %[cl], %[cl]\n\t"                                                                       \
        "add %[clt], %[clt]\n\t" op " (%[t]), %[x0]\n\t" op " 8(%[t]), %[x1]\n\t"                  \
        "sbb %[clt], %[clt]\n\t"                                                                     \
        "mov %[x0], (%[p],%[hb])\n\t"                                                                \
        "mov %[x1], 8(%[p],%[hb])\n\t"                                                               \
        "add %[ch], %[ch]\n\t"                                                                       \
        "adc (%[q]), %[s0]\n\t"                                                                      \
        "adc 8(%[q]), %[s1]\n\t"                                                                     \
        "sbb %[ch], %[ch]\n\t"                                                                       \
        "add %[cht], %[cht]\n\t" op " (%[t],%[hb]), %[s0]\n\t" op " 8(%[t],%[hb]), %[s1]\n\t"      \
        "sbb %[cht], %[cht]\n\t"                                                                     \
        "mov %[s0], (%[p],%[hb],2)\n\t"                                                              \
        "mov %[s1], 8(%[p],%[hb],2)\n\t"                                                             \
        "lea 16(%[p]), %[p]\n\t"                                                                     \
        "lea 16(%[q]), %[q]\n\t"                                                                     \
        "lea 16(%[t]), %[t]\n\t"                                                                     \
        "cmp %[end], %[p]\n\t"                                                                       \
        "jne 1b\n\t"                                                                                 \
        : [p] "+r"(p), [q] "+r"(q), [t] "+r"(t), [cs] "+r"(cs), [cl] "+r"(cl), [clt] "+r"(clt),       \
          [ch] "+r"(ch), [cht] "+r"(cht), [s0] "=&r"(s0), [s1] "=&r"(s1), [x0] "=&r"(x0), [x1] "=&r"(x1) \
        : [hb] "r"(hb), [end] "m"(end)                                                                 \
        : "cc", "memory")
    if (subtractT) {
        OSTREVAN_FOLD_MIDDLE_PAIRS("sbb");
    } else {
        OSTREVAN_FOLD_MIDDLE_PAIRS("adc");
    }
#  undef OSTREVAN_FOLD_MIDDLE_PAIRS
    c = MiddleCarries{(unsigned char)(cs != 0), (unsigned char)(cl != 0), (unsigned char)(clt != 0),
                      (unsigned char)(ch != 0), (unsigned char)(cht != 0)};
}

// x + y (subtractT: x - y) on the chain whose carry is c.
template <bool subtractT>
static Word AddOrSubT(Word x, Word y, unsigned char& c) {
    unsigned long long z;
    c = subtractT ? _subborrow_u64(c, x, y, &z) : _addcarry_u64(c, x, y, &z);
    return z;
}

// The walk's words from `from` to h one at a time, H1 taken as 0 from word
// hi1 on.
template <bool subtractT>
static void FoldMiddleWords(Word* r, size_t h, size_t hi1, const Word* t, size_t from, MiddleCarries& c) {
    for (size_t i = from; i < h; ++i) {
        unsigned long long s, x, y;
        c.s = _addcarry_u64(c.s, r[h + i], r[2 * h + i], &s);
        c.low = _addcarry_u64(c.low, r[i], s, &x);
        c.high = _addcarry_u64(c.high, s, i < hi1 ? Word(r[3 * h + i]) : Word(0), &y);
        r[h + i] = AddOrSubT<subtractT>(x, t[i], c.lowT);
        r[2 * h + i] = AddOrSubT<subtractT>(y, t[h + i], c.highT);
    }
}

// r[0..n) += v, v of -1 to 3, modulo 2^(w n).
static void AddSmallAt(Word* r, size_t n, int v) {
    if (v > 0) {
        WordsAddWordInPlace(r, n, Word(v));
    } else if (v < 0) {
        WordsSubWordInPlace(r, n, Word(-v));
    }
}

template <bool subtractT>
static void AddMiddleBy(Word* r, size_t n, size_t h, const Word* t) {
    const size_t hi1 = 2 * n - 3 * h;
    MiddleCarries c{0, 0, 0, 0, 0};
    const size_t blocks = hi1 / 2;
    if (blocks != 0) FoldMiddlePairs<subtractT>(r, h, t, blocks, c);
    FoldMiddleWords<subtractT>(r, h, hi1, t, 2 * blocks, c);
    const int sign = subtractT ? -1 : 1;
    AddSmallAt(r + 2 * h, 2 * n - 2 * h, c.s + c.low + sign * c.lowT);
    AddSmallAt(r + 3 * h, hi1, c.s + c.high + sign * c.highT);
}

static void AddMiddle(Word* r, size_t n, size_t h, const Word* t, bool subtractT) {
    if (subtractT) {
        AddMiddleBy<true>(r, n, h, t);
    } else {
        AddMiddleBy<false>(r, n, h, t);
    }
}
#else
// r += (lo + hi -+ t) X in place, where lo = r[0..2h), hi = r[2h..2n).
// With lo = lo0 + lo1 X and hi = hi0 + hi1 X (h words each, hi1 shorter for
// odd n), the product by powers of X is
//
//     lo0 + (lo0 + lo1 + hi0) X + (lo1 + hi0 + hi1) X^2 + hi1 X^3  -+ t X,
//
// so H = lo1 + hi0 is formed once (over hi0), then H + lo0 and H + hi1 take
// the places of lo1 and hi0; hi1 stays where it is.  The sum before t is
// subtracted can exceed 2n words, so every carry and borrow out of the top
// is dropped: the arithmetic is modulo 2^(w 2n), where the product fits.
static void AddMiddle(Word* r, size_t n, size_t h, const Word* t, bool subtractT) {
    const size_t total = 2 * n;
    const size_t hi1 = total - 3 * h;
    Word* x1 = r + h;
    Word* x2 = r + 2 * h;
    Word* x3 = r + 3 * h;
    Word carryH = WordsAddN(x2, x1, x2, h);  // H, over hi0
    Word carryL = WordsAddN(x1, x2, r, h);   // H + lo0, over lo1
    Word carryM = WordsAddN(x2, x2, x3, hi1);
    carryM = WordsAddWordInPlace(x2 + hi1, h - hi1, carryM);
    // H's carry belongs at X^2 (beside carryL) and at X^3 (beside carryM)
    WordsAddWordInPlace(x2, total - 2 * h, carryL + carryH);
    WordsAddWordInPlace(x3, hi1, carryM + carryH);
    if (subtractT) {
        Word borrow = WordsSubN(x1, x1, t, 2 * h);
        WordsSubWordInPlace(x3, hi1, borrow);
    } else {
        Word carry = WordsAddN(x1, x1, t, 2 * h);
        WordsAddWordInPlace(x3, hi1, carry);
    }
}
#endif

void WordsMulKaratsuba(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    const size_t h = (n + 1) / 2, l = n - h;
    Word* t = scratch;
    Word* da = t + 2 * h;
    Word* db = da + h;
    Word* rest = db + h;
    bool aNegative = WordsAbsDiff(da, a, h, a + h, l);
    bool bNegative = WordsAbsDiff(db, b, h, b + h, l);
    WordsMul(t, da, h, db, h, rest);
    WordsMul(r, a, h, b, h, rest);
    WordsMul(r + 2 * h, a + h, l, b + h, l, rest);
    AddMiddle(r, n, h, t, aNegative == bNegative);
}

void WordsSqrKaratsubaBy(Word* r, const Word* a, size_t n, Word* scratch, WordsSqrFn half, WordsSqrMiddleFn middle) {
    const size_t h = (n + 1) / 2, l = n - h;
    Word* t = scratch;
    Word* d = t + 2 * h;
    Word* rest = d + h;
    WordsAbsDiff(d, a, h, a + h, l);
    half(t, d, h, rest);
    half(r, a, h, rest);
    half(r + 2 * h, a + h, l, rest);
    if (middle != nullptr && l == h) {
        middle(r, t, h);
    } else {
        AddMiddle(r, n, h, t, true);
    }
}

void WordsSqrKaratsuba(Word* r, const Word* a, size_t n, Word* scratch) { WordsSqrKaratsubaBy(r, a, n, scratch, WordsSqr); }

}  // namespace ostrevan
