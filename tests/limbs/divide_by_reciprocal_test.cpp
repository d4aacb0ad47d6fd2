// SPDX-License-Identifier: MIT
// The division by a kept reciprocal against GMP: the reciprocal itself,
// then quotients of every length up to the reciprocal's, with the divisors
// and dividends that push the estimate furthest (the smallest and largest
// normalised divisors, the largest quotient and remainder), and guard limbs
// around every run written.
#include <gmp.h>

#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/limbs.h"
#include "limbs/reciprocal.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

using kernel::GuardedRun;
using kernel::Hex;
using kernel::LimbRun;
using kernel::Mpz;
using kernel::RunOf;

// Divisor length, reciprocal length and the quotient lengths tried with it:
// the products by the reciprocal and by the divisor on both sides of the
// fast products' thresholds.
const struct {
    uint32_t n, k;
    std::vector<uint32_t> quotients;
} kShapes[] = {
    {2, 1, {1}},        {2, 6, {1, 2, 6}},           {3, 3, {1, 3}},
    {7, 20, {1, 5, 20}}, {40, 57, {1, 39, 40, 57}}, {130, 186, {93, 186}},
    {700, 1001, {1001}},
};

// The divisors each shape is tried with: hostile limbs, the smallest
// normalised divisor B^n / 2 and the largest, B^n - 1.
std::vector<LimbRun> Divisors(host::OperandSource& src, uint32_t n) {
    LimbRun hostile = src.Magnitude(n), smallest(n, 0), largest(n, 0xFFFFFFFFu);
    hostile[n - 1] |= 0x80000000u;
    smallest[n - 1] = 0x80000000u;
    return {hostile, smallest, largest};
}

// Dividends of n + m limbs with their top n limbs below v: hostile, and the
// largest, v B^m - 1, whose quotient and remainder are both at their largest.
std::vector<LimbRun> Dividends(host::OperandSource& src, const LimbRun& v, uint32_t m) {
    const uint32_t n = uint32_t(v.size());
    LimbRun hostile = src.Magnitude(n + m), largest(n + m, 0xFFFFFFFFu);
    if (LimbsCompare(hostile.data() + m, v.data(), n) >= 0) hostile[n + m - 1] = v[n - 1] - 1;
    for (uint32_t i = 0; i < n; ++i) largest[m + i] = v[i];
    for (uint32_t i = m; i < n + m && largest[i]-- == 0; ++i) {
    }
    return {hostile, largest};
}

TEST(LimbsReciprocal, IsTheFloorOfTheShiftedInverse) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (const auto& shape : kShapes) {
        for (const LimbRun& v : Divisors(src, shape.n)) {
            Mpz expected, divisor(v);
            mpz_ui_pow_ui(expected, 2, 32 * uint64_t(shape.n + shape.k));
            mpz_sub_ui(expected, expected, 1);
            mpz_fdiv_q(expected, expected, divisor);
            GuardedRun x(shape.k + 1), scratch(LimbsReciprocalScratch(shape.n, shape.k));
            LimbsReciprocal(v.data(), shape.n, shape.k, x.data(), scratch.data());
            EXPECT_EQ(x.Prefix(shape.k + 1), RunOf(expected, shape.k + 1)) << Hex(v) << ", k " << shape.k;
            EXPECT_TRUE(x.WroteOnly(shape.k + 1));
            EXPECT_TRUE(scratch.WroteOnly(scratch.size()));
        }
    }
}

TEST(LimbsDivRemByReciprocal, DividesLikeGmpForEveryQuotientLength) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (const auto& shape : kShapes) {
        const uint32_t n = shape.n, k = shape.k;
        for (const LimbRun& v : Divisors(src, n)) {
            LimbRun x(k + 1);
            std::vector<Limb> inverting(LimbsReciprocalScratch(n, k));
            LimbsReciprocal(v.data(), n, k, x.data(), inverting.data());
            for (uint32_t m : shape.quotients) {
                for (const LimbRun& u : Dividends(src, v, m)) {
                    Mpz quotient, remainder, dividend(u), divisor(v);
                    mpz_tdiv_qr(quotient, remainder, dividend, divisor);
                    GuardedRun work(u), q(m), scratch(LimbsDivRemByReciprocalScratch(n, m));
                    LimbsDivRemByReciprocal(work.data(), v.data(), n, x.data(), k, q.data(), m, scratch.data());
                    const auto where = [&] { return Hex(u) + " / " + Hex(v) + ", k " + std::to_string(k); };
                    EXPECT_EQ(q.Prefix(m), RunOf(quotient, m)) << where();
                    EXPECT_EQ(work.Prefix(n), RunOf(remainder, n)) << where();
                    EXPECT_TRUE(work.WroteOnly(n + m) && q.WroteOnly(m) && scratch.WroteOnly(scratch.size()))
                        << where();
                }
            }
        }
    }
}

}  // namespace
}  // namespace ostrevan
