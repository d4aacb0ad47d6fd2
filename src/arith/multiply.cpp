// Multiplication of two numbers, signed and unsigned.
//
// The product of an La-limb and an Lb-limb magnitude has La + Lb or
// La + Lb - 1 significant limbs; the result is sized for La + Lb and
// normalised.  The kernel's outer loop runs over its second run, so the
// shorter operand goes second (the receiver first when the lengths agree).
// There is no shortcut for a factor of one: 1 times x is a new copy of x.
// The result is complete before it is stored, so the slot may hold either
// operand.
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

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
        LimbsMul(a->Limbs, b->Limbs, product->Limbs, lenA, lenB);
    } else {
        LimbsMul(b->Limbs, a->Limbs, product->Limbs, lenB, lenA);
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
