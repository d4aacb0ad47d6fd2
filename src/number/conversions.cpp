// SPDX-License-Identifier: MIT
// A number read back as a 32- or 64-bit machine integer.  Each conversion
// writes its target only when the value fits the target type exactly.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static DblLimb LowTwoLimbs(const BigNumber* number) {
    DblLimb value = number->Limbs[0];
    if (number->Used == 2) value |= DblLimb(number->Limbs[1]) << 32;
    return value;
}

HRESULT OSTREVAN_CALL ToLimb(BigNumber* self, Limb* value) {
    if (self->Used > 1 || self->Sign < 0) return E_INVALIDARG;
    *value = self->Limbs[0];
    return S_OK;
}

// -2^31 .. 2^31 - 1: the magnitude 0x80000000 fits only when negative.
HRESULT OSTREVAN_CALL ToIntLimb(BigNumber* self, IntLimb* value) {
    Limb magnitude = self->Limbs[0];
    if (self->Used > 1 || magnitude > 0x80000000u || (magnitude == 0x80000000u && self->Sign == 0)) {
        return E_INVALIDARG;
    }
    *value = IntLimb(self->Sign < 0 ? 0u - magnitude : magnitude);
    return S_OK;
}

HRESULT OSTREVAN_CALL ToDblLimb(BigNumber* self, DblLimb* value) {
    if (self->Used > 2 || self->Sign < 0) return E_INVALIDARG;
    *value = LowTwoLimbs(self);
    return S_OK;
}

// -2^63 .. 2^63 - 1: the magnitude 2^63 fits only when negative.
HRESULT OSTREVAN_CALL ToDblIntLimb(BigNumber* self, DblIntLimb* value) {
    if (self->Used > 2) return E_INVALIDARG;
    const DblLimb limit = DblLimb(1) << 63;
    DblLimb magnitude = LowTwoLimbs(self);
    if (magnitude > limit || (magnitude == limit && self->Sign == 0)) return E_INVALIDARG;
    *value = DblIntLimb(self->Sign < 0 ? 0u - magnitude : magnitude);
    return S_OK;
}

}  // namespace ostrevan
