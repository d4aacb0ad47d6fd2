// SPDX-License-Identifier: MIT
// Multiplication of two numbers, signed and unsigned.
//
// The product of an La-limb and an Lb-limb magnitude has La + Lb or
// La + Lb - 1 significant limbs; the result is sized for La + Lb and
// normalised.  The longer operand goes first (the receiver when the lengths
// agree), and a number times itself is a square.  Short products need no
// scratch and go straight to the schoolbook rows; longer ones take one
// scratch block for the recursion, and when it cannot be had the schoolbook
// rows compute the same product, so no new failure appears.
// There is no shortcut for a factor of one: 1 times x is a new copy of x.
// The result is complete before it is stored, so the slot may hold either
// operand.
#include "limbs/limbs.h"
#include "limbs/words.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// dest = x y (x == y for a square), lenX >= lenY.  Short products (no
// scratch needed) go straight to the schoolbook rows, which is also what the
// fast kernels would run for them, without a second look at the lengths.
static inline void MultiplyMagnitudes(const Limb* x, const Limb* y, Limb* dest, uint32_t lenX, uint32_t lenY) {
    const bool square = x == y && lenX == lenY;
    // below the Karatsuba thresholds (a square's own, which may lie above the
    // product's) the kernel needs no scratch: not asked
    const size_t threshold = square ? kSqrKaratsubaThreshold : kKaratsubaThreshold;
    size_t scratchLimbs = 0;
    if (lenY >= threshold * kLimbsPerWord) scratchLimbs = square ? LimbsSqrScratch(lenX) : LimbsMulScratch(lenX, lenY);
    Limb* scratch = nullptr;
    if (scratchLimbs != 0) scratch = static_cast<Limb*>(HeapAllocate(scratchLimbs * sizeof(Limb)));
    if (scratch == nullptr) {
        if (square) {
            LimbsSqrBasecase(x, dest, lenX);
        } else {
            LimbsMulBasecase(x, y, dest, lenX, lenY);
        }
        return;
    }
    if (square) {
        LimbsSqrFast(x, dest, lenX, scratch);
    } else {
        LimbsMulFast(x, y, dest, lenX, lenY, scratch);
    }
    HeapRelease(scratch);
}

// |a| |b| with the given sign; sign is ignored when the product is zero.
static HRESULT StoreProduct(const BigNumber* a, const BigNumber* b, int32_t sign, BigNumber** result) {
    if (NumberIsZero(a) || NumberIsZero(b)) {
        StoreResult(result, Zero());
        return S_OK;
    }
    const uint32_t lenA = uint32_t(a->Used), lenB = uint32_t(b->Used);
    const uint32_t n = lenA + lenB;
    BigNumber* product = nullptr;
    HRESULT hr = AllocNumber(&product, n);
    if (hr != S_OK) return hr;
    Limb* dest = product->Limbs;
    // Both factors are non-zero, so the product has n or n - 1 significant
    // limbs: dropping a zero top limb is all the normalisation it needs.
    bool topIsZero;
    if (n == 2) {
        // one limb by one limb: a single double-limb product
        const DblLimb p = DblLimb(a->Limbs[0]) * b->Limbs[0];
        dest[0] = Limb(p);
        dest[1] = Limb(p >> 32);
        topIsZero = (p >> 32) == 0;
    } else {
        if (lenA >= lenB) {
            MultiplyMagnitudes(a->Limbs, b->Limbs, dest, lenA, lenB);
        } else {
            MultiplyMagnitudes(b->Limbs, a->Limbs, dest, lenB, lenA);
        }
        topIsZero = ProductTopLimbIsZero(dest, lenA, lenB);
    }
    product->Sign = sign;
    product->Used = int32_t(topIsZero ? n - 1 : n);
    StoreResult(result, product);
    return S_OK;
}

HRESULT OSTREVAN_CALL Mul(BigNumber* self, BigNumber* other, BigNumber** result) {
    return StoreProduct(self, other, self->Sign ^ other->Sign, result);
}

HRESULT OSTREVAN_CALL MulU(BigNumber* self, BigNumber* other, BigNumber** result) {
    return StoreProduct(self, other, 0, result);
}

}  // namespace ostrevan
