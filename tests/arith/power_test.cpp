// Pow and PowU through the method table: 0^0, the shared constants, a
// power of one as a new copy, signs, results that could never fit, and GMP
// as the oracle of random bases.
#include <gmp.h>

#include <string>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using Slot = decltype(&BigNumberMethods::Pow);

enum class Lands { ZeroConstant, OneConstant, Fresh };

struct Case {
    const char* method;
    Slot slot;
    const char* base;
    Limb exponent;
    const char* value;
    Lands lands;
};

constexpr Slot kPow = &BigNumberMethods::Pow;
constexpr Slot kPowU = &BigNumberMethods::PowU;

TEST(Pow, ValuesSignsAndWhichObjectIsStored) {
    const Case cases[] = {
        {"Pow", kPow, "5", 0, "1", Lands::OneConstant},
        {"Pow", kPow, "-5", 0, "1", Lands::OneConstant},
        {"Pow", kPow, "0", 0, "0", Lands::ZeroConstant},
        {"PowU", kPowU, "-5", 0, "1", Lands::OneConstant},
        {"PowU", kPowU, "0", 0, "0", Lands::ZeroConstant},
        {"Pow", kPow, "0", 5, "0", Lands::ZeroConstant},  // through the product's zero shortcut
        {"Pow", kPow, "7", 1, "7", Lands::Fresh},          // a copy, not the receiver
        {"Pow", kPow, "-0x1234567890ABCDEF1", 1, "-0x1234567890ABCDEF1", Lands::Fresh},
        {"PowU", kPowU, "-7", 1, "7", Lands::Fresh},
        {"Pow", kPow, "-2", 3, "-8", Lands::Fresh},
        {"Pow", kPow, "-2", 2, "4", Lands::Fresh},
        {"PowU", kPowU, "-2", 3, "8", Lands::Fresh},
        {"Pow", kPow, "2", 64, "0x10000000000000000", Lands::Fresh},
        {"Pow", kPow, "3", 5, "243", Lands::Fresh},
        {"Pow", kPow, "0xFFFFFFFF", 2, "0xFFFFFFFE00000001", Lands::Fresh},
        {"Pow", kPow, "-1", 0xFFFFFFFF, "-1", Lands::Fresh},  // 32 products, 31 squares
        {"Pow", kPow, "1", 0xFFFFFFFF, "1", Lands::Fresh},
        {"Pow", kPow, "-1", 0xFFFFFFFE, "1", Lands::Fresh},
        {"PowU", kPowU, "-1", 0xFFFFFFFF, "1", Lands::Fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + c.base + ", " + std::to_string(c.exponent) + ")");
        Held a(host::FromDecimal(c.base));
        Held old(host::MakeNumber(99));
        old->Methods->AddRef(old.get());
        BigNumber* slot = old.get();
        ASSERT_EQ((a->Methods->*c.slot)(a.get(), c.exponent, &slot), S_OK);
        Held result(slot);
        EXPECT_TRUE(host::HasDecimal(slot, c.value));
        switch (c.lands) {
            case Lands::ZeroConstant: EXPECT_TRUE(host::IsSharedConstant(slot) && slot->Used == 1 && slot->Limbs[0] == 0); break;
            case Lands::OneConstant: EXPECT_TRUE(host::IsSharedConstant(slot) && slot->Sign == 0); break;
            case Lands::Fresh: EXPECT_EQ(slot->RefCount, 1); break;
        }
        EXPECT_EQ(old->RefCount, 1);  // released once
        EXPECT_EQ(a->RefCount, 1);    // the method's own reference is gone
    }
}

TEST(Pow, TwoToThe64HasThreeLimbs) {
    Held two(host::MakeNumber(2)), power;
    ASSERT_EQ(two->Methods->Pow(two.get(), 64, power.slot()), S_OK);
    EXPECT_EQ(power->Used, 3);
}

TEST(Pow, AResultMayReplaceTheReceiverThatOnlyTheSlotHolds) {
    Held a(host::MakeNumber(-3));
    ASSERT_EQ(a->Methods->Pow(a.get(), 3, a.slot()), S_OK);
    EXPECT_TRUE(host::HasValue(a.get(), -27));
    EXPECT_EQ(a->RefCount, 1);
}

// (bits - 1) e + 1 bits are at least needed; when that alone reaches
// MaxLimbs limbs the methods refuse before multiplying (squaring their way
// there would take hours), leaving the slot and the receiver as they were.
TEST(Pow, RefusesAtOnceAResultThatCannotFit) {
    const struct {
        const char* method;
        Slot slot;
        const char* base;
        Limb exponent;
    } cases[] = {
        {"Pow", kPow, "2", 0xFFFFFFFF},
        {"PowU", kPowU, "-2", 0xFFFFFFFF},
        {"Pow", kPow, "-3", 0x80000000},
        {"Pow", kPow, "0x100000000", 0x3FFFFF},  // 2^(32 (MaxLimbs - 1)): MaxLimbs limbs
        {"PowU", kPowU, "0xFFFFFFFFFFFFFFFFFFFFFFFF", 0x200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + c.base + ", " + std::to_string(c.exponent) + ")");
        Held a(host::FromDecimal(c.base)), old(host::MakeNumber(7));
        BigNumber* before = old.get();
        EXPECT_EQ((a->Methods->*c.slot)(a.get(), c.exponent, old.slot()), E_TOO_MANY_LIMBS);
        EXPECT_EQ(old.get(), before);
        EXPECT_EQ(old->RefCount, 1);
        EXPECT_EQ(a->RefCount, 1);
    }
}

TEST(Pow, AgreesWithGmpOnRandomBases) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t base, expected;
    mpz_inits(base, expected, nullptr);
    for (int round = 0; round < 400 && !::testing::Test::HasFailure(); ++round) {
        Held a(src.Below(20) == 0 ? host::MakeNumber(0) : host::MakeNumber(src.Magnitude(src.Length(8)), src.Coin()));
        Limb e = src.Below(40);
        SCOPED_TRACE("a = " + host::Describe(a.get()) + ", e = " + std::to_string(e));
        host::ToMpz(a.get(), base);

        Held power, powerU;
        ASSERT_EQ(a->Methods->Pow(a.get(), e, power.slot()), S_OK);
        mpz_pow_ui(expected, base, e);
        if (e == 0 && mpz_sgn(base) == 0) mpz_set_ui(expected, 0);  // 0^0 is 0 here
        EXPECT_TRUE(host::HasMpz(power.get(), expected));

        ASSERT_EQ(a->Methods->PowU(a.get(), e, powerU.slot()), S_OK);
        mpz_abs(expected, expected);
        EXPECT_TRUE(host::HasMpz(powerU.get(), expected));
        EXPECT_EQ(a->RefCount, 1);
    }
    mpz_clears(base, expected, nullptr);
}

}  // namespace
