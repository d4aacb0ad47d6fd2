// SPDX-License-Identifier: MIT
// Reference counting, QueryInterface and the table, as a host sees them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host.h"

namespace {

using host::Held;
using host::Lib;

// Checks what a caller may rely on when it handles a number through its method table and raw
// memory: which table it points at, what the counting calls return, what a refused interface
// request leaves behind and where each field lies. The counting test keeps a raw pointer because
// its own Release calls take the count to zero; the other tests keep theirs in a Held.
TEST(MethodTable, IsOneSharedTableWithAnEmptySlotThree) {
    Held a(host::MakeNumber(1)), b(host::MakeNumber({5, 6}));
    EXPECT_EQ(a->Methods, b->Methods);
    EXPECT_EQ(a->Methods, host::Table());
    EXPECT_EQ(host::Table()->ReleaseHook, nullptr);
    // every other slot is filled
    const void* const* slots = reinterpret_cast<const void* const*>(host::Table());
    // The table is walked as a plain array of pointers, so a slot added later is checked without
    // an edit here.
    for (size_t i = 0; i < sizeof(BigNumberMethods) / sizeof(void*); ++i) {
        if (i != 3) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
}

TEST(ReferenceCounting, CountsUpAndDownAndFreesAtZero) {
    BigNumber* n = nullptr;
    ASSERT_EQ(Lib().BigNumberFromLimb(&n, 42), S_OK);
    EXPECT_EQ(n->RefCount, 1);
    EXPECT_EQ(n->Methods->AddRef(n), 2);
    EXPECT_EQ(n->Methods->Release(n), 1);
    EXPECT_EQ(n->Methods->Release(n), 0);  // freed: n must not be touched again
}

// A count at the top of its range stops there instead of overflowing, and
// a saturated number is never freed: not by Release, not by a result slot
// that drops it.  (The test then puts the count back to free it.)
TEST(ReferenceCounting, SaturatesAtTheTopAndThenNeverFrees) {
    BigNumber* n = host::MakeNumber(42);
    n->RefCount = INT32_MAX - 1;
    EXPECT_EQ(n->Methods->AddRef(n), INT32_MAX);
    EXPECT_EQ(n->Methods->AddRef(n), INT32_MAX);
    EXPECT_EQ(n->Methods->Release(n), INT32_MAX);
    Held zero(host::MakeNumber(0));
    BigNumber* slot = nullptr;
    ASSERT_EQ(n->Methods->Add(n, zero.get(), &slot), S_OK);  // n handed back with its AddRef
    EXPECT_EQ(slot, n);
    ASSERT_EQ(n->Methods->Negate(n, &slot), S_OK);            // and dropped from the slot
    Held negated(slot);
    EXPECT_EQ(n->RefCount, INT32_MAX);
    EXPECT_TRUE(host::HasValue(n, 42));
    n->RefCount = 1;
    EXPECT_EQ(n->Methods->Release(n), 0);
}

TEST(QueryInterface, AlwaysRefusesAndWritesNothing) {
    Held n(host::MakeNumber(3));
    const unsigned char iunknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    const unsigned char other[16] = {1, 2, 3};
    void* marker = reinterpret_cast<void*>(uintptr_t(0x5A5A));
    for (const unsigned char* iid : {iunknown, other}) {
        // Reset for each id, so that even a null written on refusal would show.
        void* object = marker;
        EXPECT_EQ(n->Methods->QueryInterface(n.get(), iid, &object), E_NOINTERFACE);
        EXPECT_EQ(object, marker);
    }
    EXPECT_EQ(n->RefCount, 1);
}

TEST(Record, LayoutIsThePublishedOne) {
    Held n(host::MakeNumber({7, 8, 9}, true));
    const unsigned char* base = reinterpret_cast<const unsigned char*>(n.get());
    const size_t p = sizeof(void*);
    int32_t fields[4];
    // The four 32-bit fields follow the method pointer without a gap, 16 bytes in all, so the
    // limbs start at p + 16, which is offset 24 with 8-byte pointers.
    std::memcpy(fields, base + p, sizeof fields);
    EXPECT_EQ(fields[0], 1);   // RefCount
    EXPECT_EQ(fields[1], 3);   // Capacity
    EXPECT_EQ(fields[2], -1);  // Sign
    EXPECT_EQ(fields[3], 3);   // Used
    Limb limbs[3];
    std::memcpy(limbs, base + p + 16, sizeof limbs);
    EXPECT_EQ(limbs[0], 7u);
    EXPECT_EQ(limbs[2], 9u);
}

}  // namespace
