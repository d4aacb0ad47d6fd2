// SPDX-License-Identifier: MIT
// What the machine-word tests share: words from 0, +-1, the extremes and
// random values, receivers of one to a few limbs that are often next to the
// word, and a runner for the methods that hand back numbers or words.
#pragma once

#include "differential.h"

namespace diff {

// The word as the model reads it: a signed word sign-extended, an unsigned
// one as it is.
struct Word {
    uint64_t bits = 0;
    bool isSigned = false;
    bool wide = false;
    Mpz value() const { return isSigned ? I64(wide ? int64_t(bits) : int64_t(int32_t(uint32_t(bits)))) : U64(bits); }
};

inline Word DrawWord(Gen& g, bool isSigned, bool wide) {
    Word w;
    w.isSigned = isSigned;
    w.wide = wide;
    w.bits = wide ? g.Word64() : g.Word32();
    return w;
}

// A receiver: half the time the word itself or a neighbour of it, of either
// sign; otherwise any number.
inline BigNumber* WordReceiver(Gen& g, const Word& w) {
    if (g.Coin()) {
        Mpz v = w.value();
        switch (g.Below(4)) {
            case 0: mpz_add_ui(v, v, 1); break;
            case 1: mpz_sub_ui(v, v, 1); break;
            case 2: mpz_neg(v, v); break;
            default: break;
        }
        return g.Build(v);
    }
    return g.Number(g.Size(40));
}

// A method with a word operand: call(op, a, w) makes the call on the armed
// Op, expect(a, w) gives the Outcome.
template <class Call, class Expectation>
void RunWordMethod(const char* name, bool isSigned, int slots, int words, Call call, Expectation expect) {
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        Word w = DrawWord(g, isSigned, false);
        BigNumber* a = WordReceiver(g, w);
        op.Operand(a, "a");
        op.NoteWord("w", w.bits);
        op.Arm(slots, words, 32);
        HRESULT hr = call(op, a, Limb(w.bits));
        op.Check(hr, expect(ValueOf(a), w));
    }
}

// One new number of the given value and allocation.
inline Outcome NewResult(mpz_srcptr v, uint64_t limbs) {
    Outcome o;
    o.slots.push_back(Expect::NewNumber(v, limbs));
    return o;
}

}  // namespace diff
