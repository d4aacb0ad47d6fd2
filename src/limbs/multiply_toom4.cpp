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
// top; c1 to c5 are added at words k to 5k.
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

struct Evaluations {
    Word *at1, *atMinus1, *at2, *atMinus2, *atHalf;
};

// The five evaluations of one operand, k + 1 words each; returns the signs
// of a(-1) and a(-2) in bits 0 and 1.  spare and temp hold k + 1 words each.
unsigned Evaluate(const Word* a, size_t k, size_t s, const Evaluations& e, Word* spare, Word* temp) {
    const size_t len = k + 1;
    const Word* a0 = a;
    const Word* a1 = a + k;
    const Word* a2 = a + 2 * k;
    const Word* a3 = a + 3 * k;
    unsigned signs = 0;
    // even and odd parts at 1: a0 + a2, a1 + a3
    WordsCopy(e.at1, a0, k);
    e.at1[k] = WordsAddN(e.at1, e.at1, a2, k);
    WordsCopy(spare, a1, k);
    spare[k] = 0;
    WordsAddInPlace(spare, len, a3, s);
    if (WordsAbsDiff(e.atMinus1, e.at1, len, spare, len)) signs |= 1;
    WordsAddN(e.at1, e.at1, spare, len);
    // at 2: a0 + 4 a2, 2 a1 + 8 a3
    WordsZero(e.at2, len);
    WordsCopy(e.at2, a0, k);
    AddShifted<false>(e.at2, len, a2, k, 2, temp);
    WordsZero(spare, len);
    AddShifted<false>(spare, len, a1, k, 1, temp);
    AddShifted<false>(spare, len, a3, s, 3, temp);
    if (WordsAbsDiff(e.atMinus2, e.at2, len, spare, len)) signs |= 2;
    WordsAddN(e.at2, e.at2, spare, len);
    // 8 a(1/2) = 8 a0 + 4 a1 + 2 a2 + a3
    WordsZero(e.atHalf, len);
    WordsCopy(e.atHalf, a3, s);
    AddShifted<false>(e.atHalf, len, a2, k, 1, temp);
    AddShifted<false>(e.atHalf, len, a1, k, 2, temp);
    AddShifted<false>(e.atHalf, len, a0, k, 3, temp);
    return signs;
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

    WordsZero(r + 2 * k, 4 * k);
    const size_t total = 2 * n;
    const Word* coefficients[5] = {v.vm1, v.v1, v.vh, v.v2, v.vm2};
    for (size_t i = 1; i <= 5; ++i) {
        size_t room = total - i * k;
        WordsAddInPlace(r + i * k, room, coefficients[i - 1], room < len ? room : len);
    }
}

Values CarveValues(Word* at, size_t k) {
    const size_t len = 2 * k + 2;
    return Values{at, at + len, at + 2 * len, at + 3 * len, at + 4 * len};
}

Evaluations CarveEvaluations(Word* at, size_t k) {
    const size_t e = k + 1;
    return Evaluations{at, at + e, at + 2 * e, at + 3 * e, at + 4 * e};
}

}  // namespace

void WordsMulToom4(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    const size_t k = (n + 3) / 4, s = n - 3 * k, e = k + 1;
    Values v = CarveValues(scratch, k);
    Evaluations ea = CarveEvaluations(scratch + 10 * e, k);
    Evaluations eb = CarveEvaluations(scratch + 15 * e, k);
    Word* rest = scratch + 20 * e;
    // the values' room is free until the products, the evaluations' after
    // them: the passes' spare runs live there
    unsigned signs = Evaluate(a, k, s, ea, v.vh, v.vh + e) ^ Evaluate(b, k, s, eb, v.vh, v.vh + e);
    WordsMul(v.v1, ea.at1, e, eb.at1, e, rest);
    WordsMul(v.vm1, ea.atMinus1, e, eb.atMinus1, e, rest);
    WordsMul(v.v2, ea.at2, e, eb.at2, e, rest);
    WordsMul(v.vm2, ea.atMinus2, e, eb.atMinus2, e, rest);
    WordsMul(v.vh, ea.atHalf, e, eb.atHalf, e, rest);
    WordsMul(r, a, k, b, k, rest);
    WordsMul(r + 6 * k, a + 3 * k, s, b + 3 * k, s, rest);
    Interpolate(r, n, k, v, signs, ea.at1);
}

void WordsSqrToom4(Word* r, const Word* a, size_t n, Word* scratch) {
    const size_t k = (n + 3) / 4, s = n - 3 * k, e = k + 1;
    Values v = CarveValues(scratch, k);
    Evaluations ea = CarveEvaluations(scratch + 10 * e, k);
    Word* rest = scratch + 15 * e;
    Evaluate(a, k, s, ea, v.vh, v.vh + e);
    WordsSqr(v.v1, ea.at1, e, rest);
    WordsSqr(v.vm1, ea.atMinus1, e, rest);
    WordsSqr(v.v2, ea.at2, e, rest);
    WordsSqr(v.vm2, ea.atMinus2, e, rest);
    WordsSqr(v.vh, ea.atHalf, e, rest);
    WordsSqr(r, a, k, rest);
    WordsSqr(r + 6 * k, a + 3 * k, s, rest);
    Interpolate(r, n, k, v, 0, ea.at1);
}

}  // namespace ostrevan
