// SPDX-License-Identifier: MIT
// Montgomery reduction by products, for the long moduli of the modular power.
//
// The reduction by rows (montgomery.cpp) clears the low half of a 2n-word
// t < m R one word at a time: n rows of n word products, a quadratic cost
// beside products that are already sub-quadratic.  The same reduction can be
// made all at once.  With inverse = -1/m mod R (n words, computed once),
// q = (t mod R) inverse mod R is the multiple of m that clears the low half
// of t whole: t + q m = 0 mod R.  So q is a low half-product, q m a full
// product, and (t + q m) / R is the sum of the two high halves plus the carry
// out of the low ones, which is 1 exactly when t mod R is not zero (then the
// low halves sum to R, otherwise both are zero).  As q < R, t + q m < 2 m R,
// and the result is below 2m: one conditional subtraction leaves it below m,
// the same value the rows produce.
//
// The low half-product a b mod B^n splits a and b at h words: a0 b0 whole
// by the fast product, and the two cross products a1 b0 and a0 b1 needed
// only modulo B^(n - h), by the half-product again; the high product a1 b1
// is not needed at all.  With h = n / 2 and Karatsuba beneath, the three
// pieces cost as much as the whole product; h = 0.7 n (in the walk 3 to 4%
// faster than 0.5 n at 512 and 1024 words, level with 0.8 n) leaves the
// half-product about 0.8 of a product.  Short lengths take the rows of a b
// below the diagonal, about n^2 / 2 word products.
//
// The reduction thus costs a half-product and a product, about 1.8 products
// of n words, against n^2 word products for
// the rows, which are faster word for word: the walk takes it from a
// length measured for each copy of the rows (below), much shorter for the
// portable rows than for the BMI2/ADX ones.
#include "limbs/montgomery_fast.h"

#include "limbs/limbs.h"
#include "limbs/row_choice.h"

namespace ostrevan {

namespace {

// Moduli of at least this many words reduce by products.  Measured by the
// whole walk (1024 exponent bits) by rows against by products at each
// length, best of three: with the BMI2/ADX rows 1.07x slower by products at
// 256 words, level at 304, 0.986x at 320, 0.93x at 384 and 0.68x at 1024;
// with the portable rows on x86-64 1.07x slower at 48 words, 0.97x at 64
// and 0.80x at 128; on i386 (32-bit words) 1.01x at 48, 0.95x at 64 and
// 0.76x at 128.
constexpr size_t kReduceByProductsWordsAdx = 320;
constexpr size_t kReduceByProductsWordsPortable = 64;

// Below this many words the half-product is the rows below the diagonal.
constexpr size_t kMulLowSplitWords = 32;

size_t Larger(size_t a, size_t b) { return a > b ? a : b; }

// The low part a0 b0 takes about 0.7 of the words, where the whole product
// costs less than the two half-products of the parts above it would.
size_t LowPart(size_t n) { return n - n * 3 / 10; }

size_t WordsFor(uint32_t lenM) { return (size_t(lenM) + kLimbsPerWord - 1) / kLimbsPerWord; }

}  // namespace

size_t WordsMulLowScratch(size_t n) {
    if (n < kMulLowSplitWords) return 0;
    const size_t h = LowPart(n);
    return 2 * h + Larger(WordsMulScratch(h, h), WordsMulLowScratch(n - h));
}

void WordsMulLow(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    if (n < kMulLowSplitWords) {
        WordsZero(r, n);
        for (size_t i = 0; i < n; ++i) WordsAddMulWord(r + i, a, n - i, b[i]);  // carries past B^n dropped
        return;
    }
    const size_t h = LowPart(n), l = n - h;
    Word* t = scratch;
    Word* rest = scratch + 2 * h;
    WordsMul(t, a, h, b, h, rest);
    WordsCopy(r, t, n);
    WordsMulLow(t, a + h, b, l, rest);
    WordsAddN(r + h, r + h, t, l);
    WordsMulLow(t, a, b + h, l, rest);
    WordsAddN(r + h, r + h, t, l);
}

void WordsNegatedInverse(Word* inverse, const Word* m, size_t n, Word minv, Word* work) {
    // work + m inverse = 0 mod B^n with work = 1: each row clears the lowest
    // word left, and its multiplier is the next word of inverse
    WordsZero(work, n);
    work[0] = 1;
    for (size_t i = 0; i < n; ++i) {
        const Word q = work[i] * minv;
        inverse[i] = q;
        WordsAddMulWord(work + i, m, n - i, q);
    }
}

size_t WordsReduceByProductsScratch(size_t n) {
    return 3 * n + Larger(WordsMulLowScratch(n), WordsMulScratch(n, n));
}

void WordsReduceByProducts(Word* r, const Word* t, const Word* m, const Word* inverse, size_t n, Word* scratch) {
    Word* q = scratch;
    Word* qm = q + n;  // 2n words
    Word* rest = qm + 2 * n;
    WordsMulLow(q, t, inverse, n, rest);
    WordsMul(qm, q, n, m, n, rest);
    Word lowNonZero = 0;
    for (size_t i = 0; i < n && lowNonZero == 0; ++i) lowNonZero = t[i] != 0;
    const Word top = WordsAddN(r, t + n, qm + n, n, lowNonZero);
    if (top != 0 || WordsCompare(r, m, n) >= 0) WordsSubN(r, r, m, n);
}

size_t LimbsReduceByProductsScratch(uint32_t lenM) {
    const size_t n = WordsFor(lenM);
    return (n + WordsReduceByProductsScratch(n)) * kLimbsPerWord;
}

bool LimbsModPowOddReducesByProducts(uint32_t lenM) {
    const size_t threshold =
        ChosenRows() == Rows::kBmi2Adx ? kReduceByProductsWordsAdx : kReduceByProductsWordsPortable;
    return WordsFor(lenM) >= threshold;
}

}  // namespace ostrevan
