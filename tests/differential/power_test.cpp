// SPDX-License-Identifier: MIT
// Powers to a machine-word exponent and integer square roots against GMP
// (mpz_pow_ui, mpz_sqrt).  The objects a power hands back come from running
// its square-and-multiply steps on the model.
#include "differential.h"

namespace {

using namespace diff;

using PowSlot = HRESULT(OSTREVAN_CALL*)(BigNumber*, Limb, BigNumber**);

// Exponents: anything for bases of magnitude 0 and 1; otherwise mostly
// ones that keep the power small, a few large ones, and ones whose size
// bound reaches MaxLimbs limbs (refused before any multiplication).  Bases
// run up to 64 limbs.
Limb Exponent(Gen& g, mpz_srcptr base) {
    size_t bits = BitLength(base);
    if (bits <= 1) return g.Coin() ? g.Word32() : g.Below(70);
    if (g.OneIn(12)) {
        uint64_t least = (32 * (uint64_t(MaxLimbs) - 1) + bits - 2) / (bits - 1);  // the bound needs MaxLimbs limbs
        if (least > 0xFFFFFFFFu) return 0xFFFFFFFFu;
        return g.Coin() ? Limb(least) : Limb(least + g.Below(uint32_t(0xFFFFFFFFu - least) + 1));
    }
    // now and then a power long enough for the Toom and transform squares
    uint64_t budgetBits = g.OneIn(300) ? 32 * 40000 : g.OneIn(40) ? 32 * 3000 : 32 * 40;
    uint64_t most = budgetBits / bits;
    return g.Below(uint32_t(most < 3 ? 3 : most) + 1);
}

void RunPow(const char* name, PowSlot BigNumberMethods::*slot, bool unsignedReading) {
    {
        host::Held a(host::MakeNumber(3)), r;
        DIFF_SKIP_IF_STUB(name, (a->Methods->*slot)(a.get(), 5, r.slot()));
    }
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.OneIn(4) ? g.Build(int64_t(g.Below(7)) - 3) : g.Number(g.Size(64));
        op.Operand(a, "a");
        Mpz base = ValueOf(a);
        Limb e = Exponent(g, base);
        op.NoteWord("e", e);
        op.Arm(1);
        HRESULT hr = (a->Methods->*slot)(a, e, op.slot(0));
        Model m;
        MObj r;
        HRESULT want = m.Pow(Model::FromOperand(op, 0), e, r, unsignedReading);
        if (want == S_OK && e != 0 && BitLength(base) > 1) {  // the steps' value is GMP's power
            Mpz p;
            if (unsignedReading) mpz_abs(base, base);
            mpz_pow_ui(p, base, e);
            EXPECT_EQ(mpz_cmp(p, r.v), 0) << "model fault";
        }
        op.Check(hr, OneSlot(want, r));
    }
}

TEST(Differential, Pow) { RunPow("Pow", &BigNumberMethods::Pow, false); }
TEST(Differential, PowU) { RunPow("PowU", &BigNumberMethods::PowU, true); }

TEST(Differential, Sqrt) {
    {
        host::Held a(host::MakeNumber(17)), r;
        DIFF_SKIP_IF_STUB("Sqrt", a->Methods->Sqrt(a.get(), r.slot()));
    }
    Session s("Sqrt");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        uint32_t size = g.OneIn(50) ? 160 + g.Below(3000) : g.Size(160);
        Mpz v;
        if (g.Coin()) {  // s^2 - 1, s^2, s^2 + 2s: the neighbours of a root's boundary
            Mpz root = g.Magnitude((size + 1) / 2);
            mpz_mul(v, root, root);
            switch (g.Below(3)) {
                case 0: mpz_sub_ui(v, v, 1); break;
                case 1: break;
                default: mpz_addmul_ui(v, root, 2); break;
            }
            if (g.OneIn(8)) mpz_neg(v, v);
        } else {
            v = g.Value(size);
        }
        BigNumber* a = g.OneIn(16) && g.Constant() != nullptr ? g.Constant() : g.Build(v);
        op.Operand(a, "a");
        op.Arm(1);
        HRESULT hr = a->Methods->Sqrt(a, op.slot(0));
        Mpz x = ValueOf(a);
        Outcome want;
        if (mpz_sgn(x) < 0) {
            want.hr = E_INVALIDARG;
        } else {
            Mpz root;
            mpz_sqrt(root, x);
            want.slots.push_back(Expect::NewNumber(root, (uint64_t(a->Used) + 1) / 2));
        }
        op.Check(hr, want);
    }
}

}  // namespace
