// SPDX-License-Identifier: MIT
// And, AndU, Or, OrU and Xor through the method table: values in infinite
// two's complement (the unsigned ones on magnitudes), results that grow by a
// limb or cancel to zero, a new number for every result, and the result slot
// protocol.
#include <gmp.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using host::MakeNumber;

using Slot = decltype(&BigNumberMethods::And);

// Ties one entry of the method table to the GMP function that computes the same result
// independently. The slot is a pointer to member, so it names a position in the table and is only
// resolved against the receiver's own table in Call.
struct Method {
    const char* name;
    Slot slot;
    void (*oracle)(mpz_t r, const mpz_t a, const mpz_t b);
};

// Expected value for AndU, which ignores signs: -12 and 10 give 12 & 10 = 8. The operands are
// copied before taking absolute values because the caller goes on to use a and b, signs included,
// for the other methods.
void AbsAnd(mpz_t r, const mpz_t a, const mpz_t b) {
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    mpz_abs(x, a);
    mpz_abs(y, b);
    mpz_and(r, x, y);
    mpz_clear(x);
    mpz_clear(y);
}

// Same scheme as AbsAnd, for OrU: -12 and 3 give 12 | 3 = 15. Both temporaries are filled before r
// is written.
void AbsOr(mpz_t r, const mpz_t a, const mpz_t b) {
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    mpz_abs(x, a);
    mpz_abs(y, b);
    mpz_ior(r, x, y);
    mpz_clear(x);
    mpz_clear(y);
}

// The order is part of the contract: AllSmallPairsMatchMachineIntegers pairs entry i with element
// i of its own array of expected values. Add or move an entry here and that array must change with
// it.
const Method kMethods[] = {
    {"And", &BigNumberMethods::And, mpz_and},
    {"AndU", &BigNumberMethods::AndU, AbsAnd},
    {"Or", &BigNumberMethods::Or, mpz_ior},
    {"OrU", &BigNumberMethods::OrU, AbsOr},
    {"Xor", &BigNumberMethods::Xor, mpz_xor},
};

// Looks a method up by the name used in the table of edge cases.
const Method& Find(const std::string& name) {
    for (const Method& m : kMethods) {
        if (name == m.name) return m;
    }
    // A misspelled name stops the whole run instead of letting a case pass without having called
    // anything.
    std::abort();
}

// The first operand is the receiver and supplies the table. The result slot is passed through as
// it is, so each test decides what the slot holds before the call.
HRESULT Call(const Method& m, BigNumber* a, BigNumber* b, BigNumber** result) {
    return (a->Methods->*m.slot)(a, b, result);
}

// Every bitwise result is a number of its own: never a constant, never an
// operand handed back.
::testing::AssertionResult IsFreshResult(const BigNumber* r, const BigNumber* a, const BigNumber* b) {
    // Identity is checked before the count, so an operand handed back is reported as such and not
    // as an odd count.
    if (r == a || r == b) return ::testing::AssertionFailure() << "an operand was handed back";
    // A count of 1 means that the caller's slot holds the sole reference; a number also held
    // elsewhere would show a different count.
    if (r->RefCount != 1) return ::testing::AssertionFailure() << "RefCount " << r->RefCount;
    return ::testing::AssertionSuccess();
}

// Worked example for the growing results: -0x80000000 ends in limb 80000000 and -0x80000001 in
// 7FFFFFFF, both with all ones above. The AND leaves a zero limb under those ones, which is
// -0x100000000 and needs a second limb for its magnitude. In the same way 5 Xor -3 is ...0101 ^
// ...1101 = ...1000, or -8.
TEST(Bitwise, EdgeCasesGiveTheTwosComplementResult) {
    const struct {
        const char* method;
        const char *a, *b, *expected;
    } cases[] = {
        {"And", "-1", "255", "255"},
        {"And", "255", "-1", "255"},
        {"And", "-0x100000000", "-1", "-0x100000000"},
        {"And", "-1", "-1", "-1"},
        {"And", "5", "-2", "4"},
        {"And", "6", "3", "2"},
        {"And", "0", "0", "0"},
        {"And", "0", "-1", "0"},
        // two one-limb negatives whose AND needs two limbs
        {"And", "-0x80000000", "-0x80000001", "-0x100000000"},
        {"And", "-0xFFFFFFFF", "-2", "-0x100000000"},
        {"And", "-0xFFFFFFFF", "-0xFFFFFFFF", "-0xFFFFFFFF"},
        {"And", "-0x100000000", "-0x100000001", "-0x200000000"},
        {"And", "-0x100000000", "-0x100000000", "-0x100000000"},
        // the shorter negative operand as receiver: the longer one goes first
        {"And", "-1", "-0x10000000000000000", "-0x10000000000000000"},
        {"And", "0x100000000", "-1", "0x100000000"},
        {"And", "3", "-0x100000000", "0"},
        // a negative receiver with a longer non-negative operand
        {"And", "-0x10000000000000000", "0x3FFFFFFFFFFFFFFFFFFFFFFFF", "0x3FFFFFFFF0000000000000000"},
        {"Or", "-1", "0x123456789ABCDEF0123", "-1"},
        {"Or", "5", "-2", "-1"},
        {"Or", "-6", "3", "-5"},
        {"Or", "5", "-3", "-3"},
        {"Or", "-3", "5", "-3"},
        {"Or", "0", "0", "0"},
        {"Or", "0x100000000", "-1", "-1"},
        {"Or", "-1", "-0x100000000", "-1"},
        {"Or", "1", "-0x10000000000000000", "-0xFFFFFFFFFFFFFFFF"},
        {"Or", "-0x10000000000000000", "-0x10000000000000000", "-0x10000000000000000"},
        {"Or", "0x10000000000000005", "6", "0x10000000000000007"},
        {"Xor", "0xFFFFFFFF", "-1", "-0x100000000"},
        {"Xor", "-1", "0xFFFFFFFF", "-0x100000000"},
        {"Xor", "0xFFFFFFFFFFFFFFFF", "-1", "-0x10000000000000000"},
        {"Xor", "-1", "-0x100000000", "0xFFFFFFFF"},
        {"Xor", "-1", "-0xFFFFFFFF00000000", "0xFFFFFFFEFFFFFFFF"},
        {"Xor", "5", "5", "0"},
        {"Xor", "-5", "-5", "0"},
        {"Xor", "-5", "-3", "6"},
        {"Xor", "5", "-3", "-8"},
        {"Xor", "-3", "5", "-8"},
        {"Xor", "-2", "-3", "3"},
        {"Xor", "5", "-0x100000000", "-0xFFFFFFFB"},
        {"Xor", "0x1000000000000000000000000", "0x1000000000000000000000001", "1"},
        {"AndU", "-12", "10", "8"},
        {"AndU", "-1", "-1", "1"},
        {"AndU", "0x100000000", "-1", "0"},
        {"OrU", "-12", "3", "15"},
        {"OrU", "-0x100000000", "-1", "0x100000001"},
        {"OrU", "0", "0", "0"},
    };
    // Each case gets new operands and an empty result slot, so no case can influence the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.method + " " + c.b);
        Held a(host::FromDecimal(c.a)), b(host::FromDecimal(c.b)), r;
        // This is an ASSERT because the checks below read the number in r, which is there only
        // after a successful call.
        ASSERT_EQ(Call(Find(c.method), a.get(), b.get(), r.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(r.get(), c.expected));
        EXPECT_TRUE(IsFreshResult(r.get(), a.get(), b.get()));
    }
}

// Receiver and argument are the same object here, where returning that object would give the right
// value for And and Or of a number with itself. IsFreshResult rejects this shortcut.
TEST(Bitwise, TheSameObjectOnBothSidesStillGivesANewNumber) {
    for (const char* x : {"0", "-5", "0x10000000000000003", "-0x10000000000000000"}) {
        SCOPED_TRACE(x);
        Held a(host::FromDecimal(x));
        mpz_t v, expected;
        // Base 0 makes GMP take the base from the prefix, so the same string serves both
        // FromDecimal and GMP.
        mpz_init_set_str(v, x, 0);
        mpz_init(expected);
        for (const Method& m : kMethods) {
            SCOPED_TRACE(m.name);
            Held r;
            ASSERT_EQ(Call(m, a.get(), a.get(), r.slot()), S_OK);
            m.oracle(expected, v, v);
            EXPECT_TRUE(host::HasMpz(r.get(), expected));
            EXPECT_TRUE(IsFreshResult(r.get(), a.get(), a.get()));
            // The call may neither keep a reference to its operand nor give one up, so the count
            // is back at the 1 that the Held owns.
            EXPECT_EQ(a->RefCount, 1);
        }
        mpz_clear(v);
        mpz_clear(expected);
    }
}

TEST(Bitwise, SharedConstantOperandsGiveNewNumbers) {
    // a host meets the constants as results: a number shifted out completely
    Held seven(MakeNumber(7)), minusSeven(MakeNumber(-7)), zero, minusOne;
    // A shift by 64 removes all bits of 7 and leaves 0. For -7 the sign bits move in from above,
    // so the next call ends at -1.
    ASSERT_EQ(seven->Methods->Shr(seven.get(), 64, zero.slot()), S_OK);
    ASSERT_EQ(minusSeven->Methods->Shr(minusSeven.get(), 64, minusOne.slot()), S_OK);
    // These two checks guard the premise of the test: if the shifts gave ordinary numbers, the
    // loops below would no longer exercise the shared constants.
    ASSERT_TRUE(host::IsSharedConstant(zero.get()));
    ASSERT_TRUE(host::IsSharedConstant(minusOne.get()));
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        // Runs all four pairings, including a constant with itself. Only the form and ownership of
        // the result are checked here; values are covered by the other tests.
        for (BigNumber* a : {zero.get(), minusOne.get()}) {
            for (BigNumber* b : {zero.get(), minusOne.get()}) {
                Held r;
                ASSERT_EQ(Call(m, a, b, r.slot()), S_OK);
                EXPECT_TRUE(host::IsValidNumber(r.get()));
                EXPECT_TRUE(IsFreshResult(r.get(), a, b));
            }
        }
    }
}

TEST(Bitwise, TheResultSlotMayHoldAnOperandAndItsOldOccupantIsReleased) {
    Held a(MakeNumber(-6)), b(MakeNumber(3));
    // the host's only reference to a sits in the result slot
    ASSERT_EQ(a->Methods->Or(a.get(), b.get(), a.slot()), S_OK);
    // In two's complement -6 is ...1010, and with 3 set in the low bits it becomes ...1011, which
    // is -5. A method that released the slot's old number before it had finished reading the
    // operands would fail here, since that number is the receiver.
    EXPECT_TRUE(host::HasValue(a.get(), -5));
    EXPECT_EQ(a->RefCount, 1);

    // The extra reference taken next raises the count to 2: one for this Held and one that passes
    // to the raw slot below.
    Held old(MakeNumber(99));
    old->Methods->AddRef(old.get());
    BigNumber* slot = old.get();
    ASSERT_EQ(b->Methods->Xor(b.get(), b.get(), &slot), S_OK);
    // Exactly one of the two references is gone, the one the slot owned. A count of 2 would mean a
    // leak.
    EXPECT_EQ(old->RefCount, 1);
    EXPECT_TRUE(host::HasValue(slot, 0));
    // The new number in slot belongs to no Held, so its reference has to be given back by hand.
    host::Drop(slot);
}

// Covers 81 x 81 pairs with every method. All results fit in an int64_t, so sign extension in the
// machine word agrees with infinite two's complement.
TEST(Bitwise, AllSmallPairsMatchMachineIntegers) {
    for (int64_t x = -40; x <= 40; ++x) {
        Held a(MakeNumber(x));
        for (int64_t y = -40; y <= 40; ++y) {
            Held b(MakeNumber(y));
            // Must stay in the order of kMethods, as the loop below uses one index for both
            // arrays.
            const int64_t expected[] = {x & y, std::abs(x) & std::abs(y), x | y, std::abs(x) | std::abs(y), x ^ y};
            for (size_t i = 0; i < std::size(kMethods); ++i) {
                Held r;
                ASSERT_EQ(Call(kMethods[i], a.get(), b.get(), r.slot()), S_OK);
                ASSERT_TRUE(host::HasValue(r.get(), expected[i])) << x << " " << kMethods[i].name << " " << y;
                ASSERT_TRUE(IsFreshResult(r.get(), a.get(), b.get()));
            }
        }
    }
}

// Sets v from a random magnitude of 1 to 60 limbs.
void RandomMagnitude(host::OperandSource& src, mpz_t v) {
    std::vector<Limb> limbs = src.Magnitude(src.Length(60));
    // The arguments say least significant limb first, native byte order and no unused bits. The
    // result is never negative; the random test applies the signs afterwards.
    mpz_import(v, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
}

// A second magnitude, often tied to the first so that the chains run far:
// the same value or one nearby, or 2^(32 len) - a nearby, whose minus-one is
// the complement of a's limbs.
void SecondMagnitude(host::OperandSource& src, const mpz_t a, mpz_t b) {
    // Only a draw of 0 goes on to the related values; the other draws give an independent
    // magnitude.
    if (src.Below(3) != 0) return RandomMagnitude(src, b);
    mpz_set(b, a);
    if (src.Coin()) {
        mpz_t top;
        mpz_init(top);
        // Rounds the bit length up to whole limbs: a value of 33 bits gives (33 + 31) / 32 = 2, so
        // top is 2^64. For a = 5 it is 2^32, and b becomes 0xFFFFFFFB, whose minus-one 0xFFFFFFFA
        // is the complement of 5.
        mpz_ui_pow_ui(top, 2, 32 * ((mpz_sizeinbase(a, 2) + 31) / 32));
        mpz_sub(b, top, a);
        mpz_clear(top);
    }
    // Shifts b by -2 to 2, so that the exact relation is hit as well as its close neighbours. The
    // two branches exist because the GMP calls take an unsigned amount.
    long delta = long(src.Below(5)) - 2;
    if (delta >= 0) mpz_add_ui(b, b, unsigned(delta));
    else mpz_sub_ui(b, b, unsigned(-delta));
    // With a = 1 and delta = -2 the value would be -1. Raising it to 1 keeps b a positive
    // magnitude, so the signs set later mean what they say.
    if (mpz_sgn(b) <= 0) mpz_set_ui(b, 1);
}

TEST(Bitwise, MatchGmpOnCarryHostileOperandsOfAllSigns) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t x, y, expected;
    mpz_inits(x, y, expected, nullptr);
    // The value checks are EXPECTs and do not leave the test, so HasFailure ends the loop after
    // the first bad iteration instead of flooding the log.
    for (int iteration = 0; iteration < 4000 && !HasFailure(); ++iteration) {
        RandomMagnitude(src, x);
        SecondMagnitude(src, x, y);
        // The two low bits of the counter step through all four sign combinations in turn,
        // whatever the random source delivers.
        if (iteration & 1) mpz_neg(x, x);
        if (iteration & 2) mpz_neg(y, y);
        // Lets the derived operand be the receiver too, since the methods may treat receiver and
        // argument differently.
        if (src.Coin()) mpz_swap(x, y);
        Held a(host::FromMpz(x)), b(host::FromMpz(y));
        for (const Method& m : kMethods) {
            Held r;
            ASSERT_EQ(Call(m, a.get(), b.get(), r.slot()), S_OK);
            m.oracle(expected, x, y);
            EXPECT_TRUE(host::HasMpz(r.get(), expected))
                << host::Describe(a.get()) << " " << m.name << " " << host::Describe(b.get());
            EXPECT_TRUE(IsFreshResult(r.get(), a.get(), b.get()));
        }
    }
    mpz_clears(x, y, expected, nullptr);
}

}  // namespace
