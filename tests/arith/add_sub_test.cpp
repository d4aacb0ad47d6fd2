// SPDX-License-Identifier: MIT
// Addition and subtraction of two numbers, signed and unsigned, through the
// method table: values, which object lands in the result slot, what the
// slot's old occupant and the operands' counts go through, and the sizes of
// new results.
#include <gmp.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using host::Lib;
using Slot = decltype(&BigNumberMethods::Add);

// A number from decimal or "0x" text, or the shared zero as the byte reader
// hands it out.
BigNumber* Operand(const char* text) {
    if (std::strcmp(text, "ZeroNumber") != 0) return host::FromDecimal(text);
    BigNumber* n = nullptr;
    const uint8_t zero = 0;
    if (Lib().BigNumberFromPByte(&n, &zero, 1, 0) != S_OK || !host::IsSharedConstant(n)) std::abort();
    return n;
}

enum class Lands { Receiver, Other, Fresh, ZeroConstant, Refused };

struct Case {
    const char* a;
    const char* b;  // null: b is the very object a
    Lands lands;
    const char* value;  // the stored result, sign included
    int32_t capacity;   // of a fresh result
};

// Each call starts with a slot holding an unrelated number that the test
// also owns, so that releasing it (once, and only on success) shows.
void CheckCases(const char* method, Slot slot, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(method) + "(" + c.a + ", " + (c.b ? c.b : "the same object") + ")");
        Held a(Operand(c.a)), other(c.b ? Operand(c.b) : nullptr);
        BigNumber* b = c.b ? other.get() : a.get();
        Held old(host::MakeNumber(99));
        old->Methods->AddRef(old.get());
        BigNumber* occupant = old.get();
        int32_t aCount = a->RefCount, bCount = b->RefCount;

        HRESULT hr = (a->Methods->*slot)(a.get(), b, &occupant);
        Held result(occupant);

        if (c.lands == Lands::Refused) {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_EQ(occupant, old.get());
            EXPECT_EQ(old->RefCount, 2);
            EXPECT_EQ(a->RefCount, aCount);
            EXPECT_EQ(b->RefCount, bCount);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(old->RefCount, 1);
        EXPECT_TRUE(host::HasDecimal(occupant, c.value));
        switch (c.lands) {
            case Lands::Receiver:
                EXPECT_EQ(occupant, a.get());
                EXPECT_EQ(a->RefCount, aCount + 1);
                break;
            case Lands::Other:
                EXPECT_EQ(occupant, b);
                EXPECT_EQ(b->RefCount, bCount + 1);
                break;
            case Lands::Fresh:
                EXPECT_NE(occupant, a.get());
                EXPECT_NE(occupant, b);
                EXPECT_EQ(occupant->RefCount, 1);
                EXPECT_EQ(occupant->Capacity, c.capacity);
                break;
            case Lands::ZeroConstant:
                EXPECT_TRUE(host::IsSharedConstant(occupant));
                break;
            case Lands::Refused:
                break;
        }
        if (c.lands != Lands::Receiver) EXPECT_EQ(a->RefCount, aCount);
        if (c.lands != Lands::Other && c.b) EXPECT_EQ(b->RefCount, bCount);
    }
}

// Capacities: a computing path asks for the longer Used + 1 limbs, and
// AllocNumber rounds up to odd, so 1-limb operands give 3 and 3-limb ones 5.
constexpr const char* kThreeLimbsOfOnes = "0xFFFFFFFFFFFFFFFFFFFFFFFF";
constexpr const char* kTwoTo96 = "0x1000000000000000000000000";

TEST(Add, TakesEveryShortcutAndKernelPath) {
    CheckCases("Add", &BigNumberMethods::Add, {
        {"0x80000000", nullptr, Lands::Fresh, "0x100000000", 3},  // doubled into a new limb
        {"-7", nullptr, Lands::Fresh, "-14", 3},
        {"ZeroNumber", nullptr, Lands::Fresh, "0", 3},  // a new zero, not the constant
        {kThreeLimbsOfOnes, nullptr, Lands::Fresh, "0x1FFFFFFFFFFFFFFFFFFFFFFFE", 5},
        {"5", "0", Lands::Receiver, "5", 0},
        {"-5", "ZeroNumber", Lands::Receiver, "-5", 0},
        {"0", "5", Lands::Other, "5", 0},
        {"0", "-0x10000000000000000", Lands::Other, "-0x10000000000000000", 0},
        {"0", "0", Lands::Receiver, "0", 0},  // two zero objects: the receiver
        {"5", "-5", Lands::ZeroConstant, "0", 0},
        {"-0x10000000000000000", "0x10000000000000000", Lands::ZeroConstant, "0", 0},
        {"0xFFFFFFFF", "1", Lands::Fresh, "0x100000000", 3},
        {"0x100000000", "-1", Lands::Fresh, "0xFFFFFFFF", 3},
        {"-3", "5", Lands::Fresh, "2", 3},
        {"3", "-5", Lands::Fresh, "-2", 3},
        {"1", kThreeLimbsOfOnes, Lands::Fresh, kTwoTo96, 5},  // the longer operand second
        {"-0xFFFFFFFFFFFFFFFFFFFFFFFF", "-1", Lands::Fresh, "-0x1000000000000000000000000", 5},
        {kTwoTo96, "-1", Lands::Fresh, kThreeLimbsOfOnes, 5},  // the borrow ripples, a limb cancels
        {"-1", kTwoTo96, Lands::Fresh, kThreeLimbsOfOnes, 5},
        {"0x500000000", "-0x4FFFFFFFF", Lands::Fresh, "1", 3},  // equal lengths: the limbs decide
        {"0x700000000", "-0x200000005", Lands::Fresh, "0x4FFFFFFFB", 3},  // equal lengths, the top limb stays
        {"-0x500000000", "0x4FFFFFFFF", Lands::Fresh, "-1", 3},
        {"0x4FFFFFFFF", "-0x500000000", Lands::Fresh, "-1", 3},
    });
}

TEST(AddU, AddsMagnitudesAndHandsBackAZeroSummandsPartner) {
    CheckCases("AddU", &BigNumberMethods::AddU, {
        {"-7", nullptr, Lands::Fresh, "14", 3},
        {"-0x80000000", nullptr, Lands::Fresh, "0x100000000", 3},
        {"ZeroNumber", nullptr, Lands::Fresh, "0", 3},
        {"-5", "0", Lands::Receiver, "-5", 0},  // with its own sign
        {"0", "-5", Lands::Other, "-5", 0},
        {"-5", "3", Lands::Fresh, "8", 3},
        {"5", "-5", Lands::Fresh, "10", 3},
        {"-5", "-5", Lands::Fresh, "10", 3},
        {"-0xFFFFFFFF", kThreeLimbsOfOnes, Lands::Fresh, "0x10000000000000000FFFFFFFE", 5},
    });
}

TEST(Sub, TakesEveryShortcutAndKernelPath) {
    CheckCases("Sub", &BigNumberMethods::Sub, {
        {"5", nullptr, Lands::ZeroConstant, "0", 0},
        {"-0x10000000000000000", nullptr, Lands::ZeroConstant, "0", 0},
        {"5", "0", Lands::Receiver, "5", 0},
        {"-5", "0", Lands::Receiver, "-5", 0},
        {"0", "0", Lands::Receiver, "0", 0},
        {"0", "5", Lands::Fresh, "-5", 1},  // the copy of b has b's length
        {"0", "-5", Lands::Fresh, "5", 1},
        {"ZeroNumber", "-0xFFFFFFFFFFFFFFFFFFFFFFFF", Lands::Fresh, kThreeLimbsOfOnes, 3},
        {"3", "5", Lands::Fresh, "-2", 3},
        {"-3", "-5", Lands::Fresh, "2", 3},
        {"-3", "5", Lands::Fresh, "-8", 3},
        {"3", "-5", Lands::Fresh, "8", 3},
        {"7", "7", Lands::ZeroConstant, "0", 0},
        {"-0x10000000000000000", "-0x10000000000000000", Lands::ZeroConstant, "0", 0},
        {"0x10000000000000000", "1", Lands::Fresh, "0xFFFFFFFFFFFFFFFF", 5},
        {"1", "0x10000000000000000", Lands::Fresh, "-0xFFFFFFFFFFFFFFFF", 5},
        {"0xFFFFFFFF", "-1", Lands::Fresh, "0x100000000", 3},
        {"-1", kThreeLimbsOfOnes, Lands::Fresh, "-0x1000000000000000000000000", 5},
        {"-0x500000000", "-0x4FFFFFFFF", Lands::Fresh, "-1", 3},
        {"-0x4FFFFFFFF", "-0x500000000", Lands::Fresh, "1", 3},
    });
}

TEST(SubU, SubtractsMagnitudesAndRefusesASmallerMinuend) {
    CheckCases("SubU", &BigNumberMethods::SubU, {
        {"5", nullptr, Lands::ZeroConstant, "0", 0},
        {"-5", "0", Lands::Receiver, "-5", 0},  // with its own sign
        {"0", "0", Lands::Receiver, "0", 0},
        {"3", "5", Lands::Refused, nullptr, 0},
        {"0", "5", Lands::Refused, nullptr, 0},
        {"-3", "5", Lands::Refused, nullptr, 0},
        {"1", "0x100000000", Lands::Refused, nullptr, 0},
        {"0x4FFFFFFFF", "-0x500000000", Lands::Refused, nullptr, 0},
        {"-5", "3", Lands::Fresh, "2", 3},
        {"5", "-5", Lands::ZeroConstant, "0", 0},
        {"0x10000000000000000", "-1", Lands::Fresh, "0xFFFFFFFFFFFFFFFF", 5},
        {"-0x500000000", "0x4FFFFFFFF", Lands::Fresh, "1", 3},
    });
}

const struct {
    const char* name;
    Slot slot;
} kMethods[] = {
    {"Add", &BigNumberMethods::Add},
    {"AddU", &BigNumberMethods::AddU},
    {"Sub", &BigNumberMethods::Sub},
    {"SubU", &BigNumberMethods::SubU},
};

TEST(AddSub, HandingBackTheOperandTheSlotHoldsChangesNothing) {
    for (const auto& m : kMethods) {
        SCOPED_TRACE(m.name);
        Held a(host::MakeNumber(-5)), zero(host::MakeNumber(0));
        BigNumber* receiver = a.get();
        ASSERT_EQ((a->Methods->*m.slot)(a.get(), zero.get(), a.slot()), S_OK);
        EXPECT_EQ(a.get(), receiver);
        EXPECT_EQ(a->RefCount, 1);
        EXPECT_TRUE(host::HasValue(a.get(), -5));
    }
    Held zero(host::MakeNumber(0)), b(host::MakeNumber(7));
    BigNumber* other = b.get();
    ASSERT_EQ(zero->Methods->Add(zero.get(), b.get(), b.slot()), S_OK);
    EXPECT_EQ(b.get(), other);
    EXPECT_EQ(b->RefCount, 1);
}

// The slot's occupant may be an operand whose only reference is the slot:
// the result must be complete before that operand is released.
TEST(AddSub, AResultMayReplaceAnOperandThatOnlyTheSlotHolds) {
    const struct {
        const char* name;
        Slot slot;
        const char* expected;
    } cases[] = {
        {"Add", &BigNumberMethods::Add, "0xFFFFFFFFFFFFFFFFFFFFFFFE"},
        {"AddU", &BigNumberMethods::AddU, "0x1000000000000000000000000"},
        {"Sub", &BigNumberMethods::Sub, "0x1000000000000000000000000"},
        {"SubU", &BigNumberMethods::SubU, "0xFFFFFFFFFFFFFFFFFFFFFFFE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool receiverInSlot : {true, false}) {
            Held a(host::FromDecimal(kThreeLimbsOfOnes)), b(host::MakeNumber(-1));
            Held& holder = receiverInSlot ? a : b;
            ASSERT_EQ((a->Methods->*c.slot)(a.get(), b.get(), holder.slot()), S_OK);
            EXPECT_TRUE(host::HasDecimal(holder.get(), c.expected));
            EXPECT_EQ(holder->RefCount, 1);
        }
    }
}

// Every computing path asks for the longer Used + 1 limbs, which for
// operands of MaxLimbs - 1 limbs is MaxLimbs: refused before any limb is
// touched, with or without a carry, on either kernel path.
TEST(AddSub, OperandsOfMaxLimbsMinusOneLimbsGiveTooManyLimbs) {
    auto huge = [](Limb fill, bool negative) {
        BigNumber* n = nullptr;
        if (Lib().BigNumberAlloc(&n, 4 * (MaxLimbs - 1)) != S_OK) std::abort();
        std::memset(n->Limbs, fill == 0 ? 0x01 : 0xFF, size_t(MaxLimbs - 1) * sizeof(Limb));
        n->Used = MaxLimbs - 1;
        n->Sign = negative ? -1 : 0;
        return n;
    };
    Held ones(huge(0xFFFFFFFFu, false)), small(huge(0, false)), smallNegative(huge(0, true));
    const struct {
        const char* name;
        Slot slot;
        BigNumber* a;
        BigNumber* b;
    } cases[] = {
        {"Add with a carry", &BigNumberMethods::Add, ones.get(), small.get()},
        {"Add without a carry", &BigNumberMethods::Add, small.get(), small.get()},
        {"Add of differing signs", &BigNumberMethods::Add, ones.get(), smallNegative.get()},
        {"AddU", &BigNumberMethods::AddU, ones.get(), smallNegative.get()},
        {"Sub of differing signs", &BigNumberMethods::Sub, small.get(), smallNegative.get()},
        {"Sub of equal signs", &BigNumberMethods::Sub, ones.get(), small.get()},
        {"SubU", &BigNumberMethods::SubU, ones.get(), smallNegative.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Held old(host::MakeNumber(3));
        BigNumber* before = old.get();
        EXPECT_EQ((c.a->Methods->*c.slot)(c.a, c.b, old.slot()), E_TOO_MANY_LIMBS);
        EXPECT_EQ(old.get(), before);
        EXPECT_EQ(old->RefCount, 1);
    }
    EXPECT_EQ(ones->RefCount, 1);
    EXPECT_EQ(small->RefCount, 1);
}

// ---------------------------------------------------------------------------
// All eleven methods of the family against GMP on carry-hostile operands of
// 1 to 100 limbs and both signs, with zero operands, equal magnitudes, equal
// lengths that differ in one limb, and the same object on both sides.

int Signum(long v) { return (v > 0) - (v < 0); }

struct Pair {
    Held a, other;
    BigNumber* b;
};

std::vector<Limb> RandomMagnitude(host::OperandSource& src, uint32_t length) {
    if (src.Below(16) == 0) return {0};
    return src.Magnitude(length);
}

void MakePair(host::OperandSource& src, Pair& p) {
    std::vector<Limb> la = RandomMagnitude(src, src.Length(100)), lb;
    switch (src.Below(8)) {
        case 0: lb = la; break;
        case 1:
            lb = la;
            lb[src.Below(uint32_t(lb.size()))] ^= Limb(1) << src.Below(32);
            if (lb.back() == 0 && lb.size() > 1) lb.back() = 1;
            break;
        case 2: lb = RandomMagnitude(src, uint32_t(la.size())); break;
        default: lb = RandomMagnitude(src, src.Length(100)); break;
    }
    *p.a.slot() = host::MakeNumber(la, src.Coin());
    if (src.Below(10) == 0) {
        p.b = p.a.get();
    } else {
        *p.other.slot() = host::MakeNumber(lb, src.Coin());
        p.b = p.other.get();
    }
}

class Oracle {
public:
    Oracle() { mpz_inits(a, b, absA, absB, expected, nullptr); }
    ~Oracle() { mpz_clears(a, b, absA, absB, expected, nullptr); }
    mpz_t a, b, absA, absB, expected;
};

// Calls a two-operand method into an empty slot; on success the result must
// have the expected value and sign.
void ExpectResult(const char* name, Slot slot, BigNumber* a, BigNumber* b, const mpz_t expected) {
    SCOPED_TRACE(name);
    Held result;
    ASSERT_EQ((a->Methods->*slot)(a, b, result.slot()), S_OK);
    EXPECT_TRUE(host::HasMpz(result.get(), expected));
}

TEST(AddSub, ElevenMethodsAgreeWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Oracle o;
    for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
        Pair p;
        MakePair(src, p);
        BigNumber* a = p.a.get();
        BigNumber* b = p.b;
        bool same = a == b;
        SCOPED_TRACE("a = " + host::Describe(a) + (same ? ", b the same object" : ", b = " + host::Describe(b)));
        host::ToMpz(a, o.a);
        host::ToMpz(b, o.b);
        mpz_abs(o.absA, o.a);
        mpz_abs(o.absB, o.b);
        const BigNumberMethods* m = a->Methods;

        EXPECT_EQ(Signum(m->Compare(a, b)), Signum(mpz_cmp(o.a, o.b)));
        EXPECT_EQ(Signum(m->CompareU(a, b)), Signum(mpz_cmpabs(o.a, o.b)));
        EXPECT_EQ(m->Equals(a, b), mpz_cmp(o.a, o.b) == 0 ? 1 : 0);
        EXPECT_EQ(m->EqualsU(a, b), mpz_cmpabs(o.a, o.b) == 0 ? 1 : 0);

        mpz_add(o.expected, o.a, o.b);
        ExpectResult("Add", &BigNumberMethods::Add, a, b, o.expected);
        mpz_sub(o.expected, o.a, o.b);
        ExpectResult("Sub", &BigNumberMethods::Sub, a, b, o.expected);

        // The unsigned methods hand a zero operand's partner back with its
        // own sign; everything they compute is non-negative.
        bool aZero = mpz_sgn(o.a) == 0, bZero = mpz_sgn(o.b) == 0;
        if (!same && bZero) mpz_set(o.expected, o.a);
        else if (!same && aZero) mpz_set(o.expected, o.b);
        else mpz_add(o.expected, o.absA, o.absB);
        ExpectResult("AddU", &BigNumberMethods::AddU, a, b, o.expected);

        if (!same && !bZero && mpz_cmpabs(o.a, o.b) < 0) {
            Held untouched;
            EXPECT_EQ(m->SubU(a, b, untouched.slot()), E_INVALIDARG);
            EXPECT_EQ(untouched.get(), nullptr);
        } else {
            if (!same && bZero) mpz_set(o.expected, o.a);
            else mpz_sub(o.expected, o.absA, o.absB);
            ExpectResult("SubU", &BigNumberMethods::SubU, a, b, o.expected);
        }

        Held duplicate, absolute, negated;
        ASSERT_EQ(m->Duplicate(a, duplicate.slot()), S_OK);
        EXPECT_EQ(duplicate.get(), a);
        ASSERT_EQ(m->Abs(a, absolute.slot()), S_OK);
        EXPECT_TRUE(host::HasMpz(absolute.get(), o.absA));
        ASSERT_EQ(m->Negate(a, negated.slot()), S_OK);
        mpz_neg(o.expected, o.a);
        EXPECT_TRUE(host::HasMpz(negated.get(), o.expected));
        duplicate.release();
        host::Drop(a);  // the duplicate's reference

        // The operands are as they were, and every reference handed out has
        // come back.
        EXPECT_TRUE(host::HasMpz(a, o.a));
        EXPECT_TRUE(host::HasMpz(b, o.b));
        EXPECT_EQ(a->RefCount, absolute.get() == a ? 2 : 1);  // Abs still holds a non-negative a
        EXPECT_EQ(b->RefCount, same ? a->RefCount : 1);
    }
}

}  // namespace
