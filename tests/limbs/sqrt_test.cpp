// SPDX-License-Identifier: MIT
// The square-root kernel and its helpers, with guard limbs around every
// destination and GMP as the oracle.  This file replaces the library's heap
// with one that can be told to refuse, so that the scratch block's failure
// path can be seen.
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/limbs.h"
#include "limbs/scratch.h"
#include "random_operands.h"

namespace ostrevan {

// The test's heap: malloc, unless the next request is to fail.  Defining both
// routines keeps the library's own heap out of this executable.
namespace {
bool refuseNextBlock = false;
int blocksHeld = 0;
}  // namespace

void* HeapAllocate(size_t bytes) {
    if (refuseNextBlock) {
        refuseNextBlock = false;
        return nullptr;
    }
    ++blocksHeld;
    return std::malloc(bytes);
}

void HeapRelease(void* block) {
    --blocksHeld;
    std::free(block);
}

void* HeapAllocateScratch(size_t bytes) { return HeapAllocate(bytes); }

namespace {

using kernel::GuardedRun;
using kernel::LimbRun;
using kernel::Hex;
using kernel::Mpz;

void Import(mpz_t z, const LimbRun& limbs) { mpz_import(z, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data()); }
LimbRun Export(const mpz_t z) {
    LimbRun limbs(mpz_sizeinbase(z, 2) / 32 + 1, 0);
    size_t count = 0;
    mpz_export(limbs.data(), &count, -1, sizeof(Limb), 0, 0, z);
    limbs.resize(count == 0 ? 1 : count);
    return limbs;
}

// Runs LimbsSqrt on a into a guarded destination of ceil(n / 2) limbs and
// checks the root against `expected` (normalised), the returned length, that
// nothing beyond the bound was written, and that the scratch block went back.
::testing::AssertionResult RootIs(const LimbRun& a, const LimbRun& expected) {
    uint32_t n = uint32_t(a.size());
    uint32_t bound = (n + 1) / 2;
    GuardedRun dest(bound);
    int held = blocksHeld;
    uint32_t len = LimbsSqrt(a.data(), dest.data(), n);
    auto failure = [&] { return ::testing::AssertionFailure() << "sqrt of " << Hex(a) << ": "; };
    if (blocksHeld != held) return failure() << "scratch block not released";
    if (!dest.WroteOnly(bound)) return failure() << dest.WroteOnly(bound).message();
    if (len != expected.size()) return failure() << "length " << len << ", expected " << expected.size();
    if (dest.Prefix(len) != expected) return failure() << "root " << Hex(dest.Prefix(len)) << ", expected " << Hex(expected);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RootMatchesGmp(const LimbRun& a) {
    Mpz value, root;
    Import(value, a);
    mpz_sqrt(root, value);
    return RootIs(a, Export(root));
}

TEST(LimbsSqrt, FixedInputs) {
    const struct {
        LimbRun a, root;
    } cases[] = {
        // one limb, through the double square root
        {{0}, {0}},
        {{1}, {1}},
        {{2}, {1}},
        {{3}, {1}},
        {{4}, {2}},
        {{0xFFFFFFFE}, {0xFFFF}},
        {{0xFFFFFFFF}, {0xFFFF}},
        // two limbs: the one-limb Newton loop
        {{0, 1}, {0x10000}},
        {{0, 0x40000000}, {0x80000000}},                   // 2^62, scaled top limb 0x40000000
        {{1, 0xFFFFFFFE}, {0xFFFFFFFF}},                   // (2^32 - 1)^2
        {{0, 0xFFFFFFFE}, {0xFFFFFFFE}},                   // one less
        {{2, 0xFFFFFFFE}, {0xFFFFFFFF}},                   // one more
        {{0xFFFFFFFF, 0xFFFFFFFE}, {0xFFFFFFFF}},
        // all ones at the top: the root is read off
        {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFF}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},
        {{0, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFF}},
        {{0x12345678, 0, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},
        // three limbs and up
        {{0, 0, 1}, {0, 1}},                                // 2^64
        {{0, 0, 0, 0x40000000}, {0, 0x80000000}},           // 2^126
        {{0, 0, 0xFFFFFFFE, 0xFFFFFFFF}, {0xFFFFFFFE, 0xFFFFFFFF}},
        // the final division's quotient would need one limb more than it has
        {{0, 0xFFFFFFFE, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFF}},
    };
    for (const auto& c : cases) EXPECT_TRUE(RootIs(c.a, c.root));
}

// X = R 2^(32k) with R = 2^(32k) - 2 is the one scaled input of each length
// whose final division breaks the long division's exactness precondition.
// Inputs that scale to it: the even-length X itself, the odd-length X without
// its low zero limb, and both shifted right by an even number of bits.
TEST(LimbsSqrt, InputsWhoseFinalQuotientOverflowsItsLimbs) {
    for (uint32_t k = 1; k <= 24; ++k) {
        LimbRun x(k, 0);
        x.push_back(0xFFFFFFFE);
        x.insert(x.end(), k - 1, 0xFFFFFFFF);
        for (uint32_t drop = 0; drop <= 1; ++drop) {
            LimbRun a(x.begin() + drop, x.end());
            Mpz value;
            Import(value, a);
            for (uint32_t bits = 0; bits <= 30; bits += 2) {
                Mpz shifted;
                mpz_tdiv_q_2exp(shifted, value, bits);
                EXPECT_TRUE(RootMatchesGmp(Export(shifted))) << "k " << k << ", shift " << bits;
            }
        }
    }
}

// s^2 - 1, s^2 and s^2 + 2s = (s + 1)^2 - 1 lie on both sides of a perfect
// square, where an estimate one too large or too small shows.
TEST(LimbsSqrt, RandomSquaresAndTheirNeighbours) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t size = 1; size <= 100; ++size) {
        for (int round = 0; round < 4; ++round) {
            LimbRun sLimbs = src.Magnitude(size);
            Mpz s, square, below, above, sMinusOne;
            Import(s, sLimbs);
            mpz_mul(square, s, s);
            mpz_sub_ui(below, square, 1);
            mpz_add(above, square, s);
            mpz_add(above, above, s);
            mpz_sub_ui(sMinusOne, s, 1);
            SCOPED_TRACE("s = " + Hex(sLimbs));
            if (mpz_sgn(below.z) > 0) EXPECT_TRUE(RootIs(Export(below), Export(sMinusOne)));
            EXPECT_TRUE(RootIs(Export(square), sLimbs));
            EXPECT_TRUE(RootIs(Export(above), sLimbs));
        }
    }
}

// Top limbs of 1, 2 and 3 scale to 0x40000000, 0x80000000 and 0xC0000000, the
// smallest scaled tops: the first estimate's top limb is below 2^31.
TEST(LimbsSqrt, InputsWithSmallScaledTopLimbs) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n = 2; n <= 40; ++n) {
        LimbRun power(n, 0);
        power[n - 1] = 0x40000000;  // 2^62 2^(32 (n - 2)): an exact square when n is even
        EXPECT_TRUE(RootMatchesGmp(power));
        for (Limb top : {1u, 2u, 3u, 0x40000000u}) {
            LimbRun a = src.Magnitude(n);
            a[n - 1] = top;
            EXPECT_TRUE(RootMatchesGmp(a));
        }
    }
}

TEST(LimbsSqrt, RandomInputsOfUpTo100Limbs) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 2000; ++round) EXPECT_TRUE(RootMatchesGmp(src.Magnitude(src.Length(100))));
}

TEST(LimbsSqrt, WritesNothingWhenTheScratchBlockIsRefused) {
    const LimbRun a = {5, 6, 7, 8, 9};
    GuardedRun dest(3);
    refuseNextBlock = true;
    EXPECT_EQ(LimbsSqrt(a.data(), dest.data(), 5), 0u);
    EXPECT_TRUE(dest.WroteOnly(0));
    // one limb needs no scratch block
    refuseNextBlock = true;
    const Limb nine = 9;
    EXPECT_EQ(LimbsSqrt(&nine, dest.data(), 1), 1u);
    EXPECT_EQ(dest[0], 3u);
    refuseNextBlock = false;
}

TEST(LimbsUsed, CountsUpToTheHighestNonZeroLimb) {
    const struct {
        LimbRun a;
        uint32_t used;
    } cases[] = {
        {{0}, 1}, {{0, 0, 0}, 1}, {{7}, 1}, {{7, 0, 0}, 1}, {{0, 0, 1}, 3}, {{1, 0, 2, 0}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(LimbsUsed(c.a.data(), uint32_t(c.a.size())), c.used) << Hex(c.a);
}

TEST(LimbsShrOneInPlace, HalvesAcrossLimbsAndReportsADroppedTopLimb) {
    const struct {
        LimbRun a, half;
        uint32_t len;
    } cases[] = {
        {{0}, {0}, 0},
        {{1}, {0}, 0},
        {{3}, {1}, 1},
        {{0, 1}, {0x80000000, 0}, 1},
        {{1, 3}, {0x80000000, 1}, 2},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF}, 3},
        {{0, 0x80000001, 1}, {0x80000000, 0xC0000000, 0}, 2},
    };
    for (const auto& c : cases) {
        GuardedRun run(c.a);
        EXPECT_EQ(LimbsShrOneInPlace(run.data(), uint32_t(c.a.size())), c.len) << Hex(c.a);
        EXPECT_EQ(run.Prefix(c.a.size()), c.half) << Hex(c.a);
        EXPECT_TRUE(run.WroteOnly(c.a.size()));
    }
}

}  // namespace
}  // namespace ostrevan
