// SPDX-License-Identifier: MIT
// Small in-place steps on limb runs that the recursive algorithms (division,
// square root) share: equal-length additions and subtractions whose carry the
// caller places, a decrement, and a product of runs given in either order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "limbs/limbs.h"

namespace ostrevan {

// a[0..n - 1] += b[0..n - 1] + carry; returns the carry out (not stored).
inline Limb AddRun(Limb* a, const Limb* b, uint32_t n, Limb carry = 0) {
    for (uint32_t i = 0; i < n; ++i) {
        DblLimb t = DblLimb(a[i]) + b[i] + carry;
        a[i] = Limb(t);
        carry = Limb(t >> 32);
    }
    return carry;
}

// a[0..n - 1] -= b[0..n - 1] + borrow; returns the borrow out (not stored).
inline Limb SubtractRun(Limb* a, const Limb* b, uint32_t n, Limb borrow = 0) {
    for (uint32_t i = 0; i < n; ++i) {
        DblLimb t = DblLimb(a[i]) - b[i] - borrow;
        a[i] = Limb(t);
        borrow = Limb(t >> 32) & 1;
    }
    return borrow;
}

// a[0..n - 1] -= 1; returns the borrow out of the top.
inline bool Decrement(Limb* a, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (a[i]-- != 0) return false;
    return true;
}

// dest = a b for runs given in either order.
inline void Multiply(const Limb* a, uint32_t lenA, const Limb* b, uint32_t lenB, Limb* dest, Limb* scratch) {
    if (lenA >= lenB)
        LimbsMulFast(a, b, dest, lenA, lenB, scratch);
    else
        LimbsMulFast(b, a, dest, lenB, lenA, scratch);
}

// The scratch Multiply needs for these lengths.
inline size_t ProductScratch(uint32_t lenA, uint32_t lenB) {
    return lenA >= lenB ? LimbsMulScratch(lenA, lenB) : LimbsMulScratch(lenB, lenA);
}

}  // namespace ostrevan
