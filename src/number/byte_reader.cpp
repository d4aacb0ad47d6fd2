// SPDX-License-Identifier: MIT
// Numbers from little-endian two's-complement byte strings.
//
// count bytes, byte 0 the least significant, bit 7 of the last byte the sign.
// One redundant top byte (0x00 above a non-negative value, 0xFF above a
// negative one) is dropped; the remaining bytes are moved straight into the
// limbs over a top limb preset to the sign extension, and a negative value is
// negated in place.  The shortest form, which ToPByte writes, comes out
// normalised by construction; a longer string can leave zero limbs on top,
// so the result is normalised before it leaves.
#include <string.h>

#include "limbs/limbs.h"
#include "number/number.h"

namespace ostrevan {

// The limbs are viewed as a little-endian byte run: byte k of the magnitude
// is byte k % 4 of Limbs[k / 4], which is where a plain move puts it.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limbs are moved as little-endian bytes");

// A flag argument is one byte in a full argument slot.
static bool FlagSet(OstrevanFlag flag) { return uint8_t(flag) != 0; }

// Two's-complement negation of the run in place.  The +1 carries out of the
// top limb only for a run of zeros (the value -2^(32 used)); the spare limb
// beyond Capacity takes that carry, and the run grows by one limb.
static void NegateInPlace(BigNumber* number) {
    uint32_t used = uint32_t(number->Used);
    for (uint32_t i = 0; i < used; ++i) number->Limbs[i] = ~number->Limbs[i];
    if (LimbsAddLimbInPlace(number->Limbs, 1, used)) number->Used = int32_t(used + 1);
}

static HRESULT ReadBytes(BigNumber** slot, const uint8_t* bytes, uint32_t count, bool allowNegative) {
    bool negative = bytes[count - 1] >= 0x80;
    if (negative && !allowNegative) return E_INVALIDARG;
    uint8_t redundant = negative ? 0xFF : 0x00;
    if (bytes[count - 1] == redundant) --count;
    if (count == 0) {
        StoreResult(slot, negative ? MinusOne() : Zero());
        return S_OK;
    }

    // count < 2^31, so the sum cannot wrap; AllocNumber refuses MaxLimbs.
    uint32_t n = uint32_t((uint64_t(count) + 3) / 4);
    BigNumber* number;
    HRESULT hr = AllocNumber(&number, n);
    if (hr != S_OK) return hr;
    number->Limbs[n - 1] = negative ? 0xFFFFFFFFu : 0u;
    memcpy(number->Limbs, bytes, count);
    number->Used = int32_t(n);
    if (negative) {
        number->Sign = -1;
        NegateInPlace(number);
    }
    Normalize(number);  // only a string longer than its shortest form needs it
    StoreResult(slot, number);
    return S_OK;
}

}  // namespace ostrevan

extern "C" HRESULT OSTREVAN_CALL BigNumberFromPByte(BigNumber** result, const uint8_t* bytes, int32_t count,
                                                    OstrevanFlag allowNegative) noexcept {
    if (result == nullptr || bytes == nullptr || count <= 0) return E_INVALIDARG;
    return ostrevan::ReadBytes(result, bytes, uint32_t(count), ostrevan::FlagSet(allowNegative));
}
