// SPDX-License-Identifier: MIT
// Addition and subtraction with 32-bit words, through the table as a host
// calls them: a table of edge cases (shared by every method), the refusals of
// the unsigned subtractions, the receiver's own slot as the result slot, and
// every method against GMP on random operands.
#include <gmp.h>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

// A method producing a number, called with the word's 32 bits; the oracle
// writes the exact result, which SubLimbU refuses when it is negative.
struct Method {
    const char* name;
    // Tells WordToMpz how the oracle reads the 32 bits: 0xFFFFFFFF is -1 when true and 4294967295
    // when false.
    bool signedWord;
    bool sizedToFit;  // SubLimbU allocates n limbs, the others n + 1
    // Takes a Limb even for the signed methods, so that one table can hold them all; their lambdas
    // cast the same bits to IntLimb before the call.
    HRESULT (*call)(BigNumber*, Limb, BigNumber**);
    // The output must not be the same variable as the word, because the magnitude oracles
    // overwrite it before they read the word.
    void (*oracle)(mpz_t out, const mpz_t receiver, const mpz_t word);
};

// The sign of the receiver is dropped before the addition, so -7 and 1 give 8, where mpz_add would
// give -6.
void MagnitudePlusWord(mpz_t o, const mpz_t a, const mpz_t w) {
    mpz_abs(o, a);
    mpz_add(o, o, w);
}
// The result goes below zero when the word exceeds the magnitude, as 3 - 5 = -2. The random test
// takes that sign as its cue to expect a refusal.
void MagnitudeMinusWord(mpz_t o, const mpz_t a, const mpz_t w) {
    mpz_abs(o, a);
    mpz_sub(o, o, w);
}

const Method kAddLimb{"AddLimb", false, false,
                      [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->AddLimb(n, w, r); }, mpz_add};
const Method kAddLimbU{"AddLimbU", false, false,
                       [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->AddLimbU(n, w, r); },
                       MagnitudePlusWord};
const Method kAddIntLimb{"AddIntLimb", true, false,
                         [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->AddIntLimb(n, IntLimb(w), r); },
                         mpz_add};
const Method kSubLimb{"SubLimb", false, false,
                      [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->SubLimb(n, w, r); }, mpz_sub};
const Method kLimbSub{"LimbSub", false, false,
                      [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->LimbSub(n, w, r); },
                      [](mpz_t o, const mpz_t a, const mpz_t w) { mpz_sub(o, w, a); }};
const Method kSubLimbU{"SubLimbU", false, true,
                       [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->SubLimbU(n, w, r); },
                       MagnitudeMinusWord};
const Method kSubIntLimb{"SubIntLimb", true, false,
                         [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->SubIntLimb(n, IntLimb(w), r); },
                         mpz_sub};
const Method kIntLimbSub{"IntLimbSub", true, false,
                         [](BigNumber* n, Limb w, BigNumber** r) { return n->Methods->IntLimbSub(n, IntLimb(w), r); },
                         [](mpz_t o, const mpz_t a, const mpz_t w) { mpz_sub(o, w, a); }};

// Pointers to the named constants, so the loops here and the rows of the case table, which bind to
// them by reference, share one definition of each method.
const Method* const kMethods[] = {&kAddLimb, &kAddLimbU, &kSubLimb,    &kLimbSub,
                                  &kSubLimbU, &kAddIntLimb, &kSubIntLimb, &kIntLimbSub};

void WordToMpz(const Method& m, Limb w, mpz_t out) {
    if (m.signedWord) {
        mpz_set_si(out, IntLimb(w));
    } else {
        mpz_set_ui(out, w);
    }
}

// The capacity follows the receiver's length, not the result's, and "| 1" raises an even count to
// the next odd one. A one-limb receiver gives 1 + 1 = 2, hence 3, even if the result is zero;
// SubLimbU gives 1. With two limbs both come to 3.
int32_t ExpectedCapacity(const Method& m, const BigNumber* receiver) {
    return int32_t((uint32_t(receiver->Used) + (m.sizedToFit ? 0 : 1)) | 1);
}

TEST(AddWord, GivesTheResultsOfTheTableAsNewNumbers) {
    // Held in 64 bits like the word column, so it prints as a negative number in the trace and is
    // cut to 0x80000000 only at the call.
    const int64_t kMin = INT32_MIN;
    const struct {
        const char* receiver;
        const Method& method;
        // Wide enough for both -1 and 0xFFFFFFFF, which become the same Limb; the row's method
        // decides which of the two is meant.
        int64_t word;  // cut to 32 bits
        const char* expected;
    } cases[] = {
        // adding 0 still builds a new number
        {"7", kAddLimb, 0, "7"},
        {"0", kAddLimb, 0, "0"},
        {"-0x100000000", kSubIntLimb, 0, "-0x100000000"},
        // carries across a limb boundary, and borrows that drop a limb
        {"0xFFFFFFFF", kAddLimb, 1, "0x100000000"},
        {"0xFFFFFFFFFFFFFFFFFFFFFFFF", kAddLimb, 1, "0x1000000000000000000000000"},
        {"-0xFFFFFFFFFFFFFFFF", kSubLimb, 1, "-0x10000000000000000"},
        {"0x100000000", kAddIntLimb, -1, "0xFFFFFFFF"},
        {"-0x100000000", kAddLimb, 1, "-0xFFFFFFFF"},
        {"-0x100000000", kAddLimb, 0xFFFFFFFF, "-1"},
        {"0x100000000", kSubLimb, 0xFFFFFFFF, "1"},
        {"0x10000000000000000", kSubLimb, 1, "0xFFFFFFFFFFFFFFFF"},
        {"0x10000000000000000", kIntLimbSub, -1, "-0x10000000000000001"},
        {"0x10000000000000000", kLimbSub, 1, "-0xFFFFFFFFFFFFFFFF"},
        {"-0x10000000000000000", kLimbSub, 1, "0x10000000000000001"},
        {"0x100000000", kSubLimbU, 1, "0xFFFFFFFF"},
        {"-0x10000000000000000", kSubLimbU, 1, "0xFFFFFFFFFFFFFFFF"},
        {"-0xFFFFFFFF", kLimbSub, 0xFFFFFFFF, "0x1FFFFFFFE"},
        {"-0xFFFFFFFF", kAddIntLimb, kMin, "-0x17FFFFFFF"},
        {"0x100000000", kSubIntLimb, kMin, "0x180000000"},
        // equal magnitudes cancel to a zero that is never negative
        {"5", kAddIntLimb, -5, "0"},
        {"-5", kAddIntLimb, 5, "0"},
        {"-5", kAddLimb, 5, "0"},
        {"5", kSubLimb, 5, "0"},
        {"5", kLimbSub, 5, "0"},
        {"-5", kSubIntLimb, -5, "0"},
        {"5", kIntLimbSub, 5, "0"},
        {"-2147483648", kIntLimbSub, kMin, "0"},
        {"-2147483648", kAddLimbU, 0, "2147483648"},
        {"-5", kSubLimbU, 5, "0"},
        {"0", kIntLimbSub, 0, "0"},
        {"0", kLimbSub, 0, "0"},
        // the larger magnitude decides the sign
        {"-5", kAddLimb, 7, "2"},
        {"-7", kAddLimb, 5, "-2"},
        {"0", kSubLimb, 1, "-1"},
        {"3", kSubLimb, 0xFFFFFFFF, "-0xFFFFFFFC"},
        {"5", kLimbSub, 0, "-5"},
        {"-5", kLimbSub, 0, "5"},
        {"5", kLimbSub, 7, "2"},
        {"-5", kIntLimbSub, 0, "5"},
        {"3", kIntLimbSub, -5, "-8"},
        {"-3", kIntLimbSub, -5, "-2"},
        {"-7", kIntLimbSub, -5, "2"},
        {"0", kAddIntLimb, kMin, "-2147483648"},
        {"0", kSubIntLimb, kMin, "2147483648"},
        {"0", kIntLimbSub, kMin, "-2147483648"},
        {"-1", kSubIntLimb, kMin, "2147483647"},
        {"-1", kIntLimbSub, kMin, "-2147483647"},
        {"1", kSubIntLimb, 2, "-1"},
        {"-0xFFFFFFFF", kSubIntLimb, kMin, "-0x7FFFFFFF"},
        // the unsigned methods read the magnitude
        {"-7", kAddLimbU, 1, "8"},
        {"-0xFFFFFFFF", kAddLimbU, 1, "0x100000000"},
        {"-7", kSubLimbU, 5, "2"},
    };
    mpz_t before, after;
    // The argument list is variadic, so GMP finds its end only by the closing null pointer.
    mpz_inits(before, after, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method.name) + " of " + c.receiver + " and " + std::to_string(c.word));
        Held r(host::FromDecimal(c.receiver));
        // Copied out before the call, so that a method working on the receiver's own limbs would
        // show in the comparison below.
        host::ToMpz(r.get(), before);
        Held result;
        ASSERT_EQ(c.method.call(r.get(), Limb(c.word), result.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(result.get(), c.expected));
        EXPECT_TRUE(host::IsNewNumberOf(result.get(), ExpectedCapacity(c.method, r.get())));
        host::ToMpz(r.get(), after);
        EXPECT_EQ(mpz_cmp(before, after), 0) << "receiver changed";
        // The result must not hold on to its receiver, even where the value is unchanged, as when
        // adding 0.
        EXPECT_EQ(r->RefCount, 1);
    }
    mpz_clears(before, after, nullptr);
}

TEST(AddWord, ReplacesTheReceiverInItsOwnSlot) {
    for (const Method* m : kMethods) {
        SCOPED_TRACE(m->name);
        // Two limbs, 1 over 0xFFFFFFFF, and negative: the signed and the magnitude methods give
        // different answers for the word 3, and SubLimbU still has a non-negative result,
        // 0x1FFFFFFFC.
        Held slot(host::MakeNumber(-0x1FFFFFFFFLL));
        BigNumber* receiver = slot.get();
        // The call releases what the slot held. Without this second reference the receiver would
        // be gone by the time its count and value are read; with it the count goes from 2 to 1.
        receiver->Methods->AddRef(receiver);  // our own reference, to watch the count
        ASSERT_EQ(m->call(receiver, 3, slot.slot()), S_OK);
        // A different pointer shows that the sum was built as a new number and not written over
        // the receiver.
        EXPECT_NE(slot.get(), receiver);
        EXPECT_EQ(receiver->RefCount, 1);
        mpz_t a, w, e;
        mpz_inits(a, w, e, nullptr);
        host::ToMpz(receiver, a);
        WordToMpz(*m, 3, w);
        m->oracle(e, a, w);
        EXPECT_TRUE(host::HasMpz(slot.get(), e));
        mpz_clears(a, w, e, nullptr);
        // Gives back the reference taken above, the last one once the slot has moved on to the
        // result.
        host::Drop(receiver);
    }
}

TEST(SubLimbU, RefusesANegativeResultAndLeavesTheSlotAlone) {
    // Only receivers below 2^32 can be refused, since any longer magnitude exceeds every word. The
    // last row misses by one at the top of the range: 0xFFFFFFFE - 0xFFFFFFFF = -1.
    const struct {
        int64_t receiver;
        Limb word;
    } cases[] = {{3, 5}, {-3, 5}, {0, 1}, {0xFFFFFFFE, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receiver);
        Held r(host::MakeNumber(c.receiver));
        // The slot starts with a number of its own, so a refusal that cleared, replaced or
        // released it would be noticed.
        Held slot(host::MakeNumber(42));
        BigNumber* old = slot.get();
        EXPECT_EQ(r->Methods->SubLimbU(r.get(), c.word, slot.slot()), E_INVALIDARG);
        EXPECT_EQ(slot.get(), old);
        EXPECT_EQ(old->RefCount, 1);
        EXPECT_TRUE(host::HasValue(r.get(), c.receiver));
    }
}

TEST(LimbSubU, WritesTheWordOnlyWhenTheMagnitudeFitsBelowIt) {
    // A marker that no successful row expects, so a write on the refusal path cannot pass for an
    // untouched output.
    const Limb kUntouched = 0xA5A5A5A5u;
    // The refused receivers of several limbs have zero low limbs. A method that looked at the
    // lowest limb alone would accept them: 0x100000000 from 0xFFFFFFFF would give 0xFFFFFFFF, and
    // 2^96 from 0 would give 0.
    const struct {
        const char* receiver;
        Limb word;
        HRESULT hr;
        Limb expected;
    } cases[] = {
        {"-3", 5, S_OK, 2},
        {"5", 5, S_OK, 0},
        {"0", 0, S_OK, 0},
        {"0", 0xFFFFFFFF, S_OK, 0xFFFFFFFF},
        {"-0xFFFFFFFF", 0xFFFFFFFF, S_OK, 0},
        {"6", 5, E_INVALIDARG, kUntouched},
        {"0x100000000", 0xFFFFFFFF, E_INVALIDARG, kUntouched},
        {"-0x100000000", 7, E_INVALIDARG, kUntouched},
        {"0x1000000000000000000000000", 0, E_INVALIDARG, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.receiver) + " from " + std::to_string(c.word));
        Held r(host::FromDecimal(c.receiver));
        Limb out = kUntouched;
        EXPECT_EQ(r->Methods->LimbSubU(r.get(), c.word, &out), c.hr);
        EXPECT_EQ(out, c.expected);
    }
}

// A receiver of MaxLimbs - 1 limbs: n + 1 limbs are too many, n are not.
TEST(AddWord, ReportsTooManyLimbsForTheLongestReceiverWithoutTouchingTheSlot) {
    std::vector<Limb> limbs(MaxLimbs - 1, 0xFFFFFFFFu);
    Held r(host::MakeNumber(limbs));
    for (const Method* m : kMethods) {
        SCOPED_TRACE(m->name);
        Held slot(host::MakeNumber(42));
        BigNumber* old = slot.get();
        // The limit is applied to the n + 1 limbs a method asks for, not to the result: SubLimb is
        // refused here although all ones less 1 would fit in n limbs.
        HRESULT hr = m->call(r.get(), 1, slot.slot());
        if (m->sizedToFit) {
            // All ones less 1 borrows nothing from the second limb, so the length stays and only
            // the lowest limb changes, to 0xFFFFFFFE.
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(slot->Used, MaxLimbs - 1);
            EXPECT_EQ(slot->Limbs[0], 0xFFFFFFFEu);
        } else {
            EXPECT_EQ(hr, E_TOO_MANY_LIMBS);
            EXPECT_EQ(slot.get(), old);
            EXPECT_TRUE(host::HasValue(old, 42));
        }
    }
}

// Two of the eight cases are set aside for zero and for one-limb receivers, which random lengths
// would seldom give. The caller owns the number returned.
BigNumber* DrawReceiver(host::OperandSource& src) {
    switch (src.Below(8)) {
        case 0: return host::MakeNumber(0);
        // Setting the low bit keeps the limb from being zero, so the random sign never lands on a
        // zero.
        case 1: return host::MakeNumber({src.HostileLimb() | 1}, src.Coin());
        default: return host::MakeNumber(src.Magnitude(src.Length(50)), src.Coin());
    }
}

TEST(AddWord, AgreesWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, w, e;
    mpz_inits(a, w, e, nullptr);
    for (int round = 0; round < 4000; ++round) {
        Held r(DrawReceiver(src));
        // For a one-limb receiver the lowest limb is the whole magnitude, so a word drawn from it
        // can bring out cancellation, a change of sign and SubLimbU's refusal.
        Limb word = src.WordNear(r->Limbs[0]);
        host::ToMpz(r.get(), a);
        for (const Method* m : kMethods) {
            // Converted afresh for each method, because the same 32 bits can stand for a different
            // number in the signed ones.
            WordToMpz(*m, word, w);
            m->oracle(e, a, w);
            Held result(host::MakeNumber(42));
            BigNumber* old = result.get();
            HRESULT hr = m->call(r.get(), word, result.slot());
            std::string operands = std::string(m->name) + " of " + host::Describe(r.get()) + " and " + host::Describe(w);
            // sizedToFit serves here as the mark of SubLimbU, the one method in the table that has
            // it; the others must return a negative result as a number.
            if (mpz_sgn(e) < 0 && m->sizedToFit) {
                ASSERT_EQ(hr, E_INVALIDARG) << operands;
                ASSERT_EQ(result.get(), old) << operands;
                continue;
            }
            ASSERT_EQ(hr, S_OK) << operands;
            ASSERT_TRUE(host::HasMpz(result.get(), e)) << operands;
            ASSERT_TRUE(host::IsNewNumberOf(result.get(), ExpectedCapacity(*m, r.get()))) << operands;
        }
        // LimbSubU: w - |receiver| when that fits a Limb
        mpz_abs(e, a);
        // The difference never exceeds the word, so its sign alone decides whether it fits: a
        // negative one must be refused, and any other can be read back in full by mpz_get_ui.
        mpz_ui_sub(e, word, e);
        Limb out = 0xA5A5A5A5u;
        HRESULT hr = r->Methods->LimbSubU(r.get(), word, &out);
        if (mpz_sgn(e) < 0) {
            ASSERT_EQ(hr, E_INVALIDARG) << "LimbSubU of " << host::Describe(r.get()) << " from " << word;
            ASSERT_EQ(out, 0xA5A5A5A5u);
        } else {
            ASSERT_EQ(hr, S_OK) << "LimbSubU of " << host::Describe(r.get()) << " from " << word;
            ASSERT_EQ(out, mpz_get_ui(e));
        }
        // One comparison after all the calls of the round is enough, since a was taken before the
        // first of them and nothing has written to it since.
        ASSERT_TRUE(host::HasMpz(r.get(), a)) << "receiver changed";
    }
    mpz_clears(a, w, e, nullptr);
}

}  // namespace
