// SPDX-License-Identifier: MIT
// Integer square root of a limb run, and the small helpers it needs.
#include <math.h>
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/scratch.h"

namespace ostrevan {

uint32_t LimbsUsed(const Limb* a, uint32_t len) {
    while (len > 1 && a[len - 1] == 0) --len;
    return len;
}

uint32_t LimbsShrOneInPlace(Limb* a, uint32_t len) {
    for (uint32_t i = 0; i + 1 < len; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 31);
    a[len - 1] >>= 1;
    return a[len - 1] == 0 ? len - 1 : len;
}

/*
 * floor(sqrt(a)) for a run of n limbs.
 *
 * Scaling.  The input is shifted left by an even number of bits 2e into X,
 * of even length m, so that X's top limb is at least 2^30: by the leading
 * zeros of a's top limb rounded down to even, and by a whole zero limb more
 * when n is odd (e then gains 16).  Because the shift is even,
 *     floor(sqrt(a)) = floor(floor(sqrt(X)) / 2^e),
 * and the root of X has exactly m/2 limbs with its top bit set.  So every
 * estimate that is not below the root has a top limb of 2^31 or more, as the
 * long division wants of its divisor; the one estimate that can be below
 * the root (the first one from below, see next) still has a top limb of at
 * least 2^30, which the division handles too.
 *
 * The first estimate.  Call c the number of all-ones limbs at the top of X.
 * If they cover half of X, the root is m/2 all-ones limbs and that is all.
 * If there are some, the root of the top 2c limbs is exactly c all-ones
 * limbs.  Otherwise one double square root of the top limb gives y, and
 * (y 2^16) | 0xFFFF is a root of the top two limbs from above; the top two
 * limbs divided by it give the matching estimate from below.
 *
 * Precision doubling.  With a k-limb estimate R of the root of the top 2k
 * limbs, extend R to k' = min(2k, m/2) limbs by appending all-ones limbs
 * below it (rounding up keeps an estimate from above one), divide the top
 * 2k' limbs of X by it, and average R with the quotient: one Newton step,
 * which roughly doubles the number of correct limbs.  The average of x and
 * floor(V / x) is never below floor(sqrt(V)), whatever x is, so from the
 * first averaging on R is an estimate from above.  The k-limb sum can carry
 * out of the top; the halving then loses that bit, and setting the top bit
 * puts it back (without a carry the bit is set anyway, since the average is
 * at least the root).
 *
 * The final Newton correction.  Once k = m/2 the division sees all of X.
 * R may still be below the root (only when the first estimate from below
 * went straight to full length, m = 4), so R becomes the larger of R and
 * X / R, which is never below the root.  From there Newton's iteration
 *     R' = floor((R + floor(X / R)) / 2)
 * falls strictly while R exceeds the root and stops falling there: the
 * first R with R' >= R is the root.  One or two divisions usually do it.
 *
 * Why the final division may break its own precondition.  The long
 * division is exact only when the top k limbs of the dividend are below the
 * divisor.  Every divisor of the Newton loop is at least the root, and the
 * root is at least X's top k limbs, so the condition fails only when all
 * three are equal.  That happens for one X of each length: the root is
 * R = 2^(32k) - 2 and X = R 2^(32k), so X / R = 2^(32k) needs k + 1 limbs
 * (k = 2: X = 0, 0, FFFFFFFE, FFFFFFFF least significant first, from the
 * input 0, FFFFFFFE, FFFFFFFF).  The division then caps every quotient limb
 * and gives 2^(32k) - 1 instead; averaged with R that is R again, so the
 * loop stops with R, the root, as it should.
 */
namespace {

constexpr Limb kAllOnes = 0xFFFFFFFFu;

Limb SqrtOfLimb(Limb x) { return Limb(sqrt(double(x))); }

void FillOnes(Limb* run, uint32_t len) { memset(run, 0xFF, len * sizeof(Limb)); }

void Swap(Limb*& x, Limb*& y) {
    Limb* t = x;
    x = y;
    y = t;
}

// x = floor((x + y) / 2) over k limbs, with the top bit set (see "Precision
// doubling" above).  x needs room for the carry limb at x[k].
void AverageInto(Limb* x, const Limb* y, uint32_t k) {
    LimbsAddInPlace(x, y, k, k);
    LimbsShrOneInPlace(x, k);
    x[k - 1] |= 0x80000000u;
}

// q = floor(top 2k limbs of X / r), through the copy t.
void DivideTop(const Limb* x, uint32_t m, const Limb* r, Limb* q, Limb* t, uint32_t k) {
    memcpy(t, x + m - 2 * k, 2 * k * sizeof(Limb));
    LimbsDivRem(t, r, q, 2 * k, k);
}

// The working runs, n + 1 limbs each, in one block.
struct SqrtScratch {
    Limb* x;  // the scaled input, m limbs
    Limb* r;  // the current estimate
    Limb* s;  // the second estimate, or the latest quotient
    Limb* t;  // a copy of the dividend, which each division overwrites
};

// Two-limb X: a one-limb Newton iteration, the quotients by LimbsDivLimb.
// On entry r[0] is the estimate from below and s[0] the one from above.
void NewtonOneLimb(SqrtScratch& w) {
    if (w.r[0] == w.s[0]) return;
    if (w.r[0] < w.s[0]) Swap(w.r, w.s);
    for (;;) {
        w.r[0] = Limb((DblLimb(w.r[0]) + w.s[0]) >> 1) | 0x80000000u;
        if (w.r[0] <= w.s[0]) return;
        w.t[0] = w.x[0];
        w.t[1] = w.x[1];
        LimbsDivLimb(w.t, w.s, 2, w.r[0]);
    }
}

// X of four or more limbs, k limbs of first estimate in r; ends with the
// m/2-limb root in r (see "Precision doubling" and "The final Newton
// correction" above).
void RefineAndCorrect(SqrtScratch& w, uint32_t m, uint32_t k) {
    for (;;) {
        uint32_t wider = 2 * k < m / 2 ? 2 * k : m / 2;
        memmove(w.r + (wider - k), w.r, k * sizeof(Limb));
        FillOnes(w.r, wider - k);
        k = wider;
        DivideTop(w.x, m, w.r, w.s, w.t, k);
        if (2 * k == m) break;
        AverageInto(w.r, w.s, k);
    }
    // s = floor(X / r) here
    int32_t order = LimbsCompare(w.r, w.s, k);
    if (order == 0) return;
    if (order < 0) Swap(w.r, w.s);
    AverageInto(w.s, w.r, k);
    if (LimbsCompare(w.r, w.s, k) <= 0) return;
    for (;;) {
        DivideTop(w.x, m, w.r, w.s, w.t, k);  // all of X: 2k = m
        AverageInto(w.s, w.r, k);
        if (LimbsCompare(w.r, w.s, k) <= 0) return;
        Swap(w.r, w.s);
    }
}

}  // namespace

uint32_t LimbsSqrt(const Limb* a, Limb* dest, uint32_t n) {
    if (n == 1) {
        dest[0] = SqrtOfLimb(a[0]);  // exact: a double holds every limb and its root
        return 1;
    }
    uint32_t shift = (32 - LimbBitLength(a[n - 1])) & 0xFE;
    auto* block = static_cast<Limb*>(HeapAllocate(4 * (size_t(n) + 1) * sizeof(Limb)));
    if (block == nullptr) return 0;
    SqrtScratch w{block, block + (n + 1), block + 2 * (n + 1), block + 3 * (n + 1)};

    // scale (see "Scaling" above): no bits leave the top
    bool odd = (n & 1) != 0;
    uint32_t m = odd ? n + 1 : n;
    if (odd) w.x[0] = 0;
    LimbsShl(a, w.x + (odd ? 1 : 0), n, shift);
    uint32_t unscale = shift / 2 + (odd ? 16 : 0);

    uint32_t ones = 0;  // all-ones limbs at the top of X, X[0] never counted
    while (ones < m - 1 && w.x[m - 1 - ones] == kAllOnes) ++ones;

    uint32_t k = m / 2;
    if (ones >= m / 2) {
        FillOnes(w.r, k);
    } else if (ones > 0) {
        FillOnes(w.r, ones);
        FillOnes(w.s, ones);
        RefineAndCorrect(w, m, ones);
    } else {
        w.s[0] = (SqrtOfLimb(w.x[m - 1]) << 16) | 0xFFFFu;
        w.t[0] = w.x[m - 2];
        w.t[1] = w.x[m - 1];
        LimbsDivLimb(w.t, w.r, 2, w.s[0]);  // r[1] = 0: s[0] > X's top limb
        if (m == 2) {
            NewtonOneLimb(w);
        } else {
            RefineAndCorrect(w, m, 1);
        }
    }

    uint32_t len = LimbsUsed(dest, LimbsShr(w.r, dest, k, unscale));
    HeapRelease(block);
    return len;
}

}  // namespace ostrevan
