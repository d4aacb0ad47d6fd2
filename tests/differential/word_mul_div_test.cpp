// SPDX-License-Identifier: MIT
// Multiplication by 32-bit words and truncating division with 32-bit words,
// both ways round, against GMP (mpz_mul, mpz_tdiv_qr).
#include "word_harness.h"

namespace {

using namespace diff;

// a · w: ZeroNumber for a zero word (MulIntLimb: for a zero receiver too),
// else a new number of Used + 1 limbs.
Outcome WordProduct(mpz_srcptr a, const Word& w, bool unsignedReading, bool zeroReceiverShortcut) {
    Mpz x, r;
    mpz_set(x, a);
    if (unsignedReading) mpz_abs(x, x);
    // Without the shortcut a zero receiver still yields a new number: 0 times 5 is the constant
    // for MulIntLimb, but a fresh zero of Used + 1 limbs for MulLimb.
    if (w.bits == 0 || (zeroReceiverShortcut && mpz_sgn(a) == 0)) {
        Outcome o;
        o.slots.push_back(Expect::Constant(Kind::Zero));
        return o;
    }
    mpz_mul(r, x, w.value());
    return NewResult(r, uint64_t(LimbsIn(a)) + 1);
}

#define DIFF_WORD_PRODUCT(Name, Type, isSigned, unsignedReading, zeroReceiverShortcut)                            \
    TEST(Differential, Name) {                                                                                    \
        {                                                                                                         \
            host::Held a(host::MakeNumber(9)), r;                                                                 \
            DIFF_SKIP_IF_STUB(#Name, a->Methods->Name(a.get(), 2, r.slot()));                                     \
        }                                                                                                         \
        RunWordMethod(                                                                                            \
            #Name, isSigned, 1, 0,                                                                                \
            [](Op& op, BigNumber* a, Limb w) { return a->Methods->Name(a, Type(w), op.slot(0)); },                \
            [](mpz_srcptr a, const Word& w) { return WordProduct(a, w, unsignedReading, zeroReceiverShortcut); }); \
    }

DIFF_WORD_PRODUCT(MulLimb, Limb, false, false, false)
DIFF_WORD_PRODUCT(MulLimbU, Limb, false, true, false)
DIFF_WORD_PRODUCT(MulIntLimb, IntLimb, true, false, true)

// Truncating quotient and remainder of x by y, GMP's way.
void Divide(mpz_srcptr x, mpz_srcptr y, Mpz& q, Mpz& r) { mpz_tdiv_qr(q, r, x, y); }

// The result forms: a number (new, with its allocation), or a word.
struct Form {
    bool number;
    // Read only when number is true; the word forms leave it at 0.
    uint64_t limbs = 0;
};

// The one model behind all six division tests. The flags say which operand is the dividend and
// whether the receiver counts by magnitude; the two forms say how each result is handed back.
Outcome Division(mpz_srcptr a, const Word& w, bool wordIsDividend, bool unsignedReading, Form quotient,
                 Form remainder) {
    Mpz x, y, q, r;
    mpz_set(x, a);
    if (unsignedReading) mpz_abs(x, x);
    mpz_set(y, w.value());
    if (wordIsDividend) mpz_swap(x, y);
    // Tested after the swap, so it refuses a zero word or a zero receiver, whichever is the
    // divisor.
    if (mpz_sgn(y) == 0) return Outcome::Code(E_INVALIDARG);
    // Truncation gives the remainder the dividend's sign: -7 by 2 is -3 remainder -1.
    Divide(x, y, q, r);
    // Applies only to a quotient returned as a signed word; one returned as a number has room for
    // 2^31.
    if (!quotient.number && w.isSigned && !FitsI32(q)) return Outcome::Code(E_INVALIDARG);  // -2^31 / -1
    Outcome o;
    // Quotient before remainder, the order in which the calls pass their slots and words. In a
    // mixed pair each is the first of its own list.
    for (auto [form, value] : {std::pair<Form, mpz_srcptr>{quotient, q}, {remainder, r}}) {
        if (form.number) o.slots.push_back(Expect::NewNumber(value, form.limbs));
        else o.words.push_back(Bits64(value));
    }
    return o;
}

// The remainder is a number because it can be negative, which a Limb cannot hold: -9 by 2 leaves
// -1. Its size stays below w, so one limb is enough.
TEST(Differential, DivModLimb) {
    {
        host::Held a(host::MakeNumber(9)), q, r;
        DIFF_SKIP_IF_STUB("DivModLimb", a->Methods->DivModLimb(a.get(), 2, q.slot(), r.slot()));
    }
    RunWordMethod(
        "DivModLimb", false, 2, 0,
        [](Op& op, BigNumber* a, Limb w) { return a->Methods->DivModLimb(a, w, op.slot(0), op.slot(1)); },
        [](mpz_srcptr a, const Word& w) {
            return Division(a, w, false, false, {true, LimbsIn(a)}, {true, 1});
        });
}

// The dividend w is never negative, so neither is the remainder, and a Limb holds it. The quotient
// takes the receiver's sign and needs a number: 7 by -2 is -3 remainder 1.
TEST(Differential, LimbDivMod) {
    {
        host::Held a(host::MakeNumber(2)), q;
        Limb r = 0;
        DIFF_SKIP_IF_STUB("LimbDivMod", a->Methods->LimbDivMod(a.get(), 9, q.slot(), &r));
    }
    RunWordMethod(
        "LimbDivMod", false, 1, 1,
        [](Op& op, BigNumber* a, Limb w) { return a->Methods->LimbDivMod(a, w, op.slot(0), op.word<Limb>(0)); },
        [](mpz_srcptr a, const Word& w) {
            return Division(a, w, true, false, {true, LimbsIn(a)}, {false});
        });
}

// By magnitude nothing is negative, so the remainder, below w, fits a Limb: -9 by 2 is 4 remainder
// 1.
TEST(Differential, DivModLimbU) {
    {
        host::Held a(host::MakeNumber(9)), q;
        Limb r = 0;
        DIFF_SKIP_IF_STUB("DivModLimbU", a->Methods->DivModLimbU(a.get(), 2, q.slot(), &r));
    }
    RunWordMethod(
        "DivModLimbU", false, 1, 1,
        [](Op& op, BigNumber* a, Limb w) { return a->Methods->DivModLimbU(a, w, op.slot(0), op.word<Limb>(0)); },
        [](mpz_srcptr a, const Word& w) {
            return Division(a, w, false, true, {true, LimbsIn(a)}, {false});
        });
}

// Neither result can exceed w, so both are plain words. A receiver longer than the word gives
// quotient 0 and remainder w.
TEST(Differential, LimbDivModU) {
    {
        host::Held a(host::MakeNumber(2));
        Limb q = 0, r = 0;
        DIFF_SKIP_IF_STUB("LimbDivModU", a->Methods->LimbDivModU(a.get(), 9, &q, &r));
    }
    RunWordMethod(
        "LimbDivModU", false, 0, 2,
        [](Op& op, BigNumber* a, Limb w) { return a->Methods->LimbDivModU(a, w, op.word<Limb>(0), op.word<Limb>(1)); },
        [](mpz_srcptr a, const Word& w) { return Division(a, w, true, true, {false}, {false}); });
}

// The remainder is smaller in size than the word, at most 2147483647 even for -2147483648, so it
// fits an IntLimb with either sign.
TEST(Differential, DivModIntLimb) {
    {
        host::Held a(host::MakeNumber(9)), q;
        IntLimb r = 0;
        DIFF_SKIP_IF_STUB("DivModIntLimb", a->Methods->DivModIntLimb(a.get(), 2, q.slot(), &r));
    }
    RunWordMethod(
        "DivModIntLimb", true, 1, 1,
        [](Op& op, BigNumber* a, Limb w) {
            return a->Methods->DivModIntLimb(a, IntLimb(w), op.slot(0), op.word<IntLimb>(0));
        },
        [](mpz_srcptr a, const Word& w) {
            return Division(a, w, false, false, {true, LimbsIn(a)}, {false});
        });
}

// -2147483648 / -1 does not fit an IntLimb quotient: refused.
TEST(Differential, IntLimbDivMod) {
    {
        // The receiver is the divisor here, so the probe divides 9 by 2.
        host::Held a(host::MakeNumber(2));
        IntLimb q = 0, r = 0;
        DIFF_SKIP_IF_STUB("IntLimbDivMod", a->Methods->IntLimbDivMod(a.get(), 9, &q, &r));
    }
    // Both results are signed words: 7 by -2 gives -3 and 1, and -7 by a three-limb receiver gives
    // 0 and -7.
    RunWordMethod(
        "IntLimbDivMod", true, 0, 2,
        [](Op& op, BigNumber* a, Limb w) {
            return a->Methods->IntLimbDivMod(a, IntLimb(w), op.word<IntLimb>(0), op.word<IntLimb>(1));
        },
        [](mpz_srcptr a, const Word& w) { return Division(a, w, true, false, {false}, {false}); });
}

}  // namespace
