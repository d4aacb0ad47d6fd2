// SPDX-License-Identifier: MIT
// Comparison and equality of two numbers, signed and unsigned, through the
// method table.
#include <gtest/gtest.h>

#include "host.h"

namespace {

using host::Held;

// Each row is run through all four methods, so the signed and unsigned results for one pair stand
// side by side. The U methods read magnitudes only, which is why -3 and 3 differ under Equals but
// match under EqualsU.
TEST(Compare, GivesTheUnclampedOrderAndEqualityInBothReadings) {
    const struct {
        const char* a;
        const char* b;
        // Results are exact, not just a sign. With like signs and different lengths, the result is
        // the difference in limbs, negated for two negatives: -2^64 has three limbs and -5 has
        // one, so Compare gives -2 and CompareU gives 2. Unlike signs or equal lengths give only
        // -1, 0 or 1.
        int32_t compare, compareU;
        bool equals, equalsU;
    } cases[] = {
        {"0", "0", 0, 0, true, true},
        {"-5", "3", -1, 1, false, false},
        {"3", "-5", 1, -1, false, false},
        {"-0x10000000000000000", "1", -1, 2, false, false},  // signs decide before lengths
        {"0x100000000", "5", 1, 1, false, false},
        {"0x10000000000000000", "5", 2, 2, false, false},  // the difference of the lengths
        {"5", "0x10000000000000000", -2, -2, false, false},
        {"-0x10000000000000000", "-5", -2, 2, false, false},
        {"-5", "-0x10000000000000000", 2, -2, false, false},
        {"-3", "-7", 1, -1, false, false},
        {"-7", "-3", -1, 1, false, false},
        {"3", "7", -1, -1, false, false},
        {"-7", "3", -1, 1, false, false},
        {"-3", "3", -1, 0, false, true},
        {"3", "-3", 1, 0, false, true},
        {"0", "-5", 1, -1, false, false},
        {"-5", "0", -1, 1, false, false},
        {"0x100", "0x200", -1, -1, false, false},
        {"0x100000001", "0x200000001", -1, -1, false, false},  // every limb counts
        {"0x80000000", "1", 1, 1, false, false},  // limbs compare unsigned
        {"0x200000000", "0x1FFFFFFFF", 1, 1, false, false},  // the top limb decides
        {"-0x200000000", "-0x1FFFFFFFF", -1, 1, false, false},
        {"0x5000000000000000000000001", "0x5000000000000000000000002", -1, -1, false, false},
        {"-0x5000000000000000000000002", "-0x5000000000000000000000001", -1, 1, false, false},
        {"0x10000000000", "0x10000000000", 0, 0, true, true},  // two objects, one value
        {"-0x10000000000", "-0x10000000000", 0, 0, true, true},
    };
    for (const auto& c : cases) {
        // The std::string is needed because two const char pointers cannot be added.
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // FromDecimal also takes the 0x forms. Equal texts still make two objects, so a match has
        // to come from the limbs and not from the address.
        Held a(host::FromDecimal(c.a)), b(host::FromDecimal(c.b));
        const BigNumberMethods* m = a->Methods;
        EXPECT_EQ(m->Compare(a.get(), b.get()), c.compare);
        EXPECT_EQ(m->CompareU(a.get(), b.get()), c.compareU);
        // The expected bool promotes to 0 or 1, so an integer result other than 1 would fail even
        // if non-zero.
        EXPECT_EQ(m->Equals(a.get(), b.get()), c.equals);
        EXPECT_EQ(m->EqualsU(a.get(), b.get()), c.equalsU);
        EXPECT_EQ(a->RefCount, 1);  // comparisons touch no count
        EXPECT_EQ(b->RefCount, 1);
    }
}

// Here one pointer is passed on both sides, the aliasing that the table above leaves out, for
// zero, a negative of three limbs with a zero limb in the middle, and a positive of two limbs.
TEST(Compare, ANumberEqualsItself) {
    for (const char* value : {"0", "-0xFFFFFFFF00000000FFFFFFFF", "0x123456789ABCDEF"}) {
        SCOPED_TRACE(value);
        Held a(host::FromDecimal(value));
        const BigNumberMethods* m = a->Methods;
        EXPECT_EQ(m->Compare(a.get(), a.get()), 0);
        EXPECT_EQ(m->CompareU(a.get(), a.get()), 0);
        EXPECT_EQ(m->Equals(a.get(), a.get()), 1);
        EXPECT_EQ(m->EqualsU(a.get(), a.get()), 1);
    }
}

}  // namespace
