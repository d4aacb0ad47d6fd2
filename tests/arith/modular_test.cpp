// SPDX-License-Identifier: MIT
// ModPow and ModInverse through the method table: values, the sign that
// the magnitude reductions leave, the zero exponent that ignores the
// modulus, refused arguments, and GMP as the oracle.
#include <gmp.h>
#include <gmpxx.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

// A slot holding an unrelated number the test also owns, so that the
// method's release of it (once, on success only) shows.
struct WatchedSlot {
    Held old{host::MakeNumber(99)};
    BigNumber* slot;
    WatchedSlot() : slot(old.get()) { old->Methods->AddRef(old.get()); }
    ~WatchedSlot() {
        if (slot != old.get()) host::Drop(slot);
        else host::Drop(old.get());  // the reference the slot still holds
    }
    bool Untouched() const { return slot == old.get() && old->RefCount == 2; }
    bool ReleasedOnce() const { return slot != old.get() && old->RefCount == 1; }
};

TEST(ModPow, ValuesAndSigns) {
    const struct {
        const char* a;
        const char* e;
        const char* m;
        const char* value;
    } cases[] = {
        {"3", "4", "7", "4"},
        {"2", "100", "1000", "376"},
        {"4", "0x100000001", "13", "10"},  // a two-limb exponent
        {"4", "0x100000000", "13", "9"},   // a zero low limb: 32 squarings, no product
        {"4", "0x10000000000000000", "13", "9"},
        {"7", "1", "1", "0"},
        {"-7", "1", "5", "2"},   // reduced: the sign goes
        {"-2", "3", "5", "3"},
        {"-2", "1", "5", "-2"},  // never reduced: the sign stays
        {"-3", "5", "10", "-3"},
        {"-2", "5", "5", "-2"},  // 2^4 reduces to 1 before the last product
        {"3", "-5", "7", "5"},   // the exponent's sign is ignored
        {"5", "3", "-7", "6"},   // and so is the modulus's
        {"0", "5", "7", "0"},
    };
    mpz_t expected;
    mpz_init(expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ModPow(") + c.a + ", " + c.e + ", " + c.m + ")");
        Held base(host::FromDecimal(c.a)), exponent(host::FromDecimal(c.e)), modulus(host::FromDecimal(c.m));
        mpz_set_str(expected, c.value, 0);
        WatchedSlot out;
        ASSERT_EQ(base->Methods->ModPow(base.get(), exponent.get(), modulus.get(), &out.slot), S_OK);
        EXPECT_TRUE(host::HasMpz(out.slot, expected));
        EXPECT_TRUE(out.ReleasedOnce());
        EXPECT_EQ(base->RefCount, 1);
        EXPECT_EQ(exponent->RefCount, 1);
        EXPECT_EQ(modulus->RefCount, 1);
    }
    mpz_clear(expected);
}

// A zero exponent decides before the modulus is looked at, a zero one too.
TEST(ModPow, AZeroExponentGivesTheSharedOneOrForAZeroBaseZero) {
    const struct {
        const char* a;
        const char* m;
        bool zero;
    } cases[] = {
        {"5", "7", false}, {"-5", "7", false}, {"5", "0", false}, {"5", "1", false},
        {"0", "7", true},  {"0", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ModPow(") + c.a + ", 0, " + c.m + ")");
        Held base(host::FromDecimal(c.a)), exponent(host::MakeNumber(0)), modulus(host::FromDecimal(c.m));
        WatchedSlot out;
        ASSERT_EQ(base->Methods->ModPow(base.get(), exponent.get(), modulus.get(), &out.slot), S_OK);
        EXPECT_TRUE(host::IsSharedConstant(out.slot));
        EXPECT_TRUE(host::HasValue(out.slot, c.zero ? 0 : 1));
        EXPECT_TRUE(out.ReleasedOnce());
    }
}

TEST(ModPow, RefusesAZeroModulusWithANonZeroExponent) {
    for (const char* a : {"3", "0", "-0x10000000000000000"}) {
        SCOPED_TRACE(a);
        Held base(host::FromDecimal(a)), exponent(host::MakeNumber(5)), modulus(host::MakeNumber(0));
        WatchedSlot out;
        EXPECT_EQ(base->Methods->ModPow(base.get(), exponent.get(), modulus.get(), &out.slot), E_INVALIDARG);
        EXPECT_TRUE(out.Untouched());
        EXPECT_EQ(base->RefCount, 1);
    }
}

TEST(ModPow, AResultMayReplaceAnOperandThatOnlyTheSlotHolds) {
    Held base(host::MakeNumber(3)), exponent(host::MakeNumber(4)), modulus(host::MakeNumber(7));
    ASSERT_EQ(base->Methods->ModPow(base.get(), exponent.get(), modulus.get(), modulus.slot()), S_OK);
    EXPECT_TRUE(host::HasValue(modulus.get(), 4));
    ASSERT_EQ(base->Methods->ModPow(base.get(), exponent.get(), base.get(), base.slot()), S_OK);
    EXPECT_TRUE(host::HasValue(base.get(), 0));
}

TEST(ModInverse, ValuesAndRefusals) {
    const struct {
        const char* a;
        const char* m;
        const char* inverse;  // null: E_INVALIDARG
    } cases[] = {
        {"3", "7", "5"},
        {"10", "17", "12"},
        {"-3", "7", "2"},
        {"17", "3", "2"},
        {"1", "1", "0"},
        {"0", "1", "0"},
        {"3", "-7", "-2"},  // the gcd is -1: -x is the inverse; -2 is 5 mod 7
        {"-3", "-7", "-5"},
        {"0xFFFFFFFFFFFFFFFF", "0x10000000000000000", "0xFFFFFFFFFFFFFFFF"},
        {"4", "8", nullptr},
        {"3", "0", nullptr},
        {"1", "0", nullptr},  // gcd 1, but the final reduction divides by zero
        {"0", "5", nullptr},
        {"0", "0", nullptr},
        {"6", "-9", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ModInverse(") + c.a + ", " + c.m + ")");
        Held a(host::FromDecimal(c.a)), m(host::FromDecimal(c.m));
        WatchedSlot out;
        HRESULT hr = a->Methods->ModInverse(a.get(), m.get(), &out.slot);
        if (c.inverse == nullptr) {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_TRUE(out.Untouched());
        } else {
            ASSERT_EQ(hr, S_OK);
            EXPECT_TRUE(host::HasDecimal(out.slot, c.inverse));
            EXPECT_TRUE(out.ReleasedOnce());
        }
        EXPECT_EQ(a->RefCount, 1);
        EXPECT_EQ(m->RefCount, 1);
    }
}

// ---------------------------------------------------------------------------

BigNumber* RandomSigned(host::OperandSource& src, uint32_t maxLimbs) {
    return host::MakeNumber(src.Magnitude(src.Length(maxLimbs)), src.Coin());
}

// An exponent of one to three limbs, some of them zero.
BigNumber* RandomExponent(host::OperandSource& src) {
    std::vector<Limb> limbs(1 + src.Below(3));
    for (Limb& l : limbs) l = src.Below(4) == 0 ? 0 : src.HostileLimb();
    if (src.Below(3) == 0) limbs.back() = src.Below(64);  // few bits at the top
    while (limbs.back() == 0) limbs.back() = src.AnyLimb();
    return host::MakeNumber(limbs, src.Coin());
}

// The product chain of r in square-and-multiply: the result keeps a negative
// base's sign only while no product of r has needed reducing, that is, when
// a < 0, e is odd, |a| < |m| and every later product stays below |m|.
bool KeepsTheBasesSign(const mpz_t a, const mpz_t e, const mpz_t m) {
    if (mpz_sgn(a) >= 0 || !mpz_tstbit(e, 0) || mpz_cmpabs(a, m) >= 0) return false;
    mpz_t r, p, absE, absM;
    mpz_inits(r, p, absE, absM, nullptr);
    mpz_abs(r, a);
    mpz_abs(absE, e);
    mpz_abs(absM, m);
    bool below = true;
    for (mp_bitcnt_t i = 1; below && i < mpz_sizeinbase(absE, 2); ++i) {
        if (!mpz_tstbit(absE, i)) continue;
        mpz_ui_pow_ui(p, 2, i);
        mpz_powm(p, a, p, absM);  // p = a^(2^i) mod |m|, as reduced
        mpz_mul(r, r, p);
        below = mpz_cmpabs(r, m) < 0;
    }
    bool keeps = below && mpz_sgn(r) != 0;
    mpz_clears(r, p, absE, absM, nullptr);
    return keeps;
}

TEST(ModPow, AgreesWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, e, m, absA, absE, absM, expected;
    mpz_inits(a, e, m, absA, absE, absM, expected, nullptr);
    for (int round = 0; round < 400 && !::testing::Test::HasFailure(); ++round) {
        // small negative bases often keep their sign
        Held base(src.Below(4) == 0 ? host::MakeNumber(-int64_t(src.Below(20)) - 1) : RandomSigned(src, 8));
        Held exponent(RandomExponent(src)), modulus(RandomSigned(src, 8));
        SCOPED_TRACE("a = " + host::Describe(base.get()) + ", e = " + host::Describe(exponent.get()) +
                     ", m = " + host::Describe(modulus.get()));
        host::ToMpz(base.get(), a);
        host::ToMpz(exponent.get(), e);
        host::ToMpz(modulus.get(), m);
        mpz_abs(absA, a);
        mpz_abs(absE, e);
        mpz_abs(absM, m);
        mpz_powm(expected, absA, absE, absM);
        if (KeepsTheBasesSign(a, e, m)) mpz_neg(expected, expected);

        Held result;
        ASSERT_EQ(base->Methods->ModPow(base.get(), exponent.get(), modulus.get(), result.slot()), S_OK);
        EXPECT_TRUE(host::HasMpz(result.get(), expected));
    }
    mpz_clears(a, e, m, absA, absE, absM, expected, nullptr);
}

TEST(ModInverse, AgreesWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, m, g, x, check;
    mpz_inits(a, m, g, x, check, nullptr);
    for (int round = 0; round < 600 && !::testing::Test::HasFailure(); ++round) {
        Held na(RandomSigned(src, 12)), nm(RandomSigned(src, 12));
        SCOPED_TRACE("a = " + host::Describe(na.get()) + ", m = " + host::Describe(nm.get()));
        host::ToMpz(na.get(), a);
        host::ToMpz(nm.get(), m);
        mpz_gcd(g, a, m);

        WatchedSlot out;
        HRESULT hr = na->Methods->ModInverse(na.get(), nm.get(), &out.slot);
        if (mpz_cmp_ui(g, 1) != 0) {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_TRUE(out.Untouched());
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(host::IsValidNumber(out.slot));
        host::ToMpz(out.slot, x);
        mpz_mul(check, a, x);
        mpz_sub_ui(check, check, 1);
        EXPECT_TRUE(mpz_divisible_p(check, m)) << "x = " << host::Describe(out.slot);
        EXPECT_LT(mpz_cmpabs(x, m), 0) << "x = " << host::Describe(out.slot);
        if (mpz_sgn(a) >= 0 && mpz_cmp_ui(m, 1) > 0) {  // then the inverse is the one in 0 .. m - 1
            mpz_invert(check, a, m);
            EXPECT_TRUE(host::HasMpz(out.slot, check));
        }
    }
    mpz_clears(a, m, g, x, check, nullptr);
}

// ---------------------------------------------------------------------------
// The step-by-step walk as a model: each value with what a host would see of
// the object holding it.  Mul gives ZeroNumber for a zero factor, else a new
// number of Capacity (La + Lb) | 1; DivModU hands back a dividend below the
// divisor (or zero) itself, gives ZeroNumber for equal magnitudes and a new
// remainder of Capacity Lm | 1 otherwise.  Only the result's object matters,
// so an operand's Capacity is never looked at.

struct ModelValue {
    mpz_class value;
    bool shared = false;  // ZeroNumber or OneNumber
    int32_t capacity = 0;
};

int32_t LimbCount(const mpz_class& x) { return x == 0 ? 1 : int32_t((mpz_sizeinbase(x.get_mpz_t(), 2) + 31) / 32); }

ModelValue ModelMul(const ModelValue& x, const ModelValue& y) {
    if (x.value == 0 || y.value == 0) return {0, true, 0};
    return {x.value * y.value, false, (LimbCount(x.value) + LimbCount(y.value)) | 1};
}

ModelValue ModelReduce(const ModelValue& x, const mpz_class& m) {
    const int order = x.value == 0 ? -1 : mpz_cmpabs(x.value.get_mpz_t(), m.get_mpz_t());
    if (order < 0) return x;
    if (order == 0) return {0, true, 0};
    mpz_class r = abs(x.value) % abs(m);
    return {r, false, LimbCount(m) | 1};
}

ModelValue ModelModPow(const mpz_class& a, const mpz_class& e, const mpz_class& m) {
    if (e == 0) return {a == 0 ? 0 : 1, true, 0};
    ModelValue r{1, true, 0}, p{a, false, 0};
    const mpz_class absE = abs(e);
    const size_t top = mpz_sizeinbase(absE.get_mpz_t(), 2) - 1;
    for (size_t bit = 0;; ++bit) {
        if (mpz_tstbit(absE.get_mpz_t(), bit)) r = ModelReduce(ModelMul(p, r), m);
        if (bit == top) return r;
        p = ModelReduce(ModelMul(p, p), m);
    }
}

mpz_class ToClass(const BigNumber* n) {
    mpz_class x;
    host::ToMpz(n, x.get_mpz_t());
    return x;
}

// The result's value, sign, object and Capacity against the model.
void ExpectModelResult(const BigNumber* a, const BigNumber* e, const BigNumber* m) {
    const ModelValue want = ModelModPow(ToClass(a), ToClass(e), ToClass(m));
    Held result;
    ASSERT_EQ(a->Methods->ModPow(const_cast<BigNumber*>(a), const_cast<BigNumber*>(e), const_cast<BigNumber*>(m),
                                 result.slot()),
              S_OK)
        << "a = " << host::Describe(a) << ", e = " << host::Describe(e) << ", m = " << host::Describe(m);
    ASSERT_TRUE(host::IsValidNumber(result.get()));
    EXPECT_TRUE(host::HasMpz(result.get(), want.value.get_mpz_t()) &&
                host::IsSharedConstant(result.get()) == want.shared &&
                (want.shared || result->Capacity == want.capacity))
        << "a = " << host::Describe(a) << ", e = " << host::Describe(e) << ", m = " << host::Describe(m)
        << ": got " << host::Describe(result.get()) << " Capacity " << result->Capacity << ", want "
        << want.value.get_str(16) << (want.shared ? " shared" : " Capacity " + std::to_string(want.capacity));
}

// Moduli on both sides of the length where long exponents leave the step by
// step walk, odd and even, of either sign; bases of every kind the walk
// treats apart: zero, one, minus one, below |m| and negative (the sign may
// survive), |m| itself and multiples of it, longer than |m|.
TEST(ModPow, EveryResultMatchesTheStepByStepWalk) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 600 && !::testing::Test::HasFailure(); ++round) {
        const uint32_t lenM = 1 + src.Below(round % 3 == 0 ? 40 : 12);
        std::vector<Limb> mLimbs = src.Magnitude(lenM);
        if (src.Below(4) != 0) mLimbs[0] |= 1;
        if (lenM == 1 && mLimbs[0] < 2 && src.Coin()) mLimbs[0] = 1;  // |m| = 1 now and then
        Held m(host::MakeNumber(mLimbs, src.Coin()));
        const mpz_class absM = abs(ToClass(m.get()));

        mpz_class a;
        switch (src.Below(8)) {
            case 0: a = int(src.Below(3)) - 1; break;  // -1, 0, 1
            case 1: a = -mpz_class(src.Below(20) + 2); break;
            case 2: a = absM * (src.Below(3) + 1); break;
            case 3: a = absM - 1; break;
            default: a = ToClass(Held(RandomSigned(src, lenM + 2)).get()); break;
        }
        if (src.Coin()) a = -a;
        Held base(host::FromMpz(a.get_mpz_t()));

        // sparse exponents keep a small negative base's sign for long
        std::vector<Limb> eLimbs(1 + src.Below(4));
        for (Limb& l : eLimbs) l = src.Below(3) == 0 ? 0 : src.HostileLimb();
        if (src.Below(4) == 0) eLimbs[0] |= 1;
        while (eLimbs.back() == 0) eLimbs.back() = src.Below(2) == 0 ? 1 : src.AnyLimb();
        Held exponent(host::MakeNumber(eLimbs, src.Coin()));
        ExpectModelResult(base.get(), exponent.get(), m.get());
    }
}

// RSA-sized operands: 1024 to 4096-bit moduli, odd, twice an odd number and
// with at least 33 factors of two, full-size exponents, and the sign a
// negative base keeps when the products stay small.
TEST(ModPow, LongOperandsMatchTheStepByStepWalk) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenM : {32u, 64u, 128u}) {
        for (int round = 0; round < 4; ++round) {
            std::vector<Limb> mLimbs = src.Magnitude(lenM);
            if (round < 2) mLimbs[0] |= 1;
            if (round == 2) {
                mLimbs[0] = 0;
                mLimbs[1] &= ~Limb(1);
            }
            if (round == 3) mLimbs[0] = (mLimbs[0] | 2) & ~Limb(1);
            Held m(host::MakeNumber(mLimbs, round == 1));
            Held base(round == 2 ? host::MakeNumber(-3) : host::MakeNumber(src.Magnitude(lenM - round), true));
            Held exponent(host::MakeNumber(src.Magnitude(round == 2 ? 2 : lenM), false));
            ExpectModelResult(base.get(), exponent.get(), m.get());
        }
        // -2 to 1 + 2^40 with a long odd modulus: r stays -2 until the top bit
        std::vector<Limb> mLimbs = src.Magnitude(lenM);
        mLimbs[0] |= 1;
        Held m(host::MakeNumber(mLimbs, false));
        Held base(host::MakeNumber(-2)), exponent(host::MakeNumber({1, 0x100}, false));
        ExpectModelResult(base.get(), exponent.get(), m.get());
    }
}

// Moduli long enough for the reduction by products, of 16384 bits (whose
// squares keep Karatsuba past 200 words on x86-64) and of a length beside
// it: odd, twice an odd number and with 40 factors of two, to exponents of
// three limbs, the model walk being slow at these lengths.
TEST(ModPow, ModuliReducedByProductsMatchTheStepByStepWalk) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenM : {512u, 601u}) {
        for (int shape = 0; shape < 3; ++shape) {
            std::vector<Limb> mLimbs = src.Magnitude(lenM);
            mLimbs[lenM - 1] |= 0x80000000u;
            if (shape == 0) mLimbs[0] |= 1;
            if (shape == 1) mLimbs[0] = (mLimbs[0] | 2) & ~Limb(1);
            if (shape == 2) {
                mLimbs[0] = 0;
                mLimbs[1] = (mLimbs[1] | 0x100) & ~Limb(0xFF);
            }
            Held m(host::MakeNumber(mLimbs, false));
            Held base(host::MakeNumber(src.Magnitude(lenM - 1), false));
            Held exponent(host::MakeNumber(src.Magnitude(3), false));
            ExpectModelResult(base.get(), exponent.get(), m.get());
        }
    }
}

// The odd moduli whose squares have a kernel of their own (16, 32 and 64
// words, and 31 limbs, which pads to 16 words): all ones, 2^(k - 1) + 1 and
// random, with bases at and above |m| (m + 1, -(2m + 3), longer than m)
// and below it, to the exponents 0, 1 and a full-size one.
TEST(ModPow, TheLengthsWithTheirOwnSquareMatchTheStepByStepWalk) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenM : {31u, 32u, 64u, 128u}) {
        for (int kind = 0; kind < 3; ++kind) {
            mpz_class m;
            if (kind == 0) m = (mpz_class(1) << (32 * lenM)) - 1;
            if (kind == 1) m = (mpz_class(1) << (32 * lenM - 1)) + 1;
            if (kind == 2) {
                Held random(host::MakeNumber(src.Magnitude(lenM), false));
                m = ToClass(random.get()) | 1;
                mpz_setbit(m.get_mpz_t(), 32 * lenM - 1);
            }
            Held modulus(host::FromMpz(m.get_mpz_t()));
            Held zero(host::MakeNumber(0)), one(host::MakeNumber(1));
            Held exponent(host::MakeNumber(src.Magnitude(lenM), false));
            for (const mpz_class& a : {mpz_class(m + 1), mpz_class(-(2 * m + 3)), mpz_class(m - 1)}) {
                Held base(host::FromMpz(a.get_mpz_t()));
                for (const BigNumber* e : {zero.get(), one.get(), exponent.get()}) ExpectModelResult(base.get(), e, modulus.get());
            }
        }
    }
}

// Moduli made mostly of twos, o 2^k: o = 1 (a power of two), 3, all ones,
// two limbs and long odd parts on both sides of the length where the walk's
// lifts leave the rows for the inverse of o (320 words beside 512 words of
// twos: 640 limbs on x86-64, 320 on i386),
// with k at and beside word multiples.  Bases odd and even (whose power
// vanishes modulo 2^k), 0, 1, m - 1 (whose top product may stay below m),
// negative, m itself and longer than m; exponents 0, 1, 2, 65537 (one limb
// takes the kernel here too), 256-bit and up to 1280-bit, the model walk
// being slow with the long moduli.
TEST(ModPow, ModuliMostlyOfTwosMatchTheStepByStepWalk) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const auto oddOf = [&src](uint32_t limbs) {
        Held random(host::MakeNumber(src.Magnitude(limbs), false));
        mpz_class o = ToClass(random.get()) | 1;
        mpz_setbit(o.get_mpz_t(), 32 * limbs - 1);
        return o;
    };
    const struct {
        mpz_class odd;
        uint32_t twos;
    } shapes[] = {{1, 256},         {1, 1025},  {3, 255},         {3, 4095},          {0xFFFFFFFFu, 257},
                  {oddOf(2), 1024}, {oddOf(2), 1087}, {oddOf(638), 32768}, {oddOf(642), 32768},
                  {oddOf(318), 16384}, {oddOf(322), 16384}};
    for (const auto& shape : shapes) {
        const mpz_class m = shape.odd << shape.twos;
        Held modulus(host::FromMpz(m.get_mpz_t()));
        const uint32_t lenM = uint32_t(mpz_size(m.get_mpz_t()) * sizeof(mp_limb_t) / 4 + 1);
        Held zero(host::MakeNumber(0)), one(host::MakeNumber(1)), two(host::MakeNumber(2));
        Held e17(host::MakeNumber(65537)), e256(host::MakeNumber(src.Magnitude(8), src.Coin()));
        Held eLong(host::MakeNumber(src.Magnitude(lenM < 40 ? lenM : 40), false));
        const mpz_class below = ToClass(Held(host::MakeNumber(src.Magnitude(lenM), false)).get()) % m;
        std::vector<mpz_class> bases = {below | 1, below & ~mpz_class(1), m - 1};
        std::vector<const BigNumber*> exponents = {e17.get(), e256.get()};
        if (lenM < 300) {  // the long moduli: only the lifts' two sides
            bases.insert(bases.end(), {0, 1, -3, -below, m, m * 5 + 2});
            exponents.insert(exponents.end(), {zero.get(), one.get(), two.get(), eLong.get()});
        }
        for (const mpz_class& a : bases) {
            Held base(host::FromMpz(a.get_mpz_t()));
            for (const BigNumber* e : exponents) ExpectModelResult(base.get(), e, modulus.get());
        }
    }
}

}  // namespace
