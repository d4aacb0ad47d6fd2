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
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// dest = x y (x == y for a square), lenX >= lenY.
static void MultiplyMagnitudes(const Limb* x, const Limb* y, Limb* dest, uint32_t lenX, uint32_t lenY) {
    const bool square = x == y && lenX == lenY;
    const size_t scratchLimbs = LimbsMulScratch(lenX, lenY);
    Limb* scratch = nullptr;
    if (scratchLimbs != 0) scratch = static_cast<Limb*>(HeapAllocate(scratchLimbs * sizeof(Limb)));
    if (scratchLimbs != 0 && scratch == nullptr) {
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
    if (scratch) HeapRelease(scratch);
}

// |a| |b| with the given sign; sign is ignored when the product is zero.
static HRESULT StoreProduct(const BigNumber* a, const BigNumber* b, int32_t sign, BigNumber** result) {
    if (NumberIsZero(a) || NumberIsZero(b)) {
        StoreResult(result, Zero());
        return S_OK;
    }
    const uint32_t lenA = uint32_t(a->Used), lenB = uint32_t(b->Used);
    BigNumber* product = nullptr;
    HRESULT hr = AllocNumber(&product, lenA + lenB);
    if (hr != S_OK) return hr;
    if (lenA >= lenB) {
        MultiplyMagnitudes(a->Limbs, b->Limbs, product->Limbs, lenA, lenB);
    } else {
        MultiplyMagnitudes(b->Limbs, a->Limbs, product->Limbs, lenB, lenA);
    }
    product->Sign = sign;
    product->Used = int32_t(lenA + lenB);
    Normalize(product);  // both factors are non-zero: only the top limb can be 0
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
