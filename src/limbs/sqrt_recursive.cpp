// SPDX-License-Identifier: MIT
// Square root with remainder by divide and conquer, on the fast product and
// the fast division.
/*
 * Karatsuba square root
 * =====================
 *
 * LimbsSqrt refines a whole-length estimate by Newton steps, each a full
 * long division: quadratic in the length.  The recursive root below (Paul
 * Zimmermann's "Karatsuba square root") finds the top half of the root
 * recursively and the bottom half by one division of half the size, so its
 * cost is a small multiple of one product of the root's length.
 *
 * The split.  Let N have 2n limbs, normalised: N >= B^(2n) / 4, B = 2^32,
 * so its root S has exactly n limbs with the top bit set.  Take h >= l =
 * n - h >= 1 (below: which h) and write
 *     N = Nh B^(2l) + a1 B^l + a0,
 * Nh the top 2h limbs (itself normalised), a1 and a0 l limbs each.
 *
 * The steps.
 *   1. (S', R') = root and remainder of Nh, recursively: Nh = S'^2 + R',
 *      0 <= R' <= 2 S', S' h limbs with its top bit set.
 *   2. (Q, U) = quotient and remainder of (R' B^l + a1) / (2 S').
 *   3. S = S' B^l + Q and R = U B^l + a0 - Q^2.
 * Expanding shows N = S^2 + R for any Q and U with R' B^l + a1 = 2 S' Q + U:
 *     N = (S'^2 + R') B^(2l) + a1 B^l + a0
 *       = S'^2 B^(2l) + (2 S' Q + U) B^l + a0 = (S' B^l + Q)^2 + R.
 *
 * The correction.  Because Nh is normalised and h >= l, the S of step 3 is
 * the root or one above it (the heart of Zimmermann's proof: the quotient
 * of the half-size division over-estimates the low half of the root by at
 * most one, and that only when Q^2 outweighs U B^l + a0).  So R < 0 says S is
 * one too large, and then
 *     S - 1 and R + 2 (S - 1) + 1 = N - (S - 1)^2
 * are the root and the remainder; R >= 0 says they already are.
 *
 * The quotient at its bound.  R' <= 2 S' and a1 < B^l give Q <= B^l, and
 * Q = B^l happens only for R' = 2 S', where R = a1 B^l + a0 - B^(2l) < 0: the
 * root is then S' B^l + B^l - 1, S' followed by l all-ones limbs.  Taking
 * Q = B^l - 1 and U + 2 S' for that pair keeps the identity above, keeps S
 * within n limbs (S' B^l + B^l would be B^n when S' is all ones) and leaves
 * R >= 0, so no correction follows.
 *
 * Dividing by 2 S'.  2 S' has a top limb of 1, which the division does not
 * take; S' has its top bit set, and floor(x / (2 S')) is floor(x / S')
 * halved, the remainder gaining S' when that quotient was odd.  The dividend
 * R' B^l + a1 has n + 1 limbs whose top h are below S' (R' < B S'), so the
 * division's quotient has l + 1 limbs and no top bit beyond them.
 *
 * The root alone.  Sqrt needs no remainder, only the sign of the last R,
 * and the top limbs of U B^l + a0 and of Q^2 nearly always settle it: with
 * qt the top two limbs of Q, Q^2 lies between qt^2 and (qt + 1)^2 times the
 * same power of B.  Only when U B^l + a0 falls in between (perfect squares
 * and their neighbours do) is the square computed in full.
 *
 * The root alone, approximately.  From kApproximateRootLimbs root limbs the
 * root alone skips the last step's remainder too.  It takes the root T of
 * N B^2 (one limb more than S, and floor(T / B) = S) and splits the last
 * division: the top quotient limbs exactly, by S' with a remainder R1, the
 * low k = l / 2 from the top limbs alone, W = R1 B^k + (the low k limbs of
 * a1) cut to its top 2k + 2 limbs over S' cut to its top k + 2.  Cutting
 * the dividend lowers that quotient by less than one, cutting the divisor
 * (its top bit set) raises it by less than one, so it is the true floor(W /
 * S') or one either side, with neither the product of the low quotient by
 * the rest of S' nor any remainder.  The halved quotient is then Q or one
 * either side, and T~ = S' B^l + (that) lies within T - 2 .. T + 1.  When
 * T~'s low limb is at least 8 from both ends, T~ and T have the same limbs
 * above it, which are S; otherwise (perfect squares end that way, random
 * radicands with probability 2^-28), or when the quotient reaches B^l, the
 * exact way runs from the start.
 *
 * The base.  A root of one machine word (two limbs on x86-64, one on i386)
 * comes from the floating-point root of N, corrected by exact squares, and
 * a root of two words from one step of the split above on words, with a
 * single hardware division (sqrt_word.cpp); a root of three limbs on x86-64
 * still splits, into one limb over a two-limb base.
 *
 * Which h.  Any h >= l will do, and h = n - floor(n / 2), the halves, costs
 * least for long roots.  Short roots pay for every level and every odd
 * length instead: up to kPowerSplitLimbs limbs h is the two-word base's
 * length doubled until it covers half the root, so that every level below
 * splits into whole halves down to the base and each division has a short
 * quotient; up to kEvenSplitLimbs an odd half gains a limb, for whole words
 * in the divisions and products.  The longest roots meet the Newton
 * division, which is cheapest for divisors at or a little below a power of
 * two, where its remainders wrap around: when the halves miss that range, h
 * goes up to the power of two above them (below that step the root then
 * halves into powers of two all the way down), and a quotient, l + 1 limbs,
 * shorter than half of h goes to the recursive division.
 *
 * Example, B = 10 for once: N = 2025, n = 2, l = h = 1.  Nh = 20 gives
 * S' = 4, R' = 4; (4 * 10 + 2) / 8 = 5 rest 2; S = 45, R = 2 * 10 + 5 - 25
 * = 0: 45^2 = 2025, no correction.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/runs.h"

namespace ostrevan {
namespace {

// Divisors and quotients below this many limbs go to the long division.
// The division here is always about two by one (n + 1 limbs by h), where the
// recursive division pays sooner than for the shapes DivMod sees: timed on
// the root alone beside mpz_sqrtrem, 64 was the best of 16, 32, 48, 64 and
// 128 from 128 to 4096 radicand limbs on x86-64 (128 cost up to 40% at
// 1024); the 32-bit build keeps the division's own cutoff.
#if defined(__SIZEOF_INT128__)
constexpr uint32_t kDivisionCutoff = 64;
#else
constexpr uint32_t kDivisionCutoff = 48;
#endif

// Divisors from kNewtonDivisorLimbs go to the division by a Newton
// reciprocal (its reciprocal's long divisions stopping at kNewtonBase
// limbs).  The step's division is about 2h + 1 by h limbs, DivMod's 2n by n
// shape, so the 64-bit build takes DivMod's choice: from 7168 limbs where the
// Newton division's remainders wrap around (divisors a little below a power
// of two and at it), always from 24576.  Timed on the root alone beside
// mpz_sqrt on x86-64 (ratios to GMP's time at 16384, 32768, 65536, 131072
// and 262144 radicand limbs): Newton from 32768 divisor limbs 1.27, 1.41,
// 1.61, 1.42, 1.24; from 16384 1.28, 1.43, 1.39, 1.26, 1.18; DivMod's choice
// 1.27, 1.35, 1.33, 1.23, 1.16; from 4096 1.38 at 16384.  The 32-bit build,
// on its own transform, beside GMP's i386 build at 8192 to 65536 radicand
// limbs: from 98304 1.13, 1.23, 1.42, 1.54; from 16384 1.14, 1.23, 1.40,
// 1.43; from 7168 1.15, 1.23, 1.46, 1.42, and from 4096 1.42 at 16384: the
// approximate root's two recursive divisions still beat one Newton
// division at 8192 divisor limbs there.  The base is DivMod's, twice its
// recursion's cutoff.
#if defined(__x86_64__)
constexpr uint32_t kNewtonDivisorLimbs = 7168;
constexpr uint32_t kNewtonAlwaysLimbs = 24576;
constexpr uint32_t kNewtonBase = 256;
#else
constexpr uint32_t kNewtonDivisorLimbs = 16384;
constexpr uint32_t kNewtonAlwaysLimbs = kNewtonDivisorLimbs;
constexpr uint32_t kNewtonBase = 96;
#endif

// Whether step 2 divides n + 1 limbs by a Newton reciprocal of h: not for a
// quotient (l + 1 limbs) below half of h, whose few blocks would not pay for
// a reciprocal of h / 2 limbs.
bool NewtonDivides(uint32_t n, uint32_t h, uint32_t lean) {
    if (lean != 0 || h < kNewtonDivisorLimbs || 2 * (n - h + 1) < h) return false;
    return h >= kNewtonAlwaysLimbs || LimbsDivRemNewtonWraps(n + 1, h);
}

// Ripples a borrow into a[0..n - 1]; returns the borrow out of the top.
Limb RippleBorrow(Limb* a, uint32_t n, Limb borrow) {
    for (uint32_t i = 0; borrow != 0 && i < n; ++i) borrow = a[i]-- == 0;
    return borrow;
}

// Roots of one or two words come from the word roots.
constexpr uint32_t kTwoWordRootLimbs = kSqrtWordsLimbs / 2;
bool IsBase(uint32_t n) { return 2 * n <= kSqrtWordsLimbs / 2 || n == kTwoWordRootLimbs; }

// Roots up to these lengths split off a power-of-two top part, or an even
// one (see "Which h" above).  Timed beside mpz_sqrt on x86-64 at every
// radicand length from 9 to 80 limbs and at every fourth or 32nd up to 520:
// the power-of-two split to 32 root limbs took 1.38-2.02 times GMP's time
// at 34- to 60-limb radicands down to 1.0-1.2 (to 64 root limbs it cost 5
// to 10% at 66 to 98); the even halves took 3 to 8% off from 66 to 130
// limbs and up to 4% to 520.
constexpr uint32_t kPowerSplitLimbs = 32;
constexpr uint32_t kEvenSplitLimbs = 256;

// The two-word base's length doubled until it reaches h.
uint32_t PowerAtLeast(uint32_t h) {
    uint32_t power = kTwoWordRootLimbs;
    while (power < h) power *= 2;
    return power;
}

// Long roots whose halves would leave the Newton division a divisor its
// remainders do not wrap at go up to the power of two above, where the
// builds whose division wraps have it wrap (see "Which h" above).  The
// step's division then takes a Newton reciprocal for a quotient of at least
// half the power, the recursive division for a shorter one.  Timed beside
// mpz_sqrt on x86-64 at radicands of 100000, 140000, 160000, 196608, 300000
// and 400000 limbs: 1.87, 1.90, 1.76, 1.76, 1.86 and 1.91 times GMP's time
// with the halves, 1.67, 1.68, 1.52, 1.44, 1.72 and 1.60 with the power; the
// short quotients by the Newton division instead cost 18 to 32%.  The
// 32-bit builds' division never wraps, and the power there cost 4 to 7%.
bool PowerSplitPays(uint32_t n, uint32_t h) {
    if (h < kNewtonAlwaysLimbs || LimbsDivRemNewtonWraps(n + 1, h)) return false;
    const uint32_t power = PowerAtLeast(h);
    return LimbsDivRemNewtonWraps(2 * power, power);
}

// The step's top part, h >= l = n - h >= 1 limbs (see "Which h" above).
uint32_t HighLimbs(uint32_t n) {
    if (n < kTwoWordRootLimbs) return n - 1;  // a one-word root over one limb
    uint32_t h = n - n / 2;
    if (n <= kPowerSplitLimbs) return PowerAtLeast(h);
    if (n <= kEvenSplitLimbs && (h & 1) != 0) ++h;
    if (PowerSplitPays(n, h)) return PowerAtLeast(h);
    return h;
}

// The division of step 2 (n + 1 by h limbs): the recursive division with
// this file's cutoff or, from kNewtonDivisorLimbs, the Newton division; in
// the lean ways the Newton division in blocks where the fast division would
// want scratch.
bool LeanBlocksDivide(uint32_t n, uint32_t h, uint32_t lean) {
    return lean != 0 && LeanBlocksPay(n + 1, h, lean) && LeanDivisionScratch(n + 1, h, lean) < LimbsDivRemRecursiveScratch(n + 1, h);
}

size_t DivisionScratch(uint32_t n, uint32_t h, uint32_t lean) {
    if (h < 2) return 0;
    if (LeanBlocksDivide(n, h, lean)) return LeanDivisionScratch(n + 1, h, lean);
    if (NewtonDivides(n, h, lean)) return LimbsDivRemNewtonScratch(n + 1, h);
    if (h < kDivisionCutoff) return 0;  // the long division, which takes none
    return LimbsDivRemRecursiveScratch(n + 1, h);
}

// Scratch of SqrtRemStep for a root of n limbs: the dividend stays live
// across the recursion; the quotient, the square and the division's and
// product's scratch come after it.
size_t StepScratch(uint32_t n, uint32_t lean) {
    if (IsBase(n)) return 0;
    const uint32_t h = HighLimbs(n), l = n - h;
    size_t division = (n + 1) + DivisionScratch(n, h, lean);
    size_t square = 2 * size_t(l) + LeanProductScratch(l, l, lean);
    size_t recursion = StepScratch(h, lean);
    size_t after = division > square ? division : square;
    if (recursion > after) after = recursion;
    return (n + 1) + after;
}

// Whether R = V - Q^2 < 0, V = r[0..n] and Q = s[0..l - 1], l >= 2, from the
// top two limbs qt of Q alone: Q = qt B^j + (less than B^j), j = l - 2, so
// qt^2 B^(2j) <= Q^2 < (qt + 1)^2 B^(2j), to be compared with the limbs of V
// from 2j up: six of them, and any set limb above those (a split with
// h > l + 1 leaves some) makes V exceed Q^2.  Returns 1 for R < 0, 0 for
// R >= 0 and -1 when those top limbs cannot tell.
int RemainderIsNegative(const Limb* r, const Limb* s, uint32_t n, uint32_t l) {
    const uint32_t j = l - 2, window = n + 1 - 2 * j < 6 ? n + 1 - 2 * j : 6;
    for (uint32_t i = 2 * j + 6; i <= n; ++i)
        if (r[i] != 0) return 0;
    Limb top[3] = {s[l - 2], s[l - 1], 0};
    Limb low[6] = {}, high[6] = {}, v[6] = {};
    LimbsMul(top, top, low, 2, 2);
    LimbsAddLimbInPlace(top, 1, 2);  // top[2] = 1 only when qt is all ones
    LimbsMul(top, top, high, 3, 3);
    memcpy(v, r + 2 * j, window * sizeof(Limb));
    if (LimbsCompare(v, high, 6) >= 0) return 0;
    if (LimbsCompare(v, low, 6) < 0) return 1;
    return -1;
}

// The recursion: root s[0..n - 1] of a[0..2n - 1] and, unless rootOnly, its
// remainder r[0..n].  r is filled with U B^l + a0 either way; with rootOnly
// the remainder is left unfinished whenever the top limbs settle the
// correction.
void SqrtRemStep(const Limb* a, Limb* s, Limb* r, uint32_t n, Limb* scratch, bool rootOnly, uint32_t lean) {
    if (IsBase(n)) {  // see "The base" above
        LimbsSqrtRemWords(a, s, r, n);
        return;
    }
    const uint32_t h = HighLimbs(n), l = n - h;
    Limb* u = scratch;  // n + 1 limbs: R' B^l + a1, then U
    Limb* rest = scratch + (n + 1);
    Limb* sHigh = s + l;

    // 1. S' and R', R' straight into place above a1
    SqrtRemStep(a + 2 * l, sHigh, u + l, h, rest, false, lean);
    memcpy(u, a + l, l * sizeof(Limb));

    // 2. floor((R' B^l + a1) / S'), halved (see "Dividing by 2 S'" above)
    Limb* q = rest;  // n + 1 limbs
    Limb* divScratch = rest + (n + 1);
    if (h == 1) {
        u[0] = LimbsDivLimb(u, q, n + 1, sHigh[0]);
    } else if (LeanBlocksDivide(n, h, lean)) {
        LeanDivide(u, sHigh, q, n + 1, h, divScratch, lean);
    } else if (NewtonDivides(n, h, lean)) {
        LimbsDivRemNewton(u, sHigh, q, n + 1, h, divScratch, kNewtonBase);
    } else {
        LimbsDivRemRecursive(u, sHigh, q, n + 1, h, divScratch, kDivisionCutoff);
    }
    const bool odd = (q[0] & 1) != 0;
    for (uint32_t i = 0; i < l; ++i) s[i] = (q[i] >> 1) | (q[i + 1] << 31);
    const bool atBound = (q[l] >> 1) != 0;  // Q = B^l
    u[h] = odd ? AddRunByWords(u, sHigh, h) : 0;  // U = remainder (+ S'), h + 1 limbs
    if (atBound) {
        // Q = B^l - 1, U + 2 S' (see "The quotient at its bound" above)
        memset(s, 0xFF, l * sizeof(Limb));
        for (int twice = 0; twice < 2; ++twice) u[h] += AddRun(u, sHigh, h, 0);
    }

    // 3. R = U B^l + a0 - Q^2 over n + 1 limbs
    memcpy(r, a, l * sizeof(Limb));
    memcpy(r + l, u, (h + 1) * sizeof(Limb));
    if (rootOnly && l >= 2) {
        int negative = RemainderIsNegative(r, s, n, l);
        if (negative == 1) RippleBorrow(s, n, 1);
        if (negative >= 0) return;
    }
    Limb* square = rest;  // 2l limbs, the quotient no longer needed
    LeanMultiply(s, l, s, l, square, rest + 2 * l, lean);
    Limb borrow = SubtractRunByWords(r, square, 2 * l);
    borrow = RippleBorrow(r + 2 * l, n + 1 - 2 * l, borrow);
    if (borrow != 0) {
        // S one too large (see "The correction" above): R += 2 (S - 1) + 1
        RippleBorrow(s, n, 1);
        // the carries out of r[n] cancel the borrow
        r[n] += AddRun(r, s, n, 1);
        r[n] += AddRun(r, s, n, 0);
    }
}

// Roots alone from this many limbs take the approximate way (see "The root
// alone, approximately" above).  Timed beside mpz_sqrt with the crossover at
// 16, 32, 64, 128 and 256 root limbs: at 512 radicand limbs it gained 3%,
// at 1024 to 16384 7 to 10%, at 65536 7%; at 256 radicand limbs it cost
// 17% and below that up to 40% (the root of one more limb).  Where the exact
// way's top division is Newton's it stays exact: at 32768 radicand limbs on
// x86-64 that took 1.36 times GMP's time against 1.43.
constexpr uint32_t kApproximateRootLimbs = 256;
// Limbs kept below the low quotient's own in its cut dividend and divisor.
constexpr uint32_t kGuardLimbs = 2;

// Whether the root alone of n limbs takes ApproximateRoot on n + 1: not
// from the lengths where the exact way's top division is Newton's or would
// be but for a short quotient, since the approximate way's two divisions
// are recursive.
bool ApproximatePays(uint32_t n, uint32_t lean) {
    const uint32_t h = HighLimbs(n);
    return lean == 0 && n >= kApproximateRootLimbs && !NewtonDivides(n, h, lean) && h < kNewtonAlwaysLimbs;
}

// Scratch of ApproximateRoot for m root limbs: the dividend, then the
// quotient and the two divisions' scratch, or the recursion's.
size_t ApproximateScratch(uint32_t m) {
    const uint32_t l = m / 2, h = m - l, k = l / 2;
    size_t top = LimbsDivRemRecursiveScratch(m + 1 - k, h);
    size_t low = LimbsDivRemRecursiveScratch(2 * k + kGuardLimbs, k + kGuardLimbs);
    size_t division = (l + 1) + (top > low ? top : low);
    size_t recursion = StepScratch(h, 0);
    return (m + 1) + (division > recursion ? division : recursion);
}

// T~ into t[0..m - 1], T - 2 <= T~ <= T + 1 for the root T of the
// normalised x[0..2m - 1]; true when T~'s limbs from the second up are T's.
bool ApproximateRoot(const Limb* x, Limb* t, uint32_t m, Limb* scratch) {
    const uint32_t l = m / 2, h = m - l, k = l / 2, g = kGuardLimbs, cut = h - k - g;
    Limb* u = scratch;  // m + 1 limbs
    Limb* rest = scratch + (m + 1);
    Limb* sHigh = t + l;
    SqrtRemStep(x + 2 * l, sHigh, u + l, h, rest, false, 0);  // S' and R'
    memcpy(u, x + l, l * sizeof(Limb));
    Limb* q = rest;  // l + 1 limbs, floor(u / S') but for the low k
    Limb* divScratch = rest + (l + 1);
    // the top l + 1 - k quotient limbs, R1 into u[k..k + h - 1]
    LimbsDivRemRecursive(u + k, sHigh, q + k, m + 1 - k, h, divScratch, kDivisionCutoff);
    // the low k from the cut W and S', the quotient's top bit at limb k
    const bool high = LimbsDivRemRecursive(u + cut, sHigh + cut, q, 2 * k + g, k + g, divScratch, kDivisionCutoff);
    if (high && LimbsAddLimbInPlace(q + k, 1, l + 1 - k) != 0) return false;
    if ((q[l] >> 1) != 0) return false;  // the halved quotient reached B^l
    for (uint32_t i = 0; i < l; ++i) t[i] = (q[i] >> 1) | (q[i + 1] << 31);
    return t[0] >= 8 && t[0] <= 0xFFFFFFF7u;
}

}  // namespace

size_t LimbsSqrtScratch(uint32_t n, uint32_t lean) {
    const size_t exact = (n + 1) + StepScratch(n, lean);
    if (!ApproximatePays(n, lean)) return exact;
    const size_t approximate = (2 * size_t(n) + 2) + (n + 1) + ApproximateScratch(n + 1);
    return approximate > exact ? approximate : exact;
}

void LimbsSqrtRemRecursive(const Limb* a, Limb* s, Limb* r, uint32_t n, Limb* scratch, uint32_t lean) {
    SqrtRemStep(a, s, r, n, scratch, false, lean);
}

void LimbsSqrtRecursive(const Limb* a, Limb* s, uint32_t n, Limb* scratch, uint32_t lean) {
    if (ApproximatePays(n, lean)) {
        Limb* x = scratch;  // a B^2, 2n + 2 limbs
        Limb* t = x + (2 * n + 2);  // T~, n + 1 limbs
        x[0] = x[1] = 0;
        memcpy(x + 2, a, 2 * size_t(n) * sizeof(Limb));
        if (ApproximateRoot(x, t, n + 1, t + (n + 1))) {
            memcpy(s, t + 1, n * sizeof(Limb));
            return;
        }
    }
    SqrtRemStep(a, s, scratch, n, scratch + (n + 1), true, lean);
}

}  // namespace ostrevan
