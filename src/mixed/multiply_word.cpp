// SPDX-License-Identifier: MIT
// Multiplication of a number by a 32-bit word: one pass of LimbsMulLimb into
// a new number of n + 1 limbs, whose top limb is the final carry.
//
// A zero word gives the shared ZeroNumber.  MulIntLimb also gives it for a
// zero receiver; MulLimb and MulLimbU do not test the receiver, so 0 times a
// non-zero word is a new number 0 (with Sign 0, as the receiver's Sign is).
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static Limb Magnitude(IntLimb w) { return w < 0 ? 0u - Limb(w) : Limb(w); }

// Stores |self| m with the given sign word; m != 0, and sign is 0 whenever
// |self| is 0.
static HRESULT StoreProduct(const BigNumber* self, Limb m, int32_t sign, BigNumber** result) {
    uint32_t n = uint32_t(self->Used);
    BigNumber* product;
    HRESULT hr = AllocNumber(&product, n + 1);
    if (hr != S_OK) return hr;
    bool carry = LimbsMulLimb(self->Limbs, m, product->Limbs, n);
    product->Used = int32_t(n + (carry ? 1 : 0));
    product->Sign = sign;
    StoreResult(result, product);
    return S_OK;
}

HRESULT OSTREVAN_CALL MulLimb(BigNumber* self, Limb word, BigNumber** result) {
    if (word == 0) {
        StoreResult(result, Zero());
        return S_OK;
    }
    return StoreProduct(self, word, self->Sign, result);
}

HRESULT OSTREVAN_CALL MulLimbU(BigNumber* self, Limb word, BigNumber** result) {
    if (word == 0) {
        StoreResult(result, Zero());
        return S_OK;
    }
    return StoreProduct(self, word, 0, result);
}

// Sign words are 0 or -1 and a word's sign bit is its top bit, so the signs
// differ exactly when their exclusive or is negative.
HRESULT OSTREVAN_CALL MulIntLimb(BigNumber* self, IntLimb word, BigNumber** result) {
    if (word == 0 || NumberIsZero(self)) {
        StoreResult(result, Zero());
        return S_OK;
    }
    return StoreProduct(self, Magnitude(word), (self->Sign ^ word) < 0 ? -1 : 0, result);
}

}  // namespace ostrevan
