// SPDX-License-Identifier: MIT
// Bitwise operations of two numbers.
//
// And, Or and Xor read both operands in infinite two's complement; the two
// signs pick one of the logic kernels, which works on the magnitudes and
// forms the image of a negative operand as it goes.  The kernels that mix
// signs take the non-negative operand first.  The result is sized for the
// kernel's output (one limb more where its final carry limb may appear),
// normalised, and stored as a new number: there are no shortcuts, so equal
// operands, zeros and the shared constants all give a fresh result.  AndU
// and OrU combine the magnitudes and ignore both signs.
//
// The result is complete before it is stored, so the slot may hold either
// operand; an old occupant that only the slot holds lends its block
// (AllocResultNumber).
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static uint32_t LengthOf(const BigNumber* n) { return uint32_t(n->Used); }
static bool IsNegative(const BigNumber* n) { return n->Sign < 0; }

static uint32_t ShorterLength(const BigNumber* a, const BigNumber* b) {
    return a->Used < b->Used ? LengthOf(a) : LengthOf(b);
}
static uint32_t LongerLength(const BigNumber* a, const BigNumber* b) {
    return a->Used > b->Used ? LengthOf(a) : LengthOf(b);
}

// Sets the kernel's length and the sign, normalises and stores.
static HRESULT Finish(BigNumber* number, uint32_t used, int32_t sign, BigNumber** result) {
    number->Used = int32_t(used);
    number->Sign = sign;
    Normalize(number);
    StoreResult(result, number);
    return S_OK;
}

// |a| AND |b| over the shorter length.
static HRESULT AndMagnitudes(BigNumber* a, BigNumber* b, BigNumber** result) {
    uint32_t len = ShorterLength(a, b);
    BigNumber* r = nullptr;
    HRESULT hr = AllocResultNumber(&r, result, len, a, b);
    if (hr != S_OK) return hr;
    LimbsAndPosPos(a->Limbs, b->Limbs, r->Limbs, len);
    return Finish(r, len, 0, result);
}

// |a| OR |b| over the longer length.
static HRESULT OrMagnitudes(BigNumber* a, BigNumber* b, BigNumber** result) {
    uint32_t len = LongerLength(a, b);
    BigNumber* r = nullptr;
    HRESULT hr = AllocResultNumber(&r, result, len, a, b);
    if (hr != S_OK) return hr;
    LimbsOrPosPos(a->Limbs, b->Limbs, r->Limbs, LengthOf(a), LengthOf(b));
    return Finish(r, len, 0, result);
}

HRESULT OSTREVAN_CALL And(BigNumber* self, BigNumber* other, BigNumber** result) {
    bool negSelf = IsNegative(self), negOther = IsNegative(other);
    if (!negSelf && !negOther) return AndMagnitudes(self, other, result);
    BigNumber* r = nullptr;
    if (negSelf != negOther) {
        const BigNumber* p = negSelf ? other : self;
        const BigNumber* n = negSelf ? self : other;
        HRESULT hr = AllocResultNumber(&r, result, LengthOf(p), self, other);
        if (hr != S_OK) return hr;
        LimbsAndPosNeg(p->Limbs, n->Limbs, r->Limbs, LengthOf(p), LengthOf(n));
        return Finish(r, LengthOf(p), 0, result);
    }
    // both negative: the longer run first, the receiver when they are equal
    const BigNumber* longer = self->Used >= other->Used ? self : other;
    const BigNumber* shorter = longer == self ? other : self;
    HRESULT hr = AllocResultNumber(&r, result, LengthOf(longer) + 1, self, other);
    if (hr != S_OK) return hr;
    bool carry = LimbsAndNegNeg(longer->Limbs, shorter->Limbs, r->Limbs, LengthOf(longer), LengthOf(shorter));
    return Finish(r, LengthOf(longer) + (carry ? 1 : 0), -1, result);
}

HRESULT OSTREVAN_CALL AndU(BigNumber* self, BigNumber* other, BigNumber** result) {
    return AndMagnitudes(self, other, result);
}

HRESULT OSTREVAN_CALL Or(BigNumber* self, BigNumber* other, BigNumber** result) {
    bool negSelf = IsNegative(self), negOther = IsNegative(other);
    if (!negSelf && !negOther) return OrMagnitudes(self, other, result);
    BigNumber* r = nullptr;
    if (negSelf != negOther) {
        const BigNumber* p = negSelf ? other : self;
        const BigNumber* n = negSelf ? self : other;
        HRESULT hr = AllocResultNumber(&r, result, LengthOf(n), self, other);
        if (hr != S_OK) return hr;
        LimbsOrPosNeg(p->Limbs, n->Limbs, r->Limbs, LengthOf(p), LengthOf(n));
        return Finish(r, LengthOf(n), -1, result);
    }
    uint32_t len = ShorterLength(self, other);
    HRESULT hr = AllocResultNumber(&r, result, len, self, other);
    if (hr != S_OK) return hr;
    LimbsOrNegNeg(self->Limbs, other->Limbs, r->Limbs, LengthOf(self), LengthOf(other));
    return Finish(r, len, -1, result);
}

HRESULT OSTREVAN_CALL OrU(BigNumber* self, BigNumber* other, BigNumber** result) {
    return OrMagnitudes(self, other, result);
}

HRESULT OSTREVAN_CALL Xor(BigNumber* self, BigNumber* other, BigNumber** result) {
    bool negSelf = IsNegative(self), negOther = IsNegative(other);
    uint32_t len = LongerLength(self, other);
    BigNumber* r = nullptr;
    if (negSelf != negOther) {
        const BigNumber* p = negSelf ? other : self;
        const BigNumber* n = negSelf ? self : other;
        HRESULT hr = AllocResultNumber(&r, result, len + 1, self, other);
        if (hr != S_OK) return hr;
        bool carry = LimbsXorPosNeg(p->Limbs, n->Limbs, r->Limbs, LengthOf(p), LengthOf(n));
        return Finish(r, len + (carry ? 1 : 0), -1, result);
    }
    HRESULT hr = AllocResultNumber(&r, result, len, self, other);
    if (hr != S_OK) return hr;
    if (negSelf) LimbsXorNegNeg(self->Limbs, other->Limbs, r->Limbs, LengthOf(self), LengthOf(other));
    else LimbsXorPosPos(self->Limbs, other->Limbs, r->Limbs, LengthOf(self), LengthOf(other));
    return Finish(r, len, 0, result);
}

}  // namespace ostrevan
