// Greatest common divisor and the extended Euclidean algorithm, on the
// truncating division.  Both walk the remainder sequence b, a, b rem a, ...
// and answer with its last non-zero member, whose sign is whatever the
// truncating remainders leave: Gcd(12, -18) is -6, Gcd(-12, 18) is 6.  The
// operands enter the local slots with references of their own, so they move
// through the sequence and are released like any intermediate value; either
// operand can therefore come back as the result itself (Gcd(0, b) is b).
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL Gcd(BigNumber* self, BigNumber* other, BigNumber** result) {
    BigNumber* a = self;
    BigNumber* b = other;
    AddRef(a);
    AddRef(b);
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    while (!NumberIsZero(a)) {
        HRESULT hr = DivMod(b, a, &quotient, &remainder);
        if (hr != S_OK) {
            ReleaseSlot(&a);
            ReleaseSlot(&b);
            ReleaseSlot(&quotient);
            ReleaseSlot(&remainder);
            return hr;
        }
        Release(b);
        b = a;
        a = remainder;
        remainder = nullptr;
        ReleaseSlot(&quotient);
    }
    StoreOperand(result, b);
    Release(a);
    Release(b);
    return S_OK;
}

namespace {

// The locals of EGcd.  At every test of the loop
//   b = s0 a0 + t0 b0  and  a = s1 a0 + t1 b0
// for the operands a0 (receiver) and b0; so the cofactors of the final b are
// s0 and t0.
struct EuclidState {
    BigNumber* a = nullptr;
    BigNumber* b = nullptr;
    BigNumber* s0 = nullptr;
    BigNumber* t0 = nullptr;
    BigNumber* s1 = nullptr;
    BigNumber* t1 = nullptr;
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    BigNumber* nextS = nullptr;
    BigNumber* nextT = nullptr;

    void ReleaseAll() {
        BigNumber** slots[] = {&a, &b, &s0, &t0, &s1, &t1, &quotient, &remainder, &nextS, &nextT};
        for (BigNumber** slot : slots) ReleaseSlot(slot);
    }
};

HRESULT AllocSmall(BigNumber** slot, Limb value) {
    HRESULT hr = AllocNumber(slot, 1);
    if (hr == S_OK) (*slot)->Limbs[0] = value;
    return hr;
}

// s0 = 0, t0 = 1, s1 = 1, t1 = 0, as four new numbers in this order.
HRESULT AllocStartingCofactors(EuclidState& st) {
    HRESULT hr = AllocSmall(&st.s0, 0);
    if (hr == S_OK) hr = AllocSmall(&st.t0, 1);
    if (hr == S_OK) hr = AllocSmall(&st.s1, 1);
    if (hr == S_OK) hr = AllocSmall(&st.t1, 0);
    return hr;
}

// next = previous - current q, built in next's own slot.
HRESULT NextCofactor(BigNumber* previous, BigNumber* current, BigNumber* q, BigNumber** next) {
    HRESULT hr = Mul(current, q, next);
    if (hr == S_OK) hr = Sub(previous, *next, next);
    return hr;
}

// One division step: (b, a) becomes (a, b rem a) and the cofactors follow.
// The quotient stays in its slot; the next division replaces it.
HRESULT EuclidStep(EuclidState& st) {
    HRESULT hr = DivMod(st.b, st.a, &st.quotient, &st.remainder);
    if (hr == S_OK) hr = NextCofactor(st.s0, st.s1, st.quotient, &st.nextS);
    if (hr == S_OK) hr = NextCofactor(st.t0, st.t1, st.quotient, &st.nextT);
    if (hr != S_OK) return hr;
    Release(st.b);
    st.b = st.a;
    st.a = st.remainder;
    st.remainder = nullptr;
    Release(st.s0);
    st.s0 = st.s1;
    Release(st.t0);
    st.t0 = st.t1;
    st.s1 = st.nextS;
    st.t1 = st.nextT;
    st.nextS = nullptr;
    st.nextT = nullptr;
    return S_OK;
}

}  // namespace

HRESULT OSTREVAN_CALL EGcd(BigNumber* self, BigNumber* other, BigNumber** gcd, BigNumber** x, BigNumber** y) {
    EuclidState st;
    st.a = self;
    st.b = other;
    AddRef(st.a);
    AddRef(st.b);
    HRESULT hr = AllocStartingCofactors(st);
    while (hr == S_OK && !NumberIsZero(st.a)) hr = EuclidStep(st);
    if (hr == S_OK) {
        StoreOperand(gcd, st.b);
        StoreOperand(x, st.s0);
        StoreOperand(y, st.t0);
    }
    st.ReleaseAll();
    return hr;
}

}  // namespace ostrevan
