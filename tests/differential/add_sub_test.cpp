// SPDX-License-Identifier: MIT
// Comparison, addition and subtraction of two numbers against GMP, with the
// object each call hands back.
#include "differential.h"

namespace {

using namespace diff;

using CompareSlot = int32_t(OSTREVAN_CALL*)(BigNumber*, BigNumber*);
using EqualsSlot = OstrevanBool(OSTREVAN_CALL*)(BigNumber*, BigNumber*);

// The exact order value: a difference of lengths where the lengths decide,
// else the first differing limb's -1 or 1; negated among negatives.
int64_t OrderValue(mpz_srcptr a, mpz_srcptr b, bool unsignedReading) {
    bool negA = mpz_sgn(a) < 0, negB = mpz_sgn(b) < 0;
    // Differing signs give plain -1 or 1, whatever the lengths are.
    if (!unsignedReading && negA != negB) return negA ? -1 : 1;
    // Three limbs against one give 2, or -2 when both are negative. Zero counts as one limb, so
    // against a one-limb number the magnitudes decide.
    int64_t r = int64_t(LimbsIn(a)) - int64_t(LimbsIn(b));
    // GMP promises only the sign of mpz_cmpabs, so it is reduced to exactly -1, 0 or 1.
    if (r == 0) r = mpz_cmpabs(a, b) > 0 ? 1 : mpz_cmpabs(a, b) < 0 ? -1 : 0;
    return !unsignedReading && negA ? -r : r;
}

int Sgn(int64_t v) { return (v > 0) - (v < 0); }

// Exactly one of compare and equals is non-null, and that one selects the method under test.
void RunOrder(const char* name, bool unsignedReading, CompareSlot BigNumberMethods::*compare,
              EqualsSlot BigNumberMethods::*equals) {
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        uint32_t size = g.Size(100);
        BigNumber* a = g.Number(size);
        op.Operand(a, "a");
        // The partner can be the very same object as a, which reaches the identity shortcuts.
        op.Operand(g.Partner(a, size), "b");
        // Even without result slots, Arm records the reference counts and operand contents that
        // CheckAnswer compares afterwards.
        op.Arm(0);
        BigNumber *x = op.operand(0), *y = op.operand(1);
        Mpz va = ValueOf(x), vb = ValueOf(y);
        if (compare != nullptr) {
            int64_t want = OrderValue(va, vb, unsignedReading);
            int gmp = unsignedReading ? mpz_cmpabs(va, vb) : mpz_cmp(va, vb);
            // Checks the model's sign against GMP first, so that an error in OrderValue is not
            // mistaken for one in the library.
            EXPECT_EQ(Sgn(want), Sgn(gmp)) << "model fault";
            op.CheckAnswer((x->Methods->*compare)(x, y), want, "order");
        } else {
            bool want = (unsignedReading ? mpz_cmpabs(va, vb) : mpz_cmp(va, vb)) == 0;
            op.CheckAnswer((x->Methods->*equals)(x, y), want, "equality");
        }
    }
}

TEST(Differential, Compare) { RunOrder("Compare", false, &BigNumberMethods::Compare, nullptr); }
TEST(Differential, CompareU) { RunOrder("CompareU", true, &BigNumberMethods::CompareU, nullptr); }
TEST(Differential, Equals) { RunOrder("Equals", false, nullptr, &BigNumberMethods::Equals); }
TEST(Differential, EqualsU) { RunOrder("EqualsU", true, nullptr, &BigNumberMethods::EqualsU); }

TEST(Differential, Add) { RunBinary("Add", &BigNumberMethods::Add, 200, ByModel(&Model::Add)); }
TEST(Differential, AddU) { RunBinary("AddU", &BigNumberMethods::AddU, 200, ByModel(&Model::AddU)); }
TEST(Differential, Sub) { RunBinary("Sub", &BigNumberMethods::Sub, 200, ByModel(&Model::Sub)); }
// The model expects E_INVALIDARG when the second magnitude is larger, since an unsigned difference
// cannot be negative.
TEST(Differential, SubU) { RunBinary("SubU", &BigNumberMethods::SubU, 200, ByModel(&Model::SubU)); }

}  // namespace
