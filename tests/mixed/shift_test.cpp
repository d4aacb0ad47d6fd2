// SPDX-License-Identifier: MIT
// Shl and Shr through the method table: exact multiplication by 2^count,
// the truncating right shift that stops a negative number at -1, which
// results are the receiver, a shared constant or a new number, and the
// refusal of left shifts whose result would reach MaxLimbs limbs.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using host::MakeNumber;

// Where the result object comes from, which also decides the reference count HasKind expects.
enum class Kind { New, Receiver, Constant };

const char* KindName(Kind k) { return k == Kind::New ? "new" : k == Kind::Receiver ? "receiver" : "constant"; }

// The receiver shifted by count bits as the library defines it.
void ExpectedShl(const mpz_t a, Limb count, mpz_t r) { mpz_mul_2exp(r, a, count); }
void ExpectedShr(const mpz_t a, Limb count, mpz_t r) {
    // This division rounds toward zero, so -5 >> 1 gives -2 where an arithmetic shift would give
    // -3. A negative number that reaches 0, such as -4 >> 3, is then set to -1.
    mpz_tdiv_q_2exp(r, a, count);
    if (mpz_sgn(a) < 0 && mpz_sgn(r) == 0) mpz_set_si(r, -1);
}

// Shr hands back a constant exactly when every limb falls out.
Kind ExpectedKind(bool shr, const BigNumber* a, Limb count) {
    // Tested first, since a count of 0 returns the receiver for both directions, whatever its
    // value.
    if (count == 0) return Kind::Receiver;
    // Only whole limbs count here: with 2 limbs a count of 63 drops one and still builds a new
    // number, while 64 drops both and gives a constant. The value plays no part, so 0 >> 5 is a
    // new zero but 0 >> 32 is a constant.
    if (shr && count / 32 >= uint32_t(a->Used)) return Kind::Constant;
    return Kind::New;
}

::testing::AssertionResult HasKind(const BigNumber* r, const BigNumber* a, Kind kind) {
    // Identity is compared before the constant test, so a receiver handed back counts as Receiver
    // whatever kind of object it is.
    Kind got = r == a ? Kind::Receiver : host::IsSharedConstant(r) ? Kind::Constant : Kind::New;
    if (got != kind) return ::testing::AssertionFailure() << "got " << KindName(got) << ", want " << KindName(kind);
    // One reference belongs to the caller's holder and one to the result slot. The check holds
    // only if the caller had a single reference before the shift and keeps the result in a slot of
    // its own.
    if (kind == Kind::Receiver && a->RefCount != 2) return ::testing::AssertionFailure() << "RefCount " << a->RefCount;
    if (kind == Kind::New && r->RefCount != 1) return ::testing::AssertionFailure() << "RefCount " << r->RefCount;
    return ::testing::AssertionSuccess();
}

HRESULT Shift(bool shr, BigNumber* a, Limb count, BigNumber** result) {
    return shr ? a->Methods->Shr(a, count, result) : a->Methods->Shl(a, count, result);
}

// The kind follows from the limbs dropped, the value from the bits: -0x80000000 gives -1 for
// counts 31 and 32 alike, but 31 / 32 = 0 limbs fall out in the first case, which makes a new
// number, and the only limb in the second, which gives the constant.
TEST(Shift, EdgeCases) {
    const struct {
        bool shr;
        const char* a;
        Limb count;
        const char* expected;
        Kind kind;
    } cases[] = {
        {false, "1", 32, "0x100000000", Kind::New},
        {false, "0xFFFFFFFF", 1, "0x1FFFFFFFE", Kind::New},
        {false, "0x80000000", 1, "0x100000000", Kind::New},
        {false, "-3", 4, "-48", Kind::New},
        {false, "0", 64, "0", Kind::New},
        {false, "0", 5, "0", Kind::New},
        {false, "5", 64, "0x50000000000000000", Kind::New},  // whole limbs only: a copy
        {false, "-0xFFFFFFFFFFFFFFFF", 95, "-0x7FFFFFFFFFFFFFFF800000000000000000000000", Kind::New},
        {false, "0x123456789", 0, "0x123456789", Kind::Receiver},
        {false, "-7", 0, "-7", Kind::Receiver},
        {false, "0", 0, "0", Kind::Receiver},
        {true, "0x100000000", 32, "1", Kind::New},
        {true, "0x100000000", 64, "0", Kind::Constant},
        {true, "-0x100000000", 64, "-1", Kind::Constant},
        {true, "-0x100000001", 96, "-1", Kind::Constant},
        {true, "0", 32, "0", Kind::Constant},
        {true, "0xFFFFFFFF", 0xFFFFFFFF, "0", Kind::Constant},
        {true, "-5", 1, "-2", Kind::New},
        {true, "-1", 1, "-1", Kind::New},
        {true, "-4", 3, "-1", Kind::New},
        {true, "-8", 2, "-2", Kind::New},
        {true, "7", 3, "0", Kind::New},
        {true, "0", 5, "0", Kind::New},
        {true, "-0x80000000", 31, "-1", Kind::New},
        {true, "-0x80000000", 32, "-1", Kind::Constant},
        // a negative magnitude truncated to 0 in the last remaining limb
        {true, "-0x1FFFFFFFFFFFFFFFF", 65, "-1", Kind::New},
        {true, "0x10000000000000005", 64, "1", Kind::New},
        {true, "0x1234567800000000ABCDEF01", 32, "0x1234567800000000", Kind::New},
        {true, "-0x1234567800000000ABCDEF01", 36, "-0x123456780000000", Kind::New},
        {true, "0x123456789", 0, "0x123456789", Kind::Receiver},
        {true, "-7", 0, "-7", Kind::Receiver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + (c.shr ? " >> " : " << ") + std::to_string(c.count));
        Held a(host::FromDecimal(c.a)), r;
        ASSERT_EQ(Shift(c.shr, a.get(), c.count, r.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(r.get(), c.expected));
        EXPECT_TRUE(HasKind(r.get(), a.get(), c.kind));
    }
}

// The result is sized as the receiver's limbs plus count / 32 rounded up, and must stay below
// MaxLimbs. The last row has 2 limbs and adds MaxLimbs - 2, so it meets the limit exactly.
TEST(Shl, RefusesResultsOfMaxLimbsAndMoreWithoutTouchingTheSlot) {
    const struct {
        const char* a;
        Limb count;
    } cases[] = {
        {"1", 0xFFFFFFFFu},
        {"0", 0xFFFFFFFFu},  // the allocation is sized before a zero is seen
        {"-0x123456789", 0xFFFFFFE0u},
        {"1", 32 * uint32_t(MaxLimbs - 2) + 1},  // 1 + (MaxLimbs - 1) limbs
        {"0x100000000", 32 * uint32_t(MaxLimbs - 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " << " + std::to_string(c.count));
        Held a(host::FromDecimal(c.a)), occupant(MakeNumber(77));
        BigNumber* before = occupant.get();
        EXPECT_EQ(a->Methods->Shl(a.get(), c.count, occupant.slot()), E_TOO_MANY_LIMBS);
        // Pointer, count and value together show that the failed call neither replaced, released
        // nor overwrote the occupant.
        EXPECT_EQ(occupant.get(), before);
        EXPECT_EQ(occupant->RefCount, 1);
        EXPECT_TRUE(host::HasValue(occupant.get(), 77));
    }
}

TEST(Shl, ReachesTheLargestNumber) {
    // 1 + ceil(count / 32) = MaxLimbs - 1 limbs, the most a number may hold
    Held a(MakeNumber(1)), r;
    // A count of whole limbs moves the single 1 up by MaxLimbs - 2 positions, into the top limb.
    ASSERT_EQ(a->Methods->Shl(a.get(), 32 * uint32_t(MaxLimbs - 2), r.slot()), S_OK);
    EXPECT_TRUE(host::IsValidNumber(r.get()));
    // Asserted rather than expected, because the next line indexes the top limb by this length.
    ASSERT_EQ(r->Used, MaxLimbs - 1);
    EXPECT_EQ(r->Limbs[MaxLimbs - 2], 1u);
    EXPECT_EQ(r->Limbs[0], 0u);
}

TEST(Shift, TheResultSlotMayHoldTheReceiver) {
    for (bool shr : {false, true}) {
        SCOPED_TRACE(shr ? "Shr" : "Shl");
        // the host's only reference sits in the result slot
        Held a(MakeNumber(-40));
        // Storing the result releases the receiver's last reference, so the shift has to be done
        // with its limbs by then. The results are -40 / 8 = -5 and -40 * 8 = -320.
        ASSERT_EQ(Shift(shr, a.get(), 3, a.slot()), S_OK);
        EXPECT_TRUE(host::HasValue(a.get(), shr ? -5 : -320));
        EXPECT_EQ(a->RefCount, 1);
        // count 0 with the receiver already in the slot: nothing happens
        BigNumber* before = a.get();
        ASSERT_EQ(Shift(shr, a.get(), 0, a.slot()), S_OK);
        EXPECT_EQ(a.get(), before);
        // Elsewhere a count of 0 leaves two references; here the slot already held the receiver,
        // so the count must stay at 1.
        EXPECT_EQ(a->RefCount, 1);
        // a completely shifted-out result releases the old occupant
        Held old(MakeNumber(12));
        old->Methods->AddRef(old.get());
        // The plain pointer takes over the reference added above, so old has a count of 2 when the
        // call starts.
        BigNumber* slot = old.get();
        // a is a single limb by now, so Shr by 64 drops all of it and stores a constant, while Shl
        // by 1 stores a new number. Either way the occupant loses one reference.
        ASSERT_EQ(Shift(shr, a.get(), shr ? 64 : 1, &slot), S_OK);
        EXPECT_EQ(old->RefCount, 1);
        // No Held owns this slot, so the result's reference is given back by hand.
        host::Drop(slot);
    }
}

TEST(Shift, SmallNumbersFollowTheTruncatingRule) {
    mpz_t x, expected;
    mpz_init(x);
    mpz_init(expected);
    for (int64_t v = -40; v <= 40; ++v) {
        Held a(MakeNumber(v));
        mpz_set_si(x, long(v));
        // Counts up to 70 pass the limb boundaries at 32 and 64. These values have one limb, so
        // from 32 on Shr must return a constant.
        for (Limb count = 0; count <= 70; ++count) {
            for (bool shr : {false, true}) {
                // A holder for each shift gives its reference back before the next one. With count
                // 0 the receiver would otherwise keep the extra reference and miss the expected
                // count of 2.
                Held r;
                ASSERT_EQ(Shift(shr, a.get(), count, r.slot()), S_OK);
                if (shr) ExpectedShr(x, count, expected);
                else ExpectedShl(x, count, expected);
                ASSERT_TRUE(host::HasMpz(r.get(), expected)) << v << (shr ? " >> " : " << ") << count;
                ASSERT_TRUE(HasKind(r.get(), a.get(), ExpectedKind(shr, a.get(), count)))
                    << v << (shr ? " >> " : " << ") << count;
            }
        }
    }
    mpz_clear(x);
    mpz_clear(expected);
}

TEST(Shift, MatchGmpOnCarryHostileOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t x, expected;
    mpz_init(x);
    mpz_init(expected);
    // The checks on value and kind below do not leave the test, so this condition stops after the
    // first failing operand, once both directions have been reported and before the GMP numbers
    // are cleared.
    for (int iteration = 0; iteration < 4000 && !HasFailure(); ++iteration) {
        std::vector<Limb> limbs = src.Magnitude(src.Length(60));
        Held a(MakeNumber(limbs, src.Coin()));
        // Converted once for both directions: the expected values go into a separate variable, so
        // x stays intact for the second shift.
        host::ToMpz(a.get(), x);
        // whole limbs alone now and then; counts reach past the operand
        Limb count = 32 * src.Below(64) + (src.Below(4) == 0 ? 0 : src.Below(32));
        for (bool shr : {false, true}) {
            Held r;
            ASSERT_EQ(Shift(shr, a.get(), count, r.slot()), S_OK);
            if (shr) ExpectedShr(x, count, expected);
            else ExpectedShl(x, count, expected);
            EXPECT_TRUE(host::HasMpz(r.get(), expected))
                << host::Describe(a.get()) << (shr ? " >> " : " << ") << count;
            EXPECT_TRUE(HasKind(r.get(), a.get(), ExpectedKind(shr, a.get(), count)));
        }
    }
    mpz_clear(x);
    mpz_clear(expected);
}

}  // namespace
