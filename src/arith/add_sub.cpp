// SPDX-License-Identifier: MIT
// Addition and subtraction of two numbers, signed and unsigned.
//
// Every case reduces to one of two kernel paths on magnitudes, after the
// shortcuts that need no arithmetic (the same object on both sides, a zero
// operand, equal magnitudes cancelling):
//   magnitude addition     |L| + |S|, L the longer operand; the carry gives
//                          the exact length, so no normalisation;
//   magnitude subtraction  |larger| - |smaller|, ordered first by length and
//                          only for equal lengths by the limbs, so the
//                          kernel's borrow is always 0; high limbs may cancel
//                          and the difference is normalised.
// Both paths size the result for the longer operand plus one limb, so an
// operand of MaxLimbs - 1 limbs fails with E_TOO_MANY_LIMBS even when the
// result would fit.  The result is complete before it is stored, so the slot
// may hold either operand; a slot whose old occupant nothing else can see
// lends its block to the result (AllocResultNumber).
#include <assert.h>
#include <string.h>

#include "arith/magnitude_order.h"
#include "limbs/carry_chain.h"
#include "limbs/limbs.h"
#include "limbs/words.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static uint32_t LengthOf(const BigNumber* n) { return uint32_t(n->Used); }

// 2|a| with the given sign, via the doubling kernel.
static HRESULT StoreDoubled(const BigNumber* a, int32_t sign, BigNumber** result) {
    BigNumber* sum = nullptr;
    HRESULT hr = AllocResultNumber(&sum, result, LengthOf(a) + 1, a, a);
    if (hr != S_OK) return hr;
    sum->Used = int32_t(LimbsShlOne(a->Limbs, sum->Limbs, LengthOf(a)));
    sum->Sign = sign;
    StoreResult(result, sum);
    return S_OK;
}

// |a| + |b| with the given sign; neither operand is zero.  Inlined into each
// method: for short sums the call would cost as much as the addition.
[[gnu::always_inline]] static inline HRESULT StoreSum(const BigNumber* a, const BigNumber* b, int32_t sign,
                                                      BigNumber** result) {
    const BigNumber* longer = a->Used >= b->Used ? a : b;
    const BigNumber* shorter = longer == a ? b : a;
    BigNumber* sum = nullptr;
    HRESULT hr = AllocResultNumber(&sum, result, LengthOf(longer) + 1, a, b);
    if (hr != S_OK) return hr;
    bool carry;
    if (longer->Used == 1) {
        // one limb and one limb: a single double-limb sum, its carry limb above
        const DblLimb s = DblLimb(longer->Limbs[0]) + shorter->Limbs[0];
        sum->Limbs[0] = Limb(s);
        sum->Limbs[1] = Limb(s >> 32);
        carry = (s >> 32) != 0;
    } else if (longer->Used == shorter->Used) {
        // one length: the kernel's carry chain run from here, its carry the limb above
        carry = AddCommonLimbs(longer->Limbs, shorter->Limbs, sum->Limbs, LengthOf(longer));
        sum->Limbs[longer->Used] = carry;
    } else {
        carry = LimbsAdd(longer->Limbs, shorter->Limbs, sum->Limbs, LengthOf(longer), LengthOf(shorter));
    }
    sum->Used = longer->Used + (carry ? 1 : 0);
    sum->Sign = sign;
    StoreResult(result, sum);
    return S_OK;
}

// |larger| - |smaller| with the given sign; |larger| > |smaller|.
static HRESULT StoreDifference(const BigNumber* larger, const BigNumber* smaller, int32_t sign, BigNumber** result) {
    assert(MagnitudeOrder(larger, smaller) > 0);
    BigNumber* difference = nullptr;
    HRESULT hr = AllocResultNumber(&difference, result, LengthOf(larger) + 1, larger, smaller);
    if (hr != S_OK) return hr;
    if (larger->Used == smaller->Used) SubCommonLimbs(larger->Limbs, smaller->Limbs, difference->Limbs, LengthOf(larger));
    else LimbsSub(larger->Limbs, smaller->Limbs, difference->Limbs, LengthOf(larger), LengthOf(smaller));
    difference->Used = larger->Used;
    difference->Sign = sign;
    // Equal lengths leave the difference as the word subtraction stored it,
    // and a non-zero top limb (the usual case) needs no normalisation.
    const bool topMayBeZero = larger->Used != smaller->Used ||
                              WordRunTopLimbIsZero(difference->Limbs, LengthOf(larger));
    if (topMayBeZero) Normalize(difference);
    StoreResult(result, difference);
    return S_OK;
}

// ||a| - |b||, signed by whichever magnitude is larger; ZeroNumber when they
// are equal.
static HRESULT StoreSignedDifference(const BigNumber* a, const BigNumber* b, int32_t signWhenAIsLarger,
                                     int32_t signWhenBIsLarger, BigNumber** result) {
    int32_t order = MagnitudeOrder(a, b);
    if (order == 0) {
        StoreResult(result, Zero());
        return S_OK;
    }
    if (order > 0) return StoreDifference(a, b, signWhenAIsLarger, result);
    return StoreDifference(b, a, signWhenBIsLarger, result);
}

// A new number -b for the zero receiver a; b is not zero.
static HRESULT StoreNegatedCopy(const BigNumber* a, const BigNumber* b, BigNumber** result) {
    BigNumber* copy = nullptr;
    HRESULT hr = AllocResultNumber(&copy, result, LengthOf(b), a, b);
    if (hr != S_OK) return hr;
    copy->Used = b->Used;
    memcpy(copy->Limbs, b->Limbs, LengthOf(b) * sizeof(Limb));
    copy->Sign = ~b->Sign;
    StoreResult(result, copy);
    return S_OK;
}

HRESULT OSTREVAN_CALL Add(BigNumber* self, BigNumber* other, BigNumber** result) {
    if (self == other) return StoreDoubled(self, self->Sign, result);
    if (NumberIsZero(other)) {
        StoreOperand(result, self);
        return S_OK;
    }
    if (NumberIsZero(self)) {
        StoreOperand(result, other);
        return S_OK;
    }
    if (!SignsDiffer(self, other)) return StoreSum(self, other, self->Sign, result);
    return StoreSignedDifference(self, other, self->Sign, other->Sign, result);
}

HRESULT OSTREVAN_CALL AddU(BigNumber* self, BigNumber* other, BigNumber** result) {
    if (self == other) return StoreDoubled(self, 0, result);
    // a zero operand hands back the other one with its own Sign
    if (NumberIsZero(other)) {
        StoreOperand(result, self);
        return S_OK;
    }
    if (NumberIsZero(self)) {
        StoreOperand(result, other);
        return S_OK;
    }
    return StoreSum(self, other, 0, result);
}

HRESULT OSTREVAN_CALL Sub(BigNumber* self, BigNumber* other, BigNumber** result) {
    if (self == other) {
        StoreResult(result, Zero());
        return S_OK;
    }
    if (NumberIsZero(other)) {
        StoreOperand(result, self);
        return S_OK;
    }
    if (NumberIsZero(self)) return StoreNegatedCopy(self, other, result);
    // a - b = a + (-b): signs that differ add the magnitudes
    if (SignsDiffer(self, other)) return StoreSum(self, other, self->Sign, result);
    return StoreSignedDifference(self, other, self->Sign, ~other->Sign, result);
}

HRESULT OSTREVAN_CALL SubU(BigNumber* self, BigNumber* other, BigNumber** result) {
    if (self == other) {
        StoreResult(result, Zero());
        return S_OK;
    }
    if (NumberIsZero(other)) {
        StoreOperand(result, self);
        return S_OK;
    }
    // b is not zero here, so a zero receiver is a smaller one
    if (NumberIsZero(self)) return E_INVALIDARG;
    int32_t order = MagnitudeOrder(self, other);
    if (order < 0) return E_INVALIDARG;
    if (order == 0) {
        StoreResult(result, Zero());
        return S_OK;
    }
    return StoreDifference(self, other, 0, result);
}

}  // namespace ostrevan
