// SPDX-License-Identifier: MIT
// The 32-bit builds' transform product against GMP: every short shape, the
// lengths that fill a power-of-two transform or three quarters of one and
// one limb more, the cache-block sizes, very unbalanced operands, and all-ones
// operands up to the longest product its primes allow (where a convolution
// sum comes closest to their product).  The routine is portable C++, so
// every build runs these.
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
using kernel::GmpProduct;
using kernel::Hex;
using kernel::LimbRun;

LimbRun AllOnes(size_t n) { return LimbRun(n, 0xFFFFFFFFu); }

// LimbsMulNtt32 with guards around the product and exactly
// LimbsMulNtt32Scratch limbs of scratch, that scratch offScratch limbs off
// the vector's alignment (the routine aligns its buffers itself), against
// GMP.  A square passes the same run twice.
void Check(const LimbRun& a, const LimbRun& b, bool square, size_t offScratch = 0) {
    const LimbRun& other = square ? a : b;
    const uint32_t lenA = uint32_t(a.size()), lenB = uint32_t(other.size());
    const size_t total = size_t(lenA) + lenB;
    GuardedRun scratch(LimbsMulNtt32Scratch(lenA, lenB) + offScratch);
    GuardedRun product(total);
    LimbsMulNtt32(a.data(), other.data(), product.data(), lenA, lenB, scratch.data() + offScratch);
    std::string what = std::string(square ? "square of " : "product of ") + std::to_string(lenA) + " x " +
                       std::to_string(lenB) + " limbs";
    if (total <= 64) what += "\n a = " + Hex(a) + (square ? "" : "\n b = " + Hex(b));
    const LimbRun got = product.Prefix(total), expected = GmpProduct(a, other);
    size_t first = 0;
    while (first < total && got[first] == expected[first]) ++first;
    EXPECT_EQ(first, total) << what << "\n first wrong limb " << first;
    EXPECT_TRUE(product.WroteOnly(total)) << what;
    EXPECT_TRUE(scratch.WroteOnly(scratch.size())) << "scratch overrun: " << what;
}

TEST(LimbsMulNtt32, EveryShortShape) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenA = 1; lenA <= 20; ++lenA) {
        for (uint32_t lenB = 1; lenB <= 20; ++lenB) {
            Check(src.Magnitude(lenA), src.Magnitude(lenB), false, (lenA + lenB) % 3);
            Check(AllOnes(lenA), AllOnes(lenB), false);
        }
        Check(src.Magnitude(lenA), {}, true, lenA % 2);
        Check(AllOnes(lenA), {}, true);
    }
}

// The product of lenA + lenB - 1 coefficients takes the transform of the
// power of two at or above it, cut to three quarters up to 3/4 of it: each
// pair of shapes fills one of those and passes it by a coefficient.  Up to
// 1/8 past a power of two the product wraps around that transform, its
// operands no longer than it: {2305, 2304} is the last such product of
// 2^12 and {2305, 2305} the first that is not, {4096, 513} the longest
// operand that wraps and {4097, 512} one too long.  At 2^13 words and above
// the stages run over several cache blocks.
TEST(LimbsMulNtt32, ShapesThatFillOrJustPassATransform) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenA, lenB;
    } shapes[] = {
        {64, 65},       {65, 65},       {48, 49},     {49, 49},     {128, 1},     {129, 1},
        {4096, 4097},   {4097, 4097},   {3072, 3073}, {3073, 3073}, {8192, 1},    {8193, 1},
        {16384, 16385}, {16385, 16385}, {12288, 12289}, {12289, 12289}, {24577, 2}, {7, 32762},
        {20000, 9001},  {30001, 2767}, {2305, 2304},  {2305, 2305},  {4096, 513}, {4097, 512},
        {3000, 1200},   {2304, 2304},
    };
    for (const auto& shape : shapes) {
        Check(src.Magnitude(shape.lenA), src.Magnitude(shape.lenB), false, 1);
        if (shape.lenA == shape.lenB) Check(src.Magnitude(shape.lenA), {}, true);
    }
    for (uint32_t n : {2304u, 4097u, 12289u, 16384u}) {
        Check(AllOnes(n), AllOnes(n), false);
        Check(AllOnes(n), {}, true);
    }
}

TEST(LimbsMulNtt32, LongAndUnbalancedProducts) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Check(src.Magnitude(100001), src.Magnitude(77777), false);
    Check(src.Magnitude(1000000), src.Magnitude(1000), false);
    Check(src.Magnitude(999), AllOnes(1000001), false);
}

// The longest product the primes allow, n + n = kNtt32MaxProductLimbs limbs:
// all-ones operands make the middle coefficient 2^22 (2^32 - 1)^2, the
// largest sum there can be.
TEST(LimbsMulNtt32, LongestProducts) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t n = uint32_t(kNtt32MaxProductLimbs / 2);
    Check(AllOnes(n), {}, true);
    Check(src.Magnitude(n), src.Magnitude(n), false);
}

}  // namespace
}  // namespace ostrevan
