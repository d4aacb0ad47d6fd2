// SPDX-License-Identifier: MIT
// The transform product against the schoolbook LimbsMul at every short shape
// and across the transform-length steps, and against GMP for long, very
// unbalanced and all-ones operands (which make every convolution sum as large
// as it can be), up to a million limbs.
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

// Long runs are described by their length and first differing limb only.
std::string Shape(const LimbRun& a, const LimbRun& b, bool square) {
    std::string text = std::string(square ? "square of " : "product of ") + std::to_string(a.size()) + " x " +
                       std::to_string(square ? a.size() : b.size()) + " limbs";
    if (a.size() + b.size() <= 64) text += "\n a = " + Hex(a) + (square ? "" : "\n b = " + Hex(b));
    return text;
}

std::string FirstDifference(const LimbRun& got, const LimbRun& expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (got[i] != expected[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "limb %zu is %08X, expected %08X", i, got[i], expected[i]);
            return text;
        }
    }
    return "";
}

LimbRun SchoolbookProduct(const LimbRun& a, const LimbRun& b) {
    LimbRun product(a.size() + b.size());
    LimbsMul(a.data(), b.data(), product.data(), uint32_t(a.size()), uint32_t(b.size()));
    return product;
}

LimbRun AllOnes(size_t n) { return LimbRun(n, 0xFFFFFFFFu); }

// LimbsMulNtt with guards around the product and exactly LimbsMulNttScratch
// limbs of scratch, also guarded.  scratchOffset moves the scratch off the
// vector's alignment (the routine aligns its word buffers itself).  A square
// passes the same run twice.
LimbRun NttProduct(const LimbRun& a, const LimbRun& b, bool square, size_t scratchOffset, const std::string& what) {
    const uint32_t lenA = uint32_t(a.size()), lenB = uint32_t(square ? a.size() : b.size());
    const size_t total = size_t(lenA) + lenB;
    const size_t scratchLimbs = LimbsMulNttScratch(lenA, lenB);
    GuardedRun scratch(scratchLimbs + scratchOffset);
    GuardedRun product(total);
    LimbsMulNtt(a.data(), square ? a.data() : b.data(), product.data(), lenA, lenB, scratch.data() + scratchOffset);
    EXPECT_TRUE(product.WroteOnly(total)) << what;
    EXPECT_TRUE(scratch.WroteOnly(scratch.size())) << "scratch overrun: " << what;
    return product.Prefix(total);
}

void CheckAgainst(const LimbRun& expected, const LimbRun& a, const LimbRun& b, bool square, size_t scratchOffset = 0) {
    const std::string what = Shape(a, b, square);
    const LimbRun got = NttProduct(a, b, square, scratchOffset, what);
    EXPECT_EQ(got, expected) << what << "\n " << FirstDifference(got, expected);
}

void CheckSchoolbook(const LimbRun& a, const LimbRun& b, bool square, size_t scratchOffset = 0) {
    CheckAgainst(SchoolbookProduct(a, square ? a : b), a, b, square, scratchOffset);
}

void CheckGmp(const LimbRun& a, const LimbRun& b, bool square) {
    CheckAgainst(GmpProduct(a, square ? a : b), a, b, square);
}

TEST(LimbsMulNtt, MatchesTheSchoolbookAtEveryShortShape) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenA = 1; lenA <= 20; ++lenA) {
        for (uint32_t lenB = 1; lenB <= 20; ++lenB) {
            CheckSchoolbook(src.Magnitude(lenA), src.Magnitude(lenB), false, (lenA + lenB) % 3);
            CheckSchoolbook(AllOnes(lenA), AllOnes(lenB), false);
        }
        CheckSchoolbook(src.Magnitude(lenA), {}, true, lenA % 2);
        CheckSchoolbook(AllOnes(lenA), {}, true);
    }
}

// The transform length doubles when the coefficient count (two limbs each)
// of the product passes a power of two, and up to 3/4 of it the last quarter
// of the transform is left out; around 2^12 coefficients the stages also
// start to run over more than one cache block.  A run that starts inside an
// operand also checks that the top coefficient may be a single limb on
// either side.
TEST(LimbsMulNtt, MatchesTheSchoolbookAcrossTransformLengths) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenA, lenB;
    } shapes[] = {
        {64, 64},     {64, 66},     {65, 65},     {66, 66},     {127, 2},     {128, 2},    {129, 3},
        {4096, 4096}, {4096, 4098}, {4097, 4097}, {8191, 1},    {8192, 2},    {8193, 2},   {5000, 3193},
        {3000, 1},    {1, 3000},    {2999, 17},   {17, 2999},
        // 3/4 of 2^13 coefficients and one more, balanced and with the long
        // operand beyond half the transform
        {6144, 6146}, {6146, 6146}, {12288, 2},   {12290, 2},
    };
    for (const auto& shape : shapes) {
        CheckSchoolbook(src.Magnitude(shape.lenA), src.Magnitude(shape.lenB), false, 1);
    }
    for (uint32_t n : {63u, 64u, 65u, 4096u, 4097u}) {
        CheckSchoolbook(AllOnes(n), AllOnes(n), false);
        CheckSchoolbook(src.Magnitude(n), {}, true);
    }
}

TEST(LimbsMulNtt, LongProductsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    CheckGmp(src.Magnitude(100000), src.Magnitude(100000), false);
    CheckGmp(src.Magnitude(100001), src.Magnitude(77777), false);
    CheckGmp(src.Magnitude(100000), {}, true);
    CheckGmp(AllOnes(100000), AllOnes(100000), false);
    CheckGmp(AllOnes(100001), {}, true);
    // 3/4 of 2^17 coefficients and one more
    CheckGmp(src.Magnitude(98304), src.Magnitude(98306), false);
    CheckGmp(src.Magnitude(98306), src.Magnitude(98306), false);
    CheckGmp(AllOnes(98304), {}, true);
    // Very unbalanced, both ways round.
    CheckGmp(src.Magnitude(1000000), src.Magnitude(1000), false);
    CheckGmp(src.Magnitude(999), AllOnes(1000001), false);
}

// (B^n - 1)^2 = B^2n - 2 B^n + 1 with B = 2^32: limb 0 is 1, limbs 1 to
// n - 1 are 0, limb n is B - 2, the rest B - 1.
LimbRun AllOnesSquare(size_t n) {
    LimbRun square(2 * n, 0xFFFFFFFFu);
    for (size_t i = 0; i < n; ++i) square[i] = 0;
    square[0] = 1;
    square[n] = 0xFFFFFFFEu;
    return square;
}

TEST(LimbsMulNtt, MillionLimbProducts) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t n = 1 << 20;
    CheckGmp(src.Magnitude(n), src.Magnitude(n), false);
    CheckAgainst(AllOnesSquare(n), AllOnes(n), {}, true);
}

// value = value modulo B^k - 1 (B = 2^32), the least residue.
void ReduceModuloWrap(mpz_ptr value, uint32_t k) {
    kernel::Mpz modulus;
    mpz_ui_pow_ui(modulus, 2, 32 * size_t(k));
    mpz_sub_ui(modulus, modulus, 1);
    mpz_mod(value, value, modulus);
}

// The wrap-around product against GMP's a b modulo B^k - 1.
// Either representative of 0 is right, so both sides are reduced first.
void CheckWrapped(const LimbRun& a, const LimbRun& b, uint32_t k) {
    const bool square = &a == &b;
    const std::string what = "product of " + std::to_string(a.size()) + " x " + std::to_string(b.size()) +
                             " limbs modulo B^" + std::to_string(k) + " - 1" + (square ? " (square)" : "");
    const uint32_t lenA = uint32_t(a.size()), lenB = uint32_t(b.size());
    GuardedRun scratch(LimbsMulNttCyclicScratch(lenA, lenB, k));
    GuardedRun product(k);
    LimbsMulNttCyclic(a.data(), b.data(), product.data(), lenA, lenB, k, scratch.data());
    EXPECT_TRUE(product.WroteOnly(k)) << what;
    EXPECT_TRUE(scratch.WroteOnly(scratch.size())) << "scratch overrun: " << what;
    kernel::Mpz x(a), y(b), got(product.Prefix(k)), expected;
    mpz_mul(expected, x, y);
    ReduceModuloWrap(expected, k);
    ReduceModuloWrap(got, k);
    EXPECT_EQ(Hex(kernel::RunOf(got)), Hex(kernel::RunOf(expected))) << what;
}

// Operands shorter than the wrap, as long, and longer up to the eight times
// it allows (folded onto it), odd lengths for a one-limb top coefficient;
// all ones for the largest convolution sums, and a multiple of B^k - 1,
// whose residue is 0.
TEST(LimbsMulNttCyclic, MatchesGmpModuloTheWrap) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenA, lenB, k;
    } shapes[] = {
        {1, 1, 4},       {3, 5, 4},       {4, 4, 4},       {32, 17, 4},     {7, 9, 8},     {64, 64, 64},
        {65, 33, 64},    {511, 64, 64},   {512, 512, 64},  {4097, 8192, 8192}, {8192, 8192, 8192},
        {12289, 8191, 8192}, {16385, 4096, 16384},
    };
    for (const auto& shape : shapes) {
        CheckWrapped(src.Magnitude(shape.lenA), src.Magnitude(shape.lenB), shape.k);
        CheckWrapped(AllOnes(shape.lenA), AllOnes(shape.lenB), shape.k);
    }
    for (uint32_t k : {8u, 4096u}) {
        const LimbRun a = src.Magnitude(k + 3);
        CheckWrapped(a, a, k);
        CheckWrapped(AllOnes(k), src.Magnitude(k / 2 + 1), k);
    }
    CheckWrapped(AllOnes(8 << 16), AllOnes(8 << 16), 1 << 16);
}

// A kept transform of a serves several products: with b as long as it was
// kept for, shorter, and one limb long, plain (the full and the
// three-quarter transforms) and wrapped; each against GMP.
TEST(LimbsMulNttKept, ServesEveryProductItWasKeptFor) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenA, lenBMax, wrap;
    } shapes[] = {
        {4097, 4096, 0}, {3000, 3000, 0}, {65, 2, 0}, {8193, 8192, 16384}, {16384, 2049, 8192}, {5, 3, 4},
    };
    for (const auto& shape : shapes) {
        const LimbRun a = src.Magnitude(shape.lenA);
        GuardedRun kept(LimbsNttKeptLimbs(shape.lenA, shape.lenBMax, shape.wrap) + 1);
        GuardedRun scratch(LimbsNttKeepScratch(shape.lenA, shape.lenBMax, shape.wrap));
        LimbsNttKeep(a.data(), shape.lenA, shape.lenBMax, shape.wrap, kept.data() + 1, scratch.data());
        for (uint32_t lenB : {shape.lenBMax, shape.lenBMax / 2 + 1, 1u}) {
            const LimbRun b = lenB == 1 ? AllOnes(1) : src.Magnitude(lenB);
            const uint32_t lenDest = shape.wrap != 0 ? shape.wrap : shape.lenA + lenB;
            GuardedRun product(lenDest);
            LimbsMulNttKept(kept.data() + 1, shape.lenA, shape.lenBMax, shape.wrap, b.data(), lenB, product.data(),
                            scratch.data());
            const std::string what = std::to_string(shape.lenA) + " x " + std::to_string(lenB) + " limbs, kept for " +
                                     std::to_string(shape.lenBMax) + ", wrap " + std::to_string(shape.wrap);
            EXPECT_TRUE(product.WroteOnly(lenDest)) << what;
            EXPECT_TRUE(scratch.WroteOnly(scratch.size()) && kept.WroteOnly(kept.size())) << "overrun: " << what;
            kernel::Mpz expected, got(product.Prefix(lenDest));
            mpz_mul(expected, kernel::Mpz(a), kernel::Mpz(b));
            if (shape.wrap != 0) {
                ReduceModuloWrap(expected, shape.wrap);
                ReduceModuloWrap(got, shape.wrap);
            }
            EXPECT_EQ(mpz_cmp(got, expected), 0) << what;
        }
    }
}

}  // namespace
}  // namespace ostrevan
