// SPDX-License-Identifier: MIT
// Toom-3: five third-size products instead of nine.
//
// Split both n-word operands into three pieces of k = ceil(n / 3) words (the
// top piece a2 has s = n - 2k words, 1 <= s <= k) and read them as the
// polynomials a(x) = a0 + a1 x + a2 x^2, b(x) likewise, at x = 2^(w k).  The
// product c(x) = c0 + c1 x + c2 x^2 + c3 x^3 + c4 x^4 is fixed by its values
// at five points, each one product of (k + 1)-word runs:
//
//     v0 = a0 b0,   v1 = a(1) b(1),   vm1 = a(-1) b(-1),
//     v2 = a(2) b(2),   vinf = a2 b2.
//
// Only a(-1) = a0 - a1 + a2 can be negative; it is kept as a magnitude and a
// sign.  The coefficients come back in this order (every c_i is a sum of
// products of non-negative pieces, so every intermediate is non-negative):
//
//     T3 = (v2 - vm1) / 3     = c1 + c2 + 3 c3 + 5 c4   (exact division)
//     T1 = (v1 - vm1) / 2     = c1 + c3
//     T2 = v1 - v0            = c1 + c2 + c3 + c4
//     c3 = (T3 - T2) / 2 - 2 vinf
//     c2 = T2 - T1 - vinf
//     c1 = T1 - c3
//
// c0 = v0 and c4 = vinf are written straight into the result's bottom and
// top; c1, c2, c3 are added at words k, 2k and 3k.  Each c_i fits the room
// left above its position, because the whole product fits in 2n words.
//
// The exact division by 3 runs from the bottom on subtractions alone, the
// products by (2^w - 1) / 3 of every word formed beside them (see
// DivideExactlyByThreeInPlace).
//
// The thresholds: measured the same way (each top level on the same
// recursion beneath), on x86-64 Karatsuba stays 5-15% ahead for products
// up to 175 words and Toom-3 leads from 180 words (360 limbs); for squares
// Karatsuba leads up to 190 words, the two are level from 200 to 350 and
// Toom-3 leads from 400.  On i386 Toom-3 leads from about 200 limbs.  Near
// the thresholds the two are within a few percent, since the linear passes
// of the interpolation eat most of the saved product, and the lead changes
// hands where the pieces of one of them land just above a threshold below.
#include "limbs/words.h"

namespace ostrevan {

// r = 2 r over n words; returns the bit shifted out.
static Word ShiftLeftOneInPlace(Word* r, size_t n) {
    Word out = 0;
    for (size_t i = 0; i < n; ++i) {
        Word x = r[i];
        r[i] = (x << 1) | out;
        out = x >> (kWordBits - 1);
    }
    return out;
}

// r = floor(r / 2) over n words.
static void ShiftRightOneInPlace(Word* r, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i) r[i] = (r[i] >> 1) | (r[i + 1] << (kWordBits - 1));
    r[n - 1] >>= 1;
}

// r = r / 3 over n words, r a multiple of 3.  With B = 2^w and m = (B - 1) / 3,
// the quotient q = r / 3 satisfies (B - 1) q = m r, that is q = B q - m r:
// from the bottom, each word of q is the word below it less the word of
// m r there.  With m r = L + B H (the low and high words of each m r_i),
// q = B u - L where u = q - H, two chains of subtractions that each word
// takes one step along; the multiplications stay off them.
static void DivideExactlyByThreeInPlace(Word* r, size_t n) {
    const Word m = ~Word(0) / 3;
    Word u = 0, borrowL = 0, borrowH = 0;
    for (size_t i = 0; i < n; ++i) {
        DblWord p = DblWord(r[i]) * m;
        DblWord t = DblWord(u) - Word(p) - borrowL;
        Word q = Word(t);
        borrowL = Word(t >> kWordBits) & 1;
        r[i] = q;
        DblWord v = DblWord(q) - Word(p >> kWordBits) - borrowH;
        u = Word(v);
        borrowH = Word(v >> kWordBits) & 1;
    }
}

// The three evaluations of one operand, each k + 1 words: a(1), |a(-1)| and
// a(2); returns whether a(-1) is negative.
static bool Evaluate(const Word* a, size_t k, size_t s, Word* at1, Word* atMinus1, Word* at2) {
    const Word* a0 = a;
    const Word* a1 = a + k;
    const Word* a2 = a + 2 * k;
    // a0 + a2 first, in at1
    WordsCopy(at1, a0, k);
    at1[k] = WordsAddInPlace(at1, k, a2, s);
    bool negative = WordsAbsDiff(atMinus1, at1, k + 1, a1, k);
    WordsAddInPlace(at1, k + 1, a1, k);
    // a0 + 2 (a1 + 2 a2), by Horner
    WordsCopy(at2, a2, s);
    WordsZero(at2 + s, k + 1 - s);
    ShiftLeftOneInPlace(at2, k + 1);
    WordsAddInPlace(at2, k + 1, a1, k);
    ShiftLeftOneInPlace(at2, k + 1);
    WordsAddInPlace(at2, k + 1, a0, k);
    return negative;
}

// Given v0 in r[0..2k), vinf in r[4k..2n) and the other three values in
// v1, vm1, v2 (2k + 2 words each, vm1 a magnitude with its sign), finishes
// r = the product; v1, vm1 and v2 are overwritten.
static void Interpolate(Word* r, size_t n, size_t k, Word* v1, Word* vm1, bool vm1Negative, Word* v2) {
    const size_t len = 2 * k + 2;
    const size_t s2 = 2 * (n - 2 * k);
    const Word* v0 = r;
    const Word* vinf = r + 4 * k;
    if (vm1Negative) {
        WordsAddN(v2, v2, vm1, len);
        WordsAddN(vm1, v1, vm1, len);
    } else {
        WordsSubN(v2, v2, vm1, len);
        WordsSubN(vm1, v1, vm1, len);
    }
    DivideExactlyByThreeInPlace(v2, len);  // T3
    ShiftRightOneInPlace(vm1, len);        // T1
    WordsSubInPlace(v1, len, v0, 2 * k);   // T2
    WordsSubN(v2, v2, v1, len);
    ShiftRightOneInPlace(v2, len);
    WordsSubInPlace(v2, len, vinf, s2);
    WordsSubInPlace(v2, len, vinf, s2);  // c3
    WordsSubN(v1, v1, vm1, len);
    WordsSubInPlace(v1, len, vinf, s2);  // c2
    WordsSubN(vm1, vm1, v2, len);        // c1

    WordsZero(r + 2 * k, 2 * k);
    const size_t total = 2 * n;
    const Word* coefficients[3] = {vm1, v1, v2};
    for (size_t i = 1; i <= 3; ++i) {
        size_t room = total - i * k;
        WordsAddInPlace(r + i * k, room, coefficients[i - 1], room < len ? room : len);
    }
}

void WordsMulToom3(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    const size_t k = (n + 2) / 3, s = n - 2 * k, e = k + 1;
    Word* a1 = scratch;
    Word* am1 = a1 + e;
    Word* a2 = am1 + e;
    Word* b1 = a2 + e;
    Word* bm1 = b1 + e;
    Word* b2 = bm1 + e;
    Word* v1 = b2 + e;
    Word* vm1 = v1 + 2 * e;
    Word* v2 = vm1 + 2 * e;
    Word* rest = v2 + 2 * e;
    bool negative = Evaluate(a, k, s, a1, am1, a2) != Evaluate(b, k, s, b1, bm1, b2);
    WordsMul(v1, a1, e, b1, e, rest);
    WordsMul(vm1, am1, e, bm1, e, rest);
    WordsMul(v2, a2, e, b2, e, rest);
    WordsMul(r, a, k, b, k, rest);
    WordsMul(r + 4 * k, a + 2 * k, s, b + 2 * k, s, rest);
    Interpolate(r, n, k, v1, vm1, negative, v2);
}

void WordsSqrToom3(Word* r, const Word* a, size_t n, Word* scratch) {
    const size_t k = (n + 2) / 3, s = n - 2 * k, e = k + 1;
    Word* a1 = scratch;
    Word* am1 = a1 + e;
    Word* a2 = am1 + e;
    Word* v1 = a2 + e;
    Word* vm1 = v1 + 2 * e;
    Word* v2 = vm1 + 2 * e;
    Word* rest = v2 + 2 * e;
    Evaluate(a, k, s, a1, am1, a2);
    WordsSqr(v1, a1, e, rest);
    WordsSqr(vm1, am1, e, rest);
    WordsSqr(v2, a2, e, rest);
    WordsSqr(r, a, k, rest);
    WordsSqr(r + 4 * k, a + 2 * k, s, rest);
    Interpolate(r, n, k, v1, vm1, false, v2);
}

}  // namespace ostrevan
