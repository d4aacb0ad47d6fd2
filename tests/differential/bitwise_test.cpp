// SPDX-License-Identifier: MIT
// Bitwise operations in infinite two's complement (mpz_and, mpz_ior,
// mpz_xor), their unsigned forms on magnitudes, and the shifts on sign and
// magnitude, against GMP.
#include "differential.h"

namespace {

using namespace diff;

enum class Bit { And, Or, Xor };

// Every bitwise method builds a new number; its size follows the signs:
// the limbs the result can need, with one more where a carry limb may appear.
Outcome Bitwise(const Op& op, Bit which, bool unsignedReading) {
    Mpz a = ValueOf(op.operand(0)), b = ValueOf(op.operand(1)), r;
    if (unsignedReading) {
        mpz_abs(a, a);
        mpz_abs(b, b);
    }
    uint64_t la = LimbsIn(a), lb = LimbsIn(b);
    uint64_t shorter = std::min(la, lb), longer = std::max(la, lb);
    bool negA = mpz_sgn(a) < 0, negB = mpz_sgn(b) < 0;
    uint64_t lenP = negA ? lb : la, lenN = negA ? la : lb;  // one negative: P the other
    uint64_t limbs = 0;
    switch (which) {
        case Bit::And:
            mpz_and(r, a, b);
            limbs = negA && negB ? longer + 1 : negA || negB ? lenP : shorter;
            break;
        case Bit::Or:
            mpz_ior(r, a, b);
            limbs = negA && negB ? shorter : negA || negB ? lenN : longer;
            break;
        case Bit::Xor:
            mpz_xor(r, a, b);
            limbs = negA && negB ? longer : negA || negB ? longer + 1 : longer;
            break;
    }
    Outcome o;
    o.slots.push_back(Expect::NewNumber(r, limbs));
    return o;
}

auto BitModel(Bit which, bool unsignedReading) {
    return [which, unsignedReading](const Op& op) { return Bitwise(op, which, unsignedReading); };
}

TEST(Differential, And) { RunBinary("And", &BigNumberMethods::And, 150, BitModel(Bit::And, false)); }
TEST(Differential, AndU) { RunBinary("AndU", &BigNumberMethods::AndU, 150, BitModel(Bit::And, true)); }
TEST(Differential, Or) { RunBinary("Or", &BigNumberMethods::Or, 150, BitModel(Bit::Or, false)); }
TEST(Differential, OrU) { RunBinary("OrU", &BigNumberMethods::OrU, 150, BitModel(Bit::Or, true)); }
TEST(Differential, Xor) { RunBinary("Xor", &BigNumberMethods::Xor, 150, BitModel(Bit::Xor, false)); }

// Bit counts: 0, within a limb, whole limbs and their neighbours, past the
// receiver's length, and counts whose result would reach MaxLimbs limbs.
Limb ShiftCount(Gen& g, uint32_t used) {
    switch (g.Below(16)) {
        case 0: return 0;
        case 1:
        case 2:
        case 3: return 1 + g.Below(31);
        case 4:
        case 5: return 32 * (1 + g.Below(used + 2)) + g.Below(3) - 1;
        case 6: return 32 * used + g.Below(64) - 32;  // around the receiver's length
        case 7: return 0xFFFFFFFFu - g.Below(4);
        case 8:
            if (g.OneIn(4))  // a Shl result of MaxLimbs limbs, or of MaxLimbs - 1 (rarely: 16 MB)
                return 32 * (uint32_t(MaxLimbs) - used) - 31 - 32 * (g.OneIn(50) ? 1 : 0) + g.Below(32);
            return 32 * (uint32_t(MaxLimbs) + g.Below(1000));
        default: return g.Below(32 * used + 100);
    }
}

TEST(Differential, Shl) {
    {
        host::Held a(host::MakeNumber(3)), r;
        DIFF_SKIP_IF_STUB("Shl", a->Methods->Shl(a.get(), 5, r.slot()));
    }
    Session s("Shl");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.Size(150));
        op.Operand(a, "a");
        Limb count = ShiftCount(g, uint32_t(a->Used));
        op.NoteWord("count", count);
        op.Arm(1);
        HRESULT hr = a->Methods->Shl(a, count, op.slot(0));
        Outcome want;
        if (count == 0) {
            want.slots.push_back(Expect::Operand(0));
        } else {
            uint64_t limbs = uint64_t(a->Used) + (uint64_t(count) + 31) / 32;
            if (limbs >= uint64_t(MaxLimbs)) {
                want.hr = E_TOO_MANY_LIMBS;
            } else {
                Mpz v = ValueOf(a);
                mpz_mul_2exp(v, v, count);
                want.slots.push_back(Expect::NewNumber(v, limbs));
            }
        }
        op.Check(hr, want);
    }
}

TEST(Differential, Shr) {
    {
        host::Held a(host::MakeNumber(300)), r;
        DIFF_SKIP_IF_STUB("Shr", a->Methods->Shr(a.get(), 5, r.slot()));
    }
    Session s("Shr");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.Size(150));
        op.Operand(a, "a");
        Limb count = ShiftCount(g, uint32_t(a->Used));
        op.NoteWord("count", count);
        op.Arm(1);
        HRESULT hr = a->Methods->Shr(a, count, op.slot(0));
        Mpz v = ValueOf(a);
        bool negative = mpz_sgn(v) < 0;
        Outcome want;
        if (count == 0) {
            want.slots.push_back(Expect::Operand(0));
        } else if (count / 32 >= uint32_t(a->Used)) {
            want.slots.push_back(Expect::Constant(negative ? Kind::MinusOne : Kind::Zero));
        } else {
            // truncation of the magnitude; a negative number never reaches 0
            mpz_abs(v, v);
            mpz_fdiv_q_2exp(v, v, count);
            if (negative) {
                if (mpz_sgn(v) == 0) mpz_set_ui(v, 1);
                mpz_neg(v, v);
            }
            want.slots.push_back(Expect::NewNumber(v, uint32_t(a->Used) - count / 32));
        }
        op.Check(hr, want);
    }
}

}  // namespace
