// SPDX-License-Identifier: MIT
// The scratch-free square against GMP at every length it switches over:
// the straight-line column squares (one piece of code per word length), the
// triangle of rows above them, and the odd top limb of an odd limb count.
// The scratch-free product likewise through its straight-line shapes, from
// the columns to the 8 by 8 word block and the rows above it.
#include <gmp.h>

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
using kernel::GmpProduct;
using kernel::Hex;
using kernel::LimbRun;

// Operands that push the column sums and the doubling to their limits: all
// ones fills every column to its largest sum, top bits alone carry out of
// the doubling in every word, alternating words leave half the columns empty.
struct Pattern {
    const char* name;
    Limb (*limb)(size_t i, size_t n);
};
const Pattern kPatterns[] = {
    {"all ones", [](size_t, size_t) { return Limb(0xFFFFFFFFu); }},
    {"top bit of every limb", [](size_t, size_t) { return Limb(0x80000000u); }},
    {"alternate all-ones and zero limb pairs", [](size_t i, size_t) { return Limb(i & 2 ? 0 : 0xFFFFFFFFu); }},
    {"all ones over a single low one",
     [](size_t i, size_t n) { return Limb(i == 0 ? 1 : i + 1 == n || i > n / 2 ? 0xFFFFFFFFu : 0); }},
    {"top limb alone", [](size_t i, size_t n) { return Limb(i + 1 == n ? 0xFFFFFFFFu : 0); }},
};

LimbRun FromPattern(const Pattern& pattern, size_t n) {
    LimbRun a(n);
    for (size_t i = 0; i < n; ++i) a[i] = pattern.limb(i, n);
    return a;
}

void CheckSquare(const LimbRun& a, const std::string& what) {
    const size_t total = 2 * a.size();
    GuardedRun square(total);
    LimbsSqrBasecase(a.data(), square.data(), uint32_t(a.size()));
    EXPECT_EQ(Hex(square.Prefix(total)), Hex(GmpProduct(a, a))) << what << ", " << a.size() << " limbs\n a = " << Hex(a);
    EXPECT_TRUE(square.WroteOnly(total)) << what << ", " << a.size() << " limbs";
}

TEST(LimbsSqrBasecase, EveryLengthUpTo96LimbsMatchesGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n = 1; n <= 96; ++n) {
        for (int round = 0; round < 3; ++round) CheckSquare(src.Magnitude(n), "random");
        for (const Pattern& pattern : kPatterns) CheckSquare(FromPattern(pattern, n), pattern.name);
    }
}

void CheckProduct(const LimbRun& a, const LimbRun& b, const std::string& what) {
    const size_t total = a.size() + b.size();
    GuardedRun product(total);
    LimbsMulBasecase(a.data(), b.data(), product.data(), uint32_t(a.size()), uint32_t(b.size()));
    EXPECT_EQ(Hex(product.Prefix(total)), Hex(GmpProduct(a, b)))
        << what << ", " << a.size() << " x " << b.size() << " limbs\n a = " << Hex(a) << "\n b = " << Hex(b);
    EXPECT_TRUE(product.WroteOnly(total)) << what << ", " << a.size() << " x " << b.size() << " limbs";
}

// Every pair of patterns, so that each side's carries meet every other's,
// on lengths up to 40 limbs, the two sides equal or one limb apart (the
// odd top limbs of 17 by 16 limbs go by rows beside the 8 by 8 words).
TEST(LimbsMulBasecase, ShortLengthsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n = 1; n <= 40; ++n) {
        for (uint32_t m : {n, n - 1}) {
            if (m == 0) continue;
            for (int round = 0; round < 3; ++round) CheckProduct(src.Magnitude(n), src.Magnitude(m), "random");
            for (const Pattern& x : kPatterns) {
                for (const Pattern& y : kPatterns) {
                    CheckProduct(FromPattern(x, n), FromPattern(y, m), std::string(x.name) + " by " + y.name);
                }
            }
        }
    }
}

}  // namespace
}  // namespace ostrevan
