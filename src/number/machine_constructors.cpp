// SPDX-License-Identifier: MIT
// The exports that build numbers from machine integers, empty numbers of a
// given size, and the version query.  The constructors always build a fresh
// heap number, also for 0, 1 and -1.
#include "number/number.h"

namespace ostrevan {

static constexpr int32_t kVersion = 58;

// Builds a fresh number from a 64-bit magnitude and a sign, Used decided by
// the magnitude's high half.
static HRESULT StoreMachineValue(BigNumber** slot, uint32_t limbs, DblLimb magnitude, bool negative) {
    BigNumber* number;
    HRESULT hr = AllocNumber(&number, limbs);
    if (hr != S_OK) return hr;
    number->Limbs[0] = Limb(magnitude);
    Limb high = Limb(magnitude >> 32);
    if (high != 0) {
        number->Limbs[1] = high;
        number->Used = 2;
    }
    number->Sign = negative ? -1 : 0;
    StoreResult(slot, number);
    return S_OK;
}

// Two's-complement negation in the value's own width gives the magnitude of
// every value, the most negative one included.
static uint32_t Magnitude(IntLimb value) { return value < 0 ? 0u - uint32_t(value) : uint32_t(value); }
static uint64_t Magnitude(DblIntLimb value) { return value < 0 ? 0u - uint64_t(value) : uint64_t(value); }

}  // namespace ostrevan

using namespace ostrevan;

extern "C" {

HRESULT OSTREVAN_CALL BigNumberFromLimb(BigNumber** result, Limb value) noexcept {
    return StoreMachineValue(result, 1, value, false);
}

HRESULT OSTREVAN_CALL BigNumberFromIntLimb(BigNumber** result, IntLimb value) noexcept {
    return StoreMachineValue(result, 1, Magnitude(value), value < 0);
}

HRESULT OSTREVAN_CALL BigNumberFromDblLimb(BigNumber** result, DblLimb value) noexcept {
    return StoreMachineValue(result, 2, value, false);
}

HRESULT OSTREVAN_CALL BigNumberFromDblIntLimb(BigNumber** result, DblIntLimb value) noexcept {
    return StoreMachineValue(result, 2, Magnitude(value), value < 0);
}

// Room for size / 4 limbs (rounded toward zero); AllocNumber reads the count
// unsigned, so any size of -4 or less fails with E_TOO_MANY_LIMBS.
HRESULT OSTREVAN_CALL BigNumberAlloc(BigNumber** result, int32_t size) noexcept {
    BigNumber* number;
    HRESULT hr = AllocNumber(&number, uint32_t(size / 4));
    if (hr != S_OK) return hr;
    StoreResult(result, number);
    return S_OK;
}

HRESULT OSTREVAN_CALL GetOstrevanVersion(int32_t* version) noexcept {
    *version = kVersion;
    return S_OK;
}

}  // extern "C"
