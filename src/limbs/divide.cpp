// SPDX-License-Identifier: MIT
// Division of limb runs.
#include "limbs/limbs.h"
#include "limbs/rows_x86_32.h"

namespace ostrevan {

// From the top limb down, the running remainder r stays below d, so
// r 2^32 + limb < d 2^32 and every quotient limb fits in 32 bits.
Limb LimbsDivLimb(const Limb* source, Limb* dest, uint32_t len, Limb d) {
#if defined(OSTREVAN_ROWS32)
    return Rows32DivRow(source, dest, len, d);  // divl: the compiler's division is a call
#else
    Limb r = 0;
    for (uint32_t i = len; i-- > 0;) {
        DblLimb x = (DblLimb(r) << 32) | source[i];
        dest[i] = Limb(x / d);
        r = Limb(x % d);
    }
    return r;
#endif
}

Limb LimbsDivLimbInPlace(Limb* a, uint32_t len, Limb d) { return LimbsDivLimb(a, a, len, d); }

/*
 * Long division
 * =============
 *
 * Schoolbook division in base B = 2^32, one quotient limb per step, from the
 * top.  With n = lenV and V the divisor, step j looks at the window
 * W = u[j .. j+n] (n + 1 limbs).  Before the step W < B V, so the quotient
 * limb floor(W / V) fits in one limb; after it the window holds W mod V in
 * its low n limbs and 0 on top, and the next window takes in one more limb
 * below.  The caller arranges W < B V for the first window by giving u a top
 * limb of 0 (or the bits its normalising shift pushed out); it then holds for
 * every later window because a remainder below V followed by one limb is
 * below B V.
 *
 * Estimating.  Only the top of W and V is looked at: with v1 = v[n-1],
 *     qhat = floor((u[j+n] B + u[j+n-1]) / v1),   rhat = the remainder,
 * one 64-by-32-bit division.  qhat is floor(W / (v1 B^(n-1))), and
 * v1 B^(n-1) <= V, so it is never too small.  It is never more than 2 too
 * large when the top bit of v1 is set: since V < (v1 + 1) B^(n-1) and W < B V,
 *     qhat - floor(W / V) < W / (B^(n-1) v1 (v1 + 1)) + 1 < B / v1 + 1 <= 3.
 * The same bound gives at most 4 for v1 >= B/4, which the square root's
 * divisors guarantee; nothing below depends on the bound being small.
 * When u[j+n] >= v1 (under W < B V only u[j+n] = v1 occurs) the estimate
 * would be B or more and not fit the 64-by-32 division: qhat starts at B
 * with rhat = u[j+n-1], which is still top-two-limbs-of-W - qhat v1.
 *
 * Refining the estimate.  Bring in one more limb of each: qhat is surely too
 * large when qhat (v1 B + v[n-2]) > u[j+n] B^2 + u[j+n-1] B + u[j+n-2], which,
 * with rhat = top two limbs of W - qhat v1, reads
 *     qhat v[n-2] > rhat B + u[j+n-2].
 * Each time that holds, qhat goes down by 1 and rhat up by v1.  A qhat of B
 * is first capped to B - 1 (rhat likewise up by v1).  Once rhat >= B the test
 * cannot hold any more (qhat v[n-2] < B^2 <= rhat B), so the loop stops there;
 * it has no other bound.  When it stops, qhat (v1 B + v[n-2]) is at most the
 * top three limbs of W, hence qhat V < W + qhat B^(n-2) < W + V: qhat is at
 * most one too large, whatever v1 is.
 *
 * Multiply and subtract.  W -= qhat V, limb by limb with a borrow that
 * carries the high half of each product.
 *
 * Adding back.  If the borrow out of the low n limbs exceeds u[j+n], W went
 * negative: qhat was one too large.  Add V back (the carry out of the top
 * cancels the borrow) and take 1 from qhat.  This needs the lower limbs of V,
 * which the refining step did not see, to make up a whole V's worth of
 * difference; on random operands that happens with probability about 2 / B.
 * Either way the window's top limb is now exactly 0 and is stored as such.
 *
 * A worked example, limbs most significant first: W = FFFFFFFF FFFFFFFE
 * 00000000 by V = FFFFFFFF FFFFFFFF.  u[j+n] = v1, so qhat = B and rhat =
 * FFFFFFFE; the cap makes qhat = FFFFFFFF and rhat = 1 FFFFFFFD >= B, which
 * ends the refining.  qhat V = FFFFFFFE FFFFFFFF 00000001, and W minus that
 * is 0 FFFFFFFE FFFFFFFF: no add-back, quotient limb FFFFFFFF.
 *
 * When W < B V does not hold.  The square root's final loop may pass a u
 * whose top n limbs reach V, so that the true quotient needs one limb more
 * than q has.  The steps run unchanged and stay safe.  Such a window has
 * u[j+n] >= v1, so the estimate starts at B and ends at B - 1 or less, below
 * the window's true quotient (B or more); W - qhat V is then not negative, no
 * add-back happens, and storing 0 in the top limb drops the part of W - qhat V
 * at or above B^n.  No quotient limb exceeds its window's true quotient, so q
 * ends below the true quotient, and q V + (the low n limbs of u) is at most
 * the original u and agrees with it in its low n limbs.  Only q and u are
 * written, and nothing can fail.
 */
void LimbsDivRem(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV) {
    const uint32_t n = lenV;
    const DblLimb base = DblLimb(1) << 32;
    const Limb vTop = v[n - 1];
    const Limb vNext = v[n - 2];
    for (uint32_t j = lenU - n; j-- > 0;) {
        Limb* w = u + j;  // the window w[0 .. n]

        // estimate (see "Estimating" above)
        DblLimb qhat, rhat;
        if (w[n] < vTop) {
            DblLimb top = (DblLimb(w[n]) << 32) | w[n - 1];
            qhat = top / vTop;
            rhat = top % vTop;
        } else {
            qhat = base;
            rhat = w[n - 1];
        }

        // refine the estimate (see "Refining the estimate" above)
        for (;;) {
            if (qhat >= base) {
                qhat = base - 1;
            } else {
                DblLimb p = qhat * vNext;
                Limb high = Limb(p >> 32), low = Limb(p);
                if (high < rhat || (high == rhat && low <= w[n - 2])) break;
                --qhat;
            }
            rhat += vTop;
            if (rhat >= base) break;
        }

        // multiply and subtract
        DblLimb borrow = 0;
        for (uint32_t i = 0; i < n; ++i) {
            DblLimb t = qhat * v[i] + borrow;
            Limb low = Limb(t);
            borrow = t >> 32;
            if (w[i] < low) ++borrow;
            w[i] -= low;
        }

        // add back (see "Adding back" above)
        if (w[n] < borrow) {
            Limb carry = 0;
            for (uint32_t i = 0; i < n; ++i) {
                DblLimb t = DblLimb(w[i]) + v[i] + carry;
                w[i] = Limb(t);
                carry = Limb(t >> 32);
            }
            --qhat;
        }
        w[n] = 0;
        q[j] = Limb(qhat);
    }
}

uint32_t LimbBitLength(Limb w) { return w == 0 ? 0 : 32 - uint32_t(__builtin_clz(w)); }

}  // namespace ostrevan
