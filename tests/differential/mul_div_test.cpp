// Multiplication and truncating division of two numbers against GMP
// (mpz_mul, mpz_tdiv_qr), with the objects each call hands back.
#include "differential.h"

namespace {

using namespace diff;

using DivSlot = HRESULT(OSTREVAN_CALL*)(BigNumber*, BigNumber*, BigNumber**, BigNumber**);

// A divisor for the dividend a: mostly shorter than it, often a close
// relative (the same object, the same magnitude, a divisor of it), sometimes
// zero; and a dividend built as q·b + r with carry-hostile parts.
void DivisionOperands(Op& op) {
    Gen& g = op.gen();
    uint32_t size = g.Size(120);
    switch (g.Below(4)) {
        case 0: {  // a = q b + r, r small or just below |b|
            Mpz b = g.Value(1 + g.Below(size)), q = g.Value(size), r = g.Magnitude(1);
            if (mpz_sgn(b) == 0) mpz_set_ui(b, 7);
            if (g.Coin()) {
                mpz_abs(r, b);
                mpz_sub_ui(r, r, 1);
            }
            Mpz a;
            mpz_mul(a, q, b);
            if (mpz_sgn(a) < 0) mpz_neg(r, r);
            mpz_add(a, a, r);
            op.Operand(g.Build(a), "a");
            op.Operand(g.Build(b), "b");
            return;
        }
        default: {
            BigNumber* a = g.Number(size);
            op.Operand(a, "a");
            BigNumber* b = g.Coin() ? g.Partner(a, size) : g.Number(1 + g.Below(LimbsIn(ValueOf(a))));
            op.Operand(b, "b");
            return;
        }
    }
}

void RunDivision(const char* name, DivSlot BigNumberMethods::*slot, bool unsignedReading) {
    {
        host::Held a(host::MakeNumber(100)), b(host::MakeNumber(7)), q, r;
        DIFF_SKIP_IF_STUB(name, (a->Methods->*slot)(a.get(), b.get(), q.slot(), r.slot()));
    }
    Session s(name);
    while (s.More()) {
        Op op(s);
        DivisionOperands(op);
        op.Arm(2);
        BigNumber* a = op.operand(0);
        HRESULT hr = (a->Methods->*slot)(a, op.operand(1), op.slot(0), op.slot(1));
        Model m;
        MObj q, r;
        Outcome want;
        want.hr = m.DivMod(Model::FromOperand(op, 0), Model::FromOperand(op, 1), q, r, unsignedReading);
        if (want.hr == S_OK) {
            // the model's values are GMP's truncating quotient and remainder
            Mpz x = ValueOf(a), y = ValueOf(op.operand(1)), gq, gr;
            if (unsignedReading) {
                mpz_abs(x, x);
                mpz_abs(y, y);
            }
            mpz_tdiv_qr(gq, gr, x, y);
            // a dividend handed back by DivModU keeps its own sign
            int remainder = unsignedReading ? mpz_cmpabs(gr, r.v) : mpz_cmp(gr, r.v);
            EXPECT_TRUE(mpz_cmp(gq, q.v) == 0 && remainder == 0) << "model fault";
            want.slots.push_back(Model::ToExpect(q));
            want.slots.push_back(Model::ToExpect(r));
        }
        op.Check(hr, want);
    }
}

TEST(Differential, Mul) { RunBinary("Mul", &BigNumberMethods::Mul, 120, ByModel(&Model::Mul)); }
TEST(Differential, MulU) { RunBinary("MulU", &BigNumberMethods::MulU, 120, ByModel(&Model::MulU)); }
TEST(Differential, DivMod) { RunDivision("DivMod", &BigNumberMethods::DivMod, false); }
TEST(Differential, DivModU) { RunDivision("DivModU", &BigNumberMethods::DivModU, true); }

}  // namespace
