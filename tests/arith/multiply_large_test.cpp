// SPDX-License-Identifier: MIT
// Mul and MulU on long operands, where the methods leave the schoolbook
// product for the recursive ones: lengths on both sides of every switch,
// balanced and very unbalanced, all-ones magnitudes, squares through Mul of
// a number with itself, and one product of two million-limb numbers.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

std::vector<Limb> AllOnes(uint32_t n) { return std::vector<Limb>(n, 0xFFFFFFFFu); }

// a b (or a a when b is null) through Mul with the given signs, against GMP,
// and through MulU.
void CheckProduct(const std::vector<Limb>& a, const std::vector<Limb>* b, bool negA, bool negB,
                  const host::OperandSource& src) {
    Held x(host::MakeNumber(a, negA));
    Held y(b ? host::MakeNumber(*b, negB) : nullptr);
    BigNumber* other = b ? y.get() : x.get();
    mpz_t ma, mb, expected;
    mpz_inits(ma, mb, expected, nullptr);
    host::ToMpz(x.get(), ma);
    host::ToMpz(other, mb);
    mpz_mul(expected, ma, mb);
    const std::string what = src.Replay() + "\n a = " + host::Describe(x.get()) + "\n b = " +
                             (b ? host::Describe(y.get()) : std::string("the same object"));
    Held product, unsignedProduct;
    ASSERT_EQ(x->Methods->Mul(x.get(), other, product.slot()), S_OK) << what;
    EXPECT_TRUE(host::HasMpz(product.get(), expected)) << what;
    ASSERT_EQ(x->Methods->MulU(x.get(), other, unsignedProduct.slot()), S_OK) << what;
    mpz_abs(expected, expected);
    EXPECT_TRUE(host::HasMpz(unsignedProduct.get(), expected)) << what;
    mpz_clears(ma, mb, expected, nullptr);
}

TEST(MulLarge, MatchesGmpOnBothSidesOfEverySwitch) {
    host::OperandSource src;
    // Limb lengths around the switches of the x86-64 and i386 builds, odd and even.
    // Then the switches to Toom-4 and to the transform (x86-64 products of
    // 15360 limbs and i386 products of 32768).
    for (uint32_t n : {55u, 56u, 57u, 60u, 119u, 120u, 121u, 240u, 319u, 320u, 321u, 360u, 361u, 700u, 1001u, 1599u,
                       1601u, 7679u, 7681u, 16384u, 16385u}) {
        std::vector<Limb> a = src.Magnitude(n), b = src.Magnitude(n), c = src.Magnitude(n - 1);
        CheckProduct(a, &b, true, false, src);
        CheckProduct(a, &c, true, true, src);
        CheckProduct(a, nullptr, true, true, src);
        std::vector<Limb> ones = AllOnes(n);
        CheckProduct(ones, &ones, false, false, src);
        CheckProduct(ones, nullptr, false, false, src);
    }
}

TEST(MulLarge, MatchesGmpOnUnbalancedOperands) {
    host::OperandSource src;
    const struct {
        uint32_t lenA, lenB;
    } shapes[] = {{5000, 3}, {4001, 57}, {3000, 400}, {2500, 1201}, {999, 998}, {40000, 9000}, {60000, 20001}};
    for (const auto& shape : shapes) {
        std::vector<Limb> a = src.Magnitude(shape.lenA), b = src.Magnitude(shape.lenB);
        CheckProduct(b, &a, false, true, src);  // the shorter operand as the receiver
        CheckProduct(a, &b, true, false, src);
        std::vector<Limb> onesA = AllOnes(shape.lenA), onesB = AllOnes(shape.lenB);
        CheckProduct(onesA, &onesB, false, false, src);
    }
}

// x modulo a prime below 2^32, by Horner from the top limb.
uint64_t Residue(const std::vector<Limb>& limbs, uint64_t p) {
    uint64_t r = 0;
    for (size_t i = limbs.size(); i-- > 0;) r = ((r << 32) | limbs[i]) % p;
    return r;
}

TEST(MulLarge, MillionLimbProductIsRightModuloThreePrimes) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t n = 1u << 20;
    std::vector<Limb> a = src.Magnitude(n), b = src.Magnitude(n + 1);
    Held x(host::MakeNumber(a)), y(host::MakeNumber(b, true)), product;
    ASSERT_EQ(x->Methods->Mul(x.get(), y.get(), product.slot()), S_OK);
    ASSERT_TRUE(host::IsValidNumber(product.get()));
    EXPECT_EQ(product->Sign, -1);
    const std::vector<Limb> limbs = host::LimbsOf(product.get());
    EXPECT_GE(limbs.size(), size_t(2 * n));
    for (uint64_t p : {4294967291ull, 4294967279ull, 4294967231ull}) {
        EXPECT_EQ(Residue(limbs, p), Residue(a, p) * Residue(b, p) % p) << "modulo " << p;
    }
}

}  // namespace
