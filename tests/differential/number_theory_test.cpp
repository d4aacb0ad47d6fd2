// SPDX-License-Identifier: MIT
// Gcd, extended Euclid, modular inverse and modular power against GMP.  The
// model runs the methods' own steps (the truncating remainder sequence b,
// a, b rem a, ..., the reductions by DivModU) on mpz, which gives the exact
// signs, cofactors and objects; GMP's mpz_gcd, mpz_invert and mpz_powm check
// the model itself.
#include "differential.h"

namespace {

using namespace diff;

// Two operands with a good chance of a common factor, or of being coprime.
void GcdOperands(Op& op, uint32_t large) {
    Gen& g = op.gen();
    uint32_t size = g.Size(large);
    if (g.OneIn(3)) {
        Mpz common = g.Value(1 + g.Below(size)), x = g.Value(size), y = g.Value(size);
        mpz_mul(x, x, common);
        mpz_mul(y, y, common);
        op.Operand(g.Build(x), "a");
        op.Operand(g.Build(y), "b");
        return;
    }
    BigNumber* a = g.Number(size);
    op.Operand(a, "a");
    op.Operand(g.Partner(a, size), "b");
}

// Gcd's operands: mostly those above, and some that reach every part of the
// remainder-sequence walk: a multiple of the other operand (the walk ends
// at once, handing an operand back), a multiple plus a small remainder (a
// quotient of many words, then a short walk), unbalanced lengths, a long
// common factor, and lengths past the two-word leading steps up to
// `longest` limbs.
void WalkOperands(Op& op, uint32_t longest) {
    Gen& g = op.gen();
    const uint32_t pick = g.Below(1000);
    if (pick >= 100) return GcdOperands(op, 40);
    const uint32_t size = pick < 3    ? longest / 2 + g.Below(longest / 2)
                          : pick < 40 ? 40 + g.Below(560)
                                      : 1 + g.Below(40);
    Mpz x = g.OfLength(size), y;
    switch (g.Below(4)) {
        case 0: y = g.OfLength(1 + g.Below(size)); break;
        case 1: {
            Mpz q = g.Value(1 + g.Below(size));
            mpz_mul(y, x, q);
            break;
        }
        case 2: {
            Mpz q = g.OfLength(1 + g.Below(size)), r = g.Value(2);
            mpz_mul(y, x, q);
            mpz_add(y, y, r);
            break;
        }
        default: {
            Mpz c = g.OfLength(1 + g.Below(size)), z = g.OfLength(size);
            mpz_mul(x, x, c);
            mpz_mul(y, z, c);
            break;
        }
    }
    if (g.Coin()) mpz_swap(x, y);
    op.Operand(g.Build(x), "a");
    op.Operand(g.Build(y), "b");
}

TEST(Differential, Gcd) {
    RunBinaryWith("Gcd", &BigNumberMethods::Gcd, [](Op& op) { WalkOperands(op, 2000); }, [](const Op& op) {
        Model m;
        MObj r;
        HRESULT hr = m.Gcd(Model::FromOperand(op, 0), Model::FromOperand(op, 1), r);
        Mpz g;
        mpz_gcd(g, ValueOf(op.operand(0)), ValueOf(op.operand(1)));
        EXPECT_EQ(mpz_cmpabs(g, r.v), 0) << "model fault";
        return OneSlot(hr, r);
    });
}

TEST(Differential, EGcd) {
    {
        host::Held a(host::MakeNumber(240)), b(host::MakeNumber(46)), g, x, y;
        DIFF_SKIP_IF_STUB("EGcd", a->Methods->EGcd(a.get(), b.get(), g.slot(), x.slot(), y.slot()));
    }
    Session s("EGcd");
    while (s.More()) {
        Op op(s);
        WalkOperands(op, 1200);
        op.Arm(3);
        BigNumber *a = op.operand(0), *b = op.operand(1);
        HRESULT hr = a->Methods->EGcd(a, b, op.slot(0), op.slot(1), op.slot(2));
        Model m;
        MObj g, x, y;
        Outcome want;
        want.hr = m.EGcd(Model::FromOperand(op, 0), Model::FromOperand(op, 1), g, x, y);
        // g = x a + y b, |g| = gcd(a, b)
        Mpz check, gcd, va = ValueOf(a), vb = ValueOf(b);
        mpz_mul(check, x.v, va);
        mpz_addmul(check, y.v, vb);
        mpz_gcd(gcd, va, vb);
        EXPECT_TRUE(mpz_cmp(check, g.v) == 0 && mpz_cmpabs(gcd, g.v) == 0) << "model fault";
        for (const MObj* r : {&g, &x, &y}) want.slots.push_back(Model::ToExpect(*r));
        op.Check(hr, want);
    }
}

TEST(Differential, ModInverse) {
    {
        host::Held a(host::MakeNumber(3)), m(host::MakeNumber(7)), r;
        DIFF_SKIP_IF_STUB("ModInverse", a->Methods->ModInverse(a.get(), m.get(), r.slot()));
    }
    Session s("ModInverse");
    while (s.More()) {
        Op op(s);
        GcdOperands(op, 24);
        op.Arm(1);
        BigNumber *a = op.operand(0), *mod = op.operand(1);
        HRESULT hr = a->Methods->ModInverse(a, mod, op.slot(0));
        Model m;
        MObj r;
        HRESULT want = m.ModInverse(Model::FromOperand(op, 0), Model::FromOperand(op, 1), r);
        Mpz va = ValueOf(a), vm = ValueOf(mod), gcd, check;
        mpz_gcd(gcd, va, vm);
        bool invertible = mpz_cmp_ui(gcd, 1) == 0 && mpz_sgn(vm) != 0;
        EXPECT_EQ(want == S_OK, invertible) << "model fault";
        if (want == S_OK) {  // a x = 1 (mod m)
            mpz_mul(check, va, r.v);
            mpz_sub_ui(check, check, 1);
            EXPECT_TRUE(mpz_divisible_p(check, vm)) << "model fault";
        }
        op.Check(hr, OneSlot(want, r));
    }
}

TEST(Differential, ModPow) {
    {
        host::Held a(host::MakeNumber(3)), e(host::MakeNumber(4)), m(host::MakeNumber(7)), r;
        DIFF_SKIP_IF_STUB("ModPow", a->Methods->ModPow(a.get(), e.get(), m.get(), r.slot()));
    }
    Session s("ModPow");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        uint32_t size = g.Size(16);
        bool longModulus = g.OneIn(30);  // squares long enough for the fast products, a one-limb exponent
        if (longModulus) size = 40 + g.Below(80);
        BigNumber* a = g.Number(size);
        op.Operand(a, "a");
        // exponents of one to three limbs (zero low limbs included), and
        // the same object on several sides
        BigNumber* e = longModulus ? g.Build(int64_t(int32_t(g.Word32())))
                       : g.OneIn(10)  ? a
                       : g.Coin()     ? g.Build(int64_t(int32_t(g.Word32())))
                                      : g.Number(g.Size(3));
        op.Operand(e, "e");
        BigNumber* mod = longModulus ? g.Build(g.OfLength(size)) : g.OneIn(10) ? a : g.OneIn(10) ? e : g.Number(size);
        op.Operand(mod, "m");
        op.Arm(1);
        HRESULT hr = a->Methods->ModPow(a, e, mod, op.slot(0));
        Model m;
        MObj r;
        HRESULT want = m.ModPow(Model::FromOperand(op, 0), Model::FromOperand(op, 1), Model::FromOperand(op, 2), r);
        Mpz va = ValueOf(a), ve = ValueOf(e), vm = ValueOf(mod);
        if (mpz_sgn(ve) != 0) {
            EXPECT_EQ(want == S_OK, mpz_sgn(vm) != 0) << "model fault";
            if (want == S_OK) {  // |result| = |a|^|e| mod |m|, negative only for a negative base
                Mpz p;
                mpz_abs(va, va);
                mpz_abs(ve, ve);
                mpz_abs(vm, vm);
                mpz_powm(p, va, ve, vm);
                EXPECT_TRUE(mpz_cmpabs(p, r.v) == 0 && (mpz_sgn(r.v) >= 0 || mpz_sgn(ValueOf(a)) < 0)) << "model fault";
            }
        }
        op.Check(hr, OneSlot(want, r));
    }
}

}  // namespace
