// SPDX-License-Identifier: MIT
// Fuzz target: BigNumberFromPByte on any bytes, and ToPByte back.
//
// Input: one byte of flags, then the string, little-endian two's complement,
// in exactly sized memory.  The value the string must give comes from GMP;
// strings longer than their shortest form must still give a normalised
// number.  A number that comes back is written with ToPByte, which must give
// the shortest form of the value, and that is read back again.
#include <stdint.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t flags = data[0];
    bool allowNegative = (flags & 1) != 0;
    OstrevanFlag allowFlag = fuzz::Flag(allowNegative, flags >> 1);
    size_t count = size - 1;
    fuzz::Block bytes(data + 1, count);

    char trace[80];
    snprintf(trace, sizeof trace, "FromPByte, %zu bytes, allow %u", count, unsigned(allowFlag));
    fuzz::Trace() = trace;

    fuzz::Mpz value;
    mpz_import(value, count, -1, 1, 0, 0, bytes.data());
    bool negative = (bytes.data()[count - 1] & 0x80) != 0;
    if (negative) {
        fuzz::Mpz power;
        mpz_ui_pow_ui(power, 256, count);
        mpz_sub(value, value, power);
    }

    BigNumber* old = nullptr;
    BigNumberFromLimb(&old, 77);
    old->Methods->AddRef(old);
    BigNumber* slot = old;
    HRESULT hr = BigNumberFromPByte(&slot, bytes.data(), int32_t(count), allowFlag);
    if (negative && !allowNegative) {
        FUZZ_CHECK(hr == E_INVALIDARG, "negative string without AllowNegative: 0x%08X", unsigned(hr));
        FUZZ_CHECK(slot == old && old->RefCount == 2, "refused, yet the slot or its occupant changed");
        fuzz::Drop(old);
        fuzz::Drop(old);
        return 0;
    }
    FUZZ_CHECK(hr == S_OK, "code 0x%08X", unsigned(hr));
    FUZZ_CHECK(old->RefCount == 1, "the old occupant was not released once (count %d)", old->RefCount);
    fuzz::Drop(old);
    fuzz::CheckValue(slot, value, "FromPByte");

    // Back to bytes: the shortest form, which reads back as the same number.
    std::vector<uint8_t> shortest = fuzz::TwosComplementBytes(value);
    uint32_t needed = 0;
    FUZZ_CHECK(slot->Methods->ToPByte(slot, nullptr, &needed) == E_INVALIDARG && needed == shortest.size(),
               "ToPByte count %u, expected %zu", needed, shortest.size());
    fuzz::Block out(needed);
    FUZZ_CHECK(slot->Methods->ToPByte(slot, out.data(), &needed) == S_OK &&
                   memcmp(out.data(), shortest.data(), shortest.size()) == 0,
               "ToPByte of %s", fuzz::Hex(value).c_str());
    BigNumber* back = nullptr;
    FUZZ_CHECK(BigNumberFromPByte(&back, out.data(), int32_t(needed), 1) == S_OK, "reading ToPByte's output back");
    fuzz::CheckValue(back, value, "bytes read back");
    FUZZ_CHECK(back->Methods->GetHashCode(back) == slot->Methods->GetHashCode(slot), "equal numbers hash apart");
    fuzz::Drop(back);
    fuzz::Drop(slot);
    return 0;
}
