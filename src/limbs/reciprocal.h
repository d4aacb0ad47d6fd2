// SPDX-License-Identifier: MIT
// Division by a divisor whose reciprocal was computed beforehand: for a
// caller that divides many runs by the same few divisors, as the decimal
// output does by its powers of ten.  B = 2^32 throughout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "limbs/limbs.h"

namespace ostrevan {

// Scratch limbs LimbsReciprocal needs for these lengths.
size_t LimbsReciprocalScratch(uint32_t n, uint32_t k);
// x[0..k] = floor((B^(n + k) - 1) / v) for v[0..n - 1] with the top bit of
// v[n - 1] set, n >= 2, k >= 1: between B^k and 2 B^k, so x[k] = 1.  x and
// scratch overlap neither v nor each other.
void LimbsReciprocal(const Limb* v, uint32_t n, uint32_t k, Limb* x, Limb* scratch);
// Scratch limbs LimbsDivRemByReciprocal needs for a divisor of n limbs and
// a quotient of m.
size_t LimbsDivRemByReciprocalScratch(uint32_t n, uint32_t m);
// u[0..n + m - 1] (read and overwritten) divided by v[0..n - 1] (top bit
// set, n >= 2), with x[0..k] = LimbsReciprocal(v, n, k), 1 <= m <= k, and
// the top n limbs of u below v: q[0..m - 1] = the quotient, u[0..n - 1] =
// the remainder; u[n..n + m - 1] is left undefined.  q overlaps nothing.
void LimbsDivRemByReciprocal(Limb* u, const Limb* v, uint32_t n, const Limb* x, uint32_t k, Limb* q, uint32_t m,
                             Limb* scratch);

}  // namespace ostrevan
