// SPDX-License-Identifier: MIT
// Sharing and sign operations.  Numbers never change once built, so a
// further holder can share the receiver itself; limbs are copied only when
// the sign must change.
#include <string.h>

#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// A new number with a's Used and limbs and the given sign; a slot's old
// occupant that nothing else can see lends its block (AllocResultNumber).
static HRESULT StoreCopy(const BigNumber* a, int32_t sign, BigNumber** result) {
    BigNumber* copy = nullptr;
    HRESULT hr = AllocResultNumber(&copy, result, uint32_t(a->Used), a, a);
    if (hr != S_OK) return hr;
    copy->Used = a->Used;
    memcpy(copy->Limbs, a->Limbs, size_t(a->Used) * sizeof(Limb));
    copy->Sign = sign;
    StoreResult(result, copy);
    return S_OK;
}

HRESULT OSTREVAN_CALL Duplicate(BigNumber* self, BigNumber** result) {
    StoreOperand(result, self);
    return S_OK;
}

HRESULT OSTREVAN_CALL Abs(BigNumber* self, BigNumber** result) {
    if (self->Sign >= 0) {
        StoreOperand(result, self);
        return S_OK;
    }
    return StoreCopy(self, 0, result);
}

// A zero result is always the shared constant, whatever object held the zero.
HRESULT OSTREVAN_CALL Negate(BigNumber* self, BigNumber** result) {
    if (NumberIsZero(self)) {
        StoreResult(result, Zero());
        return S_OK;
    }
    return StoreCopy(self, ~self->Sign, result);
}

}  // namespace ostrevan
