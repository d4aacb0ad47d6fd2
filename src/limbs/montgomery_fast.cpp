// SPDX-License-Identifier: MIT
// Montgomery reduction by products, for the long moduli of the modular power.
//
// The reduction by rows (montgomery.cpp) clears the low half of a 2n-word
// t < m R one word at a time: n rows of n word products, a quadratic cost
// beside products that are already sub-quadratic.  The same reduction can be
// made all at once.  With inverse = -1/m mod R (n words, computed once),
// q = (t mod R) inverse mod R is the multiple of m that clears the low half
// of t whole: t + q m = 0 mod R.  So q is a low half-product, q m a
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
// below the diagonal, about n^2 / 2 word products.  The low square a^2 mod
// B^n (for the even moduli's walk modulo 2^k) splits the same way: a0^2
// whole by the square kernels and the one cross product 2 a0 a1 by the
// half-product; short lengths square whole, or, with the BMI2/ADX rows,
// take the rows of the products a_i a_j with i < j below the
// anti-diagonal, about n^2 / 4 word products, doubled, and the squares
// a_i^2 added.
//
// Only the high half H of q m = H B^n + L is wanted, and L = -t mod B^n is
// known beforehand, so for an even n the product modulo B^n - 1 is enough:
// H = (q m - L) mod B^n - 1, which has one form there as H < m < B^n - 1.
// That product comes from the residues modulo B^h - 1 and B^h + 1
// (h = n / 2): the halves of each operand added (B^h being 1) or subtracted
// (B^h being -1), one product of h words each, the high half folded onto
// the low, and the two residues joined: with c1 and c2 the residues,
// a b = c2 + (B^h + 1) z where 2 z = c1 - c2 modulo B^h - 1, and halving
// there is turning the h words right by one bit.  The residue modulo
// B^h - 1 is wrapped again in the same way while h is even and long.  Two
// products of h words, against the three or more a product of n words takes
// by Karatsuba or Toom: in the walk 7 to 10% faster at 256 to 1024 words,
// and the wrap of the residue 4 to 7% more.  An odd n takes the whole
// product.
//
// The reduction thus costs a half-product and a wrapped product, about 1.5
// products of n words, against n^2 word products for the rows, which are
// faster word for word: the walk takes it from a length measured for each
// copy of the rows (below), much shorter for the portable rows than for the
// BMI2/ADX ones.
#include "limbs/montgomery_fast.h"

#include "limbs/limbs.h"
#include "limbs/row_choice.h"

namespace ostrevan {

namespace {

// Moduli of at least this many words reduce by products: even lengths,
// whose product q m is wrapped, from a shorter length than odd ones, whose
// q m is whole.  Measured by the whole walk (1024 exponent bits) by rows
// against by products at each length, best of three.  With the BMI2/ADX
// rows, even lengths: 1.06x slower by products at 128 words, 0.99x at 160,
// 0.97x at 176, 0.87x at 256, 0.71x at 512 and 0.56x at 1024; odd lengths
// (before the wrapped product) level at 304 and 0.99x at 320.  With the
// portable rows on x86-64, even lengths 1.05x at 32 words, 0.98x at 40 and
// 0.94x at 48; odd 1.07x at 48 and 0.97x at 64; on i386 (32-bit words)
// even 0.96x at 32 and 0.91x at 40, odd 0.95x at 64.
constexpr size_t kEvenWordsAdx = 176, kOddWordsAdx = 320;
constexpr size_t kEvenWordsPortable = 40, kOddWordsPortable = 64;

// Below this many words the half-product is the rows below the diagonal
// (the walk level, within 2%, with 16 to 64 here).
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

// Below this many words the low square is by rows where the rows are the
// BMI2/ADX ones, measured alone against the split: 0.68x at 24 words,
// 0.91x at 64, level at 80 and 1.03x at 96.  The portable rows lose to the
// whole square from 24 words (1.09x on i386) and to the split after it.
constexpr size_t kSqrLowRowsWordsAdx = 88;

bool SqrLowByRows(size_t n) { return n < kSqrLowRowsWordsAdx && ChosenRows() == Rows::kBmi2Adx; }

// a^2 mod B^n by rows: the products a_i a_j (i < j, i + j < n) once, doubled,
// and the squares a_i^2 (2i < n) added; d holds n words.
void SqrLowRows(Word* r, const Word* a, size_t n, Word* d) {
    WordsZero(r, n);
    for (size_t i = 0; 2 * i + 1 < n; ++i) WordsAddMulWord(r + 2 * i + 1, a + i + 1, n - 2 * i - 1, a[i]);
    WordsAddN(r, r, r, n);
    for (size_t i = 0; 2 * i < n; ++i) {
        const DblWord square = DblWord(a[i]) * a[i];
        d[2 * i] = Word(square);
        if (2 * i + 1 < n) d[2 * i + 1] = Word(square >> kWordBits);
    }
    WordsAddN(r, r, d, n);
}

size_t WordsSqrLowScratch(size_t n) {
    if (SqrLowByRows(n)) return n;
    if (n < kMulLowSplitWords) return 2 * n + WordsSqrScratch(n);
    const size_t h = LowPart(n), l = n - h;
    return 2 * h + Larger(WordsSqrScratch(h), l + WordsMulLowScratch(l));
}

void WordsSqrLow(Word* r, const Word* a, size_t n, Word* scratch) {
    if (SqrLowByRows(n)) return SqrLowRows(r, a, n, scratch);
    Word* t = scratch;
    if (n < kMulLowSplitWords) {
        WordsSqr(t, a, n, t + 2 * n);
        WordsCopy(r, t, n);
        return;
    }
    // a^2 = a0^2 + 2 a0 a1 B^h mod B^n: the low part's whole square and the
    // cross product's low half, doubled
    const size_t h = LowPart(n), l = n - h;
    WordsSqr(t, a, h, t + 2 * h);
    WordsCopy(r, t, n);
    Word* cross = t + 2 * h;
    WordsMulLow(cross, a, a + h, l, cross + l);
    WordsAddN(cross, cross, cross, l);
    WordsAddN(r + h, r + h, cross, l);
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

namespace {

// r = a - b mod B^h + 1 for a, b < B^h (h words each); returns the top
// word of r, which is 1 only for r = B^h (its h words then zero).
Word SubModPlusOne(Word* r, const Word* a, const Word* b, size_t h) {
    if (WordsSubN(r, a, b, h) == 0) return 0;
    return WordsAddWordInPlace(r, h, 1);  // a - b + B^h, and 1 more
}

// The h words of a + b mod B^h - 1, the end-around carry added back; a
// run of all ones is another form of zero.
void AddModMinusOne(Word* r, const Word* a, const Word* b, size_t h) {
    const Word carry = WordsAddN(r, a, b, h);
    WordsAddWordInPlace(r, h, carry);  // a + b <= 2 B^h - 2: no second carry
}

// r = x y mod B^h + 1 for x = x0 + xt B^h, y the same (at most B^h each),
// by the whole product of the low words where neither is B^h = -1; returns
// r's top word.  p holds 2h words, rest WordsMulScratch(h, h).
Word MulModPlusOne(Word* r, const Word* x, Word xt, const Word* y, Word yt, size_t h, Word* p, Word* rest) {
    WordsZero(p, h);  // zero, for the negations
    if (xt != 0 && yt != 0) {
        WordsZero(r, h);
        r[0] = 1;
        return 0;
    }
    if (xt != 0) return SubModPlusOne(r, p, y, h);
    if (yt != 0) return SubModPlusOne(r, p, x, h);
    WordsMul(p, x, h, y, h, rest);
    return SubModPlusOne(r, p, p + h, h);
}

bool AllOnes(const Word* a, size_t h) {
    for (size_t i = 0; i < h; ++i) {
        if (a[i] != ~Word(0)) return false;
    }
    return true;
}

}  // namespace

// The residue modulo B^h - 1 of the halves is itself wrapped from this
// many words of h on (h even).
constexpr size_t kWrapAgainWords = 32;

bool WrapsAgain(size_t h) { return h % 2 == 0 && h >= kWrapAgainWords; }

size_t WordsMulWrappedScratch(size_t n) {
    const size_t h = n / 2;
    return 5 * h + Larger(WordsMulScratch(h, h), WrapsAgain(h) ? WordsMulWrappedScratch(h) : 0);
}

void WordsMulWrapped(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    const size_t h = n / 2;
    Word* x = scratch;
    Word* y = x + h;
    Word* p = y + h;  // 2h words
    Word* c1 = p + 2 * h;
    Word* rest = c1 + h;
    // c1 = a b mod B^h - 1, B^h being 1 there
    AddModMinusOne(x, a, a + h, h);
    AddModMinusOne(y, b, b + h, h);
    if (WrapsAgain(h)) {
        WordsMulWrapped(c1, x, y, h, rest);
    } else {
        WordsMul(p, x, h, y, h, rest);
        AddModMinusOne(c1, p, p + h, h);
    }
    // c2 = a b mod B^h + 1, B^h being -1 there; c2 goes to r's upper half
    Word* c2 = r + h;
    const Word xt = SubModPlusOne(x, a, a + h, h);
    const Word yt = SubModPlusOne(y, b, b + h, h);
    const Word c2t = MulModPlusOne(c2, x, xt, y, yt, h, p, rest);
    // a b = c2 + (B^h + 1) z with 2 z = c1 - c2 mod B^h - 1: z is the
    // difference turned right by one bit (2^(w h) being 1 there)
    Word* z = x;
    Word borrow = WordsSubN(z, c1, c2, h) + c2t;
    while (borrow != 0) borrow = WordsSubWordInPlace(z, h, borrow);
    const Word low = z[0] & 1;
    for (size_t i = 0; i + 1 < h; ++i) z[i] = (z[i] >> 1) | (z[i + 1] << (kWordBits - 1));
    z[h - 1] = (z[h - 1] >> 1) | (low << (kWordBits - 1));
    if (AllOnes(z, h)) WordsZero(z, h);
    // r = z B^h + z + c2, below B^n - 1
    WordsCopy(p, c2, h);
    WordsCopy(r, z, h);
    WordsCopy(r + h, z, h);
    WordsAddInPlace(r, n, p, h);
    WordsAddWordInPlace(r + h, h, c2t);
}

size_t WordsReduceByProductsScratch(size_t n) {
    const size_t product = n % 2 == 0 ? WordsMulWrappedScratch(n) : WordsMulScratch(n, n);
    return 3 * n + Larger(WordsMulLowScratch(n), product);
}

void WordsReduceByProducts(Word* r, const Word* t, const Word* m, const Word* inverse, size_t n, Word* scratch) {
    Word* q = scratch;
    Word* qm = q + n;  // 2n words
    Word* rest = qm + 2 * n;
    WordsMulLow(q, t, inverse, n, rest);
    Word lowNonZero = 0;
    for (size_t i = 0; i < n && lowNonZero == 0; ++i) lowNonZero = t[i] != 0;
    const Word* high = qm + n;
    if (n % 2 == 0) {
        // q m = H B^n + L with L = -t mod B^n known, so H = (q m - L) mod
        // B^n - 1, from q m mod B^n - 1; H < m < B^n - 1 has one form there
        Word* wrapped = qm;
        Word* low = qm + n;
        WordsMulWrapped(wrapped, q, m, n, rest);
        WordsZero(low, n);
        if (lowNonZero != 0) WordsSubN(low, low, t, n);
        if (WordsSubN(wrapped, wrapped, low, n) != 0) WordsSubWordInPlace(wrapped, n, 1);
        high = wrapped;
    } else {
        WordsMul(qm, q, n, m, n, rest);
    }
    const Word top = WordsAddN(r, t + n, high, n, lowNonZero);
    if (top != 0 || WordsCompare(r, m, n) >= 0) WordsSubN(r, r, m, n);
}

size_t LimbsReduceByProductsScratch(uint32_t lenM) {
    const size_t n = WordsFor(lenM);
    return (n + WordsReduceByProductsScratch(n)) * kLimbsPerWord;
}

bool LimbsModPowOddReducesByProducts(uint32_t lenM) {
    const size_t n = WordsFor(lenM);
    const bool adx = ChosenRows() == Rows::kBmi2Adx;
    if (n % 2 == 0) return n >= (adx ? kEvenWordsAdx : kEvenWordsPortable);
    return n >= (adx ? kOddWordsAdx : kOddWordsPortable);
}

}  // namespace ostrevan
