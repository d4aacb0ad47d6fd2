// SPDX-License-Identifier: MIT
// Hexadecimal text output, upper case, without prefix, sign or terminator:
// the magnitude, or for a negative number on request its shortest
// two's-complement text, in which a leading digit of 8 or above means
// negative.  Digits are produced least significant first and stored from the
// end of the text backwards.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static bool FlagSet(OstrevanFlag flag) { return uint8_t(flag) != 0; }

// Hexadecimal digits of a limb up to its highest non-zero one (0 for 0).
static uint32_t SignificantDigits(Limb limb) {
    uint32_t digits = 0;
    for (; limb != 0; limb >>= 4) ++digits;
    return digits;
}

static uint32_t MagnitudeDigitCount(const BigNumber* number) {
    uint32_t count = 8 * uint32_t(number->Used - 1) + SignificantDigits(number->Limbs[number->Used - 1]);
    return count == 0 ? 1 : count;
}

static uint32_t MagnitudeDigit(const BigNumber* number, uint32_t k) {
    return (number->Limbs[k / 8] >> (4 * (k % 8))) & 0xF;
}

// Whether any magnitude digit below digit k is non-zero.
static bool AnyDigitBelow(const BigNumber* number, uint32_t k) {
    for (uint32_t i = 0; i < k / 8; ++i)
        if (number->Limbs[i] != 0) return true;
    uint32_t rest = 4 * (k % 8);
    return rest != 0 && (number->Limbs[k / 8] & ((Limb(1) << rest) - 1)) != 0;
}

static char DigitChar(uint32_t v) { return char(v < 10 ? '0' + v : 'A' + v - 10); }

// The extra leading digit of two's-complement text, or 0 for none.  With
// leading digit e, a non-negative number needs "0" when e >= 8; -m fits in
// d digits when m <= 2^(4 d - 1), that is e < 8, or e = 8 and all lower
// digits zero, else it needs "F".
static char SignDigit(const BigNumber* number, uint32_t d) {
    uint32_t e = MagnitudeDigit(number, d - 1);
    if (number->Sign == 0) return e >= 8 ? '0' : 0;
    return e > 8 || (e == 8 && AnyDigitBelow(number, d - 1)) ? 'F' : 0;
}

// Digit k of the magnitude goes to position last - k.
static void WriteMagnitude(const BigNumber* number, char* last, uint32_t d) {
    for (uint32_t k = 0; k < d; ++k) *(last - k) = DigitChar(MagnitudeDigit(number, k));
}

// The two's complement of the magnitude (NOT plus a carry that lives while
// the complemented limbs come out 0), d digits of it.
static void WriteNegated(const BigNumber* number, char* last, uint32_t d) {
    bool carry = true;
    for (uint32_t k = 0; k < d; k += 8) {
        Limb limb = ~number->Limbs[k / 8] + Limb(carry);
        carry = carry && limb == 0;
        for (uint32_t j = k; j < d && j < k + 8; ++j, limb >>= 4) *(last - j) = DigitChar(limb & 0xF);
    }
}

HRESULT OSTREVAN_CALL ToHex(BigNumber *self, char *buffer, int32_t *length, OstrevanFlag twosComplement) {
    if (length == nullptr) return E_INVALIDARG;
    bool twos = FlagSet(twosComplement);
    uint32_t d = MagnitudeDigitCount(self);
    char extra = twos ? SignDigit(self, d) : 0;
    int32_t total = int32_t(d + (extra != 0 ? 1 : 0));  // below 2^26: a number has under 2^22 limbs
    int32_t capacity = *length;  // signed: a negative capacity is too small
    *length = total;
    if (buffer == nullptr || total > capacity) return E_INVALIDARG;

    char* last = buffer + total - 1;
    if (twos && self->Sign < 0) {
        WriteNegated(self, last, d);
    } else {
        WriteMagnitude(self, last, d);
    }
    if (extra != 0) buffer[0] = extra;
    return S_OK;
}

}  // namespace ostrevan
