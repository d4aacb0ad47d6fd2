// SPDX-License-Identifier: MIT
// The decimal conversion kernels against GMP's strings: both sides of the
// thresholds where the quadratic methods hand over to divide and conquer,
// numbers whose digits stress the split points (10^k - 1, 10^k, long runs of
// zeros in the middle), powers of two and all-ones limbs, with guard limbs
// after every scratch block and destination.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limbs/limbs.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

using kernel::GuardedRun;
using LimbRun = std::vector<Limb>;

// Lengths on both sides of the output splits (30 limbs, and 40 for a whole
// run on x86-64), of the division's own recursion, and several levels of
// powers deep.
const uint32_t kOutputLengths[] = {1,  2,  3,  4,  5,  29, 30,  31,  32,  39,  40,  41,  44,
                                   59, 60, 61, 62, 63, 64, 121, 128, 250, 257, 600, 1031, 2500};
// Digit counts on both sides of the input split (1152 digits in both
// builds; 600 was the 32-bit build's), of multiples of the chunk lengths 9 and 19 and of
// the 8 digits read at once (152 = 8 19), and of the power lengths 9 2^k;
// 11216 and 18433 have short top parts, which split at the power below.
const uint32_t kInputCounts[] = {1,    7,    8,    9,    10,   16,   18,   19,    20,    37,    38,
                                 39,   56,   57,   58,   151,  152,  153,  599,   600,   601,   1151,
                                 1152, 1153, 2304, 2305, 4700, 9217, 11216, 18433, 24000};

struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
};

std::string DecimalOf(const LimbRun& limbs) {
    Mpz m;
    mpz_import(m.v, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
    std::vector<char> text(mpz_sizeinbase(m.v, 10) + 2);
    mpz_get_str(text.data(), 10, m.v);
    return text.data();
}

LimbRun LimbsOfDecimal(const std::string& text) {
    Mpz m;
    mpz_set_str(m.v, text.c_str(), 10);
    LimbRun limbs((mpz_sizeinbase(m.v, 2) + 31) / 32 + 1, 0);
    size_t count = 0;
    mpz_export(limbs.data(), &count, -1, sizeof(Limb), 0, 0, m.v);
    limbs.resize(count == 0 ? 1 : count);
    return limbs;
}

// The kinds of number each length is tried with.
std::vector<std::pair<std::string, LimbRun>> NumbersOfLength(uint32_t n, host::OperandSource& src) {
    std::vector<std::pair<std::string, LimbRun>> numbers;
    numbers.push_back({"hostile", src.Magnitude(n)});
    numbers.push_back({"all ones", LimbRun(n, 0xFFFFFFFFu)});
    LimbRun power(n, 0);
    power[n - 1] = 0x80000000u;
    numbers.push_back({"power of two", power});
    // 10^d - 1 and 10^d for the most digits that fit n limbs, and a number
    // with a long run of zero digits between two random halves
    const uint32_t d = uint32_t((32.0 * n - 1) * 0.30102999);
    if (d >= 1) {
        numbers.push_back({"10^d - 1", LimbsOfDecimal(std::string(d, '9'))});
        numbers.push_back({"10^d", LimbsOfDecimal("1" + std::string(d - 1, '0'))});
        std::string gap = DecimalOf(src.Magnitude(n / 4 + 1));
        if (gap.size() < d) gap += std::string(d - gap.size(), '0');
        gap.replace(gap.size() / 3, gap.size() / 3, gap.size() / 3, '0');
        gap.back() = '7';
        numbers.push_back({"zeros in the middle", LimbsOfDecimal(gap)});
    }
    numbers.push_back({"zero", LimbRun(n, 0)});
    return numbers;
}

TEST(LimbsPowerOfTenBits, MatchesThePowersThemselves) {
    for (uint32_t k = 0; k <= 18; ++k) {
        const uint32_t m = 9u << k;
        Mpz p;
        mpz_ui_pow_ui(p.v, 10, m);
        EXPECT_EQ(LimbsPowerOfTenBits(m), mpz_sizeinbase(p.v, 2)) << "10^" << m;
    }
    for (uint32_t m : {1u, 2u, 3u, 10u, 31u, 32u, 33u, 100u, 1000u, 12345u}) {
        Mpz p;
        mpz_ui_pow_ui(p.v, 10, m);
        EXPECT_EQ(LimbsPowerOfTenBits(m), mpz_sizeinbase(p.v, 2)) << "10^" << m;
    }
}

// Values at the edges of a chunk and of a 64-bit word, where a division by
// the chunk power leaves a zero quotient or a chunk of leading zeros.
TEST(LimbsDecimal, ValuesAtChunkAndWordEdgesGoBothWays) {
    const std::string nines19(19, '9'), zeros18(18, '0'), zeros37(37, '0');
    const std::string texts[] = {
        "0", "9", "999999999", "1000000000", "4294967295", "4294967296",
        nines19, "1" + zeros18 + "0", "1" + zeros18 + "1", "18446744073709551615", "18446744073709551616",
        "9223372036854775808", "1" + zeros18 + zeros18 + "0", nines19 + nines19,
        "1" + zeros37 + "0", "1" + zeros37 + "1", "340282366920938463463374607431768211455",
        "340282366920938463463374607431768211456", "5" + zeros18 + "7" + zeros37 + "3",
    };
    for (const std::string& text : texts) {
        const LimbRun limbs = LimbsOfDecimal(text);
        GuardedRun dest(limbs.size());
        const uint32_t used = LimbsFromDecimal(text.data(), uint32_t(text.size()), dest.data(), nullptr);
        ASSERT_EQ(used, limbs.size()) << text;
        EXPECT_EQ(dest.Prefix(used), limbs) << text;
        EXPECT_TRUE(dest.WroteOnly(used)) << text;
        // the same value from a run with zero limbs on top, and back
        LimbRun padded = limbs;
        padded.resize(limbs.size() + 2, 0);
        for (uint32_t len : {uint32_t(limbs.size()), uint32_t(padded.size())}) {
            LimbRun work = padded;
            std::string out(LimbsDecimalDigits(len) + 4, '#');
            const uint32_t count = LimbsToDecimal(work.data(), len, out.data(), nullptr);
            EXPECT_EQ(out.substr(0, count), text) << len << " limbs";
        }
    }
}

TEST(LimbsToDecimal, WritesTheOraclesDigitsWithAndWithoutScratch) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : kOutputLengths) {
        for (const auto& [kind, limbs] : NumbersOfLength(n, src)) {
            const std::string expected = DecimalOf(limbs);
            const uint32_t room = LimbsDecimalDigits(n);
            ASSERT_GE(room, expected.size()) << n << " limbs";
            for (bool withScratch : {false, true}) {
                const size_t scratchLimbs = LimbsToDecimalScratch(n);
                GuardedRun scratch(scratchLimbs);
                std::string text(room + 8, '#');
                LimbRun work = limbs;
                const uint32_t count =
                    LimbsToDecimal(work.data(), n, text.data(), withScratch && scratchLimbs ? scratch.data() : nullptr);
                ASSERT_EQ(text.substr(0, count), expected) << kind << ", " << n << " limbs, scratch " << withScratch;
                EXPECT_EQ(text.substr(room), std::string(8, '#')) << kind << ", " << n << " limbs";
                EXPECT_TRUE(scratch.WroteOnly(scratchLimbs)) << kind << ", " << n << " limbs";
            }
        }
    }
}

// At 131072 limbs three powers keep their reciprocals (enough nodes divide
// by each); the leading pieces, with longer quotients, still divide afresh.
TEST(LimbsToDecimal, WritesTheOraclesDigitsWhereAPowerKeepsItsReciprocal) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t n = 131072;
    for (const auto& [kind, limbs] : NumbersOfLength(n, src)) {
        if (kind == "all ones" || kind == "power of two" || kind == "zero") continue;
        const size_t scratchLimbs = LimbsToDecimalScratch(n);
        GuardedRun scratch(scratchLimbs);
        std::string text(LimbsDecimalDigits(n), '#');
        LimbRun work = limbs;
        work.resize(n);
        const uint32_t count = LimbsToDecimal(work.data(), n, text.data(), scratch.data());
        EXPECT_TRUE(text.substr(0, count) == DecimalOf(limbs)) << kind;
        EXPECT_TRUE(scratch.WroteOnly(scratchLimbs)) << kind;
    }
}

TEST(LimbsToDecimalReversed, WritesLowOrderDigitsUpToTheCapacity) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : {1u, 2u, 7u, 40u}) {
        const LimbRun limbs = src.Magnitude(n);
        const std::string expected = DecimalOf(limbs);
        const std::string reversed(expected.rbegin(), expected.rend());
        const int32_t full = int32_t(expected.size());
        for (int32_t capacity : {-1, 0, 1, 8, 9, 10, full - 1, full, full + 3}) {
            std::string text(size_t(full + 3), '#');
            LimbRun work = limbs;
            EXPECT_EQ(LimbsToDecimalReversed(work.data(), n, text.data(), capacity), uint32_t(full));
            const size_t written = size_t(capacity < 0 ? 0 : capacity < full ? capacity : full);
            EXPECT_EQ(text.substr(0, written), reversed.substr(0, written)) << n << " limbs, capacity " << capacity;
            EXPECT_EQ(text.substr(written), std::string(text.size() - written, '#')) << "capacity " << capacity;
        }
        LimbRun work = limbs;
        EXPECT_EQ(LimbsToDecimalReversed(work.data(), n, nullptr, 100), uint32_t(full));
    }
}

TEST(LimbsFromDecimal, ReadsTheOraclesValueWithAndWithoutScratch) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t count : kInputCounts) {
        std::vector<std::pair<std::string, std::string>> texts;
        std::string random(count, '0');
        for (char& c : random) c = char('0' + src.Below(10));
        texts.push_back({"random", random});
        texts.push_back({"10^c - 1", std::string(count, '9')});
        texts.push_back({"10^(c - 1)", "1" + std::string(count - 1, '0')});
        texts.push_back({"zeros", std::string(count, '0')});
        std::string leading = random;
        leading.replace(0, count / 2, count / 2, '0');  // leading zeros
        texts.push_back({"leading zeros", leading});
        std::string middle = random;
        middle.replace(count / 3, count / 3, count / 3, '0');
        texts.push_back({"zeros in the middle", middle});
        for (const auto& [kind, text] : texts) {
            const LimbRun expected = LimbsOfDecimal(text);
            for (bool withScratch : {false, true}) {
                const size_t scratchLimbs = LimbsFromDecimalScratch(count);
                GuardedRun scratch(scratchLimbs);
                GuardedRun dest(expected.size());
                const uint32_t used = LimbsFromDecimal(text.data(), count, dest.data(),
                                                       withScratch && scratchLimbs ? scratch.data() : nullptr);
                ASSERT_EQ(used, expected.size()) << kind << ", " << count << " digits, scratch " << withScratch;
                EXPECT_EQ(dest.Prefix(used), expected) << kind << ", " << count << " digits";
                EXPECT_TRUE(dest.WroteOnly(used)) << kind << ", " << count << " digits";
                EXPECT_TRUE(scratch.WroteOnly(scratchLimbs)) << kind << ", " << count << " digits";
            }
        }
    }
}

}  // namespace
}  // namespace ostrevan
