// SPDX-License-Identifier: MIT
// Numbers from decimal and hexadecimal text.
//
// Syntax: an optional "-", then "$" or "0x" and one or more hexadecimal
// digits, or one or more decimal digits; nothing else, no terminator looked
// for.  Characters are 1, 2 or 4 bytes wide and compared by their whole code
// value, so a wide code such as 0x0131 is never taken for the digit "1".
//
// The hexadecimal reader packs eight digits per limb in one pass from the
// least significant digit up.  In two's-complement text a first digit of "8"
// or above marks a negative value of 4 d bits; its magnitude is formed on the
// fly, each completed limb complemented and the +1 carried while the limbs
// below are all zero.
//
// The decimal reader sizes its number once from the digit count, checks
// every character, and leaves the value to the conversion kernel (nineteen
// digits per step on x86-64, nine on i386, divide and conquer for long
// texts), which writes only the value's significant limbs, so the result is
// normalised by construction; on x86-64 a text of up to nineteen one-byte
// digits is checked and valued in the same pass, eight digits a load, with
// no sizing of scratch.  When the kernel's scratch cannot be had, a
// text of wide characters is read one digit at a time over the number's own
// limbs.
#include <string.h>

#include "limbs/limbs.h"
#include "number/number.h"

namespace ostrevan {

// A run of characters of one width, read by code value.  A host's text need
// not be aligned to its character width, so each code is moved out bytewise
// (the compiler makes that one load).
template <typename Unit>
struct Characters {
    const uint8_t* bytes;
    uint32_t operator[](uint32_t i) const {
        Unit code;
        memcpy(&code, bytes + size_t(i) * sizeof(Unit), sizeof(Unit));
        return code;
    }
    Characters From(uint32_t i) const { return {bytes + size_t(i) * sizeof(Unit)}; }
};

static bool FlagSet(OstrevanFlag flag) { return uint8_t(flag) != 0; }

static constexpr uint32_t kMinus = 0x2D;
static constexpr uint32_t kDollar = 0x24;
static constexpr uint32_t kZero = 0x30;
static constexpr uint32_t kLowerX = 0x78;

// The digit's value, or 16 for a code that is no hexadecimal digit.
static uint32_t HexValue(uint32_t code) {
    if (code >= 0x30 && code <= 0x39) return code - 0x30;
    if (code >= 0x41 && code <= 0x46) return code - 0x41 + 10;
    if (code >= 0x61 && code <= 0x66) return code - 0x61 + 10;
    return 16;
}

// d hexadecimal digits, most significant first.  A negative magnitude
// (minus) is applied to the finished number; a two's-complement negative
// value is worked out while the limbs are packed.
template <typename Text>
static HRESULT ReadHexDigits(BigNumber** slot, Text digits, uint32_t d, bool minus, bool allowNegative,
                             bool twosComplement) {
    if (d == 0) return E_INVALIDARG;  // the prefix stood alone
    bool negative = twosComplement && digits[0] >= 0x38;
    if (negative && !allowNegative) return E_INVALIDARG;

    uint32_t n = uint32_t((uint64_t(d) + 7) / 8);  // d < 2^31: no wrap
    BigNumber* number;
    HRESULT hr = AllocNumber(&number, n);
    if (hr != S_OK) return hr;

    // Negation of the packed value: complement every limb and add 1 at the
    // bottom; the 1 moves up only past limbs that the complement left at 0.
    Limb acc = 0;
    bool carry = true;
    for (uint32_t i = 0; i < d; ++i) {
        uint32_t value = HexValue(digits[d - 1 - i]);
        if (value > 15) {
            Release(number);
            return E_INVALIDARG;
        }
        acc |= Limb(value) << (4 * (i % 8));
        if ((i + 1) % 8 == 0) {
            if (negative) {
                acc = ~acc + Limb(carry);
                carry = carry && acc == 0;
            }
            number->Limbs[(i + 1) / 8 - 1] = acc;
            acc = 0;
        }
    }
    if (d % 8 != 0) {
        // The partial top limb: its empty bits are the sign extension.
        if (negative) acc = ~(acc | (0xFFFFFFFFu << (4 * (d % 8)))) + Limb(carry);
        number->Limbs[d / 8] = acc;
    }
    number->Used = int32_t(n);
    Normalize(number);  // leading zero digits leave zero limbs on top
    if ((negative || minus) && !NumberIsZero(number)) number->Sign = -1;
    StoreResult(slot, number);
    return S_OK;
}

// With count digits, count 49 / 118 + 1 bytes (49 / 118 just above
// log(10) / log(256)) hold every value, and a quarter of that the limbs.  The
// products run in 64 bits, so no digit count wraps them.
static uint32_t DecimalLimbs(uint32_t count) {
    uint64_t bytes = uint64_t(count) * 49 / 118 + 1;
    return uint32_t((bytes + 3) / 4);  // below 2^28 for any count < 2^31
}

// The quadratic method over the number's own limbs, nine digits per pass
// (times 10^9, plus their value): the choice when the text cannot be
// narrowed into scratch.  Every value on the way is that of a first part of
// the text, so within the number's limbs; the carry limb of either step
// lands at index Used, at most the spare limb beyond Capacity, and is kept
// only when it is non-zero.
template <typename Text>
static bool ReadByChunks(BigNumber* number, Text digits, uint32_t count) {
    for (uint32_t i = 0; i < count;) {
        Limb scale = 1, chunk = 0;
        for (const uint32_t end = count - i > 9 ? i + 9 : count; i < end; ++i) {
            uint32_t code = digits[i];
            if (code < 0x30 || code > 0x39) return false;
            chunk = chunk * 10 + (code - 0x30);
            scale *= 10;
        }
        if (LimbsMulLimbInPlace(number->Limbs, scale, uint32_t(number->Used))) ++number->Used;
        if (LimbsAddLimbInPlace(number->Limbs, chunk, uint32_t(number->Used))) ++number->Used;
    }
    return true;
}

// Copies count decimal digits into ASCII text, checking each.
template <typename Text>
static bool NarrowDigits(Text digits, uint32_t count, char* text) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = digits[i];
        if (code < 0x30 || code > 0x39) return false;
        text[i] = char(code);
    }
    return true;
}

// Eight characters at a time.
static bool AllDigits(const char* text, uint32_t count) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x;
        memcpy(&x, text + i, 8);
        if (!EightDigits(x)) return false;
    }
    for (; i < count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Texts this short are narrowed on the stack.
static constexpr uint32_t kStackDigits = 1024;

// Whether digits is ASCII text as it stands (one-byte characters).
template <typename Text>
static const char* DirectText(Text) { return nullptr; }
static const char* DirectText(Characters<uint8_t> digits) { return reinterpret_cast<const char*>(digits.bytes); }

// Texts of at most this many digits are read by the quadratic method when
// the scratch of divide and conquer cannot be had, which costs them at most
// a few times as much (tests/fault/fallback_times); longer ones fail with
// E_OUTOFMEMORY instead of taking hundreds of times longer.
constexpr uint32_t kQuadraticFallbackDigits = 10000;

// Fills the number with the value of the digits: the conversion kernel
// reads ASCII digits, narrowed (and checked) into scratch unless the text is
// of one-byte characters already.  Returns E_INVALIDARG on a character that
// is no digit, E_OUTOFMEMORY when a text too long for the quadratic method
// (see kQuadraticFallbackDigits) cannot have the scratch of the fast one
// nor of its lean ways.
template <typename Text>
static HRESULT ReadDecimalInto(BigNumber* number, Text digits, uint32_t count) {
    const char* direct = DirectText(digits);
#if defined(__x86_64__)
    // A one-word value straight from the text, checked as it is read.
    if (direct != nullptr && count <= kLimbsShortDecimalDigits) {
        const uint32_t used = LimbsFromShortDecimal(direct, count, number->Limbs);
        if (used == 0) return E_INVALIDARG;
        number->Used = int32_t(used);
        return S_OK;
    }
#endif
    const size_t scratchLimbs = LimbsFromDecimalScratch(count);
    if (scratchLimbs == 0 && (direct != nullptr || count <= kStackDigits)) {
        char narrowed[kStackDigits];
        const char* text = direct != nullptr ? direct : narrowed;
        if (direct != nullptr ? !AllDigits(direct, count) : !NarrowDigits(digits, count, narrowed)) return E_INVALIDARG;
        number->Used = int32_t(LimbsFromDecimal(text, count, number->Limbs, nullptr));
        return S_OK;
    }
    const size_t textBytes = direct != nullptr ? 0 : (size_t(count) + sizeof(Limb) - 1) / sizeof(Limb) * sizeof(Limb);
    // the fast conversion, else its lean ways with less scratch (a block of
    // the narrowed text alone has no leaner way)
    uint32_t lean = 0;
    void* block;
    for (;; ++lean) {
        const size_t limbs = scratchLimbs != 0 ? LimbsFromDecimalScratch(count, lean) : 0;
        block = HeapAllocateScratch(textBytes + limbs * sizeof(Limb));
        if (block != nullptr || scratchLimbs == 0 || lean == 2) break;
    }
    if (block == nullptr) {
        if (direct != nullptr && !AllDigits(direct, count)) return E_INVALIDARG;
        if (count > kQuadraticFallbackDigits) return E_OUTOFMEMORY;
        if (direct == nullptr) return ReadByChunks(number, digits, count) ? S_OK : E_INVALIDARG;
        number->Used = int32_t(LimbsFromDecimal(direct, count, number->Limbs, nullptr));
        return S_OK;
    }
    const char* text = direct;
    bool ok = true;
    if (text == nullptr) {
        ok = NarrowDigits(digits, count, static_cast<char*>(block));
        text = static_cast<const char*>(block);
    } else {
        ok = AllDigits(text, count);
    }
    if (ok) {
        Limb* scratch = reinterpret_cast<Limb*>(static_cast<char*>(block) + textBytes);
        number->Used =
            int32_t(LimbsFromDecimal(text, count, number->Limbs, scratchLimbs != 0 ? scratch : nullptr, lean));
    }
    HeapRelease(block);
    return ok ? S_OK : E_INVALIDARG;
}

template <typename Text>
static HRESULT ReadDecimalDigits(BigNumber** slot, Text digits, uint32_t count, bool minus) {
    BigNumber* number;
    HRESULT hr = AllocNumber(&number, DecimalLimbs(count));
    if (hr != S_OK) return hr;
    hr = ReadDecimalInto(number, digits, count);
    if (hr != S_OK) {
        Release(number);
        return hr;
    }
    if (minus && !NumberIsZero(number)) number->Sign = -1;
    StoreResult(slot, number);
    return S_OK;
}

template <typename Text>
static HRESULT ReadText(BigNumber** slot, Text text, uint32_t count, bool allowNegative, bool twosComplement) {
    bool minus = false;
    if (text[0] == kMinus) {
        --count;
        if (count == 0 || !allowNegative || twosComplement) return E_INVALIDARG;
        text = text.From(1);
        minus = true;
    }
    // count >= 1 here.
    if (text[0] == kDollar)
        return ReadHexDigits(slot, text.From(1), count - 1, minus, allowNegative, twosComplement);
    if (count > 1 && text[0] == kZero && text[1] == kLowerX)
        return ReadHexDigits(slot, text.From(2), count - 2, minus, allowNegative, twosComplement);
    return ReadDecimalDigits(slot, text, count, minus);
}

}  // namespace ostrevan

extern "C" HRESULT OSTREVAN_CALL BigNumberFromPChar(BigNumber** result, const void* text, int32_t count,
                                                    int32_t charSize, OstrevanFlag allowNegative,
                                                    OstrevanFlag twosComplement) noexcept {
    using namespace ostrevan;
    if (result == nullptr || text == nullptr || count <= 0) return E_INVALIDARG;
    bool negativeAllowed = FlagSet(allowNegative), twos = FlagSet(twosComplement);
    const auto* bytes = static_cast<const uint8_t*>(text);
    switch (charSize) {
        case 1:
            return ReadText(result, Characters<uint8_t>{bytes}, uint32_t(count), negativeAllowed, twos);
        case 2:
            return ReadText(result, Characters<uint16_t>{bytes}, uint32_t(count), negativeAllowed, twos);
        case 4:
            return ReadText(result, Characters<uint32_t>{bytes}, uint32_t(count), negativeAllowed, twos);
        default:
            return E_INVALIDARG;
    }
}
