// SPDX-License-Identifier: MIT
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
    if (g.OneIn(3000)) {  // divisors on both sides of the lengths where the division turns to the Newton
                          // division and back (x86-64: its remainders wrap from 0.89 of a power of two
                          // up to it, and from 24576 limbs always; the 32-bit builds: from 7168 limbs),
                          // with quotients from half the divisor to two and a half times it
        static const uint32_t kEdges[] = {7282, 8192, 24576, 32768};
        uint32_t lb = sizeof(void*) == 8 ? kEdges[g.Below(4)] : 7168;
        lb = lb - 600 + g.Below(1200);
        uint32_t la = lb + lb / 2 + g.Below(2 * lb);
        op.Operand(g.Build(g.OfLength(la)), "a");
        op.Operand(g.Build(g.OfLength(lb)), "b");
        return;
    }
    if (g.OneIn(40)) {  // long divisions: dividends of hundreds, now and then thousands, of limbs
        uint32_t la = g.OneIn(10) ? 1000 + g.Below(5000) : 150 + g.Below(900), lb = 2 + g.Below(la - 1);
        op.Operand(g.Build(g.OfLength(la)), "a");
        op.Operand(g.Build(g.OfLength(lb)), "b");
        return;
    }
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
            if (mpz_cmpabs(x, y) == 0) want.order = {1, 0};  // equal magnitudes: the remainder goes in first
        }
        op.Check(hr, want);
    }
}

// Factors for every product algorithm: mostly short ones, then balanced
// pairs past the Karatsuba and Toom-3 thresholds (tens and hundreds of
// limbs), unbalanced pairs, and squares of long numbers.
void ProductOperands(Op& op) {
    Gen& g = op.gen();
    if (g.OneIn(2000)) {  // past the length from which every product is a number-theoretic transform
        uint32_t la = (sizeof(void*) == 8 ? 65536 : 32768) + g.Below(10000);
        BigNumber* a = g.Build(g.OfLength(la));
        op.Operand(a, "a");
        op.Operand(g.Coin() ? a : g.Build(g.OfLength(la - g.Below(la / 2))), "b");
        return;
    }
    uint32_t r = g.Below(100);
    if (r < 75) {
        RelatedPair(60)(op);
        return;
    }
    uint32_t most = r < 93 ? 200 : r < 99 ? 900 : 8000;  // Karatsuba, Toom-3, Toom-4 and beyond
    uint32_t la = 20 + g.Below(most - 20), lb = r < 97 ? 20 + g.Below(most - 20) : 1 + g.Below(la);
    BigNumber* a = g.Build(g.OfLength(la));
    op.Operand(a, "a");
    switch (g.Below(5)) {
        case 0: op.Operand(a, "b"); break;                    // a square
        case 1: op.Operand(g.Build(ValueOf(a)), "b"); break;  // a square from two objects
        default: op.Operand(g.Build(g.OfLength(lb)), "b"); break;
    }
}

TEST(Differential, Mul) { RunBinaryWith("Mul", &BigNumberMethods::Mul, ProductOperands, ByModel(&Model::Mul)); }
TEST(Differential, MulU) { RunBinaryWith("MulU", &BigNumberMethods::MulU, ProductOperands, ByModel(&Model::MulU)); }
TEST(Differential, DivMod) { RunDivision("DivMod", &BigNumberMethods::DivMod, false); }
TEST(Differential, DivModU) { RunDivision("DivModU", &BigNumberMethods::DivModU, true); }

}  // namespace
