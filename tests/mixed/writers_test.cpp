// SPDX-License-Identifier: MIT
// ToPByte, ToHex and ToDec through the method table: the exact output, the
// size-query protocol of a null buffer, and never a byte beyond the capacity.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace {

// One writer behind one signature: buffer, capacity in and count out.  The
// text writers' capacity is signed; ToPByte's is unsigned.
struct Writer {
    const char* name;
    // Chooses the expected outcome for a capacity with its top bit set: refused when read as
    // signed, ample when read as unsigned.
    bool signedCapacity;
    // The length goes in as the capacity and comes back as the count the output needs, also when
    // the call fails for want of room.
    HRESULT (*write)(BigNumber* n, uint8_t* buffer, uint32_t* length);
};

HRESULT WriteBytes(BigNumber* n, uint8_t* buffer, uint32_t* length) { return n->Methods->ToPByte(n, buffer, length); }
HRESULT WriteHex(BigNumber* n, uint8_t* buffer, uint32_t* length) {
    // The cast keeps the bits of the length, so a capacity of 0xFFFFFFFF reaches the text writer
    // as -1. The last argument 0 asks for the plain magnitude, without a sign.
    return n->Methods->ToHex(n, reinterpret_cast<char*>(buffer), reinterpret_cast<int32_t*>(length), 0);
}
HRESULT WriteHexTwos(BigNumber* n, uint8_t* buffer, uint32_t* length) {
    // The flag 1 asks for two's complement digits, in which the leading digit carries the sign: -9
    // becomes F7 instead of 9.
    return n->Methods->ToHex(n, reinterpret_cast<char*>(buffer), reinterpret_cast<int32_t*>(length), 1);
}
HRESULT WriteDec(BigNumber* n, uint8_t* buffer, uint32_t* length) {
    return n->Methods->ToDec(n, reinterpret_cast<char*>(buffer), reinterpret_cast<int32_t*>(length));
}

// The order must match the array in OutputCase::Expected, since tests use one index for both.
const Writer kWriters[] = {
    {"ToPByte", false, WriteBytes},
    {"ToHex", true, WriteHex},
    {"ToHex two's complement", true, WriteHexTwos},
    {"ToDec", true, WriteDec},
};

// A buffer with marked guard bytes on both sides.
class GuardedBuffer {
public:
    static constexpr uint8_t kMark = 0xA5;
    // Stray writes up to 16 bytes before or after the payload still land inside the vector, where
    // they can be detected without corrupting other memory.
    static constexpr size_t kGuard = 16;
    // The payload is marked as well as the guards, so a write past a short capacity shows even
    // when it stays inside the buffer.
    explicit GuardedBuffer(size_t size) : bytes_(size + 2 * kGuard, kMark), size_(size) {}
    uint8_t* data() { return bytes_.data() + kGuard; }
    // Copies by count, so zero bytes in the output of ToPByte don't end the string.
    std::string Text(size_t n) const { return std::string(bytes_.begin() + kGuard, bytes_.begin() + kGuard + n); }
    // Bytes outside the first `written` still hold the mark.
    ::testing::AssertionResult WroteOnly(size_t written) const {
        for (size_t i = 0; i < bytes_.size(); ++i) {
            // With written 0 no index is inside, so the whole buffer has to keep its mark.
            bool inside = i >= kGuard && i < kGuard + written;
            if (!inside && bytes_[i] != kMark)
                return ::testing::AssertionFailure()
                       << "byte " << (long(i) - long(kGuard)) << " written outside the first " << written;
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::vector<uint8_t> bytes_;
    size_t size_;
};

// Builds the string from a list with a known length, which keeps 0x00 bytes that a C string would
// end at.
std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

struct OutputCase {
    const char* number;  // decimal or 0x hexadecimal, as GMP reads it
    // Here hex and dec hold the magnitude without a minus sign, while bytes and hexTwos carry the
    // sign in their top bit.
    std::string bytes, hex, hexTwos, dec;
    const std::string& Expected(size_t writer) const {
        // Same order as kWriters.
        const std::string* outputs[] = {&bytes, &hex, &hexTwos, &dec};
        return *outputs[writer];
    }
};

// The rows lie on both sides of the point where a sign byte or digit is needed. 128 is 0x80 with
// the top bit set, so it gains a 00 byte and a 0 digit. Digits are counted apart from bytes: -129
// is 4096 - 129 = F7F in three digits but 65536 - 129 = FF7F in two bytes, stored low byte first.
// -8 still fits one digit, as 16 - 8 = 8.
const OutputCase kOutputs[] = {
    {"0", Bytes({0x00}), "0", "0", "0"},
    {"127", Bytes({0x7F}), "7F", "7F", "127"},
    {"128", Bytes({0x80, 0x00}), "80", "080", "128"},
    {"255", Bytes({0xFF, 0x00}), "FF", "0FF", "255"},
    {"256", Bytes({0x00, 0x01}), "100", "100", "256"},
    {"-1", Bytes({0xFF}), "1", "F", "1"},
    {"-8", Bytes({0xF8}), "8", "8", "8"},
    {"-9", Bytes({0xF7}), "9", "F7", "9"},
    {"-16", Bytes({0xF0}), "10", "F0", "16"},
    {"-128", Bytes({0x80}), "80", "80", "128"},
    {"-129", Bytes({0x7F, 0xFF}), "81", "F7F", "129"},
    {"-255", Bytes({0x01, 0xFF}), "FF", "F01", "255"},
    {"-256", Bytes({0x00, 0xFF}), "100", "F00", "256"},
    {"-2048", Bytes({0x00, 0xF8}), "800", "800", "2048"},
    {"-2049", Bytes({0xFF, 0xF7}), "801", "F7FF", "2049"},
    {"-32768", Bytes({0x00, 0x80}), "8000", "8000", "32768"},
    {"-32769", Bytes({0xFF, 0x7F, 0xFF}), "8001", "F7FFF", "32769"},
    {"4294967296", Bytes({0, 0, 0, 0, 0x01}), "100000000", "100000000", "4294967296"},
    // Multi-limb: inner zero limbs keep all their bytes and digits, the top
    // limb's leading zeros are dropped.
    {"-4294967296", Bytes({0, 0, 0, 0, 0xFF}), "100000000", "F00000000", "4294967296"},
    {"-2147483648", Bytes({0, 0, 0, 0x80}), "80000000", "80000000", "2147483648"},
    {"2147483648", Bytes({0, 0, 0, 0x80, 0}), "80000000", "080000000", "2147483648"},
    {"-0x80000000000000000000000000000000", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}),
     "80000000000000000000000000000000", "80000000000000000000000000000000", "170141183460469231731687303715884105728"},
    {"-0x80000000000000000000000000000001",
     Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}),
     "80000000000000000000000000000001", "F7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "170141183460469231731687303715884105729"},
    {"-0x100000000000000000000000000000000", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}),
     "100000000000000000000000000000000", "F00000000000000000000000000000000", "340282366920938463463374607431768211456"},
    {"0xFFFFFFFFFFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}), "FFFFFFFFFFFFFFFF",
     "0FFFFFFFFFFFFFFFF", "18446744073709551615"},
    {"0x1000000000000000a", Bytes({0x0A, 0, 0, 0, 0, 0, 0, 0, 0x01}), "1000000000000000A", "1000000000000000A",
     "18446744073709551626"},
    {"-0xABCDEF0123456789", Bytes({0x77, 0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0xFF}), "ABCDEF0123456789",
     "F543210FEDCBA9877", "12379813738877118345"},
};

TEST(Writers, WriteTheExactOutputAndCountOfEveryNumber) {
    for (const auto& c : kOutputs) {
        host::Held n(host::FromDecimal(c.number));
        for (size_t w = 0; w < std::size(kWriters); ++w) {
            SCOPED_TRACE(::testing::Message() << kWriters[w].name << " of " << c.number);
            const std::string& expected = c.Expected(w);
            // The buffer has exactly the output's size, so a terminating zero after the text would
            // hit the guard and fail the test.
            GuardedBuffer buffer(expected.size());
            uint32_t length = uint32_t(expected.size());
            ASSERT_EQ(kWriters[w].write(n.get(), buffer.data(), &length), S_OK);
            EXPECT_EQ(length, expected.size());
            // The comparison is case-sensitive, so hexadecimal digits must come out in upper case.
            EXPECT_EQ(buffer.Text(expected.size()), expected);
            EXPECT_TRUE(buffer.WroteOnly(expected.size()));
        }
    }
}

// A null buffer asks for the size; a capacity one short fails with the same
// count and, for ToPByte and ToHex, writes nothing at all.
TEST(Writers, AnswerASizeQueryAndRefuseAShortBuffer) {
    for (const auto& c : kOutputs) {
        host::Held n(host::FromDecimal(c.number));
        for (size_t w = 0; w < std::size(kWriters); ++w) {
            SCOPED_TRACE(::testing::Message() << kWriters[w].name << " of " << c.number);
            uint32_t needed = uint32_t(c.Expected(w).size());
            // The capacity that goes in has no effect on a size query: even 1000, more than enough
            // for these rows, fails and is replaced by the needed count.
            for (uint32_t capacity : {0u, needed, 1000u}) {
                uint32_t length = capacity;
                EXPECT_EQ(kWriters[w].write(n.get(), nullptr, &length), E_INVALIDARG);
                EXPECT_EQ(length, needed);
            }
            GuardedBuffer buffer(needed);
            // The shortest expected output is one character, so this reaches 0 but doesn't wrap.
            uint32_t length = needed - 1;
            EXPECT_EQ(kWriters[w].write(n.get(), buffer.data(), &length), E_INVALIDARG);
            EXPECT_EQ(length, needed);
            // ToDec is the exception: it fills the short buffer with the digits it has room for,
            // so needed - 1 bytes may change.
            bool partialDigits = kWriters[w].write == WriteDec;
            EXPECT_TRUE(buffer.WroteOnly(partialDigits ? needed - 1 : 0));
        }
    }
}

TEST(Writers, TextWritersReadTheCapacitySignedAndToPByteUnsigned) {
    host::Held n(host::FromDecimal("-0x123456789ABCDEF"));
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        uint32_t needed = 0;
        // The size query's error is expected and ignored; the call is made for the count.
        writer.write(n.get(), nullptr, &needed);
        for (uint32_t capacity : {0xFFFFFFFFu, 0x80000000u}) {
            // The buffer is far smaller than the capacity claimed below, so a writer that accepts
            // the claim must still stop after the needed bytes.
            GuardedBuffer buffer(needed);
            uint32_t length = capacity;
            // A capacity with the top bit set is huge to ToPByte and negative to the text writers.
            EXPECT_EQ(writer.write(n.get(), buffer.data(), &length), writer.signedCapacity ? E_INVALIDARG : S_OK);
            EXPECT_EQ(length, needed);
            // As signed values the capacities are -1 and INT32_MIN. ToDec must store nothing for
            // them either, although it stores digits for a short capacity of 1 or more.
            EXPECT_TRUE(buffer.WroteOnly(writer.signedCapacity ? 0 : needed));
        }
    }
}

TEST(Writers, RefuseANullLengthAndWriteNothing) {
    host::Held n(host::FromDecimal("123456789"));
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        GuardedBuffer buffer(64);
        // Without a length there is neither a capacity to respect nor a place for the count, so
        // even a buffer with ample room stays untouched.
        EXPECT_EQ(writer.write(n.get(), buffer.data(), nullptr), E_INVALIDARG);
        EXPECT_TRUE(buffer.WroteOnly(0));
    }
}

// A short buffer gets the low-order digits as they come, least significant
// first, up to the capacity: for numbers the quadratic method writes (20 and
// 110 digits) and for one long enough to be split (1000 digits), on both
// sides of the capacities written by divisions alone (up to 36).
TEST(ToDec, StoresLowOrderDigitsUpToTheCapacityOfAShortBuffer) {
    std::string digits110, digits1000;
    for (int i = 0; i < 110; ++i) digits110 += char('1' + i % 9);
    for (int i = 0; i < 1000; ++i) digits1000 += char('0' + (i * 7 + 3) % 10);
    digits1000[0] = '8';
    for (const std::string& digits : {std::string("98765432109876543210"), digits110, digits1000}) {
        host::Held n(host::FromDecimal(("-" + digits).c_str()));
        const int32_t count = int32_t(digits.size());
        const std::string reversed(digits.rbegin(), digits.rend());
        for (int32_t capacity : {0, 1, 5, 9, 10, 19, 20, 36, 37, count - 1}) {
            if (capacity >= count) continue;
            SCOPED_TRACE(std::to_string(count) + " digits, capacity " + std::to_string(capacity));
            GuardedBuffer buffer{size_t(count)};
            int32_t length = capacity;
            EXPECT_EQ(n->Methods->ToDec(n.get(), reinterpret_cast<char*>(buffer.data()), &length), E_INVALIDARG);
            EXPECT_EQ(length, count);
            EXPECT_EQ(buffer.Text(size_t(capacity)), reversed.substr(0, size_t(capacity)));
            EXPECT_TRUE(buffer.WroteOnly(size_t(capacity)));
        }
    }
}

// The size query and a capacity of 0 or below count without converting:
// at every 10^k - 1, 10^k and 10^k + 1 of both signs, up to 10^400 and at a
// few far beyond, the count is that of the text written into an exact
// buffer, and GMP's; the buffer of capacity 0 or -1 gets nothing.
TEST(ToDec, CountsAroundEveryPowerOfTenWhatItWrites) {
    std::vector<unsigned long> powers;
    for (unsigned long k = 1; k <= 400; ++k) powers.push_back(k);
    for (unsigned long k : {1000ul, 39456ul, 39457ul, 100000ul, 250440ul}) powers.push_back(k);
    mpz_t v;
    mpz_init(v);
    for (unsigned long k : powers) {
        for (int offset : {-1, 0, 1}) {
            mpz_ui_pow_ui(v, 10, k);
            if (offset < 0) mpz_sub_ui(v, v, 1);
            if (offset > 0) mpz_add_ui(v, v, 1);
            const int32_t digits = int32_t(offset < 0 ? k : k + 1);
            for (bool negative : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (negative ? "-" : "") << "10^" << k << " + " << offset);
                if (negative) mpz_neg(v, v);
                host::Held n(host::FromMpz(v));
                if (negative) mpz_neg(v, v);
                int32_t query = 7;
                EXPECT_EQ(n->Methods->ToDec(n.get(), nullptr, &query), E_INVALIDARG);
                for (int32_t capacity : {0, -1}) {
                    GuardedBuffer buffer(4);
                    int32_t length = capacity;
                    EXPECT_EQ(n->Methods->ToDec(n.get(), reinterpret_cast<char*>(buffer.data()), &length), E_INVALIDARG);
                    EXPECT_EQ(length, query);
                    EXPECT_TRUE(buffer.WroteOnly(0));
                }
                std::string text(size_t(query > 0 ? query : 1), '#');
                int32_t written = query;
                ASSERT_EQ(n->Methods->ToDec(n.get(), text.data(), &written), S_OK);
                EXPECT_EQ(written, query);
                EXPECT_EQ(query, digits);
                EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
            }
        }
    }
    mpz_clear(v);
}

// The working copy lives for one call, on success and on a short buffer alike.
TEST(ToDec, GivesBackItsWorkingCopy) {
    host::Held n(host::FromDecimal("-0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    char buffer[64];
    // The number is 2^128 - 1 with 39 digits, so 64 takes the successful path and 3 the short one.
    for (int32_t capacity : {64, 3}) {
        SCOPED_TRACE(capacity);
        int32_t length = capacity;
        // One call before the first measurement keeps memory that is allocated once and retained
        // out of the comparison.
        n->Methods->ToDec(n.get(), buffer, &length);
        size_t before = host::HeapInUse();
        for (int i = 0; i < 10000; ++i) {
            // The call overwrites the length with 39, so it has to be reset or the short case
            // would turn into a fitting one on the next round.
            length = capacity;
            n->Methods->ToDec(n.get(), buffer, &length);
        }
        // A kept copy of over 32 bytes a call would add 320 KB.
        EXPECT_LT(host::HeapInUse() - before, 64u * 1024) << "heap grew from " << before;
    }
}

TEST(ToHex, ReadsOnlyTheLowestByteOfTheFlag) {
    host::Held n(host::FromDecimal("-9"));
    // A flag counts as set when its low byte is nonzero: 0x80 selects F7, while 0x100 and
    // 0xFFFFFF00 have a low byte of 00 and select the plain 9.
    const struct {
        OstrevanFlag flag;
        const char* text;
    } cases[] = {{0x100, "9"}, {0xFFFFFF00, "9"}, {0x1, "F7"}, {0x80, "F7"}, {0x101, "F7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        char buffer[8] = {};
        int32_t length = 8;
        ASSERT_EQ(n->Methods->ToHex(n.get(), buffer, &length, c.flag), S_OK);
        // Takes the text by the returned length, without counting on a terminating zero.
        EXPECT_EQ(std::string(buffer, size_t(length)), c.text);
    }
}

// Writing reads the number and changes nothing, shared constants included.
TEST(Writers, LeaveTheNumberAsItWas) {
    host::Held built;
    const uint8_t minusOne[] = {0xFF};
    ASSERT_EQ(host::Lib().BigNumberFromPByte(built.slot(), minusOne, 1, 1), S_OK);
    // Makes sure the case covers the shared object: a change made to it while writing would reach
    // its other holders too.
    ASSERT_TRUE(host::IsSharedConstant(built.get()));
    host::Held big(host::FromDecimal("-0xFFFFFFFF00000000FFFFFFFF"));
    for (BigNumber* n : {built.get(), big.get()}) {
        // The limbs are copied before writing, so a negation or division done in place, even one
        // that left the number valid, would show up.
        std::vector<Limb> before = host::LimbsOf(n);
        int32_t refCount = n->RefCount, sign = n->Sign;
        for (const auto& writer : kWriters) {
            uint8_t buffer[64];
            uint32_t length = sizeof buffer;
            EXPECT_EQ(writer.write(n, buffer, &length), S_OK) << writer.name;
        }
        EXPECT_EQ(host::LimbsOf(n), before);
        EXPECT_EQ(n->RefCount, refCount);
        EXPECT_EQ(n->Sign, sign);
    }
}

}  // namespace
