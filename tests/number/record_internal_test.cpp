// SPDX-License-Identifier: MIT
// The number record inside the library: allocation sizes, normalisation, the
// zero test, the constants and the result slot protocol's helpers.
#include <gtest/gtest.h>

#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {
namespace {

// Gives back one reference at the end of the scope, also when an ASSERT leaves the test early. n
// stays null if the allocation failed, and then nothing is released.
struct Owned {
    BigNumber* n = nullptr;
    ~Owned() { if (n != nullptr) Release(n); }
};

TEST(AllocNumber, RoundsTheCapacityUpToOddAndBuildsAZero) {
    // Even counts grow by one, so 0 becomes 1 and 4 becomes 5. MaxLimbs - 1 is odd already and
    // stays as it is, which keeps the largest request within the limit.
    const uint32_t counts[] = {0, 1, 2, 3, 4, 100, uint32_t(MaxLimbs) - 1};
    const int32_t capacities[] = {1, 1, 3, 3, 5, 101, MaxLimbs - 1};
    for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) {
        SCOPED_TRACE(counts[i]);
        Owned o;
        ASSERT_EQ(AllocNumber(&o.n, counts[i]), S_OK);
        EXPECT_EQ(o.n->Capacity, capacities[i]);
        EXPECT_EQ(o.n->RefCount, 1);
        EXPECT_EQ(o.n->Methods, &BigNumberMethods);
        EXPECT_EQ(o.n->Sign, 0);
        // Zero is one limb holding 0, so Used never starts at 0.
        EXPECT_EQ(o.n->Used, 1);
        EXPECT_EQ(o.n->Limbs[0], 0u);
        // the spare limb beyond Capacity is part of the block
        o.n->Limbs[o.n->Capacity] = 0xA5A5A5A5u;
    }
}

TEST(AllocNumber, RefusesMaxLimbsAndMoreWithoutTouchingTheSlot) {
    // A made-up address that is only compared, never dereferenced.
    BigNumber* marker = reinterpret_cast<BigNumber*>(uintptr_t(0x1234));
    // The last count would be -1 if read as signed, so the limit has to be checked on the unsigned
    // value.
    for (uint32_t count : {uint32_t(MaxLimbs), uint32_t(MaxLimbs) + 1, 0xFFFFFFFFu}) {
        BigNumber* slot = marker;
        EXPECT_EQ(AllocNumber(&slot, count), E_TOO_MANY_LIMBS);
        EXPECT_EQ(slot, marker);
    }
}

TEST(Normalize, DropsHighZeroLimbsAndNeverLeavesANegativeZero) {
    Owned o;
    ASSERT_EQ(AllocNumber(&o.n, 3), S_OK);
    o.n->Used = 3;
    o.n->Limbs[0] = 5;
    o.n->Limbs[1] = 0;
    o.n->Limbs[2] = 0;
    o.n->Sign = -1;
    Normalize(o.n);
    EXPECT_EQ(o.n->Used, 1);
    EXPECT_EQ(o.n->Sign, -1);

    // Sign is still -1 from the first half, which is what makes the reset to 0 below worth
    // checking.
    o.n->Used = 2;
    o.n->Limbs[0] = 0;
    o.n->Limbs[1] = 0;
    Normalize(o.n);
    EXPECT_EQ(o.n->Used, 1);
    EXPECT_EQ(o.n->Sign, 0);
}

// The shortcut is right only for normalised numbers, so code that builds limbs by hand must call
// Normalize before asking.
TEST(NumberIsZero, LooksAtUsedAndTheLowLimbOnly) {
    Owned o;
    ASSERT_EQ(AllocNumber(&o.n, 2), S_OK);
    o.n->Sign = -1;
    EXPECT_TRUE(NumberIsZero(o.n));  // whatever its Sign
    o.n->Used = 2;
    o.n->Limbs[1] = 0;
    EXPECT_FALSE(NumberIsZero(o.n));  // Used 2 is never zero, even with zero limbs
}

// A RefCount of -1 marks a number that is not counted: AddRef and Release both return -1 and leave
// it there, so unbalanced calls can never free a constant.
TEST(Constants, AreStaticUncountedAndPointAtTheTable) {
    const BigNumber* constants[] = {&ZeroNumber, &OneNumber, &MinusOneNumber};
    const int32_t signs[] = {0, 0, -1};
    const Limb values[] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        BigNumber* c = const_cast<BigNumber*>(constants[i]);
        EXPECT_EQ(c->Methods, &BigNumberMethods);
        EXPECT_EQ(c->Capacity, 0);
        EXPECT_EQ(c->Sign, signs[i]);
        EXPECT_EQ(c->Used, 1);
        EXPECT_EQ(c->Limbs[0], values[i]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(AddRef(c), -1);
            EXPECT_EQ(Release(c), -1);
        }
        EXPECT_EQ(c->RefCount, -1);
    }
}

// The count runs 1 from the allocation, 2 with the slot's reference, and still 2 after storing the
// same operand again. Filling the empty slot makes 3, and overwriting both slots brings it back to
// 1, which Owned releases.
TEST(ResultSlots, StoreOperandLeavesASlotThatHoldsTheOperandAlone) {
    Owned o;
    ASSERT_EQ(AllocNumber(&o.n, 1), S_OK);
    BigNumber* slot = o.n;
    AddRef(o.n);  // the slot's reference
    StoreOperand(&slot, o.n);
    EXPECT_EQ(o.n->RefCount, 2);
    BigNumber* empty = nullptr;
    StoreOperand(&empty, o.n);
    EXPECT_EQ(o.n->RefCount, 3);
    // The slots end up holding uncounted constants, so they need no release of their own.
    StoreResult(&empty, Zero());
    StoreResult(&slot, One());
    EXPECT_EQ(o.n->RefCount, 1);
}

}  // namespace
}  // namespace ostrevan
