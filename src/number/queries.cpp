// SPDX-License-Identifier: MIT
// Questions about one number that build nothing and cannot fail.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// Bytes of a limb up to and including its highest non-zero byte (0 for 0).
static int32_t SignificantBytes(Limb limb) {
    int32_t bytes = 0;
    for (; limb != 0; limb >>= 8) ++bytes;
    return bytes;
}

static int32_t MagnitudeByteCount(const BigNumber* number) {
    int32_t count = 4 * (number->Used - 1) + SignificantBytes(number->Limbs[number->Used - 1]);
    return count == 0 ? 1 : count;
}

// Byte k of the magnitude read as a little-endian byte run.
static uint8_t MagnitudeByte(const BigNumber* number, uint32_t k) {
    return uint8_t(number->Limbs[k / 4] >> (8 * (k % 4)));
}

// Jenkins' one-at-a-time hash.  It starts from 0 and a zero byte leaves a
// zero state alone, so low zero bytes do not change it: m and m 256^k hash
// alike.
static uint32_t HashMagnitude(const BigNumber* number, uint32_t count) {
    uint32_t h = 0;
    for (uint32_t k = 0; k < count; ++k) {
        h += MagnitudeByte(number, k);
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

int32_t OSTREVAN_CALL GetHashCode(BigNumber* self) {
    uint32_t h = HashMagnitude(self, uint32_t(MagnitudeByteCount(self)));
    if (self->Sign < 0) h = 0u - h;
    return int32_t(h);
}

int32_t OSTREVAN_CALL GetByteLength(BigNumber* self) { return MagnitudeByteCount(self); }

// The top limb counts as at least one byte.
int32_t OSTREVAN_CALL GetByteSize(BigNumber* self) {
    int32_t top = SignificantBytes(self->Limbs[self->Used - 1]);
    return 4 * (self->Used - 1) + (top == 0 ? 1 : top);
}

const Limb* OSTREVAN_CALL GetLimbs(BigNumber* self) { return self->Limbs; }

OstrevanBool OSTREVAN_CALL IsEven(BigNumber* self) { return (self->Limbs[0] & 1) == 0; }

OstrevanBool OSTREVAN_CALL IsOne(BigNumber* self) {
    return self->Used == 1 && self->Limbs[0] == 1 && self->Sign == 0;
}

OstrevanBool OSTREVAN_CALL IsPowerOfTwo(BigNumber* self) {
    if (self->Sign < 0) return false;
    int32_t top = self->Used - 1;
    for (int32_t i = 0; i < top; ++i) {
        if (self->Limbs[i] != 0) return false;
    }
    Limb t = self->Limbs[top];
    return t != 0 && (t & (t - 1)) == 0;
}

OstrevanBool OSTREVAN_CALL IsZero(BigNumber* self) { return NumberIsZero(self); }

int32_t OSTREVAN_CALL GetSign(BigNumber* self) {
    if (NumberIsZero(self)) return 0;
    return self->Sign < 0 ? -1 : 1;
}

}  // namespace ostrevan
