// SPDX-License-Identifier: MIT
// Duplicate, Abs and Negate through the method table: values, which object
// lands in the result slot, counts, and the sizes of copies.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host.h"

namespace {

using host::Held;
using host::Lib;
using Slot = decltype(&BigNumberMethods::Abs);

// A number from decimal or "0x" text, or a shared constant as the byte
// reader hands it out (one byte 0x00 or 0xFF).
BigNumber* Operand(const char* text) {
    // The two constant names are recognised first, since they are not number text; anything else
    // goes to FromDecimal.
    bool zero = std::strcmp(text, "ZeroNumber") == 0, minusOne = std::strcmp(text, "MinusOneNumber") == 0;
    if (!zero && !minusOne) return host::FromDecimal(text);
    BigNumber* n = nullptr;
    const uint8_t byte = minusOne ? 0xFF : 0x00;
    // The rows naming a constant depend on getting the shared object itself, so any other answer
    // ends the run. The fatal ASSERT macros need a function returning void, hence the abort.
    if (Lib().BigNumberFromPByte(&n, &byte, 1, 1) != S_OK || !host::IsSharedConstant(n)) std::abort();
    return n;
}

// What the result slot must hold afterwards: the receiver itself, a new object with a count of 1,
// or the shared zero.
enum class Lands { Receiver, Fresh, ZeroConstant };

TEST(SignOperations, HandBackTheReceiverOrACopyWithTheNewSign) {
    const struct {
        const char* method;
        Slot slot;
        const char* a;
        Lands lands;
        const char* value;
        // For example, 2^64 has 65 bits and fills 3 limbs, so its copy has capacity 3; 2^96 needs
        // 4 limbs and gets 5. The rows with 0 here make no copy, and their capacity is not
        // compared.
        int32_t capacity;  // of a copy: the receiver's Used, rounded up to odd
    } cases[] = {
        {"Duplicate", &BigNumberMethods::Duplicate, "-0x10000000000000000", Lands::Receiver, "-0x10000000000000000", 0},
        {"Duplicate", &BigNumberMethods::Duplicate, "ZeroNumber", Lands::Receiver, "0", 0},
        {"Duplicate", &BigNumberMethods::Duplicate, "MinusOneNumber", Lands::Receiver, "-1", 0},
        {"Abs", &BigNumberMethods::Abs, "5", Lands::Receiver, "5", 0},
        {"Abs", &BigNumberMethods::Abs, "0", Lands::Receiver, "0", 0},
        {"Abs", &BigNumberMethods::Abs, "ZeroNumber", Lands::Receiver, "0", 0},
        {"Abs", &BigNumberMethods::Abs, "-5", Lands::Fresh, "5", 1},
        {"Abs", &BigNumberMethods::Abs, "MinusOneNumber", Lands::Fresh, "1", 1},  // not the constant one
        {"Abs", &BigNumberMethods::Abs, "-0x10000000000000000", Lands::Fresh, "0x10000000000000000", 3},
        {"Negate", &BigNumberMethods::Negate, "0", Lands::ZeroConstant, "0", 0},  // whatever object held it
        {"Negate", &BigNumberMethods::Negate, "ZeroNumber", Lands::ZeroConstant, "0", 0},
        {"Negate", &BigNumberMethods::Negate, "5", Lands::Fresh, "-5", 1},
        {"Negate", &BigNumberMethods::Negate, "-5", Lands::Fresh, "5", 1},
        {"Negate", &BigNumberMethods::Negate, "MinusOneNumber", Lands::Fresh, "1", 1},
        {"Negate", &BigNumberMethods::Negate, "0xFFFFFFFFFFFFFFFFFFFFFFFF", Lands::Fresh, "-0xFFFFFFFFFFFFFFFFFFFFFFFF", 3},
        {"Negate", &BigNumberMethods::Negate, "-0x1000000000000000000000000", Lands::Fresh, "0x1000000000000000000000000", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + c.a + ")");
        Held a(Operand(c.a));
        Held old(host::MakeNumber(99));
        // The count is now 2: one reference belongs to old, the other to the raw slot passed to
        // the call. The call may use up only the slot's, which leaves old readable for the check
        // below.
        old->Methods->AddRef(old.get());
        BigNumber* occupant = old.get();
        int32_t count = a->RefCount;

        ASSERT_EQ((a->Methods->*c.slot)(a.get(), &occupant), S_OK);
        // Takes over the reference the call stored, so it is dropped at the end of the round.
        Held result(occupant);
        EXPECT_EQ(old->RefCount, 1);  // the old occupant released once
        EXPECT_TRUE(host::HasDecimal(occupant, c.value));
        switch (c.lands) {
            case Lands::Receiver:
                EXPECT_EQ(occupant, a.get());
                // A counted receiver goes from 1 to 2, the slot being its second holder. A shared
                // constant stays at -1.
                EXPECT_EQ(a->RefCount, count > 0 ? count + 1 : -1);
                break;
            case Lands::Fresh:
                EXPECT_NE(occupant, a.get());
                EXPECT_EQ(occupant->RefCount, 1);
                EXPECT_EQ(occupant->Capacity, c.capacity);
                EXPECT_EQ(a->RefCount, count);
                break;
            case Lands::ZeroConstant:
                EXPECT_TRUE(host::IsSharedConstant(occupant));
                EXPECT_EQ(a->RefCount, count);
                break;
        }
    }
}

// Here the slot's old occupant and the result are one object. It gains a reference as the result
// and loses one as the occupant, ending at 1 again; losing it first would destroy the number while
// it is still needed.
TEST(SignOperations, HandingBackTheReceiverTheSlotHoldsChangesNothing) {
    for (Slot slot : {&BigNumberMethods::Duplicate, &BigNumberMethods::Abs}) {
        Held a(host::MakeNumber(12));
        BigNumber* receiver = a.get();
        ASSERT_EQ((a->Methods->*slot)(a.get(), a.slot()), S_OK);
        EXPECT_EQ(a.get(), receiver);
        EXPECT_EQ(a->RefCount, 1);
        EXPECT_TRUE(host::HasValue(a.get(), 12));
    }
    // Starting from an empty slot there is no occupant to release, so the second holder shows up
    // as a count of 2.
    Held a(host::MakeNumber(12)), duplicate;
    ASSERT_EQ(a->Methods->Duplicate(a.get(), duplicate.slot()), S_OK);
    EXPECT_EQ(a->RefCount, 2);
}

// A copy is complete before the slot's old occupant goes, so the receiver
// may be held by the result slot alone.
TEST(SignOperations, ACopyMayReplaceAReceiverThatOnlyTheSlotHolds) {
    const struct {
        const char* name;
        Slot slot;
        const char* expected;
    } cases[] = {
        {"Abs", &BigNumberMethods::Abs, "0xFFFFFFFF00000000FFFFFFFF"},
        {"Negate", &BigNumberMethods::Negate, "0xFFFFFFFF00000000FFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Held a(host::FromDecimal("-0xFFFFFFFF00000000FFFFFFFF"));
        // The slot holds the receiver's sole reference, so storing the copy ends the receiver's
        // life. From here on, a refers to the copy, which is why its value and count are read
        // through a.
        ASSERT_EQ((a->Methods->*c.slot)(a.get(), a.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(a.get(), c.expected));
        EXPECT_EQ(a->RefCount, 1);
    }
}

}  // namespace
