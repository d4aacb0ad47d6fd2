// SPDX-License-Identifier: MIT
// Built as C++17, where the six relations stand in for <=>: every relation
// between Integers and machine integers of several types, on either side,
// against the same relation on int64_t.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ostrevan.hpp"

#if defined(OSTREVAN_HPP_SPACESHIP)
#  error "this test is meant to be built as C++17"
#endif

namespace {

using ostrevan::Integer;

// Compares one pair of values through every relation, with the machine integer on the right, on
// the left, and converted to an Integer, and takes the same relation on int64_t as the truth. The
// first test feeds it small values of several types, so b must fit int64_t; larger values are
// checked directly.
template <class T>
void ExpectRelations(int64_t a, T b) {
    Integer x(a);
    int64_t wide = int64_t(b);
    std::string pair = std::to_string(a) + " vs " + std::to_string(b);
    EXPECT_EQ(x == b, a == wide) << pair;
    EXPECT_EQ(x != b, a != wide) << pair;
    EXPECT_EQ(x < b, a < wide) << pair;
    EXPECT_EQ(x <= b, a <= wide) << pair;
    EXPECT_EQ(x > b, a > wide) << pair;
    EXPECT_EQ(x >= b, a >= wide) << pair;
    EXPECT_EQ(b == x, wide == a) << pair;
    EXPECT_EQ(b != x, wide != a) << pair;
    EXPECT_EQ(b < x, wide < a) << pair;
    EXPECT_EQ(b <= x, wide <= a) << pair;
    EXPECT_EQ(b > x, wide > a) << pair;
    EXPECT_EQ(b >= x, wide >= a) << pair;
    Integer y(b);
    EXPECT_EQ(x < y, a < wide) << pair;
    EXPECT_EQ(x >= y, a >= wide) << pair;
    EXPECT_EQ(x == y, a == wide) << pair;
}

TEST(RelationsCxx17, AgreeWithMachineIntegersOfEveryType) {
    for (int64_t a = -3; a <= 3; ++a) {
        for (int64_t b = -3; b <= 3; ++b) {
            ExpectRelations(a, int(b));
            ExpectRelations(a, int8_t(b));
            ExpectRelations(a, (long long)b);
            // Negative values are left out for unsigned types: uint64_t(-1) is 2^64 - 1 to
            // Integer, but the conversion to int64_t would turn the expected side back into -1.
            if (b >= 0) {
                ExpectRelations(a, unsigned(b));
                ExpectRelations(a, uint64_t(b));
            }
        }
    }
    // 2^64 lies just above UINT64_MAX and its negation below INT64_MIN, so no int64_t can model
    // it.
    Integer above = Integer(1) << 64;
    EXPECT_TRUE(above > UINT64_MAX && UINT64_MAX < above && -above < INT64_MIN && INT64_MIN > -above);
}

TEST(RelationsCxx17, StructuredBindingsAndLiterals) {
    using namespace ostrevan::literals;
    // The cofactors satisfy 240 * -9 + 46 * 47 = -2160 + 2162 = 2.
    auto [g, x, y] = egcd(240_big, 46_big);
    EXPECT_TRUE(g == 2 && x == -9 && y == 47);
    auto [q, r] = divmod(-7_big, 2_big);
    EXPECT_TRUE(q == -3 && r == -1);
}

}  // namespace
