// SPDX-License-Identifier: MIT
// Pow and PowU through the method table: 0^0, the shared constants, a
// power of one as a new copy, signs, results that could never fit, and GMP
// as the oracle of values, with the Capacity the step-by-step walk gives.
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
        {"Pow", kPow, "3", 0x6000000},  // about 2^22.25 limbs, past the bound
        {"Pow", kPow, "-0x100000001", 0x3FFFFE},  // fits, but its last product does not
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

// The steps store their last product, p = |a|^(2^K) (K the exponent's top
// bit) times r = |a|^(e - 2^K), in a number sized for Used(p) + Used(r)
// limbs, rounded up to odd.
int32_t CapacityOfTheSteps(const mpz_t base, Limb e) {
    mpz_t power;
    mpz_init(power);
    Limb top = Limb(1) << (31 - __builtin_clz(e));
    auto limbsOf = [&](Limb k) {
        mpz_pow_ui(power, base, k);
        return int32_t((mpz_sizeinbase(power, 2) + 31) / 32);
    };
    int32_t count = limbsOf(top) + limbsOf(e - top);
    mpz_clear(power);
    return count | 1;
}

// Value, sign, Used and Capacity of Pow and PowU against GMP and the steps'
// sizing, for bases of one and two limbs (the word walk) and beyond.
void ExpectPowersOf(const BigNumber* a, Limb e) {
    mpz_t base, expected;
    mpz_inits(base, expected, nullptr);
    host::ToMpz(a, base);
    mpz_pow_ui(expected, base, e);
    if (e == 0 && mpz_sgn(base) == 0) mpz_set_ui(expected, 0);  // 0^0 is 0 here
    const bool constant = e == 0 || mpz_sgn(base) == 0;
    mpz_abs(base, base);
    const int32_t capacity = constant ? -1 : CapacityOfTheSteps(base, e);
    for (Slot slot : {kPow, kPowU}) {
        SCOPED_TRACE(slot == kPow ? "Pow" : "PowU");
        Held power;
        ASSERT_EQ((a->Methods->*slot)(const_cast<BigNumber*>(a), e, power.slot()), S_OK);
        EXPECT_TRUE(host::IsValidNumber(power.get()));
        EXPECT_TRUE(host::HasMpz(power.get(), expected));
        if (constant) {
            EXPECT_TRUE(host::IsSharedConstant(power.get()));
        } else {
            EXPECT_EQ(power->Capacity, capacity);
        }
        mpz_abs(expected, expected);
    }
    EXPECT_EQ(a->RefCount, 1);
    mpz_clears(base, expected, nullptr);
}

TEST(Pow, WordBasesGiveTheStepsNumbers) {
    const char* bases[] = {"2", "-2", "3", "-3", "0x80000000", "0xFFFFFFFF", "-0xFFFFFFFF", "0x100000000",
                           "0x100000001", "-0x180000000", "0xFFFFFFFFFFFFFFFF", "-0x8000000000000000",
                           "0x9E3779B97F4A7C15", "12", "-0x6000000000000000",
                           // about 2^63.5: the bounds of its 64th power straddle 2^4064, so
                           // exponents from 65 to 127 run the steps themselves
                           "-0xB504F333F9DE6484"};
    const Limb exponents[] = {2, 3, 16, 31, 32, 33, 63, 64, 65, 100, 1023, 1024, 4099, 40000};
    for (const char* text : bases) {
        Held a(host::FromDecimal(text));
        for (Limb e : exponents) {
            SCOPED_TRACE(std::string(text) + "^" + std::to_string(e));
            ExpectPowersOf(a.get(), e);
        }
    }
}

// Bases of three limbs and more: the walk's values and the steps' Capacity,
// for odd and even bases (low zero bits, whole zero limbs, a power of two),
// all-ones runs, whose bounds sit just below a power of two, and powers
// long enough for the Toom and transform squares.
TEST(Pow, LongerBasesGiveTheStepsNumbers) {
    const char* bases[] = {
        "0x8000000000000001FFFFFFFF",                            // 3 limbs
        "-0xFFFFFFFFFFFFFFFFFFFFFFFF",                           // all ones
        "0x1000000000000000000000001",                           // 2^96 + 1
        "0x10000000000000000",                                   // 2^64
        "-0x30000000000000000",                                  // 3 2^64: one odd limb
        "0x123456789ABCDEF0FEDCBA987654321000000000",            // a zero limb and zero bits
        "0x1F00000000FFFFFFFF0000000012345678FFFFFFFF00000001",  // 7 limbs
        // 8 limbs
        "-0x9E3779B97F4A7C15F39CC0605CEDC8341082276BF3A27251F86C6A11D0C18E95",
    };
    const Limb exponents[] = {2, 3, 5, 31, 32, 33, 100, 1025, 6000};
    for (const char* text : bases) {
        Held a(host::FromDecimal(text));
        for (Limb e : exponents) {
            if (uint64_t(a->Used) * e > 60000) continue;
            SCOPED_TRACE(std::string(text) + "^" + std::to_string(e));
            ExpectPowersOf(a.get(), e);
        }
    }
    // a 64-limb base
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Held wide(host::MakeNumber(src.Magnitude(64), true));
    for (Limb e : {2u, 7u, 64u, 500u}) {
        SCOPED_TRACE("64 limbs ^" + std::to_string(e));
        ExpectPowersOf(wide.get(), e);
    }
}

// Past the early refusal, the steps' last product may reach MaxLimbs while
// the power itself would fit.  (2^32)^(2^22 - 2) has 2^22 - 1 limbs, but its
// factors 2^(32 2^21) and 2^(32 (2^21 - 2)) have 2^21 + 1 and 2^21 - 1; for
// a three-limb base, (2^64)^(2^21 - 1) has 2^22 - 1 limbs, but its factors
// 2^(64 2^20) and 2^(64 (2^20 - 1)) have 2^21 + 1 and 2^21 - 1.  One less in
// the exponent, and the product fits: 2^22 - 1 limbs of Capacity, the power
// of two's single limb at the top.
TEST(Pow, FailsExactlyWhenTheLastProductReachesMaxLimbs) {
    struct Boundary {
        const char* base;
        Limb failing;   // the first exponent whose last product is too long
        int32_t used;   // the power's limbs one exponent lower
    };
    const Boundary kBoundaries[] = {
        {"4294967296", 0x3FFFFE, 0x3FFFFE},
        {"-0x10000000000000000", 0x1FFFFF, 0x3FFFFD},
    };
    for (const Boundary& c : kBoundaries) {
        SCOPED_TRACE(c.base);
        Held a(host::FromDecimal(c.base)), old(host::MakeNumber(7));
        BigNumber* before = old.get();
        EXPECT_EQ(a->Methods->Pow(a.get(), c.failing, old.slot()), E_TOO_MANY_LIMBS);
        EXPECT_EQ(old.get(), before);
        EXPECT_EQ(old->RefCount, 1);

        Held power;
        ASSERT_EQ(a->Methods->Pow(a.get(), c.failing - 1, power.slot()), S_OK);
        EXPECT_EQ(power->Used, c.used);
        EXPECT_EQ(power->Capacity, 0x3FFFFF);
        EXPECT_EQ(power->Sign, 0);
        EXPECT_EQ(power->Limbs[c.used - 1], 1u);
        bool lowZero = true;
        for (int32_t i = 0; i < c.used - 1; ++i) lowZero = lowZero && power->Limbs[i] == 0;
        EXPECT_TRUE(lowZero);
        EXPECT_EQ(a->RefCount, 1);
    }
}

TEST(Pow, AgreesWithGmpOnRandomBases) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 400 && !::testing::Test::HasFailure(); ++round) {
        Held a(src.Below(20) == 0 ? host::MakeNumber(0) : host::MakeNumber(src.Magnitude(src.Length(8)), src.Coin()));
        Limb e = src.Below(40);
        SCOPED_TRACE("a = " + host::Describe(a.get()) + ", e = " + std::to_string(e));
        ExpectPowersOf(a.get(), e);
    }
}

}  // namespace
