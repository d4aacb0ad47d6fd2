// SPDX-License-Identifier: MIT
// Small in-place steps on limb runs that the recursive algorithms (division,
// square root) share: equal-length additions and subtractions whose carry the
// caller places, a decrement, and a product of runs given in either order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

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

// AddRun and SubtractRun with no carry in, a machine word at a time (two
// limbs on x86-64) and the odd limb last: for runs as long as a product.
inline Limb AddRunByWords(Limb* a, const Limb* b, uint32_t n) {
    const uint32_t whole = n / kLimbsPerWord * kLimbsPerWord;
    Limb carry = Limb(WordsAddN(LimbsAsWords(a), LimbsAsWords(a), LimbsAsWords(b), n / kLimbsPerWord));
    return AddRun(a + whole, b + whole, n - whole, carry);
}

inline Limb SubtractRunByWords(Limb* a, const Limb* b, uint32_t n) {
    const uint32_t whole = n / kLimbsPerWord * kLimbsPerWord;
    Limb borrow = Limb(WordsSubN(LimbsAsWords(a), LimbsAsWords(a), LimbsAsWords(b), n / kLimbsPerWord));
    return SubtractRun(a + whole, b + whole, n - whole, borrow);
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

// The lean ways, for a recursion whose scratch block was refused: lean 0 is
// the fast product and division; lean 1 and 2 form each product from slices
// of a half or a quarter of its shorter run (LimbsMulSliced) and each
// division in quotient blocks of a quarter or an eighth of its shorter side
// (LimbsDivRemBlocks), for less scratch at a few times the time.  Products
// and divisions short enough to need no scratch stay as they are.
inline uint32_t LeanSlice(uint32_t lenA, uint32_t lenB, uint32_t lean) {
    const uint32_t shorter = lenA < lenB ? lenA : lenB;
    return (shorter + (1u << lean) - 1) >> lean;
}

inline size_t LeanProductScratch(uint32_t lenA, uint32_t lenB, uint32_t lean) {
    const size_t fast = ProductScratch(lenA, lenB);
    if (lean == 0 || fast == 0) return fast;
    return LimbsMulSlicedScratch(lenA, lenB, LeanSlice(lenA, lenB, lean));
}

// dest = a b (a square when a and b are the same run of the same length).
inline void LeanMultiply(const Limb* a, uint32_t lenA, const Limb* b, uint32_t lenB, Limb* dest, Limb* scratch,
                         uint32_t lean) {
    if (lean == 0 || ProductScratch(lenA, lenB) == 0) {
        if (a == b && lenA == lenB)
            LimbsSqrFast(a, dest, lenA, scratch);
        else
            Multiply(a, lenA, b, lenB, dest, scratch);
        return;
    }
    LimbsMulSliced(a, b, dest, lenA, lenB, LeanSlice(lenA, lenB, lean), scratch);
}

inline uint32_t LeanBlocks(uint32_t lenU, uint32_t lenV, uint32_t lean) {
    const uint32_t m = lenU - lenV, shorter = m < lenV ? m : lenV, parts = 2u << lean;
    return (shorter + parts - 1) / parts;
}

// Whether the division in blocks needs less scratch than the fast one,
// which it need not where the fast one is the recursive division.
inline bool LeanBlocksPay(uint32_t lenU, uint32_t lenV, uint32_t lean) {
    const size_t fast = LimbsDivRemScratch(lenU, lenV);
    return lean != 0 && fast != 0 && LimbsDivRemBlocksScratch(lenU, lenV, LeanBlocks(lenU, lenV, lean)) < fast;
}

inline size_t LeanDivisionScratch(uint32_t lenU, uint32_t lenV, uint32_t lean) {
    if (!LeanBlocksPay(lenU, lenV, lean)) return LimbsDivRemScratch(lenU, lenV);
    return LimbsDivRemBlocksScratch(lenU, lenV, LeanBlocks(lenU, lenV, lean));
}

// LimbsDivRemFast's contract, scratch holding LeanDivisionScratch limbs.
inline bool LeanDivide(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch,
                       uint32_t lean) {
    if (!LeanBlocksPay(lenU, lenV, lean)) return LimbsDivRemFast(u, v, q, lenU, lenV, scratch);
    return LimbsDivRemBlocks(u, v, q, lenU, lenV, LeanBlocks(lenU, lenV, lean), scratch);
}

}  // namespace ostrevan
