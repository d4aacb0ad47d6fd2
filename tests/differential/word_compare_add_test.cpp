// SPDX-License-Identifier: MIT
// Comparison with 32- and 64-bit words, and addition and subtraction of
// 32-bit words, against GMP.
#include "word_harness.h"

namespace {

using namespace diff;

// Checks word comparisons, sums and differences on drawn operands against answers worked out with
// GMP. The macros turn a method's name into both a test and a call, and a runner gives the same
// receiver value and word to the call and to the model. Comparisons run through RunWordCompare,
// which finds the model by that name in WordOrder; additions and subtractions run through
// RunWordMethod, with the model passed as a lambda.
int Cmp(int c) { return (c > 0) - (c < 0); }

// The exact order values: within the word's width -1, 0 or 1; longer
// receivers and the sign shortcuts as each method decides them.
int64_t WordOrder(const char* method, mpz_srcptr a, const Word& w) {
    std::string m = method;
    bool neg = mpz_sgn(a) < 0;
    int64_t used = LimbsIn(a);
    Mpz magnitude, word = w.value();
    mpz_abs(magnitude, a);
    bool wordNegative = mpz_sgn(word) < 0;
    int width = w.wide ? 2 : 1;
    if (m == "CompareToLimb" || m == "CompareToDblLimb") {
        // A negative receiver is below every unsigned word, so its length does not matter: -1 even
        // for a long one.
        if (neg) return -1;
        // The excess length itself is the answer: 3 limbs against a 32-bit word give 2, not 1.
        if (used > width) return used - width;
        return Cmp(mpz_cmp(magnitude, word));
    }
    if (m == "CompareToLimbU" || m == "CompareToDblLimbU") {
        if (used > width) return used - width;
        return Cmp(mpz_cmp(magnitude, word));
    }
    if (m == "CompareToIntLimb") {
        // Only the positive side reports the length: 4 limbs give 3, or -1 when negative.
        if (used > 1) return neg ? -1 : used - 1;
        return Cmp(mpz_cmp(a, word));
    }
    if (m == "CompareToIntLimbU") {
        // Length is decided before the word's sign, so 3 limbs against -1 give 2, not the 1 of the
        // next line.
        if (used > 1) return used - 1;
        return wordNegative ? 1 : Cmp(mpz_cmp(magnitude, word));
    }
    if (m == "CompareToDblIntLimb") {
        // The reverse of CompareToIntLimb: here the negative side reports the length. 5 limbs give
        // 1, or -3 when negative.
        if (used > 2) return neg ? 2 - used : 1;
        return Cmp(mpz_cmp(a, word));
    }
    if (m == "CompareToDblIntLimbU") {
        if (wordNegative || used > 2) return 1;
        return Cmp(mpz_cmp(magnitude, word));
    }
    ADD_FAILURE() << "no model for " << method;
    return 0;
}

// The word is drawn before the receiver because WordReceiver often builds the receiver from it.
// The model's answer is fixed before the call, from the value the receiver had then.
template <class Call>
void RunWordCompare(const char* name, bool isSigned, bool wide, Call call) {
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        Word w = DrawWord(g, isSigned, wide);
        BigNumber* a = WordReceiver(g, w);
        op.Operand(a, "a");
        op.NoteWord("w", w.bits);
        op.Arm(0);
        Mpz v = ValueOf(a);
        int64_t want = WordOrder(name, v, w);
        Mpz left, word = w.value();
        // The final U of the name selects the magnitude reading, so a new method's name has to
        // follow that pattern.
        if (std::string(name).back() == 'U') mpz_abs(left, v);
        else mpz_set(left, v);
        // Tests the model itself: the sign of its answer must agree with a plain GMP comparison,
        // so a wrong shortcut in WordOrder is not blamed on the method. A want of 2 and a GMP
        // answer of 1 agree.
        EXPECT_EQ(int(want > 0) - int(want < 0), Cmp(mpz_cmp(left, word))) << "model fault";
        op.CheckAnswer(call(a, w.bits), want, "order");
    }
}

#define DIFF_WORD_COMPARE(Name, Type, isSigned, wide)                                                           \
    TEST(Differential, Name) {                                                                                  \
        RunWordCompare(#Name, isSigned, wide, [](BigNumber* a, uint64_t w) { return a->Methods->Name(a, Type(w)); }); \
    }

// The two flags must match the type: they decide how Word::value reads the bits. With isSigned
// false, an IntLimb of 0xFFFFFFFF would be modelled as 4294967295 while the call gets -1.
DIFF_WORD_COMPARE(CompareToLimb, Limb, false, false)
DIFF_WORD_COMPARE(CompareToLimbU, Limb, false, false)
DIFF_WORD_COMPARE(CompareToIntLimb, IntLimb, true, false)
DIFF_WORD_COMPARE(CompareToIntLimbU, IntLimb, true, false)
DIFF_WORD_COMPARE(CompareToDblLimb, DblLimb, false, true)
DIFF_WORD_COMPARE(CompareToDblLimbU, DblLimb, false, true)
DIFF_WORD_COMPARE(CompareToDblIntLimb, DblIntLimb, true, true)
DIFF_WORD_COMPARE(CompareToDblIntLimbU, DblIntLimb, true, true)

// ---------------------------------------------------------------- addition

enum class Form { Sum, Difference, Reversed };  // a + w, a - w, w - a

// Always a new number of Used + 1 limbs.
Outcome WordSum(mpz_srcptr a, const Word& w, Form form, bool unsignedReading) {
    Mpz x, r, word = w.value();
    mpz_set(x, a);
    // Only the receiver loses its sign: -5 plus 3 is 8 here, not -2.
    if (unsignedReading) mpz_abs(x, x);
    switch (form) {
        case Form::Sum: mpz_add(r, x, word); break;
        case Form::Difference: mpz_sub(r, x, word); break;
        case Form::Reversed: mpz_sub(r, word, x); break;
    }
    // The extra limb is room for a carry, as in 0xFFFFFFFF + 1, but is expected without one too: 5
    // - 5 is still a new two-limb number.
    return NewResult(r, uint64_t(LimbsIn(a)) + 1);
}

// The probe call on 9 and 2 comes first, so that a stubbed method is skipped before any operands
// are drawn. The form and the flag are pasted in as literals, which lets the lambdas do without
// captures.
#define DIFF_WORD_SUM(Name, Type, isSigned, form, unsignedReading)                                             \
    TEST(Differential, Name) {                                                                                 \
        {                                                                                                      \
            host::Held a(host::MakeNumber(9)), r;                                                              \
            DIFF_SKIP_IF_STUB(#Name, a->Methods->Name(a.get(), 2, r.slot()));                                  \
        }                                                                                                      \
        RunWordMethod(                                                                                         \
            #Name, isSigned, 1, 0,                                                                             \
            [](Op& op, BigNumber* a, Limb w) { return a->Methods->Name(a, Type(w), op.slot(0)); },             \
            [](mpz_srcptr a, const Word& w) { return WordSum(a, w, form, unsignedReading); });                \
    }

DIFF_WORD_SUM(AddLimb, Limb, false, Form::Sum, false)
DIFF_WORD_SUM(AddLimbU, Limb, false, Form::Sum, true)
DIFF_WORD_SUM(AddIntLimb, IntLimb, true, Form::Sum, false)
DIFF_WORD_SUM(SubLimb, Limb, false, Form::Difference, false)
DIFF_WORD_SUM(LimbSub, Limb, false, Form::Reversed, false)
DIFF_WORD_SUM(SubIntLimb, IntLimb, true, Form::Difference, false)
DIFF_WORD_SUM(IntLimbSub, IntLimb, true, Form::Reversed, false)

// |a| - w: refused when negative; a one-limb result asks for one limb, a
// longer one for Used limbs.
TEST(Differential, SubLimbU) {
    {
        host::Held a(host::MakeNumber(9)), r;
        DIFF_SKIP_IF_STUB("SubLimbU", a->Methods->SubLimbU(a.get(), 2, r.slot()));
    }
    RunWordMethod(
        "SubLimbU", false, 1, 0, [](Op& op, BigNumber* a, Limb w) { return a->Methods->SubLimbU(a, w, op.slot(0)); },
        [](mpz_srcptr a, const Word& w) {
            Mpz r;
            mpz_abs(r, a);
            mpz_sub(r, r, w.value());
            if (mpz_sgn(r) < 0) return Outcome::Code(E_INVALIDARG);
            // The result is never larger than |a|, so no carry limb is added as in WordSum.
            return NewResult(r, LimbsIn(a));
        });
}

// w - |a| as a word: refused when negative.
TEST(Differential, LimbSubU) {
    {
        // The probe's values are the other way round from SubLimbU's: 9 - 2 must not be negative,
        // or a working method would refuse it.
        host::Held a(host::MakeNumber(2));
        Limb r = 0;
        DIFF_SKIP_IF_STUB("LimbSubU", a->Methods->LimbSubU(a.get(), 9, &r));
    }
    RunWordMethod(
        "LimbSubU", false, 0, 1,
        [](Op& op, BigNumber* a, Limb w) { return a->Methods->LimbSubU(a, w, op.word<Limb>(0)); },
        [](mpz_srcptr a, const Word& w) {
            Mpz r, m;
            mpz_abs(m, a);
            mpz_sub(r, w.value(), m);
            if (mpz_sgn(r) < 0) return Outcome::Code(E_INVALIDARG);
            Outcome o;
            // The difference lies between 0 and w, so it fits the one 32-bit word: -3 and 5 give
            // 2.
            o.words.push_back(LowU64(r));
            return o;
        });
}

}  // namespace
