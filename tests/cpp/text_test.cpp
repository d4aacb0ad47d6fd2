// SPDX-License-Identifier: MIT
// Text in every base from 2 to 36 at every size, against GMP's mpz_get_str
// and mpz_set_str: random numbers of up to a few thousand limbs, which the
// conversions split over powers of the base, and the powers of each base
// and their neighbours, where the zeros inside a split must be written.
#include <gmp.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gmp_oracle.h"
#include "ostrevan.hpp"

namespace {

using ostrevan::Integer;
using oracle::Hex;
using oracle::Mpz;
using oracle::Operands;

std::string GmpText(const Mpz& x, int base) {
    char* text = mpz_get_str(nullptr, base, x.get());
    std::string s(text);
    free(text);
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void ExpectBothDirections(const Integer& x, int base) {
    Mpz mx(x);
    std::string expected = GmpText(mx, base);
    ASSERT_EQ(x.to_string(base), expected) << "base " << base << ", x = 0x" << Hex(x);
    ASSERT_EQ(Integer(expected, base), x) << "base " << base << ", x = 0x" << Hex(x);
}

TEST(IntegerRadix, EveryBaseAtEverySizeMatchesGmp) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int base = 2; base <= 36; ++base) {
        for (uint32_t limbs : {1u, 5u, 24u, 25u, 60u, 130u, 700u}) ExpectBothDirections(src.Next(limbs) << (limbs * 16), base);
    }
    for (int base : {3, 7, 10, 36}) ExpectBothDirections(src.Next(3000) << 90000, base);
}

TEST(IntegerRadix, PowersOfTheBaseAndTheirNeighboursKeepTheirZeros) {
    for (int base : {2, 3, 7, 8, 10, 12, 32, 35, 36}) {
        for (unsigned digits : {100u, 239u, 240u, 241u, 480u, 1000u, 1919u, 1920u, 1921u, 5000u}) {
            Integer p = pow(Integer(base), digits);
            for (const Integer& x : {p - 1, p, p + 1, p * 2 + 1, -p}) ExpectBothDirections(x, base);
        }
    }
}

TEST(IntegerRadix, LongRunsOfLeadingZerosAreRead) {
    for (int base : {2, 5, 36}) {
        std::string text = std::string(3000, '0') + "1" + std::string(2000, '0');
        EXPECT_EQ(Integer(text, base), pow(Integer(base), 2000)) << base;
        EXPECT_EQ(Integer("-" + text, base), -pow(Integer(base), 2000)) << base;
        EXPECT_EQ(Integer(std::string(5000, '0'), base), 0) << base;
    }
}

}  // namespace
