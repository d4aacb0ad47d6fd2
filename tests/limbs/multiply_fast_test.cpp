// SPDX-License-Identifier: MIT
// The fast products against the schoolbook LimbsMul and GMP: each algorithm
// called directly at small sizes (so every recursion step and every uneven
// split is exercised), the dispatcher on both sides of every threshold, odd
// and even lengths, unbalanced operands, all-ones operands, and squares.
#include <gmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/limbs.h"
#include "limbs/words.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

using kernel::GuardedRun;
using kernel::GmpProduct;
using kernel::Hex;
using kernel::LimbRun;

LimbRun SchoolbookProduct(const LimbRun& a, const LimbRun& b) {
    LimbRun product(a.size() + b.size());
    LimbsMul(a.data(), b.data(), product.data(), uint32_t(a.size()), uint32_t(b.size()));
    return product;
}

LimbRun AllOnes(size_t n) { return LimbRun(n, 0xFFFFFFFFu); }

// Word runs are limb runs read kLimbsPerWord limbs at a time.
size_t LimbsOfWords(size_t words) { return words * kLimbsPerWord; }
const Word* W(const LimbRun& run) { return reinterpret_cast<const Word*>(run.data()); }
Word* W(Limb* run) { return reinterpret_cast<Word*>(run); }

enum class Algorithm { Basecase, Karatsuba, Toom3, Toom4 };
const char* Name(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Basecase:
            return "basecase";
        case Algorithm::Karatsuba:
            return "karatsuba";
        case Algorithm::Toom3:
            return "toom3";
        case Algorithm::Toom4:
            return "toom4";
    }
    return "?";
}

// n-word operands multiplied (or squared) by one algorithm at its top level,
// checked against the schoolbook product, with guards around the result.
void CheckAlgorithm(Algorithm algorithm, bool square, const LimbRun& a, const LimbRun& b) {
    const size_t n = a.size() / kLimbsPerWord;
    GuardedRun product(2 * a.size());
    LimbRun scratchLimbs(LimbsOfWords(WordsMulScratch(n + 2, n + 2) + WordsSqrScratch(n + 2) + 64 * n + 64));
    Word* scratch = W(scratchLimbs.data());
    Word* r = W(product.data());
    switch (algorithm) {
        case Algorithm::Basecase:
            square ? WordsSqrBasecase(r, W(a), n) : WordsMulBasecase(r, W(a), n, W(b), n);
            break;
        case Algorithm::Karatsuba:
            square ? WordsSqrKaratsuba(r, W(a), n, scratch) : WordsMulKaratsuba(r, W(a), W(b), n, scratch);
            break;
        case Algorithm::Toom3:
            square ? WordsSqrToom3(r, W(a), n, scratch) : WordsMulToom3(r, W(a), W(b), n, scratch);
            break;
        case Algorithm::Toom4:
            square ? WordsSqrToom4(r, W(a), n, scratch) : WordsMulToom4(r, W(a), W(b), n, scratch);
            break;
    }
    const LimbRun& other = square ? a : b;
    EXPECT_EQ(Hex(product.Prefix(2 * a.size())), Hex(SchoolbookProduct(a, other)))
        << Name(algorithm) << (square ? " square" : " product") << " of " << n << " words\n a = " << Hex(a)
        << "\n b = " << Hex(other);
    EXPECT_TRUE(product.WroteOnly(2 * a.size()));
}

TEST(WordsProducts, EveryAlgorithmMatchesTheSchoolbookAtSmallSizes) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    struct {
        Algorithm algorithm;
        size_t from, to;
    } const ranges[] = {
        {Algorithm::Basecase, 1, 40},
        {Algorithm::Karatsuba, 2, 70},
        {Algorithm::Toom3, 5, 70},
        {Algorithm::Toom4, 13, 90},
    };
    for (const auto& range : ranges) {
        for (size_t n = range.from; n <= range.to; ++n) {
            const size_t limbs = LimbsOfWords(n);
            for (bool square : {false, true}) {
                CheckAlgorithm(range.algorithm, square, src.Magnitude(uint32_t(limbs)), src.Magnitude(uint32_t(limbs)));
                CheckAlgorithm(range.algorithm, square, AllOnes(limbs), AllOnes(limbs));
            }
        }
    }
    // Above their thresholds the recursions go through Karatsuba and Toom-3 themselves.
    for (size_t n : {kToom3Threshold - 1, kToom3Threshold, 3 * kToom3Threshold + 2, 4 * kToom4Threshold + 3}) {
        const size_t limbs = LimbsOfWords(n);
        for (Algorithm algorithm : {Algorithm::Karatsuba, Algorithm::Toom3, Algorithm::Toom4}) {
            CheckAlgorithm(algorithm, false, src.Magnitude(uint32_t(limbs)), src.Magnitude(uint32_t(limbs)));
            CheckAlgorithm(algorithm, true, AllOnes(limbs), AllOnes(limbs));
        }
    }
}

// Karatsuba's middle sum runs five carry chains side by side, whose carries
// meet at the middle's two ends: operands whose halves are each zero, all
// ones, the top bit alone, all ones but the top bit or the lowest limb, or
// carry-hostile drive every chain's carry both ways, with the sign of each
// difference.  The lengths leave 0 to 3 words
// past the middle's pairs (even and odd splits).
TEST(WordsProducts, KaratsubaOfEveryPatternOfHalves) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    auto half = [&src](int pattern, size_t words) {
        LimbRun run(LimbsOfWords(words), pattern == 1 || pattern >= 4 ? 0xFFFFFFFFu : 0u);
        if (pattern == 2) run.back() = 0x80000000u;
        if (pattern == 3) run = src.Magnitude(uint32_t(run.size()));
        if (pattern == 4) run.back() = 0x7FFFFFFFu;
        if (pattern == 5) run.front() = 0;
        return run;
    };
    auto join = [&half](int low, int high, size_t n) {
        const size_t h = (n + 1) / 2;
        LimbRun run = half(low, h);
        const LimbRun top = half(high, n - h);
        run.insert(run.end(), top.begin(), top.end());
        return run;
    };
    for (size_t n : {26, 27, 29, 32}) {
        for (int pattern = 0; pattern < 6 * 6 * 6 * 6; ++pattern) {
            const LimbRun a = join(pattern % 6, pattern / 6 % 6, n);
            CheckAlgorithm(Algorithm::Karatsuba, false, a, join(pattern / 36 % 6, pattern / 216, n));
            if (pattern < 36) CheckAlgorithm(Algorithm::Karatsuba, true, a, a);
        }
    }
}

// Every shape of short product, na by nb words with nb <= na, against the
// schoolbook: the shortest go by straight-line code of their own per shape,
// so each shape is a separate piece of code to check.
TEST(WordsProducts, EveryShortShapeMatchesTheSchoolbook) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (size_t na = 1; na <= 8; ++na) {
        for (size_t nb = 1; nb <= na; ++nb) {
            for (bool ones : {false, true}) {
                const LimbRun a = ones ? AllOnes(LimbsOfWords(na)) : src.Magnitude(uint32_t(LimbsOfWords(na)));
                const LimbRun b = ones ? AllOnes(LimbsOfWords(nb)) : src.Magnitude(uint32_t(LimbsOfWords(nb)));
                const size_t total = LimbsOfWords(na + nb);
                GuardedRun product(total);
                WordsMulBasecase(W(product.data()), W(a), na, W(b), nb);
                EXPECT_EQ(Hex(product.Prefix(total)), Hex(SchoolbookProduct(a, b)))
                    << na << " x " << nb << " words\n a = " << Hex(a) << "\n b = " << Hex(b);
                EXPECT_TRUE(product.WroteOnly(total)) << na << " x " << nb << " words";
            }
        }
    }
}

// The rows the build selects (assembly on x86-64 with ADX) agree with the
// plain C++ rows, including the carry word, for every length around the
// four-word steps.
TEST(WordsProducts, SelectedRowsMatchThePortableRows) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (size_t n = 1; n <= 21; ++n) {
        for (int round = 0; round < 4; ++round) {
            LimbRun a = round == 0 ? AllOnes(LimbsOfWords(n)) : src.Magnitude(uint32_t(LimbsOfWords(n)));
            LimbRun r = round == 0 ? AllOnes(LimbsOfWords(n)) : src.Magnitude(uint32_t(LimbsOfWords(n)));
            Word w = round == 0 ? ~Word(0) : W(src.Magnitude(kLimbsPerWord))[0];
            LimbRun fast = r, plain = r;
            EXPECT_EQ(WordsAddMulWord(W(fast.data()), W(a), n, w), WordsAddMulWordPortable(W(plain.data()), W(a), n, w));
            EXPECT_EQ(Hex(fast), Hex(plain)) << "add-mul row of " << n << " words, a = " << Hex(a);
            EXPECT_EQ(WordsMulWord(W(fast.data()), W(a), n, w), WordsMulWordPortable(W(plain.data()), W(a), n, w));
            EXPECT_EQ(Hex(fast), Hex(plain)) << "mul row of " << n << " words, a = " << Hex(a);
        }
    }
}

// LimbsMulFast with exactly LimbsMulScratch limbs of scratch (guarded),
// LimbsSqrFast with exactly LimbsSqrScratch, and the scratch-free basecase,
// against GMP.
void CheckFast(const LimbRun& a, const LimbRun& b, bool square) {
    const uint32_t lenA = uint32_t(a.size()), lenB = uint32_t(b.size());
    const size_t total = a.size() + b.size();
    const LimbRun expected = GmpProduct(a, b);
    GuardedRun scratch(square ? LimbsSqrScratch(lenA) : LimbsMulScratch(lenA, lenB));
    GuardedRun fast(total), basecase(total);
    if (square) {
        LimbsSqrFast(a.data(), fast.data(), lenA, scratch.data());
        LimbsSqrBasecase(a.data(), basecase.data(), lenA);
    } else {
        LimbsMulFast(a.data(), b.data(), fast.data(), lenA, lenB, scratch.data());
        LimbsMulBasecase(a.data(), b.data(), basecase.data(), lenA, lenB);
    }
    const std::string what = std::string(square ? "square" : "product") + " of " + std::to_string(lenA) + " x " +
                             std::to_string(lenB) + " limbs\n a = " + Hex(a) + "\n b = " + Hex(b);
    EXPECT_EQ(Hex(fast.Prefix(total)), Hex(expected)) << "fast " << what;
    EXPECT_EQ(Hex(basecase.Prefix(total)), Hex(expected)) << "basecase " << what;
    EXPECT_TRUE(fast.WroteOnly(total)) << what;
    EXPECT_TRUE(basecase.WroteOnly(total)) << what;
    EXPECT_TRUE(scratch.WroteOnly(scratch.size())) << "scratch overrun: " << what;
}

// Limb lengths on both sides of every threshold, odd and even.
std::vector<uint32_t> ThresholdLengths() {
    std::vector<uint32_t> lengths = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17};
    for (size_t words : {kKaratsubaThreshold, kSqrKaratsubaThreshold, kToom3Threshold, kSqrToom3Threshold,
                         kToom4Threshold, kSqrToom4Threshold}) {
        for (long delta : {-1L, 0L, 1L}) {
            uint32_t limbs = uint32_t(LimbsOfWords(words) + delta * long(kLimbsPerWord));
            lengths.push_back(limbs);
            lengths.push_back(limbs + 1);
        }
    }
    lengths.push_back(uint32_t(LimbsOfWords(3 * kToom3Threshold) + 1));
    return lengths;
}

TEST(LimbsMulFast, BalancedAndSquaresOnBothSidesOfEveryThreshold) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : ThresholdLengths()) {
        CheckFast(src.Magnitude(n), src.Magnitude(n), false);
        CheckFast(AllOnes(n), AllOnes(n), false);
        LimbRun a = src.Magnitude(n);
        CheckFast(a, a, true);
        CheckFast(AllOnes(n), AllOnes(n), true);
        if (n > 1) CheckFast(src.Magnitude(n), src.Magnitude(n - 1), false);
    }
}

TEST(LimbsMulFast, UnbalancedOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t k = uint32_t(LimbsOfWords(kKaratsubaThreshold));
    const struct {
        uint32_t lenA, lenB;
    } shapes[] = {
        {1000, 1},  {1001, 3},     {999, k - 1},        {999, k},      {1000, k + 1},         {2 * k + 1, k},
        {3 * k, k}, {5 * k - 1, 2 * k + 1}, {1500, 700}, {2001, 1000}, {4 * 700 + 13, 700}, {700, 699},
    };
    for (const auto& shape : shapes) {
        CheckFast(src.Magnitude(shape.lenA), src.Magnitude(shape.lenB), false);
        CheckFast(AllOnes(shape.lenA), AllOnes(shape.lenB), false);
    }
}

// Around the lengths where the transform takes over (the fills at which it
// pays, for products and for squares, and the length above which it always
// does), and unbalanced products it takes whole or in pieces.
TEST(LimbsMulFast, TransformOnBothSidesOfItsSwitch) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t always = uint32_t(kNttAlwaysLimbs);
    const struct {
        uint32_t lenA, lenB;
    } shapes[] = {
        {always / 2, always / 2},
        {always / 2 + 2, always / 2 + 1},
        {always / 8 - 2, always / 8 - 2},
        {always / 8, always / 8},
        {always * 23 / 128 - 2, always * 23 / 128 - 2},
        {always * 23 / 128, always * 23 / 128},
        {always * 7 / 32 - 1, always * 7 / 32 - 1},
        {always * 7 / 32 + 1, always * 7 / 32},
        {always * 5 / 16 - 1, always * 5 / 16 - 2},
        {always * 5 / 16 + 1, always * 5 / 16 + 1},
        {always * 3 / 4, always / 5},      {always, always / 5},
        // where products and squares part ways: products take the transform
        // of always / 2 limbs from 29/32 full, squares from 31/32, and
        // squares that of always limbs from 21/32
        {always * 29 / 128 - 2, always * 29 / 128 - 2},
        {always * 29 / 128, always * 29 / 128},
        {always * 31 / 128 - 2, always * 31 / 128 - 2},
        {always * 31 / 128, always * 31 / 128},
        {always * 21 / 64 - 2, always * 21 / 64 - 2},
        {always * 21 / 64, always * 21 / 64},
    };
    for (const auto& shape : shapes) {
        CheckFast(src.Magnitude(shape.lenA), src.Magnitude(shape.lenB), false);
        if (shape.lenA == shape.lenB) {
            LimbRun a = AllOnes(shape.lenA);
            CheckFast(a, a, true);
        }
    }
}

#if !defined(__x86_64__)
// The 32-bit builds' transform takes over at a fill of its length that
// falls with the length (multiply_fast.cpp), and products up to 1/8 past a
// power of two wrap around its transform where that pays: products by it
// from 2016 to 2048 limbs each and from 3328 on, squares from 3584 to 4608
// (4097 to 4608 wrapped) and from 5120 on.  Each switch, the length below
// it, and unbalanced products taken whole and in pieces.
TEST(LimbsMulFast, ThirtyTwoBitTransformOnBothSidesOfItsSwitches) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : {2016u, 2049u, 3328u, 8193u}) {
        CheckFast(src.Magnitude(n - 1), src.Magnitude(n - 1), false);
        CheckFast(src.Magnitude(n), src.Magnitude(n), false);
    }
    for (uint32_t n : {3584u, 4609u, 5120u}) {
        CheckFast(AllOnes(n - 1), AllOnes(n - 1), true);
        LimbRun a = src.Magnitude(n);
        CheckFast(a, a, true);
    }
    CheckFast(src.Magnitude(3 * 4480), src.Magnitude(4480), false);
    CheckFast(src.Magnitude(5 * 4480 + 7), src.Magnitude(4480), false);
}

// Above the longest product its primes allow the Toom products cut the
// product into pieces it takes.
TEST(LimbsMulFast, ThirtyTwoBitProductsBeyondTheTransform) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t n = uint32_t(kNtt32MaxProductLimbs / 2 + 1);
    const LimbRun a = src.Magnitude(n), b = AllOnes(n);
    for (bool square : {false, true}) {
        const LimbRun& other = square ? a : b;
        GuardedRun scratch(square ? LimbsSqrScratch(n) : LimbsMulScratch(n, n));
        LimbRun product(2 * size_t(n));
        if (square) {
            LimbsSqrFast(a.data(), product.data(), n, scratch.data());
        } else {
            LimbsMulFast(a.data(), b.data(), product.data(), n, n, scratch.data());
        }
        EXPECT_TRUE(product == GmpProduct(a, other)) << (square ? "square" : "product") << " of " << n << " limbs";
        EXPECT_TRUE(scratch.WroteOnly(scratch.size()));
    }
}
#endif

TEST(LimbsMulFast, RandomLengthsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 150; ++round) {
        uint32_t lenA = src.Length(1200), lenB = src.Length(1200);
        if (lenA < lenB) std::swap(lenA, lenB);
        CheckFast(src.Magnitude(lenA), src.Magnitude(lenB), false);
    }
}

}  // namespace
}  // namespace ostrevan
