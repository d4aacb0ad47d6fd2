// SPDX-License-Identifier: MIT
// The power kernel against GMP, writing no further than one limb beyond the
// power and inside the scratch its sizing asks for, and its bit-length
// bounds against the true lengths.
#include <gmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limbs/limbs.h"

namespace ostrevan {
namespace {

std::vector<Limb> WordRun(uint64_t w) {
    if ((w >> 32) == 0) return {Limb(w)};
    return {Limb(w), Limb(w >> 32)};
}

// n limbs of a fixed pseudo-random pattern, odd and with a non-zero top limb.
std::vector<Limb> Pattern(uint32_t n, uint64_t seed) {
    std::vector<Limb> run(n);
    for (auto& l : run) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        l = Limb(seed);
    }
    run[0] |= 1;
    run[n - 1] |= 1u << 20;
    return run;
}

void ToMpz(const std::vector<Limb>& run, mpz_t out) { mpz_import(out, run.size(), -1, sizeof(Limb), 0, 0, run.data()); }

std::string Name(const std::vector<Limb>& run, Limb e) {
    char text[64];
    snprintf(text, sizeof text, "%zu-limb base (top 0x%x, low 0x%x)^%u", run.size(), unsigned(run.back()),
             unsigned(run[0]), unsigned(e));
    return text;
}

// Bases of one and two limbs (all-ones, sparse, golden-ratio patterns) and of
// 3, 8 and 64 limbs, to exponents whose squares cross the Karatsuba, Toom and
// transform thresholds; results are capped at about 2^21 bits.
TEST(LimbsPow, AgreesWithGmpWritingOneLimbBeyondThePowerAtMost) {
    const std::vector<std::vector<Limb>> bases = {
        WordRun(3), WordRun(5), WordRun(0xFFFFFFFFu), WordRun(0x9E3779B9u), WordRun(0x100000001ull),
        WordRun(0xFFFFFFFFFFFFFFFFull), WordRun(0x123456789ABCDEF1ull), {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {1, 0, 1}, Pattern(3, 1), Pattern(8, 2), Pattern(64, 3),
    };
    const Limb exponents[] = {1, 2, 3, 7, 16, 31, 33, 100, 257, 1000, 4097, 20000};
    mpz_t expected, got;
    mpz_inits(expected, got, nullptr);
    for (const auto& base : bases) {
        for (Limb e : exponents) {
            if (32.0 * base.size() * e > 2.2e6) continue;
            SCOPED_TRACE(Name(base, e));
            const uint32_t len = uint32_t(base.size());
            ToMpz(base, expected);
            mpz_pow_ui(expected, expected, e);
            const size_t used = (mpz_sizeinbase(expected, 2) + 31) / 32;
            size_t room = 0, scratchLimbs = 0;
            LimbsPowSizes(base.data(), len, e, &room, &scratchLimbs);
            ASSERT_GE(room, used);
            kernel::GuardedRun dest(used + 1), scratch(scratchLimbs);
            const uint32_t gotLen = LimbsPow(base.data(), len, e, dest.data(), room, scratch.data());
            EXPECT_TRUE(dest.WroteOnly(used + 1));
            EXPECT_TRUE(scratch.WroteOnly(scratchLimbs));
            ASSERT_EQ(gotLen, used);
            mpz_import(got, gotLen, -1, sizeof(Limb), 0, 0, dest.data());
            EXPECT_EQ(mpz_cmp(got, expected), 0);
        }
    }
    mpz_clears(expected, got, nullptr);
}

// Runs near a power of two are where the bounds could straddle a limb
// boundary: all-ones runs (just below one, caught by the strict upper end),
// 2^(32 n) + 1 (just above, caught by the exact lower end), powers of two
// (exact); they must still give one limb count.
TEST(LimbsPowBits, BracketTheTrueLengthAndDecideTheLimbsNearPowersOfTwo) {
    const std::vector<std::vector<Limb>> bases = {
        WordRun(2), WordRun(3), WordRun(10), WordRun(0xFFFFFFFFu), WordRun(0x100000000ull), WordRun(0x100000001ull),
        WordRun(0xFFFFFFFFFFFFFFFFull), WordRun(0x8000000000000001ull),
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, std::vector<Limb>(9, 0xFFFFFFFFu), {1, 0, 1}, {1, 0, 0, 0, 1},
        {0, 0, 0x80000000u}, {0, 0, 0, 0, 4}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu},
        // the rest may leave a limb count open: a square root of two, random runs
        WordRun(0xB504F333F9DE6484ull), Pattern(3, 4), Pattern(8, 5), Pattern(64, 6)};
    const Limb exponents[] = {0, 1, 2, 5, 32, 64, 1000, 65536, 99999};
    mpz_t power;
    mpz_init(power);
    for (size_t i = 0; i < bases.size(); ++i) {
        const auto& base = bases[i];
        for (Limb k : exponents) {
            if (32.0 * base.size() * k > 2.2e6) continue;
            SCOPED_TRACE(Name(base, k));
            uint64_t low = 0, high = 0;
            LimbsPowBits(base.data(), uint32_t(base.size()), k, &low, &high);
            ToMpz(base, power);
            mpz_pow_ui(power, power, k);
            const uint64_t bits = mpz_sizeinbase(power, 2);
            EXPECT_LE(low, bits);
            EXPECT_GE(high, bits);
            EXPECT_LE(high - low, 1u);
            if (i + 4 < bases.size()) EXPECT_EQ((low + 31) / 32, (high + 31) / 32);
        }
    }
    mpz_clear(power);
    // far beyond what could be computed: (2^j)^k has exactly j k + 1 bits
    const std::vector<std::vector<Limb>> powersOfTwo = {{2}, {0x80000000u}, {0, 1}, {0, 0x80000000u}, {0, 0, 1},
                                                        {0, 0, 0, 0x10}};
    for (const auto& base : powersOfTwo) {
        uint64_t low = 0, high = 0;
        LimbsPowBits(base.data(), uint32_t(base.size()), 0xFFFFFFFFu, &low, &high);
        const uint64_t j = 32 * (base.size() - 1) + uint64_t(__builtin_ctz(base.back()));
        EXPECT_EQ(low, j * 0xFFFFFFFFu + 1) << Name(base, 0xFFFFFFFFu);
        EXPECT_EQ(high, j * 0xFFFFFFFFu + 1) << Name(base, 0xFFFFFFFFu);
    }
}

}  // namespace
}  // namespace ostrevan
