// SPDX-License-Identifier: MIT
// The adders, subtracters, comparison and doubling of limb runs: values,
// carries and borrows, and exactly which destination limbs each one writes.
#include <gmp.h>

#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limbs/limbs.h"
#include "random_operands.h"

namespace {

using kernel::GuardedRun;
using Limbs = std::vector<Limb>;

// The largest limb, where carries start: kMax + 1 wraps to 0 with a carry, and kMax + kMax gives
// kMax - 1 with a carry.
constexpr Limb kMax = 0xFFFFFFFFu;

uint32_t Len(const Limbs& r) { return uint32_t(r.size()); }

// In each row a is at least as long as b, and the destination has exactly lenA + 1 limbs. Traced
// for {kMax, 0} + {kMax, kMax}: the low limbs give kMax - 1 and carry 1, then 0 + kMax + 1 wraps
// to 0 and carries again, so the last limb is 1.
TEST(LimbsAdd, WritesTheSumAndAlwaysTheCarryLimb) {
    const struct {
        Limbs a, b, sum;  // sum has lenA + 1 limbs, the carry last
    } cases[] = {
        {{1}, {1}, {2, 0}},  // no carry: limb lenA is still written, as 0
        {{kMax}, {1}, {0, 1}},
        {{kMax, kMax}, {1}, {0, 0, 1}},  // the carry ripples through all of a
        {{kMax, kMax, 5}, {1}, {0, 0, 6, 0}},  // the carry dies inside a
        {{1, 2, 3, 4}, {5}, {6, 2, 3, 4, 0}},  // the rest of a copied
        {{kMax, kMax}, {kMax, kMax}, {kMax - 1, kMax, 1}},
        {{kMax, 0}, {kMax, kMax}, {kMax - 1, 0, 1}},  // incoming carry meets b = kMax
        {{0x80000000u, 7}, {0x80000000u, 9}, {0, 17, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " + " + ::testing::PrintToString(c.b));
        GuardedRun dest(c.sum.size());
        bool carry = ostrevan::LimbsAdd(c.a.data(), c.b.data(), dest.data(), Len(c.a), Len(c.b));
        EXPECT_EQ(dest.Prefix(c.sum.size()), c.sum);
        // The carry is reported twice, as the return value and as the top limb, and the two must
        // agree.
        EXPECT_EQ(carry, c.sum.back() == 1);
        EXPECT_TRUE(dest.WroteOnly(c.sum.size()));
    }
}

TEST(LimbsAddLimb, WritesTheSumAndAlwaysTheCarryLimb) {
    const struct {
        Limbs a;
        Limb w;
        Limbs sum;  // len + 1 limbs
    } cases[] = {
        {{5}, 0, {5, 0}},
        {{kMax}, 1, {0, 1}},
        {{kMax, kMax, 7}, 2, {1, 0, 8, 0}},
        {{3, 9}, kMax, {2, 10, 0}},
        {{kMax, kMax}, kMax, {kMax - 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " + " + std::to_string(c.w));
        GuardedRun dest(c.sum.size());
        bool carry = ostrevan::LimbsAddLimb(c.a.data(), c.w, dest.data(), Len(c.a));
        EXPECT_EQ(dest.Prefix(c.sum.size()), c.sum);
        EXPECT_EQ(carry, c.sum.back() == 1);
        EXPECT_TRUE(dest.WroteOnly(c.sum.size()));
    }
}

// Unlike LimbsAddLimb, the limb above the run may belong to something else, so it must stay
// untouched when nothing carries out.
TEST(LimbsAddLimbInPlace, WritesTheLimbAboveTheRunOnlyOnACarry) {
    const struct {
        Limbs a;
        Limb w;
        Limbs after;  // len limbs, plus the carry limb 1 when there is one
    } cases[] = {
        {{kMax}, 1, {0, 1}},
        {{5}, 1, {6}},
        {{7, 8}, 0, {7, 8}},
        {{kMax, kMax, 0}, 1, {0, 0, 1}},  // the carry dies in the top limb
        {{kMax, kMax}, 5, {4, 0, 1}},
        {{kMax - 1, kMax}, 1, {kMax, kMax}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " += " + std::to_string(c.w));
        GuardedRun a(c.a);
        bool carry = ostrevan::LimbsAddLimbInPlace(a.data(), c.w, Len(c.a));
        // The table holds no separate carry flag; the length of the expected run tells it. {kMax,
        // kMax} + 5 grows to three limbs, so a carry is due, while {kMax, kMax, 0} + 1 stays at
        // three and must return false.
        EXPECT_EQ(carry, c.after.size() > c.a.size());
        EXPECT_EQ(a.Prefix(c.after.size()), c.after);
        EXPECT_TRUE(a.WroteOnly(c.after.size()));
    }
}

// A negative difference wraps: 3 - 5 = -2 is stored as 2^32 - 2, which is kMax - 1, and the borrow
// is true. The borrow comes back only as the return value, so the destination has no limb for it.
TEST(LimbsSub, WritesExactlyLenALimbsAndReturnsTheBorrow) {
    const struct {
        Limbs a, b, difference;  // lenA limbs, modulo 2^(32 lenA)
        bool borrow;
    } cases[] = {
        {{0, 1}, {1}, {kMax, 0}, false},  // the top limb may become 0
        {{3}, {5}, {kMax - 1}, true},
        {{0, 0, 0, 1}, {1}, {kMax, kMax, kMax, 0}, false},  // the borrow ripples through
        {{5, 0, 0, 7}, {6}, {kMax, kMax, kMax, 6}, false},
        {{1, 2, 3, 4}, {1}, {0, 2, 3, 4}, false},  // the rest of a copied
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}, false},
        {{0, 5}, {1, 6}, {kMax, kMax - 1}, true},
        {{0, 5}, {1, 5}, {kMax, kMax}, true},  // incoming borrow meets a zero difference
        {{0, 0}, {0, kMax}, {0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " - " + ::testing::PrintToString(c.b));
        GuardedRun dest(c.a.size());
        bool borrow = ostrevan::LimbsSub(c.a.data(), c.b.data(), dest.data(), Len(c.a), Len(c.b));
        EXPECT_EQ(dest.Prefix(c.a.size()), c.difference);
        EXPECT_EQ(borrow, c.borrow);
        EXPECT_TRUE(dest.WroteOnly(c.a.size()));
    }
}

TEST(LimbsSubLimb, WritesExactlyLenLimbsAndReturnsTheBorrow) {
    const struct {
        Limbs a;
        Limb w;
        Limbs difference;
        bool borrow;
    } cases[] = {
        {{3}, 5, {kMax - 1}, true},
        {{0, 0, 1}, 1, {kMax, kMax, 0}, false},
        {{9, 4}, 9, {0, 4}, false},
        {{0, 0}, 1, {kMax, kMax}, true},
        {{kMax}, kMax, {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " - " + std::to_string(c.w));
        GuardedRun dest(c.a.size());
        bool borrow = ostrevan::LimbsSubLimb(c.a.data(), c.w, dest.data(), Len(c.a));
        EXPECT_EQ(dest.Prefix(c.a.size()), c.difference);
        EXPECT_EQ(borrow, c.borrow);
        EXPECT_TRUE(dest.WroteOnly(c.a.size()));
    }
}

TEST(LimbsCompare, TheTopmostDifferingLimbDecidesAsUnsigned) {
    const struct {
        Limbs a, b;
        int32_t order;
    } cases[] = {
        {{0, 1}, {kMax, 0}, 1},
        {{5, 1}, {6, 1}, -1},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{0x80000000u}, {1}, 1},  // limbs compare unsigned
        {{kMax, 0x7FFFFFFFu}, {0, 0x80000000u}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(ostrevan::LimbsCompare(c.a.data(), c.b.data(), Len(c.a)), c.order);
        // Swapping the operands must flip the sign. Both checks compare exact values, so the
        // result has to be -1, 0 or 1 and not merely have the right sign.
        EXPECT_EQ(ostrevan::LimbsCompare(c.b.data(), c.a.data(), Len(c.a)), -c.order);
    }
    // The limbs differ, so only a comparison that reads none of them can return 0 for length 0.
    Limb x = 1, y = 2;
    EXPECT_EQ(ostrevan::LimbsCompare(&x, &y, 0), 0);
}

TEST(LimbsShlOne, WritesTheLimbAboveOnlyWhenTheTopBitMovesOut) {
    const struct {
        Limbs source, doubled;  // doubled has len + 1 limbs exactly when it grew
    } cases[] = {
        {{0x80000000u}, {0, 1}},
        {{0x7FFFFFFFu}, {kMax - 1}},
        {{0x80000000u, 0x80000001u}, {0, 3, 1}},
        {{kMax, 0}, {kMax - 1, 1}},  // bits cross limbs even into a zero top limb
        {{0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.source));
        // There is room for the extra limb in every row, so a 0 written above a run that did not
        // grow shows up in WroteOnly below and not as an overrun.
        GuardedRun dest(c.source.size() + 1);
        uint32_t length = ostrevan::LimbsShlOne(c.source.data(), dest.data(), Len(c.source));
        EXPECT_EQ(length, c.doubled.size());
        EXPECT_EQ(dest.Prefix(c.doubled.size()), c.doubled);
        EXPECT_TRUE(dest.WroteOnly(c.doubled.size()));
    }
}

// Random runs with long stretches of all-ones and all-zero limbs, so that
// carries and borrows ripple over many limbs, against GMP.
class Oracle {
public:
    Oracle() { mpz_inits(a_, b_, r_, nullptr); }
    ~Oracle() { mpz_clears(a_, b_, r_, nullptr); }
    // Order -1 means the least significant limb comes first, as in the kernels' runs: {0, 1}
    // becomes 2^32.
    void Set(mpz_t z, const Limbs& r) { mpz_import(z, r.size(), -1, sizeof(Limb), 0, 0, r.data()); }
    // The low n limbs of r_, zero-extended (r_ >= 0).
    Limbs Low(uint32_t n) {
        mpz_t mod;
        mpz_init(mod);
        // Cutting to 32 n bits first bounds what mpz_export writes to n limbs, the size of the
        // vector.
        mpz_fdiv_r_2exp(mod, r_, 32 * n);
        // mpz_export writes no leading zero limbs, and nothing at all for 0, so the rest must
        // already be zero.
        Limbs limbs(n, 0);
        mpz_export(limbs.data(), nullptr, -1, sizeof(Limb), 0, 0, mod);
        mpz_clear(mod);
        return limbs;
    }
    // r_ is shared by all the steps of a round: Low reads whatever was computed last, so each
    // check must come before the next step overwrites it.
    mpz_t a_, b_, r_;
};

TEST(LimbKernels, AgreeWithGmpOnCarryHostileRuns) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Oracle o;
    // Stops after the first failing round, so the report shows one set of operands.
    for (int round = 0; round < 2000 && !::testing::Test::HasFailure(); ++round) {
        Limbs a = src.Magnitude(src.Length(40));
        // The length of a is the bound given for b, as the kernels take the longer operand first.
        Limbs b = src.Magnitude(src.Length(uint32_t(a.size())));
        Limb w = src.HostileLimb();
        uint32_t la = Len(a), lb = Len(b);
        SCOPED_TRACE("a = " + ::testing::PrintToString(a) + ", b = " + ::testing::PrintToString(b) +
                     ", w = " + std::to_string(w));
        o.Set(o.a_, a);
        o.Set(o.b_, b);

        GuardedRun sum(la + 1);
        ostrevan::LimbsAdd(a.data(), b.data(), sum.data(), la, lb);
        mpz_add(o.r_, o.a_, o.b_);
        EXPECT_EQ(sum.Prefix(la + 1), o.Low(la + 1));
        EXPECT_TRUE(sum.WroteOnly(la + 1));

        GuardedRun difference(la);
        bool borrow = ostrevan::LimbsSub(a.data(), b.data(), difference.data(), la, lb);
        mpz_sub(o.r_, o.a_, o.b_);
        // The sign must be read before the reduction below, which makes r_ non-negative and loses
        // it.
        EXPECT_EQ(borrow, mpz_sgn(o.r_) < 0);
        // The floored remainder turns a negative difference into the wrapped value the kernel
        // stores, and meets Low's need for r_ >= 0.
        mpz_fdiv_r_2exp(o.r_, o.r_, 32 * la);
        EXPECT_EQ(difference.Prefix(la), o.Low(la));
        EXPECT_TRUE(difference.WroteOnly(la));

        GuardedRun sumLimb(la + 1);
        ostrevan::LimbsAddLimb(a.data(), w, sumLimb.data(), la);
        mpz_add_ui(o.r_, o.a_, w);
        EXPECT_EQ(sumLimb.Prefix(la + 1), o.Low(la + 1));
        EXPECT_TRUE(sumLimb.WroteOnly(la + 1));

        GuardedRun inPlace(a);
        bool carry = ostrevan::LimbsAddLimbInPlace(inPlace.data(), w, la);
        // r_ still holds a + w from the step above. Low(la) drops the carry limb, which is checked
        // separately below.
        EXPECT_EQ(inPlace.Prefix(la), o.Low(la));
        EXPECT_TRUE(inPlace.WroteOnly(carry ? la + 1 : la));
        // The sum needs more than 32 la bits exactly when it carried out of la limbs.
        EXPECT_EQ(carry, mpz_sizeinbase(o.r_, 2) > 32 * la);
        if (carry) EXPECT_EQ(inPlace[la], 1u);

        GuardedRun differenceLimb(la);
        borrow = ostrevan::LimbsSubLimb(a.data(), w, differenceLimb.data(), la);
        mpz_sub_ui(o.r_, o.a_, w);
        EXPECT_EQ(borrow, mpz_sgn(o.r_) < 0);
        mpz_fdiv_r_2exp(o.r_, o.r_, 32 * la);
        EXPECT_EQ(differenceLimb.Prefix(la), o.Low(la));
        EXPECT_TRUE(differenceLimb.WroteOnly(la));

        GuardedRun doubled(la + 1);
        uint32_t length = ostrevan::LimbsShlOne(a.data(), doubled.data(), la);
        mpz_mul_2exp(o.r_, o.a_, 1);
        // Bits rounded up to whole limbs: 33 bits give 2, and 0 counts as one bit and so gives 1.
        // This counts significant limbs only, so it relies on a longer run having a nonzero top
        // limb.
        EXPECT_EQ(length, (mpz_sizeinbase(o.r_, 2) + 31) / 32);
        EXPECT_EQ(doubled.Prefix(length), o.Low(length));
        EXPECT_TRUE(doubled.WroteOnly(length));

        // LimbsCompare takes a single length for both runs, so rounds with unequal lengths are
        // skipped.
        if (la == lb) {
            int expected = mpz_cmp(o.a_, o.b_);
            // mpz_cmp promises only a sign, so its result is reduced to -1, 0 or 1 before the
            // exact comparison.
            EXPECT_EQ(ostrevan::LimbsCompare(a.data(), b.data(), la), (expected > 0) - (expected < 0));
        }
    }
}

}  // namespace
