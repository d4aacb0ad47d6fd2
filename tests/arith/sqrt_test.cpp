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

}  // namespace
