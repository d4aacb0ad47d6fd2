// SPDX-License-Identifier: MIT
// Every writer against the GMP oracle's own text and bytes, and every
// writer's output read back by the matching reader to the same number, for
// seeded random numbers of 1 to 300 limbs and both signs.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Lib;

// ---- the oracle's forms ------------------------------------------------------

size_t BitLength(const mpz_t v) { return mpz_sgn(v) == 0 ? 0 : mpz_sizeinbase(v, 2); }

std::string OracleString(const mpz_t v, int base) {
    std::vector<char> text(mpz_sizeinbase(v, base) + 2);
    mpz_get_str(text.data(), base, v);
    return text.data();
}

// Shortest two's complement in `unit` bits per digit or byte: a value v >= 0
// needs its bits plus a clear sign bit; -m needs m <= 2^(units * unit - 1).
size_t TwosComplementUnits(const mpz_t v, size_t unit) {
    mpz_t m;
    mpz_init(m);
    size_t bits;
    if (mpz_sgn(v) >= 0) {
        bits = BitLength(v) + 1;
    } else {
        mpz_neg(m, v);
        mpz_sub_ui(m, m, 1);
        bits = BitLength(m) + 1;
    }
    mpz_clear(m);
    return (bits + unit - 1) / unit;
}

// v modulo 2^(units * unit): v itself, or 2^(units * unit) + v when negative.
void TwosComplementValue(const mpz_t v, size_t units, size_t unit, mpz_t out) {
    mpz_set_ui(out, 0);
    mpz_setbit(out, units * unit);
    mpz_add(out, out, v);
    mpz_tdiv_r_2exp(out, out, units * unit);
}

std::string OracleBytes(const mpz_t v) {
    size_t k = TwosComplementUnits(v, 8);
    mpz_t t;
    mpz_init(t);
    TwosComplementValue(v, k, 8, t);
    std::string bytes(k, '\0');
    size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, t);
    mpz_clear(t);
    return bytes;
}

std::string OracleHexTwos(const mpz_t v) {
    size_t d = TwosComplementUnits(v, 4);
    mpz_t t;
    mpz_init(t);
    TwosComplementValue(v, d, 4, t);
    std::string digits = OracleString(t, 16);
    mpz_clear(t);
    return std::string(d - digits.size(), '0') + digits;
}

std::string Magnitude(const mpz_t v, int base) {
    mpz_t m;
    mpz_init(m);
    mpz_abs(m, v);
    std::string s = OracleString(m, base);
    mpz_clear(m);
    return s;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---- the library's side --------------------------------------------------------

using Write = HRESULT (*)(BigNumber*, uint8_t*, uint32_t*);

HRESULT WriteBytes(BigNumber* n, uint8_t* buffer, uint32_t* length) { return n->Methods->ToPByte(n, buffer, length); }
HRESULT WriteHex(BigNumber* n, uint8_t* buffer, uint32_t* length) {
    return n->Methods->ToHex(n, reinterpret_cast<char*>(buffer), reinterpret_cast<int32_t*>(length), 0);
}
HRESULT WriteHexTwos(BigNumber* n, uint8_t* buffer, uint32_t* length) {
    return n->Methods->ToHex(n, reinterpret_cast<char*>(buffer), reinterpret_cast<int32_t*>(length), 1);
}
HRESULT WriteDec(BigNumber* n, uint8_t* buffer, uint32_t* length) {
    return n->Methods->ToDec(n, reinterpret_cast<char*>(buffer), reinterpret_cast<int32_t*>(length));
}

// Asks for the size, then writes into a buffer of exactly that size.
::testing::AssertionResult WriteOut(Write write, BigNumber* n, std::string& out) {
    uint32_t length = 0;
    if (write(n, nullptr, &length) != E_INVALIDARG) return ::testing::AssertionFailure() << "size query did not fail";
    std::string buffer(length, '\0');
    uint32_t written = length;
    HRESULT hr = write(n, reinterpret_cast<uint8_t*>(buffer.data()), &written);
    if (hr != S_OK) return ::testing::AssertionFailure() << "write returned " << std::hex << hr;
    if (written != length)
        return ::testing::AssertionFailure() << "wrote " << written << " after asking for " << length;
    out = buffer;
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> Widen(const std::string& text, int32_t width) {
    std::vector<uint8_t> bytes(text.size() * size_t(width));
    for (size_t i = 0; i < text.size(); ++i) bytes[i * size_t(width)] = uint8_t(text[i]);
    return bytes;
}

::testing::AssertionResult ReadsBackAs(const std::string& text, int32_t width, OstrevanFlag allowNegative,
                                       OstrevanFlag twosComplement, const mpz_t expected) {
    std::vector<uint8_t> chars = Widen(text, width);
    host::Held n;
    HRESULT hr = Lib().BigNumberFromPChar(n.slot(), chars.data(), int32_t(text.size()), width, allowNegative,
                                          twosComplement);
    if (hr != S_OK) return ::testing::AssertionFailure() << "reading \"" << text << "\" returned " << std::hex << hr;
    return host::HasMpz(n.get(), expected) << " reading \"" << text << "\"";
}

::testing::AssertionResult BytesReadBackAs(const std::string& bytes, OstrevanFlag allowNegative, const mpz_t expected) {
    host::Held n;
    HRESULT hr = Lib().BigNumberFromPByte(n.slot(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                          int32_t(bytes.size()), allowNegative);
    if (hr != S_OK) return ::testing::AssertionFailure() << "reading bytes returned " << std::hex << hr;
    return host::HasMpz(n.get(), expected);
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override { mpz_init(v_); }
    void TearDown() override { mpz_clear(v_); }

    // Every writer of n against the oracle, and back through every reader.
    // The width of the text, the prefix and padding vary with the seed.
    void Check(BigNumber* n) {
        SCOPED_TRACE(host::Describe(n));
        host::ToMpz(n, v_);
        bool negative = mpz_sgn(v_) < 0;
        int32_t width = int32_t(1u << src_.Below(3));
        std::string minus = negative ? "-" : "";
        OstrevanFlag allowNegative = negative || src_.Coin() ? 1 : 0;

        std::string bytes;
        ASSERT_TRUE(WriteOut(WriteBytes, n, bytes));
        EXPECT_EQ(bytes, OracleBytes(v_));
        EXPECT_TRUE(BytesReadBackAs(bytes, allowNegative, v_));

        std::string hex;
        ASSERT_TRUE(WriteOut(WriteHex, n, hex));
        EXPECT_TRUE(SameIgnoringCase(hex, Magnitude(v_, 16))) << hex;
        std::string prefix = src_.Coin() ? "0x" : "$";
        EXPECT_TRUE(ReadsBackAs(minus + prefix + hex, width, allowNegative, 0, v_));

        std::string twos;
        ASSERT_TRUE(WriteOut(WriteHexTwos, n, twos));
        EXPECT_TRUE(SameIgnoringCase(twos, OracleHexTwos(v_))) << twos;
        EXPECT_TRUE(ReadsBackAs(prefix + twos, width, 1, 1, v_));
        // Sign digits in front change nothing.
        std::string signDigits(src_.Below(10) + 1, negative ? 'F' : '0');
        EXPECT_TRUE(ReadsBackAs("$" + signDigits + twos, width, 1, 1, v_));

        std::string dec;
        ASSERT_TRUE(WriteOut(WriteDec, n, dec));
        EXPECT_EQ(dec, Magnitude(v_, 10));
        EXPECT_TRUE(ReadsBackAs(minus + dec, width, allowNegative, 0, v_));
        std::string zeros(src_.Below(3), '0');
        EXPECT_TRUE(ReadsBackAs(minus + zeros + dec, width, allowNegative, 0, v_));
    }

    host::OperandSource src_;
    mpz_t v_;
};

TEST_F(RoundTrip, RandomNumbersOfOneTo300LimbsMatchTheOracleAndReadBack) {
    SCOPED_TRACE(src_.Replay());
    for (uint32_t limbs = 1; limbs <= 300; ++limbs) {
        host::Held n(host::MakeNumber(src_.Magnitude(limbs), src_.Coin()));
        Check(n.get());
        if (HasFatalFailure()) return;
    }
}

// Numbers at the edges of the writers' extra sign byte and digit: plus and
// minus 2^k and 2^k +- 1 around every byte and limb boundary, and the constants.
TEST_F(RoundTrip, PowersOfTwoAndTheirNeighboursReadBack) {
    SCOPED_TRACE(src_.Replay());
    mpz_t p, q;
    mpz_inits(p, q, nullptr);
    for (unsigned k = 0; k <= 200; ++k) {
        mpz_set_ui(p, 0);
        mpz_setbit(p, k);
        for (long delta : {-1L, 0L, 1L}) {
            for (int sign : {1, -1}) {
                mpz_set(q, p);
                if (delta < 0) mpz_sub_ui(q, q, 1);
                if (delta > 0) mpz_add_ui(q, q, 1);
                if (sign < 0) mpz_neg(q, q);
                host::Held n(host::FromMpz(q));
                Check(n.get());
                if (HasFatalFailure()) break;
            }
        }
    }
    mpz_clears(p, q, nullptr);
}

TEST_F(RoundTrip, SharedConstantsWriteLikeAnyNumber) {
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0x00}, std::vector<uint8_t>{0xFF}}) {
        host::Held n;
        ASSERT_EQ(Lib().BigNumberFromPByte(n.slot(), bytes.data(), 1, 1), S_OK);
        ASSERT_TRUE(host::IsSharedConstant(n.get()));
        Check(n.get());
    }
}

// Numbers long enough for the divide-and-conquer conversions, up to a
// million digits: the text against the oracle, what a buffer one character
// short receives (the low-order digits, least significant first), and the
// text read back in one- and two-byte characters.
TEST_F(RoundTrip, LongNumbersConvertBothWaysAndShortBuffersGetTheLowDigits) {
    SCOPED_TRACE(src_.Replay());
    for (uint32_t limbs : {100u, 3000u, 103811u}) {
        host::Held n(host::MakeNumber(src_.Magnitude(limbs), false));
        host::ToMpz(n.get(), v_);
        std::string dec;
        ASSERT_TRUE(WriteOut(WriteDec, n.get(), dec));
        ASSERT_EQ(dec, Magnitude(v_, 10)) << limbs << " limbs";

        int32_t capacity = int32_t(dec.size()) - 1;
        std::string shortBuffer(dec.size(), '#');
        int32_t length = capacity;
        EXPECT_EQ(n->Methods->ToDec(n.get(), shortBuffer.data(), &length), E_INVALIDARG);
        EXPECT_EQ(length, int32_t(dec.size()));
        EXPECT_EQ(shortBuffer, std::string(dec.rbegin(), dec.rend() - 1) + "#") << limbs << " limbs";

        for (int32_t width : {1, 2}) EXPECT_TRUE(ReadsBackAs(dec, width, 0, 0, v_)) << limbs << " limbs";
    }
}

}  // namespace
