// SPDX-License-Identifier: MIT
// Division by a divisor whose reciprocal was computed beforehand.
/*
 * Dividing with a kept reciprocal
 * ===============================
 *
 * A division of a fresh pair spends a good part of its time on the
 * reciprocal of the divisor.  A caller that divides many runs by the same
 * divisor V (n limbs, top bit set, so B^n / 2 <= V < B^n) computes
 *
 *     X = floor((B^(n + k) - 1) / V),    B^k <= X < 2 B^k,
 *
 * once, with the quotient length k it will need at most, and then each
 * division of U (n + m limbs, m <= k, its top n limbs below V, so that the
 * quotient Q is below B^m) costs two products:
 *
 *     T = floor(U / B^n),  X' = floor(X / B^(k - m)),
 *     Q' = floor(T X' / B^m),    R = U - Q' V.
 *
 * X' is the reciprocal at the precision this quotient needs; it is at most
 * B^(n + m) / V, and T B^n at most U, so Q' <= U / V: the estimate is
 * never too large.  It is short by less than five: X' falls below
 * B^(n + m) / V by less than 2, which T < B^m turns into less than 2 units
 * of Q', and the dropped low limbs of U weigh less than B^n / V <= 2 more.
 * So 0 <= R < 5 V < B^(n + 1): R is the low n + 1 limbs of U - Q' V
 * modulo B^(n + 1), and a few subtractions of V (rarely more than one) make
 * Q' and R exact.  Only Q' modulo B^(n + 1) reaches those limbs of Q' V, so
 * the product takes n + 1 limbs of Q' at most, whatever m.
 *
 * The top limb of X' is 1, so T X' = T (X' - B^m) + T B^m: the product
 * takes the m low limbs of X' against the m of T, a balanced product, and
 * T is added above it.  Q' < B^m leaves no carry out of m limbs.
 *
 * Cost: M(m) + M(min(m, n + 1), n) per division, against about 2.5 M(n) more for the
 * reciprocal in a Newton division of its own.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/reciprocal.h"
#include "limbs/runs.h"

namespace ostrevan {

size_t LimbsReciprocalScratch(uint32_t n, uint32_t k) {
    return size_t(n) + k + LimbsDivRemScratch(n + k, n);
}

void LimbsReciprocal(const Limb* v, uint32_t n, uint32_t k, Limb* x, Limb* scratch) {
    Limb* ones = scratch;  // B^(n + k) - 1, whose top n limbs are at least v
    memset(ones, 0xff, (size_t(n) + k) * sizeof(Limb));
    x[k] = LimbsDivRemFast(ones, v, x, n + k, n, ones + (n + k)) ? 1 : 0;
}

size_t LimbsDivRemByReciprocalScratch(uint32_t n, uint32_t m) {
    const uint32_t low = m < n + 1 ? m : n + 1;
    const size_t estimate = 2 * size_t(m) + ProductScratch(m, m);
    const size_t back = size_t(low) + n + ProductScratch(low, n);
    return estimate > back ? estimate : back;
}

void LimbsDivRemByReciprocal(Limb* u, const Limb* v, uint32_t n, const Limb* x, uint32_t k, Limb* q, uint32_t m,
                             Limb* scratch) {
    const Limb* t = u + n;
    const Limb* reciprocal = x + (k - m);  // X': m limbs below its top limb of 1
    Limb* product = scratch;               // 2m limbs, then low + n
    Multiply(t, m, reciprocal, m, product, product + 2 * m);
    memcpy(q, product + m, m * sizeof(Limb));
    AddRun(q, t, m);  // Q' < B^m: no carry out

    // R modulo B^(n + 1) needs Q' V modulo B^(n + 1): Q' modulo B^(n + 1) times V
    const uint32_t low = m < n + 1 ? m : n + 1;
    Multiply(q, low, v, n, product, product + (low + n));
    SubtractRun(u, product, n + 1);  // low + n >= n + 1 limbs: m >= 1
    while (u[n] != 0 || LimbsCompare(u, v, n) >= 0) {
        u[n] -= SubtractRun(u, v, n);
        LimbsAddLimbInPlace(q, 1, m);  // stays below B^m: no carry out
    }
}

}  // namespace ostrevan
