// SPDX-License-Identifier: MIT
// Sqrt through the method table: exact roots and lengths, a negative
// receiver refused, the result's size, and GMP as the oracle.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

TEST(Sqrt, RootsAndTheirLengths) {
    const struct {
        const char* a;
        const char* root;
        int32_t used;
    } cases[] = {
        {"0", "0", 1},
        {"1", "1", 1},
        {"15", "3", 1},
        {"16", "4", 1},
        {"0xFFFFFFFF", "0xFFFF", 1},
        {"0x10000000000000000", "0x100000000", 2},
        {"0xFFFFFFFFFFFFFFFF", "0xFFFFFFFF", 1},
        {"0xFFFFFFFE00000001", "0xFFFFFFFF", 1},
        {"0xFFFFFFFE00000000", "0xFFFFFFFE", 1},
        {"0xFFFFFFFFFFFFFFFE00000000", "0xFFFFFFFFFFFF", 2},
        {"0x40000000000000000000000000000000", "0x8000000000000000", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Sqrt(") + c.a + ")");
        Held a(host::FromDecimal(c.a));
        Held old(host::MakeNumber(99));
        old->Methods->AddRef(old.get());
        BigNumber* slot = old.get();
        ASSERT_EQ(a->Methods->Sqrt(a.get(), &slot), S_OK);
        Held root(slot);
        EXPECT_TRUE(host::HasDecimal(slot, c.root));
        EXPECT_EQ(slot->Used, c.used);
        EXPECT_NE(slot, a.get());
        EXPECT_EQ(slot->RefCount, 1);  // a new number, a zero root too
        // allocated once at ceil(Used / 2) limbs, rounded up to odd
        EXPECT_EQ(slot->Capacity, int32_t(((a->Used + 1) / 2) | 1));
        EXPECT_EQ(old->RefCount, 1);
        EXPECT_EQ(a->RefCount, 1);
    }
}

TEST(Sqrt, RefusesANegativeNumberAndStoresNothing) {
    for (const char* text : {"-1", "-0x10000000000000000"}) {
        SCOPED_TRACE(text);
        Held a(host::FromDecimal(text)), old(host::MakeNumber(7));
        BigNumber* before = old.get();
        EXPECT_EQ(a->Methods->Sqrt(a.get(), old.slot()), E_INVALIDARG);
        EXPECT_EQ(old.get(), before);
        EXPECT_EQ(old->RefCount, 1);
    }
}

TEST(Sqrt, AResultMayReplaceTheReceiverThatOnlyTheSlotHolds) {
    Held a(host::FromDecimal("0x10000000000000000"));
    ASSERT_EQ(a->Methods->Sqrt(a.get(), a.slot()), S_OK);
    EXPECT_TRUE(host::HasDecimal(a.get(), "0x100000000"));
}

TEST(Sqrt, AgreesWithGmpOnRandomNumbers) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t value, expected;
    mpz_inits(value, expected, nullptr);
    for (int round = 0; round < 1000 && !::testing::Test::HasFailure(); ++round) {
        std::vector<Limb> limbs = src.Magnitude(src.Length(60));
        mpz_import(value, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
        if (src.Coin()) {  // a perfect square, or one below it
            mpz_mul(value, value, value);
            if (src.Coin()) mpz_sub_ui(value, value, 1);
        }
        Held a(host::FromMpz(value));
        SCOPED_TRACE("a = " + host::Describe(a.get()));
        mpz_sqrt(expected, value);
        Held root;
        ASSERT_EQ(a->Methods->Sqrt(a.get(), root.slot()), S_OK);
        EXPECT_TRUE(host::HasMpz(root.get(), expected));
    }
    mpz_clears(value, expected, nullptr);
}

// Checks Sqrt(value) against mpz_sqrt: the root, Used at its exact length,
// and the result allocated once at ceil(Used / 2) limbs (rounded up to odd).
::testing::AssertionResult SqrtMatchesGmp(mpz_srcptr value) {
    Held a(host::FromMpz(value));
    mpz_t expected;
    mpz_init(expected);
    mpz_sqrt(expected, value);
    Held root;
    HRESULT hr = a->Methods->Sqrt(a.get(), root.slot());
    bool same = hr == S_OK && host::IsValidNumber(root.get()) && host::HasMpz(root.get(), expected) &&
                root->Capacity == int32_t(((a->Used + 1) / 2) | 1);
    mpz_clear(expected);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Sqrt of " << a->Used << " limbs, hr " << hr << ", a = "
                                         << host::Describe(a.get()) << "\n root = "
                                         << (hr == S_OK ? host::Describe(root.get()) : std::string("none"));
}

// Odd and even lengths (an odd one is padded by a zero limb before the
// recursive root), the smallest and largest top limbs (shifted by 30 bits
// and by none), and the neighbours of squares where the last correction
// step decides.
TEST(Sqrt, AgreesWithGmpNearSquaresOfEveryShape) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t s, value;
    mpz_inits(s, value, nullptr);
    for (uint32_t limbs : {2u, 3u, 4u, 5u, 16u, 17u, 100u, 101u, 257u, 600u, 1001u}) {
        for (Limb top : {Limb(1), Limb(0xFFFFFFFFu), Limb(0x40000000u)}) {
            std::vector<Limb> run = src.Magnitude(limbs);
            run.back() = top;
            mpz_import(value, run.size(), -1, sizeof(Limb), 0, 0, run.data());
            ASSERT_TRUE(SqrtMatchesGmp(value));
            // s^2 - 1, s^2 and s^2 + 2s for the root s of that value
            mpz_sqrt(s, value);
            mpz_mul(value, s, s);
            ASSERT_TRUE(SqrtMatchesGmp(value));
            mpz_sub_ui(value, value, 1);
            ASSERT_TRUE(SqrtMatchesGmp(value));
            mpz_addmul_ui(value, s, 2);
            mpz_add_ui(value, value, 1);
            ASSERT_TRUE(SqrtMatchesGmp(value));
        }
        std::vector<Limb> ones(limbs, 0xFFFFFFFFu);
        mpz_import(value, ones.size(), -1, sizeof(Limb), 0, 0, ones.data());
        ASSERT_TRUE(SqrtMatchesGmp(value));
    }
    mpz_clears(s, value, nullptr);
}

// Long enough for the recursive division and the transform products
// inside the root.
TEST(Sqrt, AgreesWithGmpOnHundredThousandLimbs) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t value;
    mpz_init(value);
    for (uint32_t limbs : {100000u, 100001u}) {
        std::vector<Limb> run = src.Magnitude(limbs);
        mpz_import(value, run.size(), -1, sizeof(Limb), 0, 0, run.data());
        EXPECT_TRUE(SqrtMatchesGmp(value));
    }
    mpz_clear(value);
}

}  // namespace
