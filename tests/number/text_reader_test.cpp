// SPDX-License-Identifier: MIT
// BigNumberFromPChar: decimal and hexadecimal text of 8-, 16- and 32-bit
// characters, as a host calls the export.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Lib;

constexpr OstrevanFlag kNo = 0, kYes = 1;

// The text as code units of one width (1, 2 or 4 bytes), each code value kept whole.
std::vector<uint8_t> Widen(const std::vector<uint32_t>& codes, int32_t width) {
    std::vector<uint8_t> bytes(codes.size() * size_t(width) + 1);  // never empty, so data() is not null
    for (size_t i = 0; i < codes.size(); ++i)
        for (int32_t b = 0; b < width; ++b) bytes[i * size_t(width) + size_t(b)] = uint8_t(codes[i] >> (8 * b));
    return bytes;
}

std::vector<uint32_t> Codes(const std::string& text) { return std::vector<uint32_t>(text.begin(), text.end()); }

HRESULT ReadCodes(BigNumber** slot, const std::vector<uint32_t>& codes, int32_t width, OstrevanFlag allowNegative,
                  OstrevanFlag twosComplement) {
    std::vector<uint8_t> bytes = Widen(codes, width);
    return Lib().BigNumberFromPChar(slot, bytes.data(), int32_t(codes.size()), width, allowNegative, twosComplement);
}

HRESULT ReadText(BigNumber** slot, const std::string& text, int32_t width, OstrevanFlag allowNegative = kNo,
                 OstrevanFlag twosComplement = kNo) {
    return ReadCodes(slot, Codes(text), width, allowNegative, twosComplement);
}

struct OccupiedSlot {
    host::Held held{host::MakeNumber(12345)};
    BigNumber* original = held.get();
    ::testing::AssertionResult Untouched() const {
        if (held.get() != original) return ::testing::AssertionFailure() << "slot replaced";
        if (original->RefCount != 1) return ::testing::AssertionFailure() << "RefCount " << original->RefCount;
        return host::HasValue(original, 12345);
    }
};

constexpr int32_t kWidths[] = {1, 2, 4};

struct TextCase {
    const char* text;
    OstrevanFlag allowNegative, twosComplement;
    const char* value;  // decimal or 0x hexadecimal, as GMP reads it
    int32_t used;
};

TEST(BigNumberFromPChar, ReadsDecimalAndHexadecimalInEveryWidth) {
    const TextCase cases[] = {
        {"0", kNo, kNo, "0", 1},
        {"000123", kNo, kNo, "123", 1},
        {"-45", kYes, kNo, "-45", 1},
        {"-0", kYes, kNo, "0", 1},
        {"-000", kYes, kNo, "0", 1},
        {"$ff", kNo, kNo, "255", 1},
        {"0xFF", kNo, kNo, "255", 1},
        {"0x0", kNo, kNo, "0", 1},
        {"0", kYes, kYes, "0", 1},
        {"-0x10", kYes, kNo, "-16", 1},
        {"-0x0", kYes, kNo, "0", 1},
        {"-$00000000000000000", kYes, kNo, "0", 1},
        {"$FF", kYes, kYes, "-1", 1},
        {"$0FF", kNo, kYes, "255", 1},
        {"$8", kYes, kYes, "-8", 1},
        {"$80000000", kYes, kYes, "-2147483648", 1},
        {"$F00000000", kYes, kYes, "-4294967296", 2},
        {"$FFFFFFFFFFFFFFFFF", kYes, kYes, "-1", 1},
        {"$FFFFFFFF00000000", kYes, kYes, "-4294967296", 2},
        {"$8000000000000000", kYes, kYes, "-0x8000000000000000", 2},
        {"$7FFFFFFFFFFFFFFF", kNo, kYes, "0x7FFFFFFFFFFFFFFF", 2},
        {"$aBcDeF0123456789", kNo, kNo, "0xABCDEF0123456789", 2},
        {"$000000000000000001", kNo, kNo, "1", 1},
        {"0x100000000", kNo, kNo, "4294967296", 2},
        {"4294967296", kNo, kNo, "4294967296", 2},
        {"4294967295", kNo, kNo, "4294967295", 1},
        {"18446744073709551616", kNo, kNo, "18446744073709551616", 3},
        {"-18446744073709551615", kYes, kNo, "-18446744073709551615", 2},
        // TwosComplement leaves decimal text alone.
        {"99", kNo, kYes, "99", 1},
        {"0123", kNo, kNo, "123", 1},
    };
    for (const auto& c : cases) {
        for (int32_t width : kWidths) {
            SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" width " << width << " A " << c.allowNegative
                                              << " T " << c.twosComplement);
            host::Held n;
            ASSERT_EQ(ReadText(n.slot(), c.text, width, c.allowNegative, c.twosComplement), S_OK);
            EXPECT_TRUE(host::HasDecimal(n.get(), c.value));
            EXPECT_EQ(n->RefCount, 1);  // always a fresh number, never a shared constant
            EXPECT_EQ(n->Used, c.used);
        }
    }
}

TEST(BigNumberFromPChar, RefusesMalformedTextAndLeavesTheSlotAlone) {
    const struct {
        std::vector<uint32_t> codes;
        OstrevanFlag allowNegative, twosComplement;
    } cases[] = {
        {Codes("-"), kYes, kNo},
        {Codes("-45"), kNo, kNo},
        {Codes("-45"), kYes, kYes},
        {Codes("-$1"), kYes, kYes},
        {Codes("-0x1"), kNo, kNo},
        {Codes("--1"), kYes, kNo},
        {Codes("$"), kNo, kNo},
        {Codes("-$"), kYes, kNo},
        {Codes("0x"), kNo, kNo},
        {Codes("-0x"), kYes, kNo},
        {Codes("0X"), kNo, kNo},
        {Codes("0XFF"), kNo, kNo},
        {Codes("$FF"), kNo, kYes},  // negative two's complement without AllowNegative
        {Codes("$8"), kNo, kYes},
        {Codes("12a"), kNo, kNo},
        {Codes("+1"), kNo, kNo},
        {Codes(" 1"), kNo, kNo},
        {Codes("1 "), kNo, kNo},
        {Codes("1 000"), kNo, kNo},
        {Codes("- 1"), kYes, kNo},
        {Codes("1_000"), kNo, kNo},
        {Codes("0x1g"), kNo, kNo},
        {Codes("$ 1"), kNo, kNo},
        {Codes("$-1"), kYes, kNo},
        {Codes("0x0x1"), kNo, kNo},
        {Codes("$G"), kYes, kYes},  // a first "digit" above "8" that is none
        {Codes("x1"), kNo, kNo},
        {Codes("1-"), kYes, kNo},
        {{'1', 0}, kNo, kNo},  // a terminator is a character like any other
        {{'0', 'x', 'F', 0}, kNo, kNo},
    };
    for (const auto& c : cases) {
        for (int32_t width : kWidths) {
            SCOPED_TRACE(::testing::Message() << "\"" << std::string(c.codes.begin(), c.codes.end()) << "\" width "
                                              << width << " A " << c.allowNegative << " T " << c.twosComplement);
            OccupiedSlot slot;
            EXPECT_EQ(ReadCodes(slot.held.slot(), c.codes, width, c.allowNegative, c.twosComplement), E_INVALIDARG);
            EXPECT_TRUE(slot.Untouched());
        }
    }
}

// Wide codes whose low bytes are digits or prefix characters: the reader must
// compare the whole code.
TEST(BigNumberFromPChar, TakesNoWideCodeForADigitOrPrefix) {
    const struct {
        std::vector<uint32_t> codes;
        int32_t width;
    } cases[] = {
        {{0x0131}, 2},                 // low byte "1"
        {{'1', 0x0130}, 2},            // low byte "0"
        {{0xFF39}, 2},                 // low byte "9"
        {{'$', 0x0141}, 2},            // low byte "A"
        {{'$', 'F', 0x0166}, 2},       // low byte "f"
        {{0x0130, 'x', '1'}, 2},       // "0" of the prefix
        {{'0', 0x0178, '1'}, 2},       // "x" of the prefix
        {{0x0124, '1'}, 2},            // "$"
        {{0x012D, '1'}, 2},            // "-"
        {{0x0131}, 4},
        {{0x10031}, 4},                // low 16 bits "1"
        {{0x80000035}, 4},
        {{'$', 0x10046}, 4},
        {{0x10024, '1'}, 4},
        {{0x1002D, '1'}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first code " << std::hex << c.codes[0] << " width " << std::dec << c.width);
        OccupiedSlot slot;
        EXPECT_EQ(ReadCodes(slot.held.slot(), c.codes, c.width, kYes, kNo), E_INVALIDARG);
        EXPECT_TRUE(slot.Untouched());
    }
}

TEST(BigNumberFromPChar, RefusesBadCountsWidthsAndPointers) {
    const std::vector<uint8_t> ninetyNine = Widen(Codes("99"), 4);
    const struct {
        const char* name;
        const void* text;
        int32_t count, width;
    } cases[] = {
        {"count 0", ninetyNine.data(), 0, 1},
        {"count -1", ninetyNine.data(), -1, 1},
        {"count INT32_MIN", ninetyNine.data(), INT32_MIN, 1},
        {"width 0", ninetyNine.data(), 2, 0},
        {"width 3", ninetyNine.data(), 2, 3},
        {"width 8", ninetyNine.data(), 2, 8},
        {"width -1", ninetyNine.data(), 2, -1},
        {"width 0x101", ninetyNine.data(), 2, 0x101},
        {"null text", nullptr, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OccupiedSlot slot;
        EXPECT_EQ(Lib().BigNumberFromPChar(slot.held.slot(), c.text, c.count, c.width, kNo, kNo), E_INVALIDARG);
        EXPECT_TRUE(slot.Untouched());
    }
    EXPECT_EQ(Lib().BigNumberFromPChar(nullptr, ninetyNine.data(), 2, 4, kNo, kNo), E_INVALIDARG);
}

TEST(BigNumberFromPChar, ReadsOnlyTheLowestByteOfEachFlag) {
    const struct {
        const char* text;
        OstrevanFlag allowNegative, twosComplement;
        HRESULT expected;
        int64_t value;
    } cases[] = {
        {"-1", 0x100, kNo, E_INVALIDARG, 0},
        {"-1", 0xFFFFFF00, kNo, E_INVALIDARG, 0},
        {"-1", 0x101, kNo, S_OK, -1},
        {"-1", 0x80, kNo, S_OK, -1},
        {"-1", kYes, 0x100, S_OK, -1},   // TwosComplement clear: "-" allowed
        {"-1", kYes, 0x201, E_INVALIDARG, 0},
        {"$FF", kYes, 0x100, S_OK, 255},  // read as a magnitude
        {"$FF", kYes, 0x1FF, S_OK, -1},
        {"$FF", 0x200, 0x1, E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " A " << std::hex << c.allowNegative << " T " << c.twosComplement);
        host::Held n;
        ASSERT_EQ(ReadText(n.slot(), c.text, 1, c.allowNegative, c.twosComplement), c.expected);
        if (c.expected == S_OK) EXPECT_TRUE(host::HasValue(n.get(), c.value));
    }
}

TEST(BigNumberFromPChar, ReadsUnalignedWideText) {
    for (int32_t width : {2, 4}) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> aligned = Widen(Codes("-0x1234567890abcdef"), width);
        std::vector<uint8_t> shifted(aligned.size() + 1);
        std::copy(aligned.begin(), aligned.end(), shifted.begin() + 1);
        host::Held n;
        ASSERT_EQ(Lib().BigNumberFromPChar(n.slot(), shifted.data() + 1, 19, width, kYes, kNo), S_OK);
        EXPECT_TRUE(host::HasDecimal(n.get(), "-0x1234567890ABCDEF"));
    }
}

TEST(BigNumberFromPChar, ReleasesTheSlotsOldOccupantOnSuccess) {
    BigNumber* old = host::MakeNumber(7);
    old->Methods->AddRef(old);
    BigNumber* slot = old;
    ASSERT_EQ(ReadText(&slot, "$2A", 1), S_OK);
    EXPECT_TRUE(host::HasValue(slot, 42));
    EXPECT_EQ(old->RefCount, 1);
    host::Drop(slot);
    host::Drop(old);
}

// The decimal reader sizes its number from the digit count alone: the
// largest value of every count (all nines) and the smallest of the next (a
// power of ten) must fit and come out normalised.
TEST(BigNumberFromPChar, SizesDecimalNumbersForEveryDigitCount) {
    mpz_t expected;
    mpz_init(expected);
    std::string nines, power = "1";
    for (int digits = 1; digits <= 400; ++digits) {
        nines += '9';
        power += '0';
        for (const std::string* text : {&nines, &power}) {
            SCOPED_TRACE(*text);
            host::Held n;
            ASSERT_EQ(ReadText(n.slot(), *text, 1), S_OK);
            mpz_set_str(expected, text->c_str(), 10);
            ASSERT_TRUE(host::HasMpz(n.get(), expected));
        }
    }
    mpz_clear(expected);
}

// Decimal text of 1 to 20 digits, the lengths read in one word and the
// first beyond: random digits after a random run of leading zeros against
// GMP, and a character just outside "0".."9" (or far from it) at every
// position, which the reader must refuse wherever it falls in its loads.
TEST(BigNumberFromPChar, ReadsAndChecksShortDecimalTextAtEveryPosition) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t expected;
    mpz_init(expected);
    const uint32_t kNonDigits[] = {'/', ':', 0, 0x20, 0xB5, 0xFF};
    for (uint32_t d = 1; d <= 20; ++d) {
        for (int round = 0; round < 16; ++round) {
            const uint32_t zeros = src.Below(d + 1);
            std::string text(zeros, '0');
            while (text.size() < d) text += char('0' + src.Below(10));
            SCOPED_TRACE(text);
            mpz_set_str(expected, text.c_str(), 10);
            host::Held n;
            ASSERT_EQ(ReadText(n.slot(), text, 1), S_OK);
            EXPECT_TRUE(host::HasMpz(n.get(), expected));
        }
        for (uint32_t at = 0; at < d; ++at) {
            for (uint32_t bad : kNonDigits) {
                std::vector<uint32_t> codes(d, '9');
                codes[at] = bad;
                SCOPED_TRACE(::testing::Message() << d << " digits, code " << bad << " at " << at);
                for (int32_t width : kWidths) {
                    OccupiedSlot slot;
                    EXPECT_EQ(ReadCodes(slot.held.slot(), codes, width, kNo, kNo), E_INVALIDARG) << "width " << width;
                    EXPECT_TRUE(slot.Untouched());
                }
            }
        }
    }
    mpz_clear(expected);
}

// Hexadecimal text of every length 1 to 80 digits, plain and in two's
// complement, against GMP: the limb packing, the partial top limb and the
// carry of the negation across limbs that complement to zero.
TEST(BigNumberFromPChar, ReadsHexadecimalOfEveryLengthLikeTheOracle) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const char kDigits[] = "0123456789abcdefABCDEF";
    mpz_t expected, modulus;
    mpz_inits(expected, modulus, nullptr);
    for (uint32_t d = 1; d <= 80; ++d) {
        for (int round = 0; round < 8; ++round) {
            std::string digits;
            // Runs of 0 and F make the negation's carry travel.
            for (uint32_t i = 0; i < d; ++i) {
                uint32_t pick = src.Below(4);
                digits += pick == 0 ? '0' : pick == 1 ? 'F' : kDigits[src.Below(22)];
            }
            SCOPED_TRACE(digits);
            mpz_set_str(expected, digits.c_str(), 16);
            host::Held plain;
            ASSERT_EQ(ReadText(plain.slot(), "$" + digits, 1), S_OK);
            EXPECT_TRUE(host::HasMpz(plain.get(), expected));

            host::Held twos;
            ASSERT_EQ(ReadText(twos.slot(), "0x" + digits, 2, kYes, kYes), S_OK);
            if (std::string("89abcdefABCDEF").find(digits[0]) != std::string::npos) {
                mpz_ui_pow_ui(modulus, 16, d);
                mpz_sub(expected, expected, modulus);
            }
            EXPECT_TRUE(host::HasMpz(twos.get(), expected));
        }
    }
    mpz_clears(expected, modulus, nullptr);
}

// A text found malformed after the number was allocated (the hexadecimal
// reader meets its first digit last) gives that number back.
TEST(BigNumberFromPChar, GivesBackItsNumberWhenTheTextTurnsOutMalformed) {
    const std::string texts[] = {"$x" + std::string(1000, 'F'), "-0x" + std::string(1000, '7') + "g",
                                 std::string(1000, '1') + "x", "-" + std::string(1000, '1') + "x", "x" + std::string(1000, '1')};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 8));
        std::vector<uint8_t> chars = Widen(Codes(text), 1);
        OccupiedSlot slot;
        auto read = [&] {
            return Lib().BigNumberFromPChar(slot.held.slot(), chars.data(), int32_t(text.size()), 1, kYes, kNo);
        };
        ASSERT_EQ(read(), E_INVALIDARG);
        size_t before = host::HeapInUse();
        for (int i = 0; i < 1000; ++i) read();
        // A number of over 400 bytes kept by each call would add 400 KB.
        EXPECT_LT(host::HeapInUse() - before, 64u * 1024) << "heap grew from " << before;
        EXPECT_TRUE(slot.Untouched());
    }
}

// Sizes at which the readers meet MaxLimbs.  The text is all "x": a reader
// that got past allocation fails on the first character it looks at with
// E_INVALIDARG, so E_TOO_MANY_LIMBS shows the size was refused before any
// digit was read, and E_INVALIDARG one digit below shows the limit is exact.
TEST(BigNumberFromPChar, RefusesTextBeyondMaxLimbsBeforeReadingADigit) {
    constexpr uint32_t kHexLimit = 33554425, kDecimalLimit = 40402266;
    std::vector<uint8_t> junk(kDecimalLimit + 2, 'x');
    junk[0] = '$';
    const struct {
        const char* name;
        uint32_t offset, count;  // the text is junk[offset .. offset + count)
        HRESULT expected;
    } cases[] = {
        {"hexadecimal limit", 0, 1 + kHexLimit, E_TOO_MANY_LIMBS},
        {"hexadecimal limit - 1", 0, kHexLimit, E_INVALIDARG},
        {"decimal limit", 1, kDecimalLimit, E_TOO_MANY_LIMBS},
        {"decimal limit - 1", 1, kDecimalLimit - 1, E_INVALIDARG},
        {"largest count", 1, uint32_t(INT32_MAX), E_TOO_MANY_LIMBS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OccupiedSlot slot;
        // The largest count is never read past: sizing refuses it first.
        EXPECT_EQ(Lib().BigNumberFromPChar(slot.held.slot(), junk.data() + c.offset, int32_t(c.count), 1, kYes, kNo),
                  c.expected);
        EXPECT_TRUE(slot.Untouched());
    }
}

// The hexadecimal reader is linear, so the largest hexadecimal text is read
// in full: 33,554,424 digits fill 4,194,303 limbs.
TEST(BigNumberFromPChar, ReadsTheLargestHexadecimalText) {
    constexpr uint32_t kDigits = 8 * (MaxLimbs - 1);
    std::string text = "$" + std::string(kDigits, 'F');
    text[1] = '8';
    for (OstrevanFlag twos : {kNo, kYes}) {
        SCOPED_TRACE(twos);
        host::Held n;
        ASSERT_EQ(Lib().BigNumberFromPChar(n.slot(), text.data(), int32_t(text.size()), 1, kYes, twos), S_OK);
        ASSERT_TRUE(host::IsValidNumber(n.get()));
        ASSERT_EQ(n->Used, MaxLimbs - 1);
        // 8FFF...F, or -(2^(4 d) - 8FFF...F) = -7000...01 in two's complement.
        EXPECT_EQ(n->Sign, twos ? -1 : 0);
        EXPECT_EQ(n->Limbs[0], twos ? 1u : 0xFFFFFFFFu);
        EXPECT_EQ(n->Limbs[1], twos ? 0u : 0xFFFFFFFFu);
        EXPECT_EQ(n->Limbs[MaxLimbs - 2], twos ? 0x70000000u : 0x8FFFFFFFu);
    }
}

}  // namespace
