// SPDX-License-Identifier: MIT
// Addition and subtraction of a number and a 32-bit word.
//
// Every signed method is one signed sum of two magnitudes,
//
//     result = s |receiver| + t m,        s, t in {+1, -1},
//
// with m the word's magnitude and the signs chosen by the method: AddLimb is
// (receiver's sign, +), SubLimb (receiver's sign, -), LimbSub (NOT receiver's
// sign, +), and the IntLimb methods take the word's own sign into t.  So all
// of them share three paths:
//   - s = t: the magnitudes add and the sum takes that sign;
//   - s != t and the receiver has one limb L: the difference is formed inline
//     and takes the sign of the larger side (s when L > m, t when L < m, none
//     when they are equal);
//   - s != t and two limbs or more: |receiver| >= 2^32 > m, so the kernel's
//     borrow is always 0, at most the top limb drops, and the sign is s.
// Sign words are 0 or -1, so "same sign" is a non-negative exclusive or.
//
// The result is always a new number of n + 1 limbs, also when the word is 0;
// the unsigned subtractions are the exceptions and size theirs to fit.
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static Limb Magnitude(IntLimb w) { return w < 0 ? 0u - Limb(w) : Limb(w); }
static int32_t SignWord(IntLimb w) { return w < 0 ? -1 : 0; }

// After LimbsSubLimb on n >= 2 limbs of a magnitude above the word.
static int32_t UsedAfterSubtracting(const Limb* limbs, uint32_t n) {
    return int32_t(limbs[n - 1] == 0 ? n - 1 : n);
}

// Stores s |self| + t m (s, t as sign words) in a new number of n + 1 limbs.
static HRESULT StoreSignedSum(const BigNumber* self, int32_t s, Limb m, int32_t t, BigNumber** result) {
    uint32_t n = uint32_t(self->Used);
    BigNumber* sum;
    HRESULT hr = AllocNumber(&sum, n + 1);
    if (hr != S_OK) return hr;
    int32_t sign = s;
    if ((s ^ t) >= 0) {
        bool carry = LimbsAddLimb(self->Limbs, m, sum->Limbs, n);
        sum->Used = int32_t(n + (carry ? 1 : 0));
    } else if (n == 1) {
        Limb l = self->Limbs[0];
        if (l < m) {
            sum->Limbs[0] = m - l;
            sign = t;
        } else {
            sum->Limbs[0] = l - m;
        }
    } else {
        LimbsSubLimb(self->Limbs, m, sum->Limbs, n);
        sum->Used = UsedAfterSubtracting(sum->Limbs, n);
    }
    if (!NumberIsZero(sum)) sum->Sign = sign;
    StoreResult(result, sum);
    return S_OK;
}

HRESULT OSTREVAN_CALL AddLimb(BigNumber* self, Limb word, BigNumber** result) {
    return StoreSignedSum(self, self->Sign, word, 0, result);
}

HRESULT OSTREVAN_CALL AddLimbU(BigNumber* self, Limb word, BigNumber** result) {
    return StoreSignedSum(self, 0, word, 0, result);
}

HRESULT OSTREVAN_CALL AddIntLimb(BigNumber* self, IntLimb word, BigNumber** result) {
    return StoreSignedSum(self, self->Sign, Magnitude(word), SignWord(word), result);
}

HRESULT OSTREVAN_CALL SubLimb(BigNumber* self, Limb word, BigNumber** result) {
    return StoreSignedSum(self, self->Sign, word, -1, result);
}

HRESULT OSTREVAN_CALL LimbSub(BigNumber* self, Limb word, BigNumber** result) {
    return StoreSignedSum(self, ~self->Sign, word, 0, result);
}

HRESULT OSTREVAN_CALL SubIntLimb(BigNumber* self, IntLimb word, BigNumber** result) {
    return StoreSignedSum(self, self->Sign, Magnitude(word), ~SignWord(word), result);
}

HRESULT OSTREVAN_CALL IntLimbSub(BigNumber* self, IntLimb word, BigNumber** result) {
    return StoreSignedSum(self, ~self->Sign, Magnitude(word), SignWord(word), result);
}

// |self| - w, refused when negative.  One limb needs one limb; n >= 2 limbs
// are above any word and need n (no carry can grow them).
HRESULT OSTREVAN_CALL SubLimbU(BigNumber* self, Limb word, BigNumber** result) {
    uint32_t n = uint32_t(self->Used);
    if (n == 1 && self->Limbs[0] < word) return E_INVALIDARG;
    BigNumber* difference;
    HRESULT hr = AllocNumber(&difference, n);
    if (hr != S_OK) return hr;
    if (n == 1) {
        difference->Limbs[0] = self->Limbs[0] - word;
    } else {
        LimbsSubLimb(self->Limbs, word, difference->Limbs, n);
        difference->Used = UsedAfterSubtracting(difference->Limbs, n);
    }
    StoreResult(result, difference);
    return S_OK;
}

// w - |self| as a word; only a one-limb magnitude up to w gives one.
HRESULT OSTREVAN_CALL LimbSubU(BigNumber* self, Limb word, Limb* result) {
    if (self->Used > 1 || self->Limbs[0] > word) return E_INVALIDARG;
    *result = word - self->Limbs[0];
    return S_OK;
}

}  // namespace ostrevan
