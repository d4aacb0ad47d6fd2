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
