// SPDX-License-Identifier: MIT
// The machine-integer constructors, the empty-number constructor and the
// version, through the exports as a host calls them.
#include <gtest/gtest.h>

#include "host.h"

namespace {

using host::Lib;

// Calls the integer constructors, the empty-number constructor and the version query through the
// function pointers that Lib() resolves on first use. Most results land in host::Held slots, which
// release their number at scope end, even when an ASSERT leaves the test early. The occupant test
// manages raw pointers instead, because it must watch a reference count after the slot has moved
// on.
TEST(Version, Is58) {
    int32_t version = 0;
    EXPECT_EQ(Lib().GetOstrevanVersion(&version), S_OK);
    EXPECT_EQ(version, 58);
}

struct MachineCase {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    HRESULT (*build)(BigNumber**);
    int32_t sign;
    std::vector<Limb> limbs;
};

HRESULT FromLimb(BigNumber** s, Limb v) { return Lib().BigNumberFromLimb(s, v); }
HRESULT FromInt(BigNumber** s, IntLimb v) { return Lib().BigNumberFromIntLimb(s, v); }
HRESULT FromDbl(BigNumber** s, DblLimb v) { return Lib().BigNumberFromDblLimb(s, v); }
HRESULT FromDblInt(BigNumber** s, DblIntLimb v) { return Lib().BigNumberFromDblIntLimb(s, v); }

TEST(MachineConstructors, FillSignAndLimbsAndUsedFromTheMagnitude) {
    // Limbs are listed least significant first, so {0, 1} is 2^32. The minimum values matter
    // because their magnitude has no positive counterpart in the signed type: INT64_MIN must give
    // 2^63, which is {0, 0x80000000} with Sign -1.
    const MachineCase cases[] = {
        {"Limb 0", [](BigNumber** s) { return FromLimb(s, 0); }, 0, {0}},
        {"Limb max", [](BigNumber** s) { return FromLimb(s, 0xFFFFFFFFu); }, 0, {0xFFFFFFFFu}},
        {"IntLimb min", [](BigNumber** s) { return FromInt(s, INT32_MIN); }, -1, {0x80000000u}},
        {"IntLimb -1", [](BigNumber** s) { return FromInt(s, -1); }, -1, {1}},
        {"IntLimb 0", [](BigNumber** s) { return FromInt(s, 0); }, 0, {0}},
        {"DblLimb 2^32-1", [](BigNumber** s) { return FromDbl(s, 0xFFFFFFFFull); }, 0, {0xFFFFFFFFu}},
        {"DblLimb 2^32", [](BigNumber** s) { return FromDbl(s, 0x100000000ull); }, 0, {0, 1}},
        {"DblLimb max", [](BigNumber** s) { return FromDbl(s, ~0ull); }, 0, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"DblIntLimb min", [](BigNumber** s) { return FromDblInt(s, INT64_MIN); }, -1, {0, 0x80000000u}},
        {"DblIntLimb -2^32", [](BigNumber** s) { return FromDblInt(s, -4294967296LL); }, -1, {0, 1}},
        {"DblIntLimb -(2^32-1)", [](BigNumber** s) { return FromDblInt(s, -4294967295LL); }, -1, {0xFFFFFFFFu}},
        {"DblIntLimb -1", [](BigNumber** s) { return FromDblInt(s, -1); }, -1, {1}},
        {"DblIntLimb max", [](BigNumber** s) { return FromDblInt(s, INT64_MAX); }, 0, {0xFFFFFFFFu, 0x7FFFFFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::Held n;
        ASSERT_EQ(c.build(n.slot()), S_OK);
        EXPECT_TRUE(host::IsValidNumber(n.get()));
        EXPECT_EQ(n->RefCount, 1);  // always a fresh heap number, never a constant
        EXPECT_EQ(n->Sign, c.sign);
        // LimbsOf takes its length from Used, so this comparison also catches a wrong Used, such
        // as a leftover zero top limb.
        EXPECT_EQ(host::LimbsOf(n.get()), c.limbs);
    }
}

TEST(MachineConstructors, ReleaseTheSlotsOldOccupantOnce) {
    BigNumber* old = nullptr;
    ASSERT_EQ(Lib().BigNumberFromLimb(&old, 7), S_OK);
    old->Methods->AddRef(old);  // our own reference, to watch the count
    BigNumber* slot = old;
    ASSERT_EQ(Lib().BigNumberFromIntLimb(&slot, -3), S_OK);
    EXPECT_NE(slot, old);
    // AddRef made the count 2 and the constructor gives back the slot's reference, leaving 1. Our
    // own reference is what keeps old readable here.
    EXPECT_EQ(old->RefCount, 1);
    EXPECT_TRUE(host::HasValue(slot, -3));
    host::Drop(slot);
    host::Drop(old);
}

TEST(BigNumberAlloc, GivesAZeroWithRoomForSizeOverFourLimbs) {
    // Expected capacities are odd: 8 bytes are two limbs and give 3, 16 bytes are four and give 5.
    // Size -3 behaves like 0, as division by four truncates towards zero.
    const struct {
        int32_t size;
        int32_t capacity;
    } cases[] = {{0, 1}, {3, 1}, {-3, 1}, {4, 1}, {7, 1}, {8, 3}, {12, 3}, {16, 5}, {4 * (MaxLimbs - 1), MaxLimbs - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        host::Held n;
        ASSERT_EQ(Lib().BigNumberAlloc(n.slot(), c.size), S_OK);
        EXPECT_TRUE(host::HasValue(n.get(), 0));
        EXPECT_EQ(n->RefCount, 1);
        EXPECT_EQ(n->Capacity, c.capacity);
    }
}

TEST(BigNumberAlloc, RefusesNegativeAndHugeSizesAndLeavesTheSlotAlone) {
    // -4 is the first negative size whose quotient is not zero, and 4 * MaxLimbs is one limb more
    // than the largest size accepted above.
    for (int32_t size : {-4, -5, INT32_MIN, 4 * MaxLimbs, 4 * MaxLimbs + 3, INT32_MAX}) {
        SCOPED_TRACE(size);
        host::Held n(host::MakeNumber(9));
        BigNumber* before = n.get();
        EXPECT_EQ(Lib().BigNumberAlloc(n.slot(), size), E_TOO_MANY_LIMBS);
        EXPECT_EQ(n.get(), before);
        EXPECT_EQ(n->RefCount, 1);
    }
}

}  // namespace
