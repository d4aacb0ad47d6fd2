// SPDX-License-Identifier: MIT
// Division with 32-bit words, both ways round, through the table as a host
// calls it.  Every call goes through one runner that pre-fills all
// out-parameters, so each check also sees which ones a method wrote, that a
// refused call wrote none, and that every number it handed back is a new one
// of the size the method allocates.
#include <gmp.h>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

// Owns one GMP integer, so the early returns and fatal assertions in the tests below release it
// without any explicit clear.
class Mpz {
public:
    Mpz() { mpz_init(v_); }
    explicit Mpz(const char* text) { mpz_init_set_str(v_, text, 0); }
    // A copy would share the limb storage of the original, and both destructors would free it.
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(v_); }
    // The two conversions let an Mpz stand directly as an argument of GMP functions, writable or
    // read-only depending on whether the object is const.
    operator mpz_ptr() { return v_; }
    operator mpz_srcptr() const { return v_; }

private:
    mpz_t v_;
};

// Says where a result goes and how it is read. Both word forms travel in the same Limb field of
// Outs; the form decides in ReadOut whether the bits are signed.
enum class Form { Number, Limb, IntLimb };

// Differs from zero, so a refused call that clears its out-parameters is noticed too.
constexpr Limb kUntouched = 0xA5A5A5A5u;

// Every out-parameter a method may write, each holding a marker until written.
struct Outs {
    // Two separate objects, so what happens to the quotient slot and to the remainder slot can be
    // told apart.
    Held quotient{host::MakeNumber(42)};
    Held remainder{host::MakeNumber(43)};
    Limb quotientWord = kUntouched;
    Limb remainderWord = kUntouched;
};

// Describes one division well enough for a single runner and a single GMP check to serve all six
// methods. The flags state the operands' roles and readings, the forms state which out-parameters
// the method writes.
struct Method {
    const char* name;
    bool signedWord;
    // False means receiver / word, true means word / receiver. In the second case a zero receiver
    // is the forbidden divisor.
    bool wordIsDividend;
    bool unsignedReading;
    Form quotient, remainder;
    // The word always arrives as raw 32 bits. Entries for signed methods convert it themselves,
    // which keeps one signature for all of them.
    HRESULT (*call)(BigNumber*, Limb, Outs&);
};

// The remainder takes the sign of the receiver, -7 / 2 giving -3 and -1, so it is stored as a
// number: an unsigned Limb could not express it.
const Method kDivModLimb{"DivModLimb", false, false, false, Form::Number, Form::Number,
                         [](BigNumber* n, Limb w, Outs& o) {
                             return n->Methods->DivModLimb(n, w, o.quotient.slot(), o.remainder.slot());
                         }};
// Here the dividend is the unsigned word, so the remainder is never negative and fits a Limb. The
// quotient still takes the receiver's sign: 7 / -2 gives -3 and 1.
const Method kLimbDivMod{"LimbDivMod", false, true, false, Form::Number, Form::Limb,
                         [](BigNumber* n, Limb w, Outs& o) {
                             return n->Methods->LimbDivMod(n, w, o.quotient.slot(), &o.remainderWord);
                         }};
const Method kDivModLimbU{"DivModLimbU", false, false, true, Form::Number, Form::Limb,
                          [](BigNumber* n, Limb w, Outs& o) {
                              return n->Methods->DivModLimbU(n, w, o.quotient.slot(), &o.remainderWord);
                          }};
// Both results fit a word because the divisor is a magnitude of at least 1, so the quotient cannot
// exceed the dividend.
const Method kLimbDivModU{"LimbDivModU", false, true, true, Form::Limb, Form::Limb,
                          [](BigNumber* n, Limb w, Outs& o) {
                              return n->Methods->LimbDivModU(n, w, &o.quotientWord, &o.remainderWord);
                          }};
const Method kDivModIntLimb{"DivModIntLimb", true, false, false, Form::Number, Form::IntLimb,
                            [](BigNumber* n, Limb w, Outs& o) {
                                // The local starts with the marker bits and is copied back after
                                // the call whatever the result code. If the method writes nothing,
                                // the marker survives the round trip and CallAndRead can still see
                                // that.
                                IntLimb r = IntLimb(o.remainderWord);
                                HRESULT hr = n->Methods->DivModIntLimb(n, IntLimb(w), o.quotient.slot(), &r);
                                o.remainderWord = Limb(r);
                                return hr;
                            }};
const Method kIntLimbDivMod{"IntLimbDivMod", true, true, false, Form::IntLimb, Form::IntLimb,
                            [](BigNumber* n, Limb w, Outs& o) {
                                // Both locals carry the marker in and out, as in kDivModIntLimb,
                                // since this method has two signed word results.
                                IntLimb q = IntLimb(o.quotientWord), r = IntLimb(o.remainderWord);
                                HRESULT hr = n->Methods->IntLimbDivMod(n, IntLimb(w), &q, &r);
                                o.quotientWord = Limb(q);
                                o.remainderWord = Limb(r);
                                return hr;
                            }};
// Holds pointers because the descriptions are also used one by one, by name, in the table of fixed
// cases.
const Method* const kMethods[] = {&kDivModLimb,  &kLimbDivMod,    &kDivModLimbU,
                                  &kLimbDivModU, &kDivModIntLimb, &kIntLimbDivMod};

// Limbs allocated for a number result: a quotient of n limbs (LimbDivMod:
// 1 or n, which is n again), DivModLimb's remainder of one.
int32_t ExpectedCapacity(const BigNumber* receiver, bool isRemainder) {
    // The OR with 1 rounds up to an odd count: Used 0 gives 1, 2 gives 3, and 3 stays 3. The
    // receiver's length decides even when the quotient turns out shorter.
    return isRemainder ? 1 : int32_t(uint32_t(receiver->Used) | 1);
}

// What a call wrote: its code and the values of its two results, or a
// description of every out-parameter it got wrong.
struct Outcome {
    // The two values stay 0 when a call is refused, so they mean something only if hr is S_OK. The
    // Mpz members make the struct impossible to copy, which is why CallAndRead fills one passed by
    // reference.
    HRESULT hr = S_OK;
    std::string problems;
    Mpz quotient, remainder;
};

// Reads one result out of its out-parameter: a number must be new (count 1)
// and of the size the method allocates.
void ReadOut(Form form, const Held& number, const BigNumber* marker, Limb word, int32_t capacity, mpz_t value,
             std::string& problems) {
    // A word result has no count or capacity to check. Only its signedness matters: the same bits
    // 0xFFFFFFFF are 4294967295 as Limb and -1 as IntLimb.
    if (form != Form::Number) {
        if (form == Form::Limb) mpz_set_ui(value, word);
        else mpz_set_si(value, IntLimb(word));
        return;
    }
    // Returns at once when the slot still holds the marker, because the checks below would then
    // describe the marker and not a result.
    if (number.get() == marker) {
        problems += " number not stored;";
        return;
    }
    ::testing::AssertionResult valid = host::IsValidNumber(number.get());
    // Complaints are collected rather than ending the check, so one failure message shows
    // everything wrong with the number.
    if (!valid) problems += std::string(" ") + valid.message() + ";";
    if (number->RefCount != 1) problems += " RefCount " + std::to_string(number->RefCount) + ";";
    if (number->Capacity != capacity)
        problems += " Capacity " + std::to_string(number->Capacity) + ", expected " + std::to_string(capacity) + ";";
    host::ToMpz(number.get(), value);
}

// The slots start out holding markers that we keep our own reference to, so
// a marker's count tells whether the call released it (exactly once) or left
// it alone.
void CallAndRead(const Method& m, BigNumber* receiver, Limb word, Outcome& out) {
    Outs o;
    // The two Helds take the same pointers that the slots own, without adding to the count. The
    // AddRef calls that follow supply the missing references; without them each marker would be
    // released once too often.
    Held markerQ(o.quotient.get()), markerR(o.remainder.get());
    markerQ->Methods->AddRef(markerQ.get());
    markerR->Methods->AddRef(markerR.get());
    out.hr = m.call(receiver, word, o);
    bool ok = out.hr == S_OK;
    // A slot or word counts as written only if the call succeeded and the method has that form of
    // result. Everything else has to come back unchanged.
    bool slotQ = ok && m.quotient == Form::Number, slotR = ok && m.remainder == Form::Number;
    bool wordQ = ok && m.quotient != Form::Number, wordR = ok && m.remainder != Form::Number;
    // The marker enters with a count of 2. A stored result must have released it once, leaving 1;
    // otherwise the slot must still hold the same pointer and the count must still be 2.
    if (slotQ ? markerQ->RefCount != 1 : (o.quotient.get() != markerQ.get() || markerQ->RefCount != 2))
        out.problems += " quotient slot's old number mishandled;";
    if (slotR ? markerR->RefCount != 1 : (o.remainder.get() != markerR.get() || markerR->RefCount != 2))
        out.problems += " remainder slot's old number mishandled;";
    // Also catches a method that succeeds but writes to an out-parameter that is not among its
    // results.
    if (!wordQ && o.quotientWord != kUntouched) out.problems += " quotient word written;";
    if (!wordR && o.remainderWord != kUntouched) out.problems += " remainder word written;";
    // After a refusal there is nothing to read; the marker checks above have already covered what
    // such a call must leave alone.
    if (!ok) return;
    // The expected capacity is passed in every case, but ReadOut uses it only when the result is a
    // number.
    ReadOut(m.quotient, o.quotient, markerQ.get(), o.quotientWord, ExpectedCapacity(receiver, false), out.quotient,
            out.problems);
    ReadOut(m.remainder, o.remainder, markerR.get(), o.remainderWord, ExpectedCapacity(receiver, true), out.remainder,
            out.problems);
}

std::string Operands(const Method& m, const BigNumber* receiver, Limb word) {
    // Prints the word as the method reads it: the bits 0xFFFFFFF9 appear as -7 for a signed method
    // and as 4294967289 for the others.
    std::string w = m.signedWord ? std::to_string(IntLimb(word)) : std::to_string(word);
    return std::string(m.name) + " of " + host::Describe(receiver) + " and word " + w;
}

// Division truncates toward zero and the remainder follows the dividend. Example: -0xFFFFFFFF /
// -2147483648 has the quotient 1, and -4294967295 + 2147483648 leaves -2147483647. Refused rows
// have empty result strings, which are not parsed.
TEST(DivideWord, GivesTheResultsOfTheTable) {
    const int64_t kMin = INT32_MIN;
    const struct {
        const char* receiver;
        const Method& method;
        int64_t word;  // cut to 32 bits
        HRESULT hr;
        const char* quotient;
        const char* remainder;
    } cases[] = {
        {"-7", kDivModLimb, 2, S_OK, "-3", "-1"},
        {"-6", kDivModLimb, 2, S_OK, "-3", "0"},
        {"-1", kDivModLimb, 2, S_OK, "0", "-1"},
        {"0", kDivModLimb, 5, S_OK, "0", "0"},
        {"0x100000001", kDivModLimb, 2, S_OK, "0x80000000", "1"},
        {"-0x10000000000000000", kDivModLimb, 2, S_OK, "-0x8000000000000000", "0"},
        {"-0x1000000000000000000000001", kDivModLimb, 0xFFFFFFFF, S_OK, "-0x10000000100000001", "-2"},
        {"5", kDivModLimb, 0, E_INVALIDARG, "", ""},
        {"0", kDivModLimb, 0, E_INVALIDARG, "", ""},
        {"-7", kDivModLimbU, 2, S_OK, "3", "1"},
        {"-0x100000000", kDivModLimbU, 0xFFFFFFFF, S_OK, "1", "1"},
        {"-7", kDivModLimbU, 0, E_INVALIDARG, "", ""},
        {"-7", kDivModIntLimb, 2, S_OK, "-3", "-1"},
        {"7", kDivModIntLimb, -2, S_OK, "-3", "1"},
        {"-7", kDivModIntLimb, -2, S_OK, "3", "-1"},
        {"1", kDivModIntLimb, -2, S_OK, "0", "1"},
        {"-1", kDivModIntLimb, 2, S_OK, "0", "-1"},
        {"0x100000000", kDivModIntLimb, -1, S_OK, "-0x100000000", "0"},
        {"-2147483648", kDivModIntLimb, kMin, S_OK, "1", "0"},
        {"2147483648", kDivModIntLimb, kMin, S_OK, "-1", "0"},
        {"-0xFFFFFFFF", kDivModIntLimb, kMin, S_OK, "1", "-2147483647"},
        {"-0x1000000000000000000000000", kDivModIntLimb, kMin, S_OK, "0x20000000000000000", "0"},
        {"-5", kDivModIntLimb, 0, E_INVALIDARG, "", ""},
        {"-2", kLimbDivMod, 7, S_OK, "-3", "1"},
        {"-8", kLimbDivMod, 7, S_OK, "0", "7"},
        {"1", kLimbDivMod, 0xFFFFFFFF, S_OK, "0xFFFFFFFF", "0"},
        {"0x100000000", kLimbDivMod, 7, S_OK, "0", "7"},
        {"-0x1000000000000000000000000", kLimbDivMod, 0xFFFFFFFF, S_OK, "0", "0xFFFFFFFF"},
        {"0", kLimbDivMod, 7, E_INVALIDARG, "", ""},
        {"-2", kLimbDivModU, 7, S_OK, "3", "1"},
        {"0x100000000", kLimbDivModU, 7, S_OK, "0", "7"},
        {"0", kLimbDivModU, 7, E_INVALIDARG, "", ""},
        {"2", kIntLimbDivMod, -7, S_OK, "-3", "-1"},
        {"-2", kIntLimbDivMod, 7, S_OK, "-3", "1"},
        {"-2", kIntLimbDivMod, -7, S_OK, "3", "-1"},
        {"1", kIntLimbDivMod, kMin, S_OK, "-2147483648", "0"},
        {"2147483648", kIntLimbDivMod, kMin, S_OK, "-1", "0"},
        {"-2147483648", kIntLimbDivMod, kMin, S_OK, "1", "0"},
        {"0xFFFFFFFF", kIntLimbDivMod, kMin, S_OK, "0", "-2147483648"},
        {"0x100000000", kIntLimbDivMod, -5, S_OK, "0", "-5"},
        {"-0x1000000000000000000000000", kIntLimbDivMod, INT32_MAX, S_OK, "0", "2147483647"},
        // the true quotient 2^31 fits no IntLimb
        {"-1", kIntLimbDivMod, kMin, E_INVALIDARG, "", ""},
        {"0", kIntLimbDivMod, -7, E_INVALIDARG, "", ""},
    };
    for (const auto& c : cases) {
        Held r(host::FromDecimal(c.receiver));
        SCOPED_TRACE(Operands(c.method, r.get(), Limb(c.word)));
        // A new Outcome per row, since problems is only ever appended to.
        Outcome out;
        CallAndRead(c.method, r.get(), Limb(c.word), out);
        EXPECT_EQ(out.hr, c.hr);
        EXPECT_EQ(out.problems, "");
        // Rows that expect a refusal skip the values; that nothing was written is already part of
        // out.problems.
        if (c.hr == S_OK) {
            EXPECT_EQ(mpz_cmp(out.quotient, Mpz(c.quotient)), 0) << "quotient " << host::Describe(out.quotient);
            EXPECT_EQ(mpz_cmp(out.remainder, Mpz(c.remainder)), 0) << "remainder " << host::Describe(out.remainder);
        }
        // The receiver is an input only, so its value and count must be the same after success and
        // after refusal.
        EXPECT_TRUE(host::HasDecimal(r.get(), c.receiver));
        EXPECT_EQ(r->RefCount, 1);
    }
}

// The truncating quotient and remainder of the method's own operands, and
// whether the method must refuse them.
::testing::AssertionResult AgreesWithGmp(const Method& m, BigNumber* receiver, Limb word) {
    Mpz a, w, q, r;
    host::ToMpz(receiver, a);
    // Done before dividend and divisor are assigned, so the magnitude is used whichever role the
    // receiver plays.
    if (m.unsignedReading) mpz_abs(a, a);
    if (m.signedWord) {
        mpz_set_si(w, IntLimb(word));
    } else {
        mpz_set_ui(w, word);
    }
    // Only the roles are exchanged; a and w keep their values, and the rest of the function does
    // not need to know the direction.
    mpz_srcptr dividend = m.wordIsDividend ? w : a;
    mpz_srcptr divisor = m.wordIsDividend ? a : w;
    // Tested before the division because GMP treats a zero divisor as a fatal error.
    bool refused = mpz_sgn(divisor) == 0;
    if (!refused) {
        mpz_tdiv_qr(q, r, dividend, divisor);
        // Evaluated only after a real division, when q is set. It concerns the one method with an
        // IntLimb quotient: -2147483648 / -1 is 2147483648, one more than an int holds.
        refused = m.quotient == Form::IntLimb && !mpz_fits_sint_p(q);
    }
    Outcome out;
    CallAndRead(m, receiver, word, out);
    // A lambda, so the operand text is put together only for a failure and not for each of the
    // many passing calls.
    auto failure = [&] { return ::testing::AssertionFailure() << Operands(m, receiver, word) << ": "; };
    // Reported ahead of the result code, since a mishandled out-parameter makes the values
    // compared further down meaningless.
    if (!out.problems.empty()) return failure() << out.problems;
    if (out.hr != (refused ? E_INVALIDARG : S_OK)) return failure() << "code 0x" << std::hex << uint32_t(out.hr);
    // The expected refusal is complete here: CallAndRead has found all out-parameters untouched.
    if (refused) return ::testing::AssertionSuccess();
    if (mpz_cmp(out.quotient, q) != 0 || mpz_cmp(out.remainder, r) != 0)
        return failure() << "got " << host::Describe(out.quotient) << " rem " << host::Describe(out.remainder)
                         << ", expected " << host::Describe(q) << " rem " << host::Describe(r);
    return ::testing::AssertionSuccess();
}

// The 21 x 21 pairs contain a zero on either side, so every method meets its forbidden divisor,
// and all sign combinations with and without a remainder.
TEST(DivideWord, AgreesWithGmpOnAllSmallSignedPairs) {
    for (int64_t receiver = -10; receiver <= 10; ++receiver) {
        Held r(host::MakeNumber(receiver));
        for (int32_t word = -10; word <= 10; ++word) {
            // The unsigned methods see a negative word as a large one, -1 as 4294967295;
            // AgreesWithGmp applies the same reading to its own operand.
            for (const Method* m : kMethods) ASSERT_TRUE(AgreesWithGmp(*m, r.get(), Limb(word)));
        }
    }
}

// Receivers in a result slot are released only after the results are built.
TEST(DivideWord, StoresIntoTheSlotThatHoldsTheReceiver) {
    // DivModLimb stores two numbers, so the receiver can sit in either slot; both places are tried
    // while the other slot starts out empty.
    for (bool intoRemainder : {false, true}) {
        SCOPED_TRACE(intoRemainder ? "remainder slot" : "quotient slot");
        // 0x1FFFFFFFF is 2 * 0xFFFFFFFF + 1, so dividing the negative by 2 gives -0xFFFFFFFF and
        // the remainder -1. The receiver needs two limbs, and releasing it too early would disturb
        // a division still under way.
        Held holder(host::MakeNumber(-0x1FFFFFFFFLL));
        BigNumber* receiver = holder.get();
        receiver->Methods->AddRef(receiver);  // our own reference, to watch the count
        Held other;
        BigNumber** q = intoRemainder ? other.slot() : holder.slot();
        BigNumber** r = intoRemainder ? holder.slot() : other.slot();
        ASSERT_EQ(receiver->Methods->DivModLimb(receiver, 2, q, r), S_OK);
        // The count was 2 before the call. The slot's reference has been released and ours
        // remains, which is what keeps this read valid.
        EXPECT_EQ(receiver->RefCount, 1);
        EXPECT_TRUE(host::HasValue(*q, -0xFFFFFFFFLL));
        EXPECT_TRUE(host::HasValue(*r, -1));
        // Gives back the reference taken by AddRef; the new numbers belong to holder and other.
        host::Drop(receiver);
    }
    // The same check for methods with one number slot and a word remainder. The lambdas capture
    // nothing, so they convert to the plain function pointer in the struct.
    const struct {
        const char* name;
        HRESULT (*call)(BigNumber*, BigNumber**, IntLimb*);  // the remainder word read as signed
        int64_t quotient;
        IntLimb remainder;
    } cases[] = {
        {"LimbDivMod 13 / -6",
         [](BigNumber* n, BigNumber** q, IntLimb* r) {
             return n->Methods->LimbDivMod(n, 13, q, reinterpret_cast<Limb*>(r));
         },
         -2, 1},
        {"DivModLimbU |-6| / 4",
         [](BigNumber* n, BigNumber** q, IntLimb* r) {
             return n->Methods->DivModLimbU(n, 4, q, reinterpret_cast<Limb*>(r));
         },
         1, 2},
        {"DivModIntLimb -6 / 4",
         [](BigNumber* n, BigNumber** q, IntLimb* r) { return n->Methods->DivModIntLimb(n, 4, q, r); }, -1, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Held holder(host::MakeNumber(-6));
        BigNumber* receiver = holder.get();
        receiver->Methods->AddRef(receiver);
        // None of the expected remainders is 0, so a remainder that was never written fails the
        // comparison below.
        IntLimb remainder = 0;
        // The receiver lies in the very slot that takes the quotient. For 13 / -6 the results are
        // -2 and 1, as 13 - 12 leaves 1.
        ASSERT_EQ(c.call(receiver, holder.slot(), &remainder), S_OK);
        EXPECT_EQ(receiver->RefCount, 1);
        EXPECT_TRUE(host::HasValue(holder.get(), c.quotient));
        EXPECT_EQ(remainder, c.remainder);
        host::Drop(receiver);
    }
}

// Returns a number that the caller owns and must release; the random test hands it straight to a
// Held. Small receivers get branches of their own because the methods that divide by the receiver
// give quotients other than 0 only when its magnitude does not exceed the word's.
BigNumber* DrawReceiver(host::OperandSource& src) {
    switch (src.Below(10)) {
        case 0: return host::MakeNumber(0);
        // A divisor of 1 or -1 gives quotients as large as the word itself, including the one that
        // IntLimbDivMod has to refuse.
        case 1: return host::MakeNumber({1}, src.Coin());
        // Setting the lowest bit keeps the limb from being zero, so this branch always yields a
        // one-limb value that can serve as divisor.
        case 2: return host::MakeNumber({src.HostileLimb() | 1}, src.Coin());
        default: return host::MakeNumber(src.Magnitude(src.Length(50)), src.Coin());
    }
}

TEST(DivideWord, AgreesWithGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 4000; ++round) {
        Held r(DrawReceiver(src));
        // The word is drawn in relation to the receiver's lowest limb. For one-limb receivers this
        // favours nearly equal operands, where the quotient changes between 0 and 1.
        Limb word = src.WordNear(r->Limbs[0]);
        // All six methods share the receiver and the word, so a change made to the receiver by one
        // call would show up in the checks of the next.
        for (const Method* m : kMethods) ASSERT_TRUE(AgreesWithGmp(*m, r.get(), word));
    }
}

}  // namespace
