// SPDX-License-Identifier: MIT
// Quotients by an odd number modulo B^n.
//
// An odd o is invertible modulo every power of two, so q = a / o mod B^n is
// a well-defined n-word number, the one with o q = a mod B^n.  The rows
// find it from the low word up, as Montgomery's reduction does: with
// minv = -1 / o[0] mod B, the word c = a[i] minv makes a + c o B^i zero at
// word i, and the words found, c, satisfy a + c o = 0 mod B^n, so q is -c.
// Only the words below n are kept, so row i multiplies min(lenO, n - i)
// words of o: linear in n for a short o, n^2 / 2 word products at most.
//
// For a long o the inverse y = 1 / o mod B^n comes by Newton's iteration
// y' = y (2 - o y), which doubles the correct low words: with y right to h
// words, o y = 1 + B^h e mod B^n, and y' = y - B^h (y e) mod B^n changes
// only the words from h up, which are -(y e) mod B^(n - h).  A step is a
// half-product of n words (o y) and one of n - h (y e), so the whole costs
// about three half-products of n words, and every quotient after it one
// half-product, a q = a y.
#include "limbs/quotient_low.h"

#include "limbs/montgomery_fast.h"

namespace ostrevan {

namespace {

// Below this many words the inverse is itself one quotient by rows.
constexpr size_t kInverseRowsWords = 24;

// r = -r mod B^n.
void Negate(Word* r, size_t n) {
    for (size_t i = 0; i < n; ++i) r[i] = ~r[i];
    WordsAddWordInPlace(r, n, 1);
}

}  // namespace

void WordsDivideLow(Word* q, const Word* a, const Word* o, size_t lenO, size_t n, Word* work) {
    Word inverse = o[0];  // right to 3 bits: o o = 1 mod 8
    for (int i = 0; i < 5; ++i) inverse *= 2 - o[0] * inverse;
    const Word minv = Word(0) - inverse;
    WordsCopy(work, a, n);
    for (size_t i = 0; i < n; ++i) {
        const Word c = work[i] * minv;
        q[i] = c;
        if (c == 0) continue;
        const size_t len = lenO < n - i ? lenO : n - i;
        const Word carry = WordsAddMulWord(work + i, o, len, c);
        if (i + len < n) WordsAddWordInPlace(work + i + len, n - i - len, carry);  // past B^n dropped
    }
    Negate(q, n);
}

size_t WordsInverseLowScratch(size_t n) {
    if (n <= kInverseRowsWords) return 2 * n;
    return 2 * n + WordsMulLowScratch(n);
}

void WordsInverseLow(Word* y, const Word* o, size_t n, Word* scratch) {
    if (n <= kInverseRowsWords) {
        Word* one = scratch;
        WordsZero(one, n);
        one[0] = 1;
        WordsDivideLow(y, one, o, n, n, scratch + n);
        return;
    }
    const size_t h = (n + 1) / 2, l = n - h;
    WordsInverseLow(y, o, h, scratch);
    WordsZero(y + h, l);
    Word* e = scratch;  // o y mod B^n = 1 + B^h e
    Word* d = scratch + n;
    Word* rest = scratch + 2 * n;
    WordsMulLow(e, o, y, n, rest);
    WordsMulLow(d, y, e + h, l, rest);
    WordsCopy(y + h, d, l);
    Negate(y + h, l);
}

// Three quotients (the even moduli's three lifts), by rows against the
// inverse and three half-products, measured with the BMI2/ADX rows: at 256
// words the rows are never slower (level at lenO = n); the inverse is
// faster from lenO = 300 at n = 512, 330 at 1024 and 512 at 2048.
constexpr size_t kRowsAlwaysBelowWords = 512;
constexpr size_t kRowsBelowOddWords = 320;

bool WordsDivideLowByRows(size_t lenO, size_t n) {
    const size_t longest = n / 4 > kRowsBelowOddWords ? n / 4 : kRowsBelowOddWords;
    return n < kRowsAlwaysBelowWords || lenO < longest;
}

}  // namespace ostrevan
