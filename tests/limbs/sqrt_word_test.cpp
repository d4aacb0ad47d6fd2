// SPDX-License-Identifier: MIT
// The eight-word root against GMP: every length it takes, the top limb at
// each shift it can need, the squares and their neighbours where the last
// correction decides, and roots whose low half is all ones, where the
// half-size quotient reaches its bound.  The limbs it writes are checked
// with guards.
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

using kernel::LimbRun;
using kernel::Mpz;

constexpr uint32_t kFirst = kSqrtWordsLimbs + 1, kLast = 2 * kSqrtWordsLimbs;

::testing::AssertionResult RootOf(mpz_srcptr x) {
    const LimbRun a = kernel::RunOf(x);
    const uint32_t n = uint32_t(a.size());
    if (n < kFirst || n > kLast) return ::testing::AssertionFailure() << "a radicand of " << n << " limbs";
    Mpz want;
    mpz_sqrt(want, x);
    const uint32_t len = (n + 1) / 2;
    const LimbRun root = kernel::RunOf(want, len);
    const uint32_t wantLen = uint32_t((mpz_sizeinbase(want, 2) + 31) / 32);
    kernel::GuardedRun dest(len);
    const uint32_t got = LimbsSqrtEightWords(a.data(), dest.data(), n);
    if (!dest.WroteOnly(len) || dest.Prefix(len) != root || got != wantLen)
        return ::testing::AssertionFailure() << "a = " << kernel::Hex(a) << "\n got root "
                                             << kernel::Hex(dest.Prefix(len)) << " of " << got
                                             << " limbs, expected " << kernel::Hex(root);
    return ::testing::AssertionSuccess();
}

TEST(LimbsSqrtEightWords, MatchesGmpAtEveryLengthAndTopLimb) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Mpz x;
    for (uint32_t n = kFirst; n <= kLast; ++n) {
        for (uint32_t topBits = 1; topBits <= 32; ++topBits) {
            for (int round = 0; round < 20; ++round) {
                LimbRun a = src.Magnitude(n);
                const Limb top = round % 2 == 0 ? ~Limb(0) : a.back() | 1;
                a.back() = topBits == 32 ? top | 0x80000000u
                                         : (top & ((Limb(1) << topBits) - 1)) | (Limb(1) << (topBits - 1));
                mpz_import(x, a.size(), -1, sizeof(Limb), 0, 0, a.data());
                ASSERT_TRUE(RootOf(x));
            }
        }
    }
}

// s^2 - 1, s^2, s^2 + 2s and (s + 1)^2 for roots s of every length; among
// them s with an all-ones low half, which is where the quotient meets its
// bound, and s = B^k - 1.
TEST(LimbsSqrtEightWords, SquaresAndTheirNeighbours) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Mpz s, x, square;
    for (uint32_t rootLen = (kFirst + 1) / 2; rootLen <= kLast / 2; ++rootLen) {
        for (int shape = 0; shape < 40; ++shape) {
            LimbRun r = src.Magnitude(rootLen);
            if (shape % 4 == 1)
                for (uint32_t i = 0; i < rootLen / 2; ++i) r[i] = ~Limb(0);
            if (shape % 4 == 2) r.assign(rootLen, ~Limb(0));
            if (shape % 2 == 1) r.back() |= 0x80000000u;
            mpz_import(s, r.size(), -1, sizeof(Limb), 0, 0, r.data());
            mpz_mul(square, s, s);
            for (int offset : {-1, 0, 1, 2}) {
                // -1, 0, 2s and 2s + 1 above the square
                mpz_set(x, square);
                if (offset == -1) mpz_sub_ui(x, x, 1);
                if (offset >= 1) mpz_addmul_ui(x, s, 2);
                if (offset == 2) mpz_add_ui(x, x, 1);
                const size_t limbs = (mpz_sizeinbase(x, 2) + 31) / 32;
                if (limbs < kFirst || limbs > kLast) continue;
                ASSERT_TRUE(RootOf(x)) << "offset " << offset;
            }
        }
    }
}

}  // namespace
}  // namespace ostrevan
