// SPDX-License-Identifier: MIT
// Division with remainder of two numbers, signed and unsigned, through the
// method table: truncating values, which object lands in which slot and in
// which order the two slots are written, what happens to the slots' old
// occupants and the operands' counts, the sizes of new results, the refusals,
// and GMP as the oracle of the randomised checks.
#include <gmp.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using Slot = decltype(&BigNumberMethods::DivMod);

struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    ~Mpz() { mpz_clear(z); }
};

// The shared zero, as Mul of zero hands it out.
BigNumber* ZeroConstant() {
    Held zero(host::MakeNumber(0));
    BigNumber* result = nullptr;
    if (zero->Methods->Mul(zero.get(), zero.get(), &result) != S_OK || !host::IsSharedConstant(result)) std::abort();
    return result;
}

// The expected value; for the unsigned reading the magnitude alone, since
// DivModU hands back a smaller dividend with its own sign.
::testing::AssertionResult HasMagnitudeOrValue(const BigNumber* number, const mpz_t expected, bool magnitudeOnly) {
    if (!magnitudeOnly) return host::HasMpz(number, expected);
    if (auto valid = host::IsValidNumber(number); !valid) return valid;
    Mpz value;
    host::ToMpz(number, value.z);
    mpz_abs(value.z, value.z);
    if (mpz_cmp(value.z, expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << host::Describe(number) << ", expected " << host::Describe(expected);
}

// Calls the method as a host does, each slot holding an unrelated number the
// test also owns, and checks everything the slot table promises for the
// values GMP gives: which object lands in each slot, every count, the sizes
// of new results.
::testing::AssertionResult Divides(Slot slot, BigNumber* a, BigNumber* b) {
    const bool isSigned = slot == &BigNumberMethods::DivMod;
    const std::string call = std::string(isSigned ? "DivMod(" : "DivModU(") + host::Describe(a) + ", " + host::Describe(b) + ")";
    Mpz x, y, q, r, absX, absY;
    host::ToMpz(a, x.z);
    host::ToMpz(b, y.z);
    mpz_abs(absX.z, x.z);
    mpz_abs(absY.z, y.z);
    const int order = mpz_cmp(absX.z, absY.z);
    if (!isSigned) {
        mpz_set(x.z, absX.z);
        mpz_set(y.z, absY.z);
    }
    Held oldQ(host::MakeNumber(11)), oldR(host::MakeNumber(22));
    oldQ->Methods->AddRef(oldQ.get());
    oldR->Methods->AddRef(oldR.get());
    BigNumber* quotient = oldQ.get();
    BigNumber* remainder = oldR.get();
    const int32_t aCount = a->RefCount, bCount = b->RefCount;
    const bool same = a == b;

    HRESULT hr = (a->Methods->*slot)(a, b, &quotient, &remainder);
    Held heldQ(quotient), heldR(remainder);
    auto fail = [&]() { return ::testing::AssertionFailure() << call << ": "; };

    if (mpz_sgn(y.z) == 0) {
        if (hr != E_INVALIDARG) return fail() << "returned " << std::hex << hr;
        if (quotient != oldQ.get() || remainder != oldR.get()) return fail() << "a slot was written";
        if (oldQ->RefCount != 2 || oldR->RefCount != 2) return fail() << "an old occupant was released";
        if (a->RefCount != aCount || b->RefCount != bCount) return fail() << "an operand's count moved";
        return ::testing::AssertionSuccess();
    }
    if (hr != S_OK) return fail() << "returned " << std::hex << hr;
    if (oldQ->RefCount != 1 || oldR->RefCount != 1) return fail() << "old occupants not released exactly once";
    mpz_tdiv_qr(q.z, r.z, x.z, y.z);
    if (auto value = host::HasMpz(quotient, q.z); !value) return fail() << "quotient " << value.message();
    if (auto value = HasMagnitudeOrValue(remainder, r.z, !isSigned); !value) return fail() << "remainder " << value.message();

    if (order < 0) {
        if (quotient->RefCount != -1) return fail() << "quotient is not ZeroNumber";
        if (remainder != a) return fail() << "remainder is not the dividend itself";
        if (a->RefCount != (aCount > 0 ? aCount + 1 : -1)) return fail() << "dividend count " << a->RefCount;
    } else if (order == 0) {
        if (quotient->RefCount != -1 || remainder->RefCount != -1) return fail() << "results are not the constants";
        if (a->RefCount != aCount || b->RefCount != bCount) return fail() << "an operand's count moved";
    } else {
        if (quotient->RefCount != 1 || remainder->RefCount != 1) return fail() << "results are not new numbers";
        if (a->RefCount != aCount || (!same && b->RefCount != bCount)) return fail() << "an operand's count moved";
        if (quotient->Capacity != ((a->Used - b->Used + 1) | 1)) return fail() << "quotient Capacity " << quotient->Capacity;
        if (remainder->Capacity != (b->Used | 1)) return fail() << "remainder Capacity " << remainder->Capacity;
    }
    if (!isSigned && order != 0 && quotient->Sign != 0) return fail() << "negative quotient";
    if (!isSigned && order > 0 && remainder->Sign != 0) return fail() << "negative remainder";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Divides(Slot slot, const char* a, const char* b) {
    Held x(host::FromDecimal(a)), y(b ? host::FromDecimal(b) : nullptr);
    return Divides(slot, x.get(), b ? y.get() : x.get());
}

TEST(DivMod, TruncatesEverySmallSignedPair) {
    for (int64_t a = -10; a <= 10; ++a) {
        for (int64_t b = -10; b <= 10; ++b) {
            Held x(host::MakeNumber(a)), y(host::MakeNumber(b));
            EXPECT_TRUE(Divides(&BigNumberMethods::DivMod, x.get(), y.get()));
            EXPECT_TRUE(Divides(&BigNumberMethods::DivModU, x.get(), y.get()));
            if (b == 0) continue;
            // the oracle's sense of truncation, checked once against the language's
            Held q, r;
            ASSERT_EQ(x->Methods->DivMod(x.get(), y.get(), q.slot(), r.slot()), S_OK);
            EXPECT_TRUE(host::HasValue(q.get(), a / b)) << a << " / " << b;
            EXPECT_TRUE(host::HasValue(r.get(), a % b)) << a << " % " << b;
        }
    }
}

struct Expected {
    const char* a;
    const char* b;
    const char* q;
    const char* r;
};

void CheckValues(Slot slot, std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        Held x(host::FromDecimal(c.a)), y(host::FromDecimal(c.b));
        EXPECT_TRUE(Divides(slot, x.get(), y.get()));
        Held q, r;
        ASSERT_EQ((x->Methods->*slot)(x.get(), y.get(), q.slot(), r.slot()), S_OK);
        EXPECT_TRUE(host::HasDecimal(q.get(), c.q));
        EXPECT_TRUE(host::HasDecimal(r.get(), c.r));
    }
}

TEST(DivMod, DividesByOneLimbAndByLongerDivisors) {
    CheckValues(&BigNumberMethods::DivMod,
                {
                    {"4294967296", "3", "1431655765", "1"},  // 2^32 / 3: the quotient's top limb dropped
                    {"0x10000000000000000", "0x100000000", "0x100000000", "0"},
                    {"-0x10000000000000000", "0x100000000", "-0x100000000", "0"},
                    // a three-limb divisor with top limb 1: normalising shift 31
                    {"0x1000000000000000000000005", "0x10000000000000001", "0xFFFFFFFF", "0xFFFFFFFF00000006"},
                    {"-0x1000000000000000000000005", "0x10000000000000001", "-0xFFFFFFFF", "-0xFFFFFFFF00000006"},
                    // the window's top limb equals the divisor's: the estimate is capped
                    {"0xFFFFFFFFFFFFFFFE00000000", "0xFFFFFFFFFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFEFFFFFFFF"},
                    // the low quotient limb needs the add-back
                    {"0x7FFFFFFF800000007FFFFFFF7FFFFFFF", "0x10000000000000001", "0x7FFFFFFF7FFFFFFF",
                     "0x10000000000000000"},
                    {"-0x7FFFFFFF800000007FFFFFFF7FFFFFFF", "-0x10000000000000001", "0x7FFFFFFF7FFFFFFF",
                     "-0x10000000000000000"},
                    // two-limb divisors of dividends up to four limbs, divided without normalising:
                    // the smallest and largest such divisor, a top half at least the divisor
                    {"0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0x100000000", "0xFFFFFFFFFFFFFFFFFFFFFFFF", "0xFFFFFFFF"},
                    {"-0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFF", "-0x10000000000000001", "0"},
                    {"0x123456789ABCDEF012345678", "-0x100000001", "-0x1234567888888877", "0x89ABCE01"},
                    {"0xFFFFFFFF00000000FFFFFFFF", "0xFFFFFFFF00000001", "0xFFFFFFFF", "0xFFFFFFFF00000000"},
                    {"-0x8000000000000000", "0x100000001", "-0x7FFFFFFF", "-0x80000001"},
                });
    CheckValues(&BigNumberMethods::DivModU, {
                                                {"-7", "2", "3", "1"},
                                                {"-0x1000000000000000000000005", "-0x10000000000000001", "0xFFFFFFFF",
                                                 "0xFFFFFFFF00000006"},
                                            });
}

TEST(DivMod, ANewZeroRemainderIsAPositiveOneLimbNumber) {
    Held x(host::FromDecimal("-0x10000000000000000")), y(host::FromDecimal("0x100000000"));
    Held q, r;
    ASSERT_EQ(x->Methods->DivMod(x.get(), y.get(), q.slot(), r.slot()), S_OK);
    EXPECT_EQ(r->RefCount, 1);  // not ZeroNumber
    EXPECT_EQ(r->Used, 1);
    EXPECT_EQ(r->Sign, 0);
    EXPECT_EQ(r->Limbs[0], 0u);
}

TEST(DivMod, HandsBackTheDividendWhenItIsSmaller) {
    const char* pairs[][2] = {{"3", "7"}, {"-3", "7"}, {"3", "-7"}, {"0", "7"}, {"-0xFFFFFFFF", "0x100000000"},
                              {"0xFFFFFFFFFFFFFFFF", "0x1000000000000000000000000"}};
    for (auto& p : pairs) {
        EXPECT_TRUE(Divides(&BigNumberMethods::DivMod, p[0], p[1]));
        EXPECT_TRUE(Divides(&BigNumberMethods::DivModU, p[0], p[1]));
    }
    // DivModU hands back the receiver with its own sign
    Held x(host::MakeNumber(-3)), y(host::MakeNumber(7)), q, r;
    ASSERT_EQ(x->Methods->DivModU(x.get(), y.get(), q.slot(), r.slot()), S_OK);
    EXPECT_EQ(r.get(), x.get());
    EXPECT_EQ(r->Sign, -1);
    // and a shared zero as dividend is handed back uncounted
    Held zero(ZeroConstant()), q2, r2;
    ASSERT_EQ(zero->Methods->DivMod(zero.get(), y.get(), q2.slot(), r2.slot()), S_OK);
    EXPECT_EQ(r2.get(), zero.get());
    EXPECT_TRUE(host::IsSharedConstant(q2.get()));
}

TEST(DivMod, EqualMagnitudesGiveOneOrMinusOneAndZero) {
    const struct {
        const char* a;
        const char* b;
        int64_t signedQuotient;
    } cases[] = {{"5", "5", 1},   {"-5", "5", -1}, {"5", "-5", -1}, {"-5", "-5", 1},
                 {"0x123456789ABCDEF0123", "-0x123456789ABCDEF0123", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_TRUE(Divides(&BigNumberMethods::DivMod, c.a, c.b));
        EXPECT_TRUE(Divides(&BigNumberMethods::DivModU, c.a, c.b));
        Held x(host::FromDecimal(c.a)), y(host::FromDecimal(c.b)), q, r, qu, ru;
        ASSERT_EQ(x->Methods->DivMod(x.get(), y.get(), q.slot(), r.slot()), S_OK);
        EXPECT_TRUE(host::HasValue(q.get(), c.signedQuotient));
        ASSERT_EQ(x->Methods->DivModU(x.get(), y.get(), qu.slot(), ru.slot()), S_OK);
        EXPECT_TRUE(host::HasValue(qu.get(), 1));
    }
    // a number divided by itself, the same object on both sides
    for (const char* a : {"-5", "0x100000000", "-0x1000000000000000000000005"}) {
        EXPECT_TRUE(Divides(&BigNumberMethods::DivMod, a, nullptr));
        EXPECT_TRUE(Divides(&BigNumberMethods::DivModU, a, nullptr));
    }
}

TEST(DivMod, RefusesAZeroDivisorBeforeAnythingElse) {
    Held zeroConstant(ZeroConstant());
    for (const char* a : {"0", "7", "-7", "0x100000000000000000"}) {
        Held x(host::FromDecimal(a)), fresh(host::MakeNumber(0));
        for (BigNumber* zero : {fresh.get(), zeroConstant.get()}) {
            EXPECT_TRUE(Divides(&BigNumberMethods::DivMod, x.get(), zero));
            EXPECT_TRUE(Divides(&BigNumberMethods::DivModU, x.get(), zero));
        }
    }
    EXPECT_TRUE(Divides(&BigNumberMethods::DivMod, zeroConstant.get(), zeroConstant.get()));
}

// Passing one slot for both results shows which is written last: the
// remainder, except for equal magnitudes, where the remainder's ZeroNumber
// goes in first and the quotient's constant last.
TEST(DivMod, WritesTheTwoSlotsInTheirOrder) {
    const struct {
        const char* a;
        const char* b;
        const char* last;
        bool lastIsDividend;
    } cases[] = {
        {"3", "7", "3", true},                       // quotient ZeroNumber, then the dividend
        {"-5", "5", "-1", false},                    // remainder ZeroNumber, then MinusOneNumber
        {"5", "5", "1", false},
        {"17", "5", "2", false},                     // new quotient, then new remainder
        {"0x1000000000000000000000005", "0x10000000000000001", "0xFFFFFFFF00000006", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        Held x(host::FromDecimal(c.a)), y(host::FromDecimal(c.b));
        Held old(host::MakeNumber(99));
        old->Methods->AddRef(old.get());
        BigNumber* both = old.get();
        ASSERT_EQ(x->Methods->DivMod(x.get(), y.get(), &both, &both), S_OK);
        Held result(both);
        EXPECT_EQ(old->RefCount, 1);
        EXPECT_TRUE(host::HasDecimal(both, c.last));
        if (c.lastIsDividend) EXPECT_EQ(both, x.get());
    }
}

TEST(DivMod, KeepsADividendHeldOnlyByAResultSlotAlive) {
    Held y(host::MakeNumber(1000));
    {
        // x = x / y with |x| < |y| through the quotient slot: x moves to the remainder slot
        BigNumber* x = host::FromDecimal("-999");
        BigNumber* quotient = x;
        Held remainder;
        ASSERT_EQ(x->Methods->DivMod(x, y.get(), &quotient, remainder.slot()), S_OK);
        Held heldQ(quotient);
        EXPECT_TRUE(host::IsSharedConstant(quotient));
        EXPECT_EQ(remainder.get(), x);
        EXPECT_EQ(x->RefCount, 1);
        EXPECT_TRUE(host::HasValue(x, -999));
    }
    {
        // through the remainder slot, which already holds it: left alone
        BigNumber* x = host::FromDecimal("999");
        BigNumber* remainder = x;
        Held quotient;
        ASSERT_EQ(x->Methods->DivModU(x, y.get(), quotient.slot(), &remainder), S_OK);
        Held heldR(remainder);
        EXPECT_EQ(remainder, x);
        EXPECT_EQ(x->RefCount, 1);
        EXPECT_TRUE(host::IsSharedConstant(quotient.get()));
    }
    {
        // a larger dividend through the quotient slot and the divisor through the
        // remainder slot: both are replaced once the results are complete
        BigNumber* x = host::FromDecimal("0x1000000000000000000000005");
        BigNumber* d = host::FromDecimal("-0x10000000000000001");
        BigNumber* quotient = x;
        BigNumber* remainder = d;
        ASSERT_EQ(x->Methods->DivMod(x, d, &quotient, &remainder), S_OK);
        Held heldQ(quotient), heldR(remainder);
        EXPECT_TRUE(host::HasDecimal(quotient, "-0xFFFFFFFF"));
        EXPECT_TRUE(host::HasDecimal(remainder, "0xFFFFFFFF00000006"));
    }
}

// The long division's add-back, forced: with T the top two limbs of the
// normalised divisor v and L the limbs below, a window e T 2^(32 (n - 2)) + w
// with w < e L makes the refined estimate e while the quotient limb is e - 1.
// The window sits at limb `step` of the normalised dividend, a multiple of v
// above it and random limbs below; both operands are then shifted right by
// the divisor's normalising shift, which DivMod undoes.
struct AddBackCase {
    uint32_t step;
    unsigned long e;
};

bool MakeAddBackCase(host::OperandSource& src, mpz_t a, mpz_t b, AddBackCase* c) {
    const uint32_t n = 3 + src.Length(60), m = src.Length(20);
    c->step = src.Below(m);
    std::vector<Limb> bs = src.Magnitude(n);
    uint32_t shift = 0;
    while (!(bs[n - 1] << shift & 0x80000000u)) ++shift;
    Mpz v, top, low, e, w, limit, above, below;
    mpz_import(v.z, n, -1, sizeof(Limb), 0, 0, bs.data());
    mpz_mul_2exp(v.z, v.z, shift);
    mpz_tdiv_q_2exp(top.z, v.z, 32 * (n - 2));
    mpz_tdiv_r_2exp(low.z, v.z, 32 * (n - 2));
    if (mpz_sgn(low.z) == 0) return false;
    c->e = 1 + src.Below(0xFFFFFFFFu);
    mpz_mul_ui(limit.z, low.z, c->e);
    mpz_set_ui(w.z, 1);
    mpz_mul_2exp(w.z, w.z, 32 * (n - 2));
    if (mpz_cmp(limit.z, w.z) > 0) mpz_set(limit.z, w.z);
    std::vector<Limb> ws = src.Magnitude(n);
    mpz_import(w.z, n, -1, sizeof(Limb), 0, 0, ws.data());
    mpz_tdiv_r(w.z, w.z, limit.z);
    if (src.Coin()) mpz_sub_ui(w.z, limit.z, 1);
    std::vector<Limb> as = src.Magnitude(m), ls = src.Magnitude(c->step + 1);
    mpz_import(above.z, as.size(), -1, sizeof(Limb), 0, 0, as.data());
    mpz_tdiv_r_2exp(above.z, above.z, 32 * (m - 1 - c->step));
    mpz_import(below.z, ls.size(), -1, sizeof(Limb), 0, 0, ls.data());
    mpz_tdiv_r_2exp(below.z, below.z, 32 * c->step);
    // a = ((above v 2^32 + e T 2^(32 (n - 2)) + w) 2^(32 step) + below) / 2^shift
    mpz_mul(a, above.z, v.z);
    mpz_mul_2exp(a, a, 32);
    mpz_mul_ui(top.z, top.z, c->e);
    mpz_mul_2exp(top.z, top.z, 32 * (n - 2));
    mpz_add(a, a, top.z);
    mpz_add(a, a, w.z);
    mpz_mul_2exp(a, a, 32 * c->step);
    mpz_add(a, a, below.z);
    mpz_tdiv_q_2exp(a, a, shift);  // the bits dropped here lie below the window's top three limbs
    mpz_tdiv_q_2exp(b, v.z, shift);
    return true;
}

// Random operands of 1 to 200 limbs and both signs: carry-hostile limbs,
// divisors whose top limb is 1 or 0xFFFFFFFF, dividends with long runs of
// all-ones limbs, and windows that force the add-back.
TEST(DivMod, MatchesGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Mpz x, y, q, r, check;
    for (int iteration = 0; iteration < 200000; ++iteration) {
        AddBackCase addBack{0, 0};
        bool forced = false;
        if (src.Below(5) == 0) {
            forced = MakeAddBackCase(src, x.z, y.z, &addBack);
            if (!forced) continue;
        } else {
            uint32_t lenB = src.Length(200);
            uint32_t lenA = src.Below(8) == 0 ? src.Length(200) : lenB - 1 + src.Length(201 - lenB);
            std::vector<Limb> as = src.Below(8) == 0 ? std::vector<Limb>(lenA, 0xFFFFFFFFu) : src.Magnitude(lenA);
            std::vector<Limb> bs = src.Magnitude(lenB);
            mpz_import(x.z, lenA, -1, sizeof(Limb), 0, 0, as.data());
            mpz_import(y.z, lenB, -1, sizeof(Limb), 0, 0, bs.data());
        }
        if (src.Coin()) mpz_neg(x.z, x.z);
        if (src.Coin()) mpz_neg(y.z, y.z);
        const bool isSigned = src.Below(4) != 0;
        Held a(host::FromMpz(x.z)), b(host::FromMpz(y.z));
        Held quotient, remainder;
        HRESULT hr = isSigned ? a->Methods->DivMod(a.get(), b.get(), quotient.slot(), remainder.slot())
                              : a->Methods->DivModU(a.get(), b.get(), quotient.slot(), remainder.slot());
        const std::string operands =
            (isSigned ? "DivMod(" : "DivModU(") + host::Describe(a.get()) + ", " + host::Describe(b.get()) + ")";
        ASSERT_EQ(hr, S_OK) << operands;
        if (!isSigned) {
            mpz_abs(x.z, x.z);
            mpz_abs(y.z, y.z);
        }
        mpz_tdiv_qr(q.z, r.z, x.z, y.z);
        ASSERT_TRUE(host::HasMpz(quotient.get(), q.z)) << operands;
        ASSERT_TRUE(HasMagnitudeOrValue(remainder.get(), r.z, !isSigned)) << operands;
        if (!isSigned && remainder.get() != a.get()) ASSERT_EQ(remainder->Sign, 0) << operands;
        // q b + r = a, with the values as handed back (DivModU's handed-back
        // dividend keeps its sign, so that check is on magnitudes)
        host::ToMpz(quotient.get(), q.z);
        host::ToMpz(remainder.get(), r.z);
        if (!isSigned) mpz_abs(r.z, r.z);
        mpz_mul(check.z, q.z, y.z);
        mpz_add(check.z, check.z, r.z);
        ASSERT_EQ(mpz_cmp(check.z, x.z), 0) << operands;
        if (forced) {
            mpz_abs(q.z, q.z);
            mpz_tdiv_q_2exp(q.z, q.z, 32 * addBack.step);
            mpz_tdiv_r_2exp(q.z, q.z, 32);
            ASSERT_EQ(mpz_get_ui(q.z), addBack.e - 1) << operands << " at quotient limb " << addBack.step;
        }
    }
}

// The general division copies the dividend into La + 1 limbs, so a dividend
// of MaxLimbs - 1 limbs is refused for any divisor of two or more limbs,
// after the quotient, the remainder and the divisor's copy were allocated
// (and are released again); a one-limb divisor needs no copy.  The divisors
// include a long one, so that a leaked block shows in the heap's count (the
// smallest blocks sit in per-thread caches that the count treats as in use).
TEST(DivMod, RefusesADividendWhoseCopyWouldReachMaxLimbs) {
    Held big(host::MakeNumber(std::vector<Limb>(MaxLimbs - 1, 0xFFFFFFFFu), true));
    Held twoLimbs(host::FromDecimal("0x100000001")), oneLimb(host::MakeNumber(0xFFFFFFFFll));
    Held longDivisor(host::MakeNumber(std::vector<Limb>(1000, 0x12345678u)));
    Held oldQ(host::MakeNumber(1)), oldR(host::MakeNumber(2));
    oldQ->Methods->AddRef(oldQ.get());
    oldR->Methods->AddRef(oldR.get());
    BigNumber* quotient = oldQ.get();
    BigNumber* remainder = oldR.get();
    // a first round settles the heap's caches, so that the count compares like with like
    for (BigNumber* divisor : {twoLimbs.get(), longDivisor.get()}) {
        EXPECT_EQ(big->Methods->DivMod(big.get(), divisor, &quotient, &remainder), E_TOO_MANY_LIMBS);
    }
    const size_t before = host::HeapInUse();
    EXPECT_EQ(big->Methods->DivMod(big.get(), twoLimbs.get(), &quotient, &remainder), E_TOO_MANY_LIMBS);
    EXPECT_EQ(big->Methods->DivModU(big.get(), twoLimbs.get(), &quotient, &remainder), E_TOO_MANY_LIMBS);
    EXPECT_EQ(big->Methods->DivMod(big.get(), longDivisor.get(), &quotient, &remainder), E_TOO_MANY_LIMBS);
    EXPECT_EQ(host::HeapInUse(), before);
    EXPECT_EQ(quotient, oldQ.get());
    EXPECT_EQ(remainder, oldR.get());
    EXPECT_EQ(oldQ->RefCount, 2);
    EXPECT_EQ(oldR->RefCount, 2);

    // -(2^(32 (MaxLimbs - 1)) - 1) / (2^32 - 1): every quotient limb 1, remainder 0
    ASSERT_EQ(big->Methods->DivMod(big.get(), oneLimb.get(), &quotient, &remainder), S_OK);
    Held q(quotient), r(remainder);
    EXPECT_EQ(q->Used, MaxLimbs - 1);
    EXPECT_EQ(q->Sign, -1);
    EXPECT_EQ(host::LimbsOf(q.get()), std::vector<Limb>(MaxLimbs - 1, 1));
    EXPECT_TRUE(host::HasValue(r.get(), 0));
    EXPECT_EQ(oldQ->RefCount, 1);
    EXPECT_EQ(oldR->RefCount, 1);
}

}  // namespace
