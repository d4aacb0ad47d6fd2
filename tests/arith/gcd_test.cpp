// SPDX-License-Identifier: MIT
// Gcd and EGcd through the method table: values and signs from the
// truncating remainder sequence, which object lands in each slot, the
// operands' counts afterwards, and GMP as the oracle of random operands.
#include <gmp.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

enum class Lands { Receiver, Other, Fresh };

::testing::AssertionResult LandedAs(Lands lands, const BigNumber* result, const BigNumber* a, const BigNumber* b) {
    bool ok = lands == Lands::Receiver ? result == a
            : lands == Lands::Other    ? result == b
                                       : result != a && result != b && result->RefCount == 1;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the result is not the expected object ("
                                         << (result == a ? "receiver" : result == b ? "other" : "new") << ")";
}

struct GcdCase {
    const char* a;
    const char* b;
    const char* g;
    Lands lands;
};

// The last non-zero member of b, a, b rem a, ...: a zero operand hands the
// other one back, and a last division that leaves no remainder hands back
// whichever operand was the divisor.
const GcdCase kGcdCases[] = {
    {"12", "18", "6", Lands::Fresh},
    {"18", "12", "6", Lands::Fresh},
    {"7", "3", "1", Lands::Fresh},
    {"240", "46", "2", Lands::Fresh},
    {"0", "5", "5", Lands::Other},
    {"5", "0", "5", Lands::Receiver},
    {"0", "0", "0", Lands::Other},
    {"6", "12", "6", Lands::Receiver},
    {"12", "6", "6", Lands::Other},
    {"-12", "18", "6", Lands::Fresh},
    {"12", "-18", "-6", Lands::Fresh},
    {"5", "-5", "5", Lands::Receiver},
    {"-5", "5", "-5", Lands::Receiver},
    {"-7", "0", "-7", Lands::Receiver},
    {"0x10000000000000000", "0x100000000", "0x100000000", Lands::Other},
    {"0xFFFFFFFFFFFFFFFFFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", Lands::Other},
};

TEST(Gcd, ValueSignAndObjectFollowTheRemainderSequence) {
    for (const auto& c : kGcdCases) {
        SCOPED_TRACE(std::string("Gcd(") + c.a + ", " + c.b + ")");
        Held a(host::FromDecimal(c.a)), b(host::FromDecimal(c.b));
        Held old(host::MakeNumber(99));
        old->Methods->AddRef(old.get());
        BigNumber* slot = old.get();
        ASSERT_EQ(a->Methods->Gcd(a.get(), b.get(), &slot), S_OK);
        Held result(slot);
        EXPECT_TRUE(host::HasDecimal(slot, c.g));
        EXPECT_TRUE(LandedAs(c.lands, slot, a.get(), b.get()));
        EXPECT_EQ(old->RefCount, 1);  // the old occupant released once
        EXPECT_EQ(a->RefCount, 1 + (slot == a.get()));
        EXPECT_EQ(b->RefCount, 1 + (slot == b.get()));
    }
}

// A new gcd is the remainder of a division by the member before it, so it
// has the Capacity of that divisor's length, not of its own: in b, a, 2 with
// b = 3a + 2 the 2 was sized for a.  Its sign is that of the member two
// places before it.
TEST(Gcd, ANewResultIsSizedByTheMemberBeforeIt) {
    const struct {
        const char* a;
        const char* b;
        const char* g;
        int32_t capacity;
    } cases[] = {
        {"0x100000002", "0x300000008", "2", 3},
        {"0x100000002", "-0x300000008", "-2", 3},
        {"0x10000000000000002", "0x30000000000000008", "2", 3},
        {"-0x30000000000000008", "0x10000000000000002", "-2", 3},  // b, a, b itself, a rem b
        {"0x100000000000000000000000000000000000000000000000000000010000000000000000000000000",
         "0x700000000000000000000000000000000000000000000000000000080000000000000000000000000",
         "0x10000000000000000000000000", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Gcd(") + c.a + ", " + c.b + ")");
        Held a(host::FromDecimal(c.a)), b(host::FromDecimal(c.b)), g;
        ASSERT_EQ(a->Methods->Gcd(a.get(), b.get(), g.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(g.get(), c.g));
        EXPECT_TRUE(host::IsNewNumberOf(g.get(), c.capacity));
    }
}

// An operand of MaxLimbs - 1 limbs fails exactly where the step-by-step
// walk would: its division by a divisor of two limbs or more needs a copy of
// MaxLimbs limbs (E_TOO_MANY_LIMBS, nothing stored), while a one-limb
// divisor needs none.
TEST(Gcd, AnOperandOfMaxLimbsMinusOneLimbsFailsLikeItsDivision) {
    Held big(host::MakeNumber(std::vector<Limb>(MaxLimbs - 1, 0xFFFFFFFFu), true));
    Held twoLimbs(host::FromDecimal("0x100000001")), oneLimb(host::MakeNumber(0xFFFFFFFFll));
    Held old(host::MakeNumber(5));
    BigNumber* slot = old.get();
    BigNumber* x = old.get();
    BigNumber* y = old.get();
    const BigNumberMethods* m = big->Methods;
    EXPECT_EQ(m->Gcd(big.get(), twoLimbs.get(), &slot), E_TOO_MANY_LIMBS);
    EXPECT_EQ(m->Gcd(twoLimbs.get(), big.get(), &slot), E_TOO_MANY_LIMBS);
    EXPECT_EQ(m->EGcd(big.get(), twoLimbs.get(), &slot, &x, &y), E_TOO_MANY_LIMBS);
    EXPECT_TRUE(slot == old.get() && x == old.get() && y == old.get());
    EXPECT_EQ(old->RefCount, 1);

    Held g;
    ASSERT_EQ(m->Gcd(big.get(), oneLimb.get(), g.slot()), S_OK);  // 2^32 - 1 divides big
    EXPECT_EQ(g.get(), oneLimb.get());
}

TEST(Gcd, OfANumberWithItselfIsThatNumber) {
    Held a(host::MakeNumber(-42));
    Held result;
    ASSERT_EQ(a->Methods->Gcd(a.get(), a.get(), result.slot()), S_OK);
    EXPECT_EQ(result.get(), a.get());
    EXPECT_EQ(a->RefCount, 2);
}

// A slot that holds an operand is a valid result slot, even when the slot
// holds the only reference the caller has to it.
TEST(Gcd, AResultMayReplaceAnOperandThatOnlyTheSlotHolds) {
    Held a(host::MakeNumber(240)), b(host::MakeNumber(46));
    ASSERT_EQ(a->Methods->Gcd(a.get(), b.get(), a.slot()), S_OK);
    EXPECT_TRUE(host::HasValue(a.get(), 2));
    Held zero(host::MakeNumber(0)), five(host::MakeNumber(5));
    ASSERT_EQ(zero->Methods->Gcd(zero.get(), five.get(), five.slot()), S_OK);
    EXPECT_TRUE(host::HasValue(five.get(), 5));
    EXPECT_EQ(five->RefCount, 1);
}

struct EGcdCase {
    const char* a;
    const char* b;
    const char* g;
    const char* x;
    const char* y;
    Lands lands;  // of g; the cofactors are always new numbers
};

TEST(EGcd, GivesTheGcdOfGcdAndBothCofactors) {
    const EGcdCase cases[] = {
        {"240", "46", "2", "-9", "47", Lands::Fresh},
        {"12", "18", "6", "-1", "1", Lands::Fresh},
        {"0", "5", "5", "0", "1", Lands::Other},
        {"5", "0", "5", "1", "0", Lands::Receiver},
        {"12", "-18", "-6", "1", "1", Lands::Fresh},
        {"-12", "18", "6", "1", "1", Lands::Fresh},
        {"5", "-5", "5", "1", "0", Lands::Receiver},
        {"0", "0", "0", "0", "1", Lands::Other},
        {"3", "-7", "-1", "2", "1", Lands::Fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("EGcd(") + c.a + ", " + c.b + ")");
        Held a(host::FromDecimal(c.a)), b(host::FromDecimal(c.b));
        Held oldG(host::MakeNumber(91)), oldX(host::MakeNumber(92)), oldY(host::MakeNumber(93));
        BigNumber* g = oldG.get();
        BigNumber* x = oldX.get();
        BigNumber* y = oldY.get();
        for (BigNumber* old : {g, x, y}) old->Methods->AddRef(old);
        ASSERT_EQ(a->Methods->EGcd(a.get(), b.get(), &g, &x, &y), S_OK);
        Held gcd(g), cofactorA(x), cofactorB(y);
        EXPECT_TRUE(host::HasDecimal(g, c.g));
        EXPECT_TRUE(host::HasDecimal(x, c.x));
        EXPECT_TRUE(host::HasDecimal(y, c.y));
        EXPECT_TRUE(LandedAs(c.lands, g, a.get(), b.get()));
        EXPECT_TRUE(x != a.get() && x != b.get() && y != a.get() && y != b.get());
        for (BigNumber* old : {oldG.get(), oldX.get(), oldY.get()}) EXPECT_EQ(old->RefCount, 1);
        EXPECT_EQ(a->RefCount, 1 + (g == a.get()));
        EXPECT_EQ(b->RefCount, 1 + (g == b.get()));
    }
}

// New cofactors have the Capacity of the Mul and Sub that would build them:
// a copy of the negated first quotient (Sub of the zero starting cofactor),
// a starting number handed on, or a sum of max(Used) + 1 limbs; the gcd that
// of its predecessor.  Rows from a model of the steps.
TEST(EGcd, NewResultsHaveTheCapacityOfTheirSteps) {
    const struct {
        const char* a;
        const char* b;
        const char* g;
        int32_t capG;
        const char* x;
        int32_t capX;
        const char* y;
        int32_t capY;
    } cases[] = {
        {"240", "46", "2", 1, "-9", 3, "47", 3},
        {"-0x10000000000000003", "0x1000000000000000000000007", "-1", 1, "0x5435e50d6f286bca035e50da", 5,
         "0x5435e50d6f286bcb", 3},
        {"0x88f924eeceeda7fe92e1f5b1", "0x40000000000000000000001", "1", 1, "-0x1b87097a60793a1b9379dd5", 5,
         "0x3aea1d6799a1e74e7bb5f946", 5},
        {"0x100000000000000000000000000000000000000000000000001",
         "0x300000000000000000000000010000000000000000000000003", "1", 5, "0x30000000000000000000000001", 5,
         "-0x10000000000000000000000000", 5},
        {"0x50000000000000001", "0x10000000000000000", "1", 3, "1", 1, "-5", 1},
        {"0x10000000000000000", "0x50000000000000001", "1", 3, "-5", 1, "1", 1},
        {"7", "-0x400000000000000000", "1", 1, "0x1b6db6db6db6db6db7", 5, "3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("EGcd(") + c.a + ", " + c.b + ")");
        Held a(host::FromDecimal(c.a)), b(host::FromDecimal(c.b)), g, x, y;
        ASSERT_EQ(a->Methods->EGcd(a.get(), b.get(), g.slot(), x.slot(), y.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(g.get(), c.g));
        EXPECT_TRUE(host::HasDecimal(x.get(), c.x));
        EXPECT_TRUE(host::HasDecimal(y.get(), c.y));
        EXPECT_TRUE(host::IsNewNumberOf(g.get(), c.capG));
        EXPECT_TRUE(host::IsNewNumberOf(x.get(), c.capX));
        EXPECT_TRUE(host::IsNewNumberOf(y.get(), c.capY));
    }
}

// The gcd, the first and the second cofactor are stored in this order, so a
// host that passes one slot three times ends up holding the second cofactor,
// and every earlier result has been released again.
TEST(EGcd, StoresGcdThenFirstThenSecondCofactor) {
    Held a(host::MakeNumber(240)), b(host::MakeNumber(46));
    Held slot;
    BigNumber** s = slot.slot();
    ASSERT_EQ(a->Methods->EGcd(a.get(), b.get(), s, s, s), S_OK);
    EXPECT_TRUE(host::HasValue(slot.get(), 47));
    EXPECT_EQ(slot->RefCount, 1);
}

// ---------------------------------------------------------------------------

// The last non-zero member of the truncating remainder sequence b, a, ...
void TruncatingGcd(mpz_t g, const mpz_t a, const mpz_t b) {
    mpz_t x, y, r;
    mpz_init_set(x, a);
    mpz_init_set(y, b);
    mpz_init(r);
    while (mpz_sgn(x) != 0) {
        mpz_tdiv_r(r, y, x);
        mpz_swap(y, x);
        mpz_swap(x, r);
    }
    mpz_set(g, y);
    mpz_clears(x, y, r, nullptr);
}

BigNumber* RandomSigned(host::OperandSource& src, uint32_t maxLimbs) {
    if (src.Below(20) == 0) return host::MakeNumber(0);
    return host::MakeNumber(src.Magnitude(src.Length(maxLimbs)), src.Coin());
}

// Pairs with a large common factor, so that the sequence does not end at 1.
void MakeOperands(host::OperandSource& src, mpz_t a, mpz_t b) {
    Held x(RandomSigned(src, 20)), y(RandomSigned(src, 20));
    host::ToMpz(x.get(), a);
    host::ToMpz(y.get(), b);
    if (src.Coin()) {
        mpz_t factor;
        mpz_init(factor);
        Held f(RandomSigned(src, 6));
        host::ToMpz(f.get(), factor);
        mpz_mul(a, a, factor);
        mpz_mul(b, b, factor);
        mpz_clear(factor);
    }
}

// The walk by DivMod calls through the table, b, a, b rem a, ...: its last
// non-zero member is the object Gcd must hand out, value, sign and Capacity
// alike.
BigNumber* GcdByDivMod(BigNumber* a0, BigNumber* b0) {
    const BigNumberMethods* m = a0->Methods;
    BigNumber *a = a0, *b = b0, *q = nullptr, *r = nullptr;
    m->AddRef(a);
    m->AddRef(b);
    while (m->GetSign(a) != 0) {
        EXPECT_EQ(m->DivMod(b, a, &q, &r), S_OK);
        m->Release(b);
        b = a;
        a = r;
        r = nullptr;
    }
    m->Release(a);
    if (q != nullptr) m->Release(q);
    return b;
}

// Operands of one to four limbs in every sign: equal, coprime, sharing
// powers of two, all ones, one a multiple of the other, and a zero.
TEST(Gcd, ShortOperandsGiveTheObjectOfTheDivisionWalk) {
    std::vector<std::string> values = {"0", "1", "3", "0xFFFFFFFF", "0xFFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFFFFFFFFFF",
                                       "0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0x100000000", "0x10000000000000000",
                                       "0x1000000000000000000000000", "0xC0000000000000000000000000000000",
                                       "0x9E3779B97F4A7C15F39CC0605CEDC834", "0x7F4A7C15F39CC0605CEDC835",
                                       "0x5CEDC8341B873593", "0xB5297A4D", "0x2F6A51A39F2C3E8100000000",
                                       "0x6C5D4E3F2A1B0C0D", "0x6C5D4E3F2A1B0C0D00000000"};
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 40; ++i) {  // random lengths, with a small common factor now and then
        const std::vector<Limb> limbs = src.Magnitude(1 + src.Below(i % 2 == 0 ? 4 : 2));
        mpz_t v;
        mpz_init(v);
        mpz_import(v, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
        if (i % 3 == 0) mpz_mul_ui(v, v, 3 + src.Below(200));
        if (mpz_sizeinbase(v, 2) <= 128) {
            char* text = mpz_get_str(nullptr, 16, v);
            values.push_back(std::string("0x") + text);
            free(text);
        }
        mpz_clear(v);
    }
    for (const std::string& p : values) {
        for (const std::string& q : values) {
            for (int signs = 0; signs < 4; ++signs) {
                const std::string a = (signs & 1 ? "-" : "") + p, b = (signs & 2 ? "-" : "") + q;
                SCOPED_TRACE("Gcd(" + a + ", " + b + ")");
                Held na(host::FromDecimal(a.c_str())), nb(host::FromDecimal(b.c_str()));
                Held want(GcdByDivMod(na.get(), nb.get())), got;
                ASSERT_EQ(na->Methods->Gcd(na.get(), nb.get(), got.slot()), S_OK);
                mpz_t w;
                mpz_init(w);
                host::ToMpz(want.get(), w);
                EXPECT_TRUE(host::HasMpz(got.get(), w));
                mpz_clear(w);
                if (want.get() == na.get() || want.get() == nb.get())
                    EXPECT_EQ(got.get(), want.get());
                else
                    EXPECT_TRUE(host::IsNewNumberOf(got.get(), want->Capacity));
            }
        }
    }
}

TEST(GcdAndEGcd, AgreeWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, b, expected, gotG, gotX, gotY, combination, t;
    mpz_inits(a, b, expected, gotG, gotX, gotY, combination, t, nullptr);
    for (int round = 0; round < 1500 && !::testing::Test::HasFailure(); ++round) {
        MakeOperands(src, a, b);
        Held na(host::FromMpz(a)), nb(host::FromMpz(b));
        SCOPED_TRACE("a = " + host::Describe(na.get()) + ", b = " + host::Describe(nb.get()));
        const BigNumberMethods* m = na->Methods;

        Held g;
        ASSERT_EQ(m->Gcd(na.get(), nb.get(), g.slot()), S_OK);
        TruncatingGcd(expected, a, b);
        EXPECT_TRUE(host::HasMpz(g.get(), expected));
        mpz_gcd(t, a, b);
        mpz_abs(gotG, expected);
        EXPECT_EQ(mpz_cmp(gotG, t), 0);

        Held eg, x, y;
        ASSERT_EQ(m->EGcd(na.get(), nb.get(), eg.slot(), x.slot(), y.slot()), S_OK);
        EXPECT_TRUE(host::HasMpz(eg.get(), expected));
        ASSERT_TRUE(host::IsValidNumber(x.get()));
        ASSERT_TRUE(host::IsValidNumber(y.get()));
        host::ToMpz(x.get(), gotX);
        host::ToMpz(y.get(), gotY);
        mpz_mul(combination, gotX, a);
        mpz_addmul(combination, gotY, b);
        EXPECT_EQ(mpz_cmp(combination, expected), 0)
            << "x = " << host::Describe(x.get()) << ", y = " << host::Describe(y.get());
        EXPECT_EQ(na->RefCount, 1 + (g.get() == na.get()) + (eg.get() == na.get()));
        EXPECT_EQ(nb->RefCount, 1 + (g.get() == nb.get()) + (eg.get() == nb.get()));
    }
    mpz_clears(a, b, expected, gotG, gotX, gotY, combination, t, nullptr);
}

// ---------------------------------------------------------------------------
// Long operands, where the kernel walks by the half-gcd: the same sequence to
// the bit as the walk by DivMod calls and the steps of EGcd.

// EGcd's steps on GMP: g, x, y as the loop of s0, t0, s1, t1 leaves them.
void EuclidCofactors(const mpz_t a, const mpz_t b, mpz_t g, mpz_t x, mpz_t y) {
    mpz_t A, B, q, r, s0, t0, s1, t1, n;
    mpz_inits(A, B, q, r, s0, t0, s1, t1, n, nullptr);
    mpz_set(A, a);
    mpz_set(B, b);
    mpz_set_ui(t0, 1);
    mpz_set_ui(s1, 1);
    while (mpz_sgn(A) != 0) {
        mpz_tdiv_qr(q, r, B, A);
        mpz_set(n, s0);
        mpz_submul(n, q, s1);
        mpz_swap(s0, s1);
        mpz_swap(s1, n);
        mpz_set(n, t0);
        mpz_submul(n, q, t1);
        mpz_swap(t0, t1);
        mpz_swap(t1, n);
        mpz_swap(B, A);
        mpz_swap(A, r);
    }
    mpz_set(g, B);
    mpz_set(x, s0);
    mpz_set(y, t0);
    mpz_clears(A, B, q, r, s0, t0, s1, t1, n, nullptr);
}

// Shapes of long pairs (a >= b > 0): consecutive Fibonacci numbers, one
// enormous quotient (a = b 2^k + small), a large common factor, a power of
// two, random pairs of equal and of different lengths.
void LongPair(host::OperandSource& src, int shape, uint32_t limbs, mpz_t a, mpz_t b) {
    auto random = [&](mpz_t v, uint32_t n) {
        Held h(host::MakeNumber(src.Magnitude(n), false));
        host::ToMpz(h.get(), v);
    };
    random(b, limbs);
    switch (shape) {
        case 0: mpz_fib2_ui(a, b, unsigned(limbs * 32 / 0.694)); break;
        case 1: {
            mpz_t small;
            mpz_init(small);
            random(small, 1 + src.Below(limbs / 2));
            mpz_mul_2exp(a, b, 1 + src.Below(32 * limbs));
            mpz_add(a, a, small);
            mpz_clear(small);
            break;
        }
        case 2: {
            mpz_t factor;
            mpz_init(factor);
            random(factor, limbs / 2);
            random(a, limbs / 2);
            mpz_mul(a, a, factor);
            mpz_tdiv_q_2exp(b, b, 16 * limbs);
            mpz_mul(b, b, factor);
            mpz_clear(factor);
            break;
        }
        case 3: mpz_setbit(a, 32 * limbs + src.Below(64)); break;
        default: random(a, src.Coin() ? limbs : limbs + src.Below(limbs)); break;
    }
}

TEST(GcdAndEGcd, LongOperandsTakeTheExactSequence) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, b, g, x, y;
    mpz_inits(a, b, g, x, y, nullptr);
    for (int round = 0; round < 10 && !::testing::Test::HasFailure(); ++round) {
        const uint32_t limbs = round < 5 ? 500 + src.Below(400) : 1500 + src.Below(1500);
        mpz_set_ui(a, 0);
        LongPair(src, round % 5, limbs, a, b);
        for (int signs = 0; signs < 4; ++signs) {
            Held na(host::FromMpz(a)), nb(host::FromMpz(b));
            if (signs & 1) na->Sign = -1;
            if (signs & 2) nb->Sign = -1;
            for (int swap = 0; swap < 2; ++swap) {
                BigNumber* p = swap ? nb.get() : na.get();
                BigNumber* q = swap ? na.get() : nb.get();
                SCOPED_TRACE("shape " + std::to_string(round % 5) + ", " + std::to_string(limbs) + " limbs, signs " +
                             std::to_string(signs) + (swap ? ", swapped" : ""));
                mpz_t pa, pb;
                mpz_inits(pa, pb, nullptr);
                host::ToMpz(p, pa);
                host::ToMpz(q, pb);
                Held got;
                ASSERT_EQ(p->Methods->Gcd(p, q, got.slot()), S_OK);
                if (limbs < 1000) {  // the walk by DivMod calls: object, value, sign, Capacity
                    Held want(GcdByDivMod(p, q));
                    mpz_t w;
                    mpz_init(w);
                    host::ToMpz(want.get(), w);
                    EXPECT_TRUE(host::HasMpz(got.get(), w));
                    mpz_clear(w);
                    if (want.get() == p || want.get() == q)
                        EXPECT_EQ(got.get(), want.get());
                    else
                        EXPECT_TRUE(host::IsNewNumberOf(got.get(), want->Capacity));
                }
                EuclidCofactors(pa, pb, g, x, y);
                EXPECT_TRUE(host::HasMpz(got.get(), g));
                Held eg, ex, ey;
                ASSERT_EQ(p->Methods->EGcd(p, q, eg.slot(), ex.slot(), ey.slot()), S_OK);
                EXPECT_TRUE(host::HasMpz(eg.get(), g));
                EXPECT_TRUE(host::HasMpz(ex.get(), x)) << "first cofactor";
                EXPECT_TRUE(host::HasMpz(ey.get(), y)) << "second cofactor";
                EXPECT_EQ(eg.get() == p || eg.get() == q, got.get() == p || got.get() == q);
                mpz_clears(pa, pb, nullptr);
            }
        }
    }
    mpz_clears(a, b, g, x, y, nullptr);
}

// A slot holding the only reference to a long operand takes the result.
TEST(Gcd, ALongResultMayReplaceAnOperandThatOnlyTheSlotHolds) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, b, g, x, y;
    mpz_inits(a, b, g, x, y, nullptr);
    LongPair(src, 2, 1200, a, b);
    EuclidCofactors(a, b, g, x, y);
    BigNumber* slot = host::FromMpz(a);
    Held other(host::FromMpz(b));
    ASSERT_EQ(slot->Methods->Gcd(slot, other.get(), &slot), S_OK);
    EXPECT_TRUE(host::HasMpz(slot, g));
    slot->Methods->Release(slot);
    mpz_clears(a, b, g, x, y, nullptr);
}

// |g|, the Bezout identity and the inverse's congruence against GMP, up to
// 256k limbs here and 1M in the long runs (--gtest_also_run_disabled_tests).
void AgreeWithGmpAt(uint32_t limbs) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay() + ", " + std::to_string(limbs) + " limbs");
    mpz_t a, b, t, u;
    mpz_inits(a, b, t, u, nullptr);
    Held na(host::MakeNumber(src.Magnitude(limbs), true)), nb(host::MakeNumber(src.Magnitude(limbs - 3), false));
    host::ToMpz(na.get(), a);
    host::ToMpz(nb.get(), b);
    const BigNumberMethods* m = na->Methods;
    Held g, x, y, inverse;
    ASSERT_EQ(m->Gcd(na.get(), nb.get(), g.slot()), S_OK);
    mpz_gcd(t, a, b);
    host::ToMpz(g.get(), u);
    mpz_abs(u, u);
    EXPECT_EQ(mpz_cmp(u, t), 0) << "|g|";
    ASSERT_EQ(m->EGcd(na.get(), nb.get(), g.slot(), x.slot(), y.slot()), S_OK);
    mpz_t combination;
    mpz_init(combination);
    host::ToMpz(x.get(), t);
    mpz_mul(combination, t, a);
    host::ToMpz(y.get(), t);
    mpz_addmul(combination, t, b);
    EXPECT_TRUE(host::HasMpz(g.get(), combination)) << "g = x a + y b";
    mpz_abs(u, combination);
    const HRESULT hr = m->ModInverse(na.get(), nb.get(), inverse.slot());
    if (mpz_cmp_ui(u, 1) == 0) {
        ASSERT_EQ(hr, S_OK);
        host::ToMpz(inverse.get(), t);
        EXPECT_TRUE(mpz_sgn(t) >= 0 && mpz_cmp(t, b) < 0) << "the inverse lies in 0 .. m - 1";
        mpz_mul(t, t, a);
        mpz_mod(t, t, b);
        EXPECT_EQ(mpz_cmp_ui(t, 1), 0) << "a x = 1 mod m";
    } else {
        EXPECT_EQ(hr, E_INVALIDARG);
    }
    mpz_clears(a, b, t, u, combination, nullptr);
}

TEST(GcdEGcdModInverse, AgreeWithGmpOnLongOperands) {
    for (uint32_t limbs : {16384u, 65536u, 262144u}) AgreeWithGmpAt(limbs);
}

TEST(GcdEGcdModInverse, DISABLED_AgreeWithGmpAtAMillionLimbs) { AgreeWithGmpAt(1u << 20); }

}  // namespace
