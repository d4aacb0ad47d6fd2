// SPDX-License-Identifier: MIT
// Two's-complement byte output: the shortest little-endian two's-complement
// string of the number (0 is the one byte 00), the string the byte reader
// takes back.
#include <string.h>

#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// The magnitude bytes are the limbs' own bytes in memory order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limbs are moved as little-endian bytes");

// Bytes of a limb up to and including its highest non-zero byte (0 for 0).
static uint32_t SignificantBytes(Limb limb) {
    uint32_t bytes = 0;
    for (; limb != 0; limb >>= 8) ++bytes;
    return bytes;
}

static uint32_t MagnitudeByteCount(const BigNumber* number) {
    uint32_t count = 4 * uint32_t(number->Used - 1) + SignificantBytes(number->Limbs[number->Used - 1]);
    return count == 0 ? 1 : count;
}

static uint8_t MagnitudeByte(const BigNumber* number, uint32_t k) {
    return uint8_t(number->Limbs[k / 4] >> (8 * (k % 4)));
}

// Whether any magnitude byte below byte k is non-zero.
static bool AnyByteBelow(const BigNumber* number, uint32_t k) {
    for (uint32_t i = 0; i < k / 4; ++i)
        if (number->Limbs[i] != 0) return true;
    uint32_t rest = 8 * (k % 4);
    return rest != 0 && (number->Limbs[k / 4] & ((Limb(1) << rest) - 1)) != 0;
}

// The top magnitude byte c must leave bit 7 clear for a non-negative number;
// a negative -m fits in n bytes when m <= 2^(8 n - 1), that is c < 0x80, or
// c = 0x80 with every byte below it zero.
static bool NeedsSignByte(const BigNumber* number, uint32_t n) {
    uint8_t c = MagnitudeByte(number, n - 1);
    if (number->Sign == 0) return c >= 0x80;
    return c > 0x80 || (c == 0x80 && AnyByteBelow(number, n - 1));
}

// NOT of each byte plus a carry that starts at 1 and survives only past
// bytes that became 0; the same, taken a limb at a time.
static void WriteNegated(const BigNumber* number, uint8_t* buffer, uint32_t n) {
    bool carry = true;
    for (uint32_t k = 0; k < n; k += 4) {
        Limb limb = ~number->Limbs[k / 4] + Limb(carry);
        carry = carry && limb == 0;
        uint32_t bytes = n - k < 4 ? n - k : 4;
        memcpy(buffer + k, &limb, bytes);
    }
}

HRESULT OSTREVAN_CALL ToPByte(BigNumber *self, uint8_t *buffer, uint32_t *length) {
    if (length == nullptr) return E_INVALIDARG;
    uint32_t n = MagnitudeByteCount(self);
    bool signByte = NeedsSignByte(self, n);
    uint32_t needed = n + (signByte ? 1 : 0);
    uint32_t capacity = *length;  // unsigned: every capacity is a size
    *length = needed;
    if (buffer == nullptr || capacity < needed) return E_INVALIDARG;

    if (self->Sign == 0) {
        memcpy(buffer, self->Limbs, n);
    } else {
        WriteNegated(self, buffer, n);
    }
    if (signByte) buffer[n] = self->Sign == 0 ? 0x00 : 0xFF;
    return S_OK;
}

}  // namespace ostrevan
