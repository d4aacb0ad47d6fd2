// The word-base power kernel against GMP, inside the runs its sizing asks
// for, and its bit-length bounds against the true lengths.
#include <gmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limbs/limbs.h"

namespace ostrevan {
namespace {

void PowerOf(uint64_t base, Limb k, mpz_t out) {
    mpz_set_ui(out, uint32_t(base >> 32));
    mpz_mul_2exp(out, out, 32);
    mpz_add_ui(out, out, uint32_t(base));
    mpz_pow_ui(out, out, k);
}

std::string Name(uint64_t base, Limb e) {
    char text[48];
    snprintf(text, sizeof text, "0x%llx^%u", static_cast<unsigned long long>(base), unsigned(e));
    return text;
}

// One- and two-limb odd bases, to exponents whose squares cross the
// Karatsuba, Toom and NTT thresholds; all-ones bases give the longest
// carries, 0x100000001 sparse ones.
TEST(LimbsPowOddWord, AgreesWithGmpWithinItsRuns) {
    const uint64_t bases[] = {3, 5, 0xFFFFFFFFu, 0x9E3779B9u, 0x100000001ull, 0xFFFFFFFFFFFFFFFFull,
                              0x123456789ABCDEF1ull};
    const Limb exponents[] = {1, 2, 3, 7, 16, 31, 33, 100, 257, 1000, 4097, 20000};
    mpz_t expected, got;
    mpz_inits(expected, got, nullptr);
    for (uint64_t base : bases) {
        for (Limb e : exponents) {
            SCOPED_TRACE(Name(base, e));
            size_t room = 0, scratchLimbs = 0;
            LimbsPowOddWordSizes(base, e, &room, &scratchLimbs);
            kernel::GuardedRun dest(room), scratch(scratchLimbs);
            const uint32_t len = LimbsPowOddWord(base, e, dest.data(), room, scratch.data());
            EXPECT_TRUE(dest.WroteOnly(room));
            EXPECT_TRUE(scratch.WroteOnly(scratchLimbs));
            ASSERT_LE(len, room);
            EXPECT_NE(dest[len - 1], 0u);
            mpz_import(got, len, -1, sizeof(Limb), 0, 0, dest.data());
            PowerOf(base, e, expected);
            EXPECT_EQ(mpz_cmp(got, expected), 0);
        }
    }
    mpz_clears(expected, got, nullptr);
}

TEST(LimbsPowWordBits, BracketTheTrueLengthAndAreExactForPowersOfTwo) {
    const uint64_t bases[] = {2, 3, 10, 0xFFFFFFFFu, 0x100000000ull, 0x100000001ull, 0xFFFFFFFFFFFFFFFFull,
                              0x8000000000000001ull, 0xB504F333F9DE6484ull};
    const Limb exponents[] = {0, 1, 2, 5, 32, 64, 1000, 65536, 99999};
    mpz_t power;
    mpz_init(power);
    for (uint64_t base : bases) {
        for (Limb k : exponents) {
            SCOPED_TRACE(Name(base, k));
            uint64_t low = 0, high = 0;
            LimbsPowWordBits(base, k, &low, &high);
            PowerOf(base, k, power);
            const uint64_t bits = mpz_sizeinbase(power, 2);
            EXPECT_LE(low, bits);
            EXPECT_GE(high, bits);
            EXPECT_LE(high - low, 1u);
        }
    }
    mpz_clear(power);
    // far beyond what could be computed: (2^j)^k has exactly j k + 1 bits
    for (uint64_t base : {2ull, 0x80000000ull, 0x100000000ull, 0x8000000000000000ull}) {
        uint64_t low = 0, high = 0;
        LimbsPowWordBits(base, 0xFFFFFFFFu, &low, &high);
        const uint64_t bits = uint64_t(__builtin_ctzll(base)) * 0xFFFFFFFFu + 1;
        EXPECT_EQ(low, bits) << base;
        EXPECT_EQ(high, bits) << base;
    }
}

}  // namespace
}  // namespace ostrevan
