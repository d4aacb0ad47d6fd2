// SPDX-License-Identifier: MIT
// Multiplication of two numbers, signed and unsigned, through the method
// table: values and signs, which object lands in the result slot, the size
// of a new product, the limit on its length, and GMP as the oracle.
#include <gmp.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using Slot = decltype(&BigNumberMethods::Mul);

struct MulCase {
    const char* a;
    const char* b;  // null: b is the very object a
    const char* product;
    int32_t capacity;  // of the new product; 0: ZeroNumber is stored
};

// Each call starts with a slot holding an unrelated number that the test
// also owns, so that releasing it once shows; the operands' counts must not move.
void CheckCases(const char* method, Slot slot, std::initializer_list<MulCase> cases) {
    for (const MulCase& c : cases) {
        SCOPED_TRACE(std::string(method) + "(" + c.a + ", " + (c.b ? c.b : "the same object") + ")");
        Held a(host::FromDecimal(c.a)), other(c.b ? host::FromDecimal(c.b) : nullptr);
        BigNumber* b = c.b ? other.get() : a.get();
        Held old(host::MakeNumber(99));
        old->Methods->AddRef(old.get());
        BigNumber* occupant = old.get();
        int32_t aCount = a->RefCount, bCount = b->RefCount;

        ASSERT_EQ((a->Methods->*slot)(a.get(), b, &occupant), S_OK);
        Held result(occupant);
        EXPECT_EQ(old->RefCount, 1);
        EXPECT_EQ(a->RefCount, aCount);
        EXPECT_EQ(b->RefCount, bCount);
        EXPECT_TRUE(host::HasDecimal(occupant, c.product));
        if (c.capacity == 0) {
            EXPECT_TRUE(host::IsSharedConstant(occupant) && occupant->Limbs[0] == 0) << host::Describe(occupant);
        } else {
            EXPECT_NE(occupant, a.get());
            EXPECT_NE(occupant, b);
            EXPECT_EQ(occupant->RefCount, 1);
            EXPECT_EQ(occupant->Capacity, c.capacity);
        }
    }
}

TEST(Mul, SignsAndZeroAndLengthsFollowTheOperands) {
    CheckCases("Mul", &BigNumberMethods::Mul,
               {
                   {"0", "12345", "0", 0},
                   {"-12345", "0", "0", 0},
                   {"0", nullptr, "0", 0},
                   {"-3", "4", "-12", 3},
                   {"3", "-4", "-12", 3},
                   {"-3", "-4", "12", 3},
                   {"1", "-77", "-77", 3},  // no shortcut for one: a new copy
                   {"0xFFFFFFFF", nullptr, "0xFFFFFFFE00000001", 3},
                   {"0x100000000", nullptr, "0x10000000000000000", 5},  // 2^64 in 3 of 4 limbs
                   {"0x100000001", "-0x100000002", "-0x10000000300000002", 5},  // 3 of 4 limbs, not a square
                   {"-0x100000000", "0x10000000000000000", "-0x1000000000000000000000000", 5},
                   {"0xFFFFFFFFFFFFFFFFFFFFFFFF", "-0xFFFFFFFFFFFFFFFF",
                    "-0xFFFFFFFFFFFFFFFEFFFFFFFF0000000000000001", 5},
                   {"-0x123456789ABCDEF", nullptr, "0x14B66DC33F6ACDCA5E20890F2A521", 5},
               });
}

TEST(MulU, IgnoresSigns) {
    CheckCases("MulU", &BigNumberMethods::MulU,
               {
                   {"-3", "4", "12", 3},
                   {"-3", "-4", "12", 3},
                   {"3", "-4", "12", 3},
                   {"-0", "-4", "0", 0},
                   {"-0x100000001", nullptr, "0x10000000200000001", 5},
               });
}

TEST(Mul, ReplacesAnOperandHeldOnlyByTheResultSlot) {
    // x = x * y, the caller's only reference to x in the slot
    Held y(host::MakeNumber(-5));
    BigNumber* x = host::FromDecimal("0x100000003");
    BigNumber* slot = x;
    ASSERT_EQ(x->Methods->Mul(x, y.get(), &slot), S_OK);
    Held result(slot);
    EXPECT_TRUE(host::HasDecimal(slot, "-0x50000000F"));
    EXPECT_EQ(y->RefCount, 1);
}

TEST(Mul, MatchesGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, b, expected;
    mpz_inits(a, b, expected, nullptr);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        Held x(host::MakeNumber(src.Magnitude(src.Length(200)), src.Coin()));
        bool square = src.Below(8) == 0;
        Held other(square ? nullptr : host::MakeNumber(src.Magnitude(src.Length(200)), src.Coin()));
        BigNumber* y = square ? x.get() : other.get();
        bool isSigned = src.Coin();
        host::ToMpz(x.get(), a);
        host::ToMpz(y, b);
        mpz_mul(expected, a, b);
        if (!isSigned) mpz_abs(expected, expected);

        Held product;
        HRESULT hr = isSigned ? x->Methods->Mul(x.get(), y, product.slot()) : x->Methods->MulU(x.get(), y, product.slot());
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(host::HasMpz(product.get(), expected))
            << (isSigned ? "Mul(" : "MulU(") << host::Describe(x.get()) << ", " << host::Describe(y) << ")";
        ASSERT_EQ(product->Capacity, (x->Used + y->Used) | 1);
    }
    mpz_clears(a, b, expected, nullptr);
}

// The product is sized for La + Lb limbs, and a number holds at most
// MaxLimbs - 1: lengths adding up to MaxLimbs are refused before any work,
// whatever the product's true length, and nothing is left allocated.
TEST(Mul, RefusesLengthsAddingUpToMaxLimbs) {
    Held big(host::MakeNumber(std::vector<Limb>(MaxLimbs - 2, 1)));
    Held bigger(host::MakeNumber(std::vector<Limb>(MaxLimbs - 1, 1)));
    Held one(host::MakeNumber(1)), two(host::MakeNumber(2)), twoLimbs(host::MakeNumber(int64_t(1) << 32));
    Held old(host::MakeNumber(7));
    BigNumber* slot = old.get();
    const size_t before = host::HeapInUse();
    for (BigNumber* limbOperand : {one.get(), two.get()}) {
        EXPECT_EQ(bigger->Methods->Mul(bigger.get(), limbOperand, &slot), E_TOO_MANY_LIMBS);
        EXPECT_EQ(bigger->Methods->MulU(limbOperand, bigger.get(), &slot), E_TOO_MANY_LIMBS);
    }
    EXPECT_EQ(big->Methods->Mul(twoLimbs.get(), big.get(), &slot), E_TOO_MANY_LIMBS);
    EXPECT_EQ(big->Methods->Mul(big.get(), big.get(), &slot), E_TOO_MANY_LIMBS);
    EXPECT_EQ(slot, old.get());
    EXPECT_EQ(old->RefCount, 1);
    EXPECT_EQ(host::HeapInUse(), before);

    // MaxLimbs - 1 limbs in all fits
    Held product;
    ASSERT_EQ(big->Methods->Mul(big.get(), one.get(), product.slot()), S_OK);
    EXPECT_EQ(product->Used, MaxLimbs - 2);
    EXPECT_EQ(product->Capacity, MaxLimbs - 1);
}

}  // namespace
