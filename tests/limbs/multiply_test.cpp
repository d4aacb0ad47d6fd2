// SPDX-License-Identifier: MIT
// Multiplication kernels, with guard limbs around every destination and GMP
// as the oracle of the randomised checks.
#include <gmp.h>

#include <cstdio>
#include <string>
#include <utility>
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

// The product of two runs by GMP, as exactly n limbs.
LimbRun GmpProduct(const LimbRun& a, const LimbRun& b, size_t n) {
    // Both runs are read least significant limb first (order -1), each limb in native byte order
    // with no unused bits. The product lands in x, so y can be dropped afterwards. The callers
    // pass an n of at least the two lengths together, so the value fits.
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    mpz_import(x, a.size(), -1, sizeof(Limb), 0, 0, a.data());
    mpz_import(y, b.size(), -1, sizeof(Limb), 0, 0, b.data());
    mpz_mul(x, x, y);
    // mpz_export writes only the limbs the value needs, and none at all for 0, so the zero fill is
    // what pads a short product up to n limbs.
    LimbRun product(n + 1, 0);
    mpz_export(product.data(), nullptr, -1, sizeof(Limb), 0, 0, x);
    product.resize(n);
    mpz_clear(x);
    mpz_clear(y);
    return product;
}

TEST(LimbsMul, WritesAllLenAPlusLenBLimbs) {
    const struct {
        const char* name;
        // The product is listed at its full a.size() + b.size() limbs, high zeros included. With B
        // = 2^32, the first case is (B - 1)^2 = (B - 2) B + 1, so limb 0 is 1 and limb 1 is B - 2.
        LimbRun a, b, product;
    } cases[] = {
        {"largest limbs", {0xFFFFFFFFu}, {0xFFFFFFFFu}, {1, 0xFFFFFFFEu}},
        // b's zero limb is skipped: limb 0 of the destination is cleared, not left to the row
        {"by 2^32", {0x89ABCDEFu, 0x01234567u}, {0, 1}, {0, 0x89ABCDEFu, 0x01234567u, 0}},
        {"top limb stays 0", {2}, {3}, {6, 0}},
        {"all-zero b", {5, 6, 7}, {0, 0}, {0, 0, 0, 0, 0}},
        {"carries through every limb",
         {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
         {0xFFFFFFFFu, 0xFFFFFFFFu},
         {1, 0, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t n = c.a.size() + c.b.size();
        GuardedRun dest(n);
        LimbsMul(c.a.data(), c.b.data(), dest.data(), uint32_t(c.a.size()), uint32_t(c.b.size()));
        EXPECT_TRUE(dest.WroteOnly(n));
        EXPECT_EQ(dest.Prefix(n), c.product);
    }
}

TEST(LimbsMul, MatchesGmpOnRandomRunsAndSquares) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int iteration = 0; iteration < 20000; ++iteration) {
        uint32_t lenA = src.Length(200), lenB = src.Length(200);
        // The lengths are ordered before a and b are drawn, so a is the longer operand in each
        // iteration.
        if (lenA < lenB) std::swap(lenA, lenB);
        LimbRun a = src.Magnitude(lenA);
        bool square = src.Below(4) == 0;
        LimbRun b = square ? a : src.Magnitude(lenB);
        // A square takes its second length from a, and this has to happen before the destination
        // is sized from lenA + lenB.
        if (square) lenB = lenA;
        GuardedRun dest(lenA + lenB);
        // a square passes the same run twice, as Mul does for x times x
        LimbsMul(a.data(), square ? a.data() : b.data(), dest.data(), lenA, lenB);
        // ASSERT ends the test at the first mismatch, so a broken kernel reports one pair of
        // operands rather than thousands.
        ASSERT_TRUE(dest.WroteOnly(lenA + lenB));
        ASSERT_EQ(dest.Prefix(lenA + lenB), GmpProduct(a, b, lenA + lenB)) << "a = " << Hex(a) << "\nb = " << Hex(b);
    }
}

struct MulLimbCase {
    LimbRun a;
    Limb w;
    LimbRun product;  // len + 1 limbs, the carry limb last
    // True exactly when the last limb of product is not 0.
    bool carry;
};

// 0x19999999 and 0x1999999A straddle the carry for w = 10: the first gives 4294967290, which still
// fits a limb, the second 4294967300 = 2^32 + 4. In the last case limb 0 carries 0xFFFFFFFE into
// limb 1, yet the result is false because nothing leaves the top limb.
const MulLimbCase kMulLimbCases[] = {
    {{0x80000000u}, 2, {0, 1}, true},
    {{3}, 2, {6, 0}, false},
    {{5, 6, 7}, 0, {0, 0, 0, 0}, false},
    {{0x19999999u}, 10, {0xFFFFFFFAu, 0}, false},
    {{0x1999999Au}, 10, {4, 1}, true},
    {{0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFFFFFu, {1, 0xFFFFFFFFu, 0xFFFFFFFEu}, true},
    {{0xFFFFFFFFu, 0}, 0xFFFFFFFFu, {1, 0xFFFFFFFEu, 0}, false},
};

TEST(LimbsMulLimb, AlwaysWritesTheCarryLimb) {
    for (const auto& c : kMulLimbCases) {
        SCOPED_TRACE(Hex(c.a) + " * " + std::to_string(c.w));
        size_t len = c.a.size();
        GuardedRun dest(len + 1);
        EXPECT_EQ(LimbsMulLimb(c.a.data(), c.w, dest.data(), uint32_t(len)), c.carry);
        EXPECT_TRUE(dest.WroteOnly(len + 1));
        EXPECT_EQ(dest.Prefix(len + 1), c.product);
    }
}

TEST(LimbsMulLimbInPlace, AlwaysWritesTheCarryLimb) {
    for (const auto& c : kMulLimbCases) {
        SCOPED_TRACE(Hex(c.a) + " * " + std::to_string(c.w));
        size_t len = c.a.size();
        // The operand is also the destination, so it is copied out of the shared table into a run
        // with one extra limb, which the kernel has to fill even when the carry is 0.
        GuardedRun a(len + 1);
        for (size_t i = 0; i < len; ++i) a.data()[i] = c.a[i];
        EXPECT_EQ(LimbsMulLimbInPlace(a.data(), c.w, uint32_t(len)), c.carry);
        EXPECT_TRUE(a.WroteOnly(len + 1));
        EXPECT_EQ(a.Prefix(len + 1), c.product);
    }
}

TEST(LimbsMulLimb, MatchesGmpOnRandomRuns) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int iteration = 0; iteration < 20000; ++iteration) {
        uint32_t len = src.Length(200);
        LimbRun a = src.Magnitude(len);
        Limb w = src.HostileLimb();
        // The scalar becomes a one-limb run. len + 1 limbs always hold the product, since (B^len -
        // 1)(B - 1) is below B^(len + 1) for B = 2^32.
        LimbRun expected = GmpProduct(a, {w}, len + 1);
        GuardedRun dest(len + 1);
        bool carry = LimbsMulLimb(a.data(), w, dest.data(), len);
        ASSERT_TRUE(dest.WroteOnly(len + 1));
        // expected[len] is the carry limb, so the returned flag is checked against GMP as well as
        // the limbs.
        ASSERT_TRUE(dest.Prefix(len + 1) == expected && carry == (expected[len] != 0)) << Hex(a) << " * " << w;
    }
}

}  // namespace
}  // namespace ostrevan
