// SPDX-License-Identifier: MIT
// The sums, differences, short products and divisions, negated copies,
// shifts, logic and short roots build their result in the slot's old
// occupant when only the slot holds it.  One slot goes through
// a chain of calls whose results grow and shrink, so each call meets an
// occupant of another length, its limbs left from the call before (all-ones
// operands leave them set); every value must match GMP's.  An occupant that
// someone else also holds, or that is an operand, must come out untouched.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "limb_runs.h"
#include "random_operands.h"

namespace {

using host::Held;
using kernel::Mpz;

struct Method {
    const char* name;
    HRESULT (*call)(BigNumber* a, BigNumber* b, Limb w, BigNumber** slot);
    void (*model)(mpz_t r, const mpz_t a, const mpz_t b, Limb w);  // null: a root of |a|
};

#define CALL(...) [](BigNumber* a, BigNumber* b, Limb w, BigNumber** slot) -> HRESULT { \
        (void)b;                                                                      \
        (void)w;                                                                      \
        return a->Methods->__VA_ARGS__;                                               \
    }
#define MODEL(...) [](mpz_t r, const mpz_t a, const mpz_t b, Limb w) { \
        (void)b;                                                     \
        (void)w;                                                     \
        __VA_ARGS__;                                                 \
    }

const Method kMethods[] = {
    {"Add", CALL(Add(a, b, slot)), MODEL(mpz_add(r, a, b))},
    {"Sub", CALL(Sub(a, b, slot)), MODEL(mpz_sub(r, a, b))},
    {"Mul", CALL(Mul(a, b, slot)), MODEL(mpz_mul(r, a, b))},
    {"Square", CALL(Mul(a, a, slot)), MODEL(mpz_mul(r, a, a))},
    {"Negate", CALL(Negate(a, slot)), MODEL(mpz_neg(r, a))},
    {"Abs", CALL(Abs(a, slot)), MODEL(mpz_abs(r, a))},
    {"Shl", CALL(Shl(a, w % 100, slot)), MODEL(mpz_mul_2exp(r, a, w % 100))},
    {"And", CALL(And(a, b, slot)), MODEL(mpz_and(r, a, b))},
    {"Or", CALL(Or(a, b, slot)), MODEL(mpz_ior(r, a, b))},
    {"Xor", CALL(Xor(a, b, slot)), MODEL(mpz_xor(r, a, b))},
    {"Sqrt", CALL(Sqrt(a, slot)), nullptr},
};

// Shr truncates the magnitude, which GMP has no single call for.
void ShiftedDown(mpz_t r, const mpz_t a, Limb bits) {
    mpz_tdiv_q_2exp(r, a, bits);
    if (mpz_sgn(a) < 0 && mpz_sgn(r) == 0) mpz_set_si(r, -1);
}

std::string Hex(const mpz_t v) {
    char* text = mpz_get_str(nullptr, 16, v);
    std::string s(text);
    free(text);
    return s;
}

BigNumber* Random(host::OperandSource& src, bool allowNegative) {
    std::vector<Limb> limbs = src.Magnitude(src.Length(24));
    if (src.Below(4) == 0) limbs.assign(limbs.size(), 0xFFFFFFFFu);
    return host::MakeNumber(limbs, allowNegative && src.Coin());
}

TEST(ResultInOldOccupant, ChainsOfCallsThroughOneSlotMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Held slot;
    Mpz x, y, want, got;
    for (int round = 0; round < 4000 && !::testing::Test::HasFailure(); ++round) {
        const bool shr = src.Below(8) == 0;
        const Method& m = kMethods[src.Below(sizeof kMethods / sizeof kMethods[0])];
        const bool root = !shr && m.model == nullptr;
        Held a(Random(src, !root)), b(Random(src, true));
        const Limb w = src.AnyLimb();
        host::ToMpz(a.get(), x.z);
        host::ToMpz(b.get(), y.z);
        HRESULT hr = shr ? a->Methods->Shr(a.get(), w % 100, slot.slot()) : m.call(a.get(), b.get(), w, slot.slot());
        ASSERT_EQ(hr, S_OK) << m.name;
        if (shr) ShiftedDown(want.z, x.z, w % 100);
        else if (root) mpz_sqrt(want.z, x.z);
        else m.model(want.z, x.z, y.z, w);
        host::ToMpz(slot.get(), got.z);
        ASSERT_EQ(mpz_cmp(got.z, want.z), 0) << (shr ? "Shr" : m.name) << " of " << Hex(x.z) << " and " << Hex(y.z)
                                             << ", w " << w << ": got " << Hex(got.z) << ", expected " << Hex(want.z);
        ASSERT_TRUE(host::IsValidNumber(slot.get()));
    }
}

// Short divisions build the quotient and the remainder in the occupants of
// their two slots.  Now and then one slot takes both results, or a slot
// holds an operand, which must survive the call.
TEST(ResultInOldOccupant, DivisionsThroughTwoSlotsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Held quotient, remainder;
    Mpz x, y, wantQ, wantR, got;
    for (int round = 0; round < 4000 && !::testing::Test::HasFailure(); ++round) {
        const bool isSigned = src.Coin();
        Held a(Random(src, isSigned)), b(Random(src, isSigned));
        // shape 0: one slot for both, which ends with the remainder, or with the
        // quotient of equal magnitudes; 1: an operand in the quotient's slot
        const uint32_t shape = src.Below(8);
        host::ToMpz(a.get(), x.z);
        host::ToMpz(b.get(), y.z);
        if (mpz_sgn(y.z) == 0) continue;
        mpz_tdiv_qr(wantQ.z, wantR.z, x.z, y.z);
        if (shape == 0 && mpz_cmpabs(x.z, y.z) == 0) mpz_swap(wantQ.z, wantR.z);
        BigNumber** q = shape == 0 ? remainder.slot() : quotient.slot();
        if (shape == 1) {
            b->Methods->AddRef(b.get());
            Held drop(quotient.release());
            *quotient.slot() = b.get();
        }
        HRESULT hr = isSigned ? a->Methods->DivMod(a.get(), b.get(), q, remainder.slot())
                              : a->Methods->DivModU(a.get(), b.get(), q, remainder.slot());
        ASSERT_EQ(hr, S_OK);
        const char* what = isSigned ? "DivMod" : "DivModU";
        host::ToMpz(remainder.get(), got.z);
        ASSERT_EQ(mpz_cmp(got.z, wantR.z), 0) << what << " of " << Hex(x.z) << " by " << Hex(y.z) << ": remainder "
                                              << Hex(got.z) << ", expected " << Hex(wantR.z);
        ASSERT_TRUE(host::IsValidNumber(remainder.get()));
        if (shape == 0) continue;
        host::ToMpz(quotient.get(), got.z);
        ASSERT_EQ(mpz_cmp(got.z, wantQ.z), 0) << what << " of " << Hex(x.z) << " by " << Hex(y.z) << ": quotient "
                                              << Hex(got.z) << ", expected " << Hex(wantQ.z);
        ASSERT_TRUE(host::IsValidNumber(quotient.get()));
    }
}

TEST(ResultInOldOccupant, AnOccupantHeldElsewhereOrAnOperandIsNotOverwritten) {
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        // the occupant has exactly the room every result here asks for
        Held a(host::MakeNumber({0xFFFFFFFFu, 0xFFFFFFFFu, 7})), b(host::MakeNumber({5, 6, 3}));
        Held shared(host::MakeNumber({1, 2, 3, 4}));
        shared->Methods->AddRef(shared.get());
        BigNumber* slot = shared.get();
        ASSERT_EQ(m.call(a.get(), b.get(), 1, &slot), S_OK);
        Held result(slot);
        EXPECT_NE(slot, shared.get());
        EXPECT_EQ(shared->RefCount, 1);
        EXPECT_EQ(host::LimbsOf(shared.get()), (std::vector<Limb>{1, 2, 3, 4}));

        // the other operand in the slot, its only reference there: read whole
        // before the slot lets it go
        if (m.model == nullptr || std::string(m.name) == "Shl") continue;
        Mpz x, y, want, got;
        host::ToMpz(a.get(), x.z);
        host::ToMpz(b.get(), y.z);
        m.model(want.z, x.z, y.z, 1);
        BigNumber* operandSlot = b.release();
        ASSERT_EQ(m.call(a.get(), operandSlot, 1, &operandSlot), S_OK);
        Held second(operandSlot);
        host::ToMpz(operandSlot, got.z);
        EXPECT_EQ(mpz_cmp(got.z, want.z), 0);
    }
}

}  // namespace
