// SPDX-License-Identifier: MIT
// Multiplication by 32-bit words, through the table as a host calls it: a
// table of edge cases that also tells new numbers from ZeroNumber, the
// receiver's own slot as the result slot, the longest receiver, and the three
// methods against GMP on random operands.
#include <gmp.h>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

// Puts three table methods with different word types behind one signature, so the tests can loop
// over them. The word travels as a Limb and each call lambda casts it where needed, while oracle
// computes the same product with GMP into out.
struct Method {
    const char* name;
    bool signedWord;
    bool zeroReceiverGivesZeroNumber;  // only MulIntLimb tests the receiver
    HRESULT (*call)(BigNumber*, Limb, BigNumber**);
    void (*oracle)(mpz_t out, const mpz_t receiver, Limb word);
};

const Method kMulLimb{"MulLimb", false, false,
                      [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->MulLimb(n, w, r); },
                      [](mpz_t o, const mpz_t a, Limb w) { mpz_mul_ui(o, a, w); }};
const Method kMulLimbU{"MulLimbU", false, false,
                       [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->MulLimbU(n, w, r); },
                       [](mpz_t o, const mpz_t a, Limb w) {
                           // MulLimbU multiplies the receiver's magnitude, so its oracle drops the
                           // sign first: -3 by 4 must give 12, not -12.
                           mpz_abs(o, a);
                           mpz_mul_ui(o, o, w);
                       }};
// The same 32 bits are read as signed in both lambdas, so the word 0xFFFFFFFF multiplies by -1
// here but by 4294967295 in the other two methods.
const Method kMulIntLimb{"MulIntLimb", true, true,
                         [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->MulIntLimb(n, IntLimb(w), r); },
                         [](mpz_t o, const mpz_t a, Limb w) { mpz_mul_si(o, a, IntLimb(w)); }};
const Method* const kMethods[] = {&kMulLimb, &kMulLimbU, &kMulIntLimb};

bool ExpectsZeroNumber(const Method& m, const BigNumber* receiver, Limb word) {
    // Zero is one limb holding 0, so both conditions are needed: a longer number may also have a
    // zero lowest limb, as 0x100000000 does.
    bool zeroReceiver = receiver->Used == 1 && receiver->Limbs[0] == 0;
    return word == 0 || (m.zeroReceiverGivesZeroNumber && zeroReceiver);
}

// ZeroNumber where the method takes that shortcut, else a new number of n + 1 limbs.
::testing::AssertionResult IsTheRightObject(const Method& m, const BigNumber* receiver, Limb word,
                                            const BigNumber* result) {
    if (ExpectsZeroNumber(m, receiver, word)) {
        if (host::IsSharedConstant(result)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a new number instead of ZeroNumber";
    }
    // The expected size is n + 1 rounded up to an odd number: a receiver of 1 limb gives 2 | 1 =
    // 3, one of 2 limbs gives 3, one of 3 limbs gives 5. It depends on the receiver's length
    // alone, even when the product needs no extra limb.
    return host::IsNewNumberOf(result, int32_t((uint32_t(receiver->Used) + 1) | 1));
}

TEST(MulWord, GivesTheResultsOfTheTable) {
    const int64_t kMin = INT32_MIN;
    const struct {
        const char* receiver;
        const Method& method;
        // The 64-bit type lets a row hold -4 as well as 0xFFFFFFFF; the cast to Limb turns -4 into
        // 0xFFFFFFFC.
        int64_t word;  // cut to 32 bits
        const char* expected;
    } cases[] = {
        {"3", kMulIntLimb, kMin, "-0x180000000"},
        {"-3", kMulIntLimb, -4, "12"},
        {"-1", kMulIntLimb, kMin, "2147483648"},
        {"-0x100000000", kMulIntLimb, -1, "0x100000000"},
        {"0x100000000", kMulIntLimb, -1, "-0x100000000"},
        {"-3", kMulLimbU, 4, "12"},
        {"0xFFFFFFFF", kMulLimb, 0xFFFFFFFF, "0xFFFFFFFE00000001"},
        {"-0xFFFFFFFFFFFFFFFFFFFFFFFF", kMulLimb, 0xFFFFFFFF, "-0xFFFFFFFEFFFFFFFFFFFFFFFF00000001"},
        {"0x100000000000000000000001", kMulLimb, 0xF, "0xf0000000000000000000000f"},
        {"-0x1000000000000000000000001", kMulLimb, 1, "-0x1000000000000000000000001"},
        {"-7", kMulLimb, 1, "-7"},
        // zero products: ZeroNumber for a zero word, and for MulIntLimb a zero receiver
        {"5", kMulLimb, 0, "0"},
        {"-5", kMulLimb, 0, "0"},
        {"-0x1000000000000000000000001", kMulLimbU, 0, "0"},
        {"-5", kMulIntLimb, 0, "0"},
        {"0", kMulIntLimb, 5, "0"},
        {"0", kMulIntLimb, -1, "0"},
        {"0", kMulLimb, 5, "0"},
        {"0", kMulLimbU, 0xFFFFFFFF, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method.name) + " of " + c.receiver + " and " + std::to_string(c.word));
        Held r(host::FromDecimal(c.receiver));
        Held result;
        ASSERT_EQ(c.method.call(r.get(), Limb(c.word), result.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(result.get(), c.expected));
        EXPECT_TRUE(IsTheRightObject(c.method, r.get(), Limb(c.word), result.get()));
        // The product must leave the receiver's value alone and keep no reference to it, even
        // where the product equals it, as in -7 times 1.
        EXPECT_TRUE(host::HasDecimal(r.get(), c.receiver));
        EXPECT_EQ(r->RefCount, 1);
    }
}

TEST(MulWord, ReplacesTheReceiverInItsOwnSlot) {
    for (const Method* m : kMethods) {
        // Zero takes the shared ZeroNumber path and 0xFFFFFFFF the path that builds a new number,
        // so both ways of filling the slot are covered.
        for (Limb word : {Limb(0), Limb(0xFFFFFFFFu)}) {
            SCOPED_TRACE(std::string(m->name) + " by " + std::to_string(word));
            // Two limbs whose product with 0xFFFFFFFF, read as unsigned, lies between 2^64 and
            // 2^65 and so fills the third limb too.
            Held slot(host::MakeNumber(-0x1FFFFFFFFLL));
            BigNumber* receiver = slot.get();
            receiver->Methods->AddRef(receiver);  // our own reference, to watch the count
            ASSERT_EQ(m->call(receiver, word, slot.slot()), S_OK);
            // The count was 2, one reference for the slot and one from AddRef. Replacing the
            // slot's content must release exactly the slot's.
            EXPECT_EQ(receiver->RefCount, 1);
            mpz_t a, e;
            mpz_inits(a, e, nullptr);
            // Reading the receiver here relies on the extra reference, as the slot no longer holds
            // it.
            host::ToMpz(receiver, a);
            m->oracle(e, a, word);
            EXPECT_TRUE(host::HasMpz(slot.get(), e));
            mpz_clears(a, e, nullptr);
            host::Drop(receiver);
        }
    }
}

// MaxLimbs - 1 limbs: the product's n + 1 limbs are too many, but a zero
// word needs no allocation at all.
TEST(MulWord, ReportsTooManyLimbsForTheLongestReceiverWithoutTouchingTheSlot) {
    Held r(host::MakeNumber(std::vector<Limb>(MaxLimbs - 1, 1)));
    for (const Method* m : kMethods) {
        SCOPED_TRACE(m->name);
        Held slot(host::MakeNumber(42));
        BigNumber* old = slot.get();
        // Every limb is 1, so doubling carries nowhere and the product itself would fit in n
        // limbs. The error therefore comes from the size n + 1 = MaxLimbs, not from an actual
        // carry.
        EXPECT_EQ(m->call(r.get(), 2, slot.slot()), E_TOO_MANY_LIMBS);
        // old is a plain pointer without a reference of its own, so it is only used before the
        // next call replaces the slot's content.
        EXPECT_EQ(slot.get(), old);
        EXPECT_TRUE(host::HasValue(old, 42));
        EXPECT_EQ(m->call(r.get(), 0, slot.slot()), S_OK);
        EXPECT_TRUE(host::IsSharedConstant(slot.get()));
    }
}

// 0, +-1, the extremes in both readings, and random words.
Limb DrawWord(host::OperandSource& src) {
    switch (src.Below(8)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 0xFFFFFFFFu;
        case 3: return src.Coin() ? 0x80000000u : 0x7FFFFFFFu;
        // Read as signed this is -2147483647, the neighbour of the minimum, and its magnitude
        // still fits a positive int32_t.
        case 4: return 0x80000001u;
        case 5: return src.HostileLimb();
        default: return src.AnyLimb();
    }
}

TEST(MulWord, AgreesWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, e;
    mpz_inits(a, e, nullptr);
    for (int round = 0; round < 4000; ++round) {
        // Zero is drawn on purpose now and then, because MulIntLimb answers it with ZeroNumber
        // while the other two build a new number.
        Held r(src.Below(10) == 0 ? host::MakeNumber(0) : host::MakeNumber(src.Magnitude(src.Length(50)), src.Coin()));
        Limb word = DrawWord(src);
        host::ToMpz(r.get(), a);
        for (const Method* m : kMethods) {
            m->oracle(e, a, word);
            // The slot starts out occupied, so each call also has to replace an earlier number.
            Held result(host::MakeNumber(42));
            std::string operands = std::string(m->name) + " of " + host::Describe(r.get()) + " and word " +
                                   std::to_string(word);
            ASSERT_EQ(m->call(r.get(), word, result.slot()), S_OK) << operands;
            ASSERT_TRUE(host::HasMpz(result.get(), e)) << operands;
            ASSERT_TRUE(IsTheRightObject(*m, r.get(), word, result.get())) << operands;
        }
        // a was taken before the three calls, so this comparison catches a change made by any of
        // them.
        ASSERT_TRUE(host::HasMpz(r.get(), a)) << "receiver changed";
    }
    mpz_clears(a, e, nullptr);
}

}  // namespace
