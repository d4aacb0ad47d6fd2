// SPDX-License-Identifier: MIT
// Shifts of limb runs by 0 to 31 bits: which limbs are written (guard limbs
// around every destination), the returned length, in-place use, and GMP as
// the oracle of the randomised checks.
#include <gmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/limbs.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

using kernel::GuardedRun;
using kernel::LimbRun;
using kernel::Hex;

struct ShiftCase {
    LimbRun source;
    uint32_t bits;
    LimbRun written;  // exactly the limbs the shift may write
    uint32_t length;
};

TEST(LimbsShl, WritesTheTopLimbOnlyWhenBitsComeOut) {
    const ShiftCase cases[] = {
        {{0x80000000u}, 1, {0, 1}, 2},
        {{1}, 31, {0x80000000u}, 1},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 4, {0xFFFFFFF0u, 0xFFFFFFFFu, 0xF}, 3},
        {{0x89ABCDEFu, 0x01234567u}, 4, {0x9ABCDEF0u, 0x12345678u}, 2},
        {{5, 0}, 0, {5, 0}, 2},  // a copy, zero top limb and all
        {{0}, 7, {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.source) + " << " + std::to_string(c.bits));
        uint32_t len = uint32_t(c.source.size());
        GuardedRun dest(len + 1);
        EXPECT_EQ(LimbsShl(c.source.data(), dest.data(), len, c.bits), c.length);
        EXPECT_TRUE(dest.WroteOnly(c.written.size()));
        EXPECT_EQ(dest.Prefix(c.written.size()), c.written);
    }
}

TEST(LimbsShr, DropsAZeroTopLimbUnwrittenAndNeverReturnsZero) {
    const ShiftCase cases[] = {
        {{1}, 1, {0}, 1},                // one limb always yields one limb
        {{0, 1}, 1, {0x80000000u}, 1},   // limb 1 of the destination untouched
        {{0, 0, 1}, 1, {0, 0x80000000u}, 2},
        {{0xFFFFFFFFu, 3}, 1, {0xFFFFFFFFu, 1}, 2},
        {{0x9ABCDEF0u, 0x12345678u}, 4, {0x89ABCDEFu, 0x01234567u}, 2},
        {{5, 0}, 0, {5, 0}, 2},
        {{0x80000000u}, 31, {1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.source) + " >> " + std::to_string(c.bits));
        uint32_t len = uint32_t(c.source.size());
        GuardedRun dest(len);
        EXPECT_EQ(LimbsShr(c.source.data(), dest.data(), len, c.bits), c.length);
        EXPECT_TRUE(dest.WroteOnly(c.written.size()));
        EXPECT_EQ(dest.Prefix(c.written.size()), c.written);
    }
}

// Both shifts against GMP, into a separate destination and in place.
TEST(LimbsShift, MatchesGmpOnRandomRunsInPlaceToo) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t x;
    mpz_init(x);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        uint32_t len = src.Length(100), bits = src.Below(32);
        LimbRun a = src.Magnitude(len);
        bool left = src.Coin(), inPlace = src.Coin();
        SCOPED_TRACE(Hex(a) + (left ? " << " : " >> ") + std::to_string(bits) + (inPlace ? " in place" : ""));

        mpz_import(x, len, -1, sizeof(Limb), 0, 0, a.data());
        if (left) mpz_mul_2exp(x, x, bits);
        else mpz_tdiv_q_2exp(x, x, bits);
        LimbRun expected(len + 1, 0);
        mpz_export(expected.data(), nullptr, -1, sizeof(Limb), 0, 0, x);
        size_t significant = (mpz_sizeinbase(x, 2) + 31) / 32;  // 1 for zero too
        uint32_t length = left ? (significant > len ? len + 1 : len) : (significant < len && bits > 0 ? len - 1 : len);
        expected.resize(length);

        GuardedRun dest(len + 1);
        const Limb* source = a.data();
        if (inPlace) {
            for (uint32_t i = 0; i < len; ++i) dest.data()[i] = a[i];
            source = dest.data();
        }
        uint32_t got = left ? LimbsShl(source, dest.data(), len, bits) : LimbsShr(source, dest.data(), len, bits);
        ASSERT_EQ(got, length);
        ASSERT_EQ(dest.Prefix(length), expected);
        if (!inPlace) ASSERT_TRUE(dest.WroteOnly(length));
    }
    mpz_clear(x);
}

}  // namespace
}  // namespace ostrevan
