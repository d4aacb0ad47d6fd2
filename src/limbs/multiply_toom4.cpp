// SPDX-License-Identifier: MIT
// Toom-4: seven quarter-size products instead of sixteen.
//
// Split both n-word operands into four pieces of k = ceil(n / 4) words (the
// top piece a3 has s = n - 3k words, 1 <= s <= k) and read them as
// polynomials of degree 3 at x = 2^(w k).  The product c(x) = c0 + ... +
// c6 x^6 is fixed by seven values, each a product of (k + 1)-word runs:
//
//     v0 = c0,  v1 = c(1),  vm1 = c(-1),  v2 = c(2),  vm2 = c(-2),
//     vh = 64 c(1/2) = (8 a(1/2)) (8 b(1/2)),  vinf = c6.
//
// a(-1) and a(-2) can be negative and are kept as magnitudes and signs.
// The coefficients come back by splitting even and odd parts:
//
//     O1 = (v1 - vm1) / 2         = c1 + c3 + c5,    E1 = v1 - O1
//     O2 = (v2 - vm2) / 4         = c1 + 4 c3 + 16 c5,
//     E2 = v2 - 2 O2              = c0 + 4 c2 + 16 c4 + 64 c6
//     c4 = ((E2 - c0 - 64 c6) / 4 - (E1 - c0 - c6)) / 3,  c2 = E1 - c0 - c6 - c4
//     H  = (vh - 64 c0 - 16 c2 - 4 c4 - c6) / 2 = 16 c1 + 4 c3 + c5
//     A  = (O2 - O1) / 3          = c3 + 5 c5
//     B  = (16 O1 - H) / 3        = 4 c3 + 5 c5
//     c3 = (B - A) / 3,
//     c5 = (A - c3) / 5,  c1 = O1 - c3 - c5.
//
// Every value named here is a sum of products of non-negative pieces, so
// it is non-negative and fits the 2k + 2 words of the values; the steps in
// between are computed modulo 2^(w (2k + 2)), which is exact for them.  The
// divisions by 3 and 5 are exact ones (toom_passes.h), those by 2 and 4
// are shifts; c3 takes two divisions by 3, which run faster than one
// division by 9 would.  c0 and c6 land straight in the result's bottom and
// top, c2 and c4 are copied between them and c1, c3 and c5 added at
// words k, 3k and 5k.
//
// The thresholds: timed beside Toom-3 (each on top of the same recursion).
// With the linear passes in assembly (toom_passes.h) Toom-4 pays for its
// more numerous passes from about 250 words on x86-64 for products and
// 1000 for squares (words.h has the figures; before, with carry chains in
// C, from 800 and 3000).  On i386 it is ahead from about 400 limbs for
// products and 800 for squares.
#include "limbs/toom_passes.h"
#include "limbs/words.h"

namespace ostrevan {

namespace {

using toom::AddShifted;
using toom::DivideExactlyInPlace;
using toom::ShiftLeftInto;
using toom::ShiftRightInPlace;

// The evaluations of one operand, k + 1 words each, a pair of points at a
// time, so that the runs of one pair are free again for the next: a(1) and
// |a(-1)|, a(2) and |a(-2)|, then 8 a(1/2).  The pairs return whether the
// value at the negative point is negative; spare and temp hold k + 1 words
// each.
struct Pieces {
    const Word *a0, *a1, *a2, *a3;
    size_t k, s;
};

Pieces Split(const Word* a, size_t k, size_t s) { return Pieces{a, a + k, a + 2 * k, a + 3 * k, k, s}; }

bool EvaluateAtOnes(const Pieces& p, Word* at1, Word* atMinus1, Word* spare) {
    const size_t k = p.k, len = k + 1;
    // even and odd parts: a0 + a2, a1 + a3
    at1[k] = WordsAddN(at1, p.a0, p.a2, k);
    spare[k] = toom::AddUnequal(spare, p.a1, k, p.a3, p.s);
    bool negative = WordsAbsDiff(atMinus1, at1, len, spare, len);
    WordsAddN(at1, at1, spare, len);
    return negative;
}

bool EvaluateAtTwos(const Pieces& p, Word* at2, Word* atMinus2, Word* spare, Word* temp) {
    const size_t k = p.k, len = k + 1;
    // even and odd parts: a0 + 4 a2, 2 a1 + 8 a3
    WordsCopy(at2, p.a0, k);
    at2[k] = 0;
    AddShifted<false>(at2, len, p.a2, k, 2, temp);
    WordsZero(spare, len);
    AddShifted<false>(spare, len, p.a1, k, 1, temp);
    AddShifted<false>(spare, len, p.a3, p.s, 3, temp);
    bool negative = WordsAbsDiff(atMinus2, at2, len, spare, len);
    WordsAddN(at2, at2, spare, len);
    return negative;
}

void EvaluateAtHalf(const Pieces& p, Word* atHalf, Word* temp) {
    const size_t k = p.k, len = k + 1;
    // 8 a0 + 4 a1 + 2 a2 + a3
    WordsCopy(atHalf, p.a3, p.s);
    WordsZero(atHalf + p.s, len - p.s);
    AddShifted<false>(atHalf, len, p.a2, k, 1, temp);
    AddShifted<false>(atHalf, len, p.a1, k, 2, temp);
    AddShifted<false>(atHalf, len, p.a0, k, 3, temp);
}

struct Values {
    Word *v1, *vm1, *v2, *vm2, *vh;
};

// The values at 1 and -1 (or at 2 and -2) become E1 and O1 (E2 and O2),
// in v and vm; vm is a magnitude with its sign.
void SplitEvenOdd(Word* v, Word* vm, bool vmNegative, size_t len, bool atTwo) {
    // vm = (v - vm_signed) / 2
    if (vmNegative) {
        WordsAddN(vm, v, vm, len);
    } else {
        WordsSubN(vm, v, vm, len);
    }
    ShiftRightInPlace(vm, len, 1);
    WordsSubN(v, v, vm, len);  // E1 = v1 - O1, or E2 = v2 - 2 O2
    if (atTwo) ShiftRightInPlace(vm, len, 1);
}

// Given v0 in r[0..2k), vinf in r[6k..2n) and the other values (2k + 2
// words each), finishes r = the product; the values are overwritten.
// temp holds 2k + 3 words.
void Interpolate(Word* r, size_t n, size_t k, const Values& v, unsigned signs, Word* temp) {
    const size_t len = 2 * k + 2;
    const size_t sInf = 2 * (n - 3 * k);
    const Word* v0 = r;
    const Word* vinf = r + 6 * k;
    SplitEvenOdd(v.v1, v.vm1, signs & 1, len, false);  // v1 = E1, vm1 = O1
    SplitEvenOdd(v.v2, v.vm2, signs & 2, len, true);   // v2 = E2, vm2 = O2
    // c4 in v2 and A in vm2; then c2 in v1
    AddShifted<true>(v.v1, len, v0, 2 * k, 0, temp);
    AddShifted<true>(v.v1, len, vinf, sInf, 0, temp);
    AddShifted<true>(v.v2, len, v0, 2 * k, 0, temp);
    AddShifted<true>(v.v2, len, vinf, sInf, 6, temp);
    ShiftRightInPlace(v.v2, len, 2);
    WordsSubN(v.v2, v.v2, v.v1, len);
    WordsSubN(v.vm2, v.vm2, v.vm1, len);
    DivideExactlyInPlace<3>(v.v2, len);
    DivideExactlyInPlace<3>(v.vm2, len);
    WordsSubN(v.v1, v.v1, v.v2, len);
    // H in vh
    AddShifted<true>(v.vh, len, v0, 2 * k, 6, temp);
    AddShifted<true>(v.vh, len, vinf, sInf, 0, temp);
    AddShifted<true>(v.vh, len, v.v1, len, 4, temp);
    AddShifted<true>(v.vh, len, v.v2, len, 2, temp);
    ShiftRightInPlace(v.vh, len, 1);
    // B = (16 O1 - H) / 3, then c3 = (B - A) / 3, in vh
    ShiftLeftInto(temp, v.vm1, len, 4);
    WordsSubN(v.vh, temp, v.vh, len);
    DivideExactlyInPlace<3>(v.vh, len);
    WordsSubN(v.vh, v.vh, v.vm2, len);
    DivideExactlyInPlace<3>(v.vh, len);
    // c5 in vm2, c1 in vm1
    WordsSubN(v.vm2, v.vm2, v.vh, len);
    DivideExactlyInPlace<5>(v.vm2, len);
    WordsSubN(v.vm1, v.vm1, v.vh, len);
    WordsSubN(v.vm1, v.vm1, v.vm2, len);

    // c2 and c4 fill the words between c0 and c6, the top two words of c2
    // going onto c4 and those of c4 onto c6; c1, c3 and c5 are then added,
    // each within the room above its place
    const size_t total = 2 * n;
    WordsCopy(r + 2 * k, v.v1, 2 * k);
    WordsCopy(r + 4 * k, v.v2, 2 * k);
    WordsAddInPlace(r + 4 * k, total - 4 * k, v.v1 + 2 * k, 2);
    WordsAddInPlace(r + 6 * k, sInf, v.v2 + 2 * k, 2);
    const Word* odd[3] = {v.vm1, v.vh, v.vm2};
    for (size_t i = 1; i <= 5; i += 2) {
        size_t room = total - i * k;
        WordsAddInPlace(r + i * k, room, odd[i / 2], room < len ? room : len);
    }
}

Values CarveValues(Word* at, size_t k) {
    const size_t len = 2 * k + 2;
    return Values{at, at + len, at + 2 * len, at + 3 * len, at + 4 * len};
}

}  // namespace

// Scratch: the five values (10 (k + 1) words), then the products' own.
// The evaluations of one pair of points for both operands (4 (k + 1)
// words) live in the result, which is free until c0 and c6 are formed
// there, last (2n >= 6k + 2 >= 4 (k + 1) words), and so do the
// interpolation's spare run (2k + 3 words over c2 to c5's room, which it
// does not read) and, in the room of the values not yet formed, the
// evaluations' spare runs.
void WordsMulToom4(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    const size_t k = (n + 3) / 4, s = n - 3 * k, e = k + 1;
    const Pieces pa = Split(a, k, s), pb = Split(b, k, s);
    Values v = CarveValues(scratch, k);
    Word* x = r;
    Word* xm = x + e;
    Word* y = xm + e;
    Word* ym = y + e;
    Word* rest = scratch + 10 * e;
    unsigned signs = 0;
    if (EvaluateAtOnes(pa, x, xm, v.v2) != EvaluateAtOnes(pb, y, ym, v.v2)) signs |= 1;
    WordsMul(v.v1, x, e, y, e, rest);
    WordsMul(v.vm1, xm, e, ym, e, rest);
    if (EvaluateAtTwos(pa, x, xm, v.vh, v.vh + e) != EvaluateAtTwos(pb, y, ym, v.vh, v.vh + e)) signs |= 2;
    WordsMul(v.v2, x, e, y, e, rest);
    WordsMul(v.vm2, xm, e, ym, e, rest);
    EvaluateAtHalf(pa, x, v.vh);
    EvaluateAtHalf(pb, y, v.vh);
    WordsMul(v.vh, x, e, y, e, rest);
    WordsMul(r, a, k, b, k, rest);
    WordsMul(r + 6 * k, a + 3 * k, s, b + 3 * k, s, rest);
    Interpolate(r, n, k, v, signs, r + 2 * k);
}

// Scratch: the five values and the evaluations of one pair (2 (k + 1)
// words), then the squares' own.  The square's evaluations stay out of the
// result: with them there its block can come to less than twice that of
// the same square formed in slices (a square in slices takes products of
// the slices), which the methods fall back on when the block is refused.
void WordsSqrToom4(Word* r, const Word* a, size_t n, Word* scratch) {
    const size_t k = (n + 3) / 4, s = n - 3 * k, e = k + 1;
    const Pieces pa = Split(a, k, s);
    Values v = CarveValues(scratch, k);
    Word* x = scratch + 10 * e;
    Word* xm = x + e;
    Word* rest = xm + e;
    EvaluateAtOnes(pa, x, xm, v.v2);
    WordsSqr(v.v1, x, e, rest);
    WordsSqr(v.vm1, xm, e, rest);
    EvaluateAtTwos(pa, x, xm, v.vh, v.vh + e);
    WordsSqr(v.v2, x, e, rest);
    WordsSqr(v.vm2, xm, e, rest);
    EvaluateAtHalf(pa, x, v.vh);
    WordsSqr(v.vh, x, e, rest);
    WordsSqr(r, a, k, rest);
    WordsSqr(r + 6 * k, a + 3 * k, s, rest);
    Interpolate(r, n, k, v, 0, r + 2 * k);
}

}  // namespace ostrevan
