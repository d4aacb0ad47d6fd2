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
// top, c2 is copied into the free words between them, and c1 and c3 are
// added at words k and 3k.  Each c_i fits the room left above its
// position, because the whole product fits in 2n words.
//
// The evaluations take five passes per operand (a(2) = 2 (a(1) + a2) - a0
// reuses a(1)), all of them sums, differences and copies in assembly
// (toom_passes.h says why that matters).
//
// The thresholds: measured the same way (each top level on the same
// recursion beneath).  On x86-64, with the passes in assembly, Toom-3
// products lead from about 150 words (words.h has the figures; with carry
// chains in C Karatsuba stayed ahead up to 175); for squares Karatsuba
// leads up to 190 words, the two are level from 200 to 350 and Toom-3 leads
// from 400.  On i386 Toom-3 leads from about 200 limbs.  Near the
// thresholds the two are within a few percent, since the linear passes of
// the interpolation eat most of the saved product, and the lead changes
// hands where the pieces of one of them land just above a threshold below.
#include "limbs/toom_passes.h"
#include "limbs/words.h"

namespace ostrevan {

using toom::AddUnequal;
using toom::Combine;
using toom::DivideExactlyInPlace;
using toom::ShiftRightInPlace;

// The three evaluations of one operand, each k + 1 words: a(1), |a(-1)| and
// a(2); returns whether a(-1) is negative.
static bool Evaluate(const Word* a, size_t k, size_t s, Word* at1, Word* atMinus1, Word* at2) {
    const Word* a0 = a;
    const Word* a1 = a + k;
    const Word* a2 = a + 2 * k;
    at1[k] = AddUnequal(at1, a0, k, a2, s);  // a0 + a2
    bool negative = WordsAbsDiff(atMinus1, at1, k + 1, a1, k);
    WordsAddInPlace(at1, k + 1, a1, k);
    AddUnequal(at2, at1, k + 1, a2, s);
    WordsAddN(at2, at2, at2, k + 1);  // doubled by the assembly sum, faster than a shift with carries
    WordsSubInPlace(at2, k + 1, a0, k);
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
        Combine<false>(v2, v2, vm1, len);
        Combine<false>(vm1, v1, vm1, len);
    } else {
        Combine<true>(v2, v2, vm1, len);
        Combine<true>(vm1, v1, vm1, len);
    }
    DivideExactlyInPlace<3>(v2, len);  // T3
    ShiftRightInPlace(vm1, len, 1);    // T1
    WordsSubInPlace(v1, len, v0, 2 * k);  // T2
    WordsSubN(v2, v2, v1, len);
    ShiftRightInPlace(v2, len, 1);  // c3 + 2 c4
    WordsSubN(v1, v1, vm1, len);
    WordsSubInPlace(v1, len, vinf, s2);  // c2
    WordsSubInPlace(v2, len, vinf, s2);
    WordsSubInPlace(v2, len, vinf, s2);  // c3
    WordsSubN(vm1, vm1, v2, len);        // c1

    // c2 fills the words between c0 and c4, its two top words go onto c4;
    // then c1 and c3 are added, each within the room above its place
    const size_t total = 2 * n;
    WordsCopy(r + 2 * k, v1, 2 * k);
    WordsAddInPlace(r + 4 * k, s2, v1 + 2 * k, 2);
    WordsAddInPlace(r + k, total - k, vm1, len);
    const size_t room = total - 3 * k;
    WordsAddInPlace(r + 3 * k, room, v2, room < len ? room : len);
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
