// SPDX-License-Identifier: MIT
// Fuzz target: BigNumberFromPChar on any text, any width, any flags.
//
// Input: one byte choosing the character width (1, 2, 4, or a width the
// reader must refuse), one byte of flags, then the characters, little-endian,
// in exactly sized memory.  A reference reader here says what the text must
// give: a code, or a value.  A number that comes back is checked against that
// value, then written out with ToDec, ToHex (both forms) and ToPByte, and each
// output read back and compared.
#include <stdint.h>

#include "fuzz_support.h"

namespace {

using fuzz::Mpz;

struct Expected {
    HRESULT code;
    Mpz value;
};

int HexDigit(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    return -1;
}

// The syntax the reader accepts: an optional "-", then "$" or "0x" and
// hexadecimal digits, or decimal digits; nothing else.
Expected Reference(const std::vector<uint32_t>& chars, int32_t count, int32_t width, bool allowNegative, bool twos) {
    Expected e;
    e.code = E_INVALIDARG;
    if (count <= 0 || (width != 1 && width != 2 && width != 4)) return e;
    size_t i = 0, n = size_t(count);
    bool minus = chars[0] == '-';
    if (minus) {
        if (n == 1 || !allowNegative || twos) return e;
        i = 1;
    }
    bool hex = false;
    if (chars[i] == '$') {
        hex = true;
        i += 1;
    } else if (n - i > 1 && chars[i] == '0' && chars[i + 1] == 'x') {
        hex = true;
        i += 2;
    }
    if (i == n) return e;  // a prefix alone
    bool twosNegative = hex && twos && chars[i] >= 0x38;
    if (twosNegative && !allowNegative) return e;
    for (size_t k = i; k < n; ++k) {
        int digit = hex ? HexDigit(chars[k]) : (chars[k] >= '0' && chars[k] <= '9' ? int(chars[k] - '0') : -1);
        if (digit < 0) return e;
        mpz_mul_ui(e.value, e.value, hex ? 16 : 10);
        mpz_add_ui(e.value, e.value, unsigned(digit));
    }
    if (twosNegative) {
        Mpz power;
        mpz_ui_pow_ui(power, 16, n - i);
        mpz_sub(e.value, e.value, power);
    }
    if (minus) mpz_neg(e.value, e.value);
    e.code = S_OK;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const int32_t kOddWidths[] = {0, 3, -1, 8};
    uint8_t choice = data[0];
    int32_t width = (choice & 7) < 3 ? 1 : (choice & 7) < 5 ? 2 : (choice & 7) < 7 ? 4 : kOddWidths[(choice >> 3) & 3];
    uint8_t flags = data[1];
    bool allowNegative = (flags & 1) != 0, twos = (flags & 2) != 0;
    unsigned variety = flags >> 4;
    OstrevanFlag allowFlag = fuzz::Flag(allowNegative, variety), twosFlag = fuzz::Flag(twos, variety >> 2);

    // The characters: whole units of the width read (width 1 for odd widths).
    size_t unit = width == 2 || width == 4 ? size_t(width) : 1;
    size_t count = (size - 2) / unit;
    fuzz::Block text(data + 2, count * unit);
    std::vector<uint32_t> chars(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = 0;
        memcpy(&code, text.data() + i * unit, unit);
        chars[i] = code;
    }
    int32_t passedCount = (flags & 4) != 0 && count != 0 ? -int32_t(count) : int32_t(count);

    char trace[96];
    snprintf(trace, sizeof trace, "FromPChar, %zu characters of width %d, allow %u, twos %u", count, int(width),
             unsigned(allowFlag), unsigned(twosFlag));
    fuzz::Trace() = trace;

    Expected expected = Reference(chars, passedCount, width, allowNegative, twos);

    // An old occupant in the slot: released once on success, kept on failure.
    BigNumber* old = nullptr;
    BigNumberFromLimb(&old, 77);
    old->Methods->AddRef(old);
    BigNumber* slot = old;
    HRESULT hr = BigNumberFromPChar(&slot, text.data(), passedCount, width, allowFlag, twosFlag);
    FUZZ_CHECK(hr == expected.code, "code 0x%08X, expected 0x%08X", unsigned(hr), unsigned(expected.code));
    if (hr != S_OK) {
        FUZZ_CHECK(slot == old && old->RefCount == 2, "refused, yet the slot or its occupant changed");
        fuzz::Drop(old);
        fuzz::Drop(old);
        return 0;
    }
    FUZZ_CHECK(old->RefCount == 1, "the old occupant was not released once (count %d)", old->RefCount);
    fuzz::Drop(old);
    fuzz::CheckValue(slot, expected.value, "FromPChar");
    fuzz::CheckWriters(slot, expected.value, width == 2 || width == 4 ? width : 1, variety);
    fuzz::Drop(slot);
    return 0;
}
