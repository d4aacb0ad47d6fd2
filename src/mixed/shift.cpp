// SPDX-License-Identifier: MIT
// Shifts of a number by a bit count, on sign and magnitude.
//
// The count splits into whole limbs q = count / 32 and bits s = count % 32.
// The whole limbs are handled by offsetting into the result (Shl) or the
// receiver (Shr); only the bit part goes through the shift kernels, which
// copy when s is 0.  The sign is kept: Shl multiplies exactly by 2^count,
// and Shr truncates the magnitude, so a negative number never shifts to 0
// but stops at -1 (-5 >> 1 = -2, not the floor's -3).
//
// The result is complete before it is stored, so the slot may hold the
// receiver; an old occupant that only the slot holds lends its block
// (AllocResultNumber).
#include <string.h>

#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Shl(BigNumber* self, Limb bits, BigNumber** result) {
    if (bits == 0) {
        StoreOperand(result, self);
        return S_OK;
    }
    uint32_t n = uint32_t(self->Used);
    uint32_t q = bits / 32, s = bits % 32;
    // n + ceil(bits / 32), formed in 64 bits so that no count can wrap it
    // below MaxLimbs; AllocNumber refuses anything from MaxLimbs on.
    uint64_t limbs = uint64_t(n) + (uint64_t(bits) + 31) / 32;
    BigNumber* r = nullptr;
    HRESULT hr = limbs < uint64_t(MaxLimbs) ? AllocResultNumber(&r, result, uint32_t(limbs), self, self)
                                          : AllocNumber(&r, uint32_t(MaxLimbs));
    if (hr != S_OK) return hr;
    memset(r->Limbs, 0, size_t(q) * sizeof(Limb));
    uint32_t len = LimbsShl(self->Limbs, r->Limbs + q, n, s);
    // a zero stays Used 1: its limb 0 is already 0, and the cleared limbs
    // below the shifted one do not count
    r->Used = NumberIsZero(self) ? 1 : int32_t(q + len);
    r->Sign = self->Sign;
    StoreResult(result, r);
    return S_OK;
}

HRESULT OSTREVAN_CALL Shr(BigNumber* self, Limb bits, BigNumber** result) {
    if (bits == 0) {
        StoreOperand(result, self);
        return S_OK;
    }
    uint32_t n = uint32_t(self->Used);
    uint32_t q = bits / 32, s = bits % 32;
    if (q >= n) {
        // every limb falls out: no allocation
        StoreResult(result, self->Sign < 0 ? MinusOne() : Zero());
        return S_OK;
    }
    BigNumber* r = nullptr;
    HRESULT hr = AllocResultNumber(&r, result, n - q, self, self);
    if (hr != S_OK) return hr;
    // the receiver's top limb is not 0, so the kernel's length is exact
    r->Used = int32_t(LimbsShr(self->Limbs + q, r->Limbs, n - q, s));
    r->Sign = self->Sign;
    if (r->Sign < 0 && NumberIsZero(r)) r->Limbs[0] = 1;  // truncation stops at -1
    StoreResult(result, r);
    return S_OK;
}

}  // namespace ostrevan
