// SPDX-License-Identifier: MIT
// Truncating division between a number and a 32-bit word, both ways round.
//
// Number by word: the quotient is a new number of n limbs.  One limb is
// divided inline with one machine division; n >= 2 limbs go through
// the reciprocal one-limb division (LimbsDivLimbFast), and since the magnitude is at least 2^(32 (n - 1)) and the
// divisor below 2^32, the quotient keeps at least n - 1 limbs and is never 0.
// Read signed, a non-zero quotient is negative when the signs differ, and a
// non-zero remainder takes the dividend's sign.
//
// Word by number: a receiver of two limbs or more exceeds every word, so the
// quotient is 0 and the remainder the word itself, with no arithmetic.
//
// Every result is complete before an out-parameter is written, so a result
// slot may hold the receiver; a refused call writes nothing.
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static Limb Magnitude(IntLimb w) { return w < 0 ? 0u - Limb(w) : Limb(w); }

// Writes floor(|self| / d) into q, a fresh number of n limbs; returns the
// remainder.  d != 0.
static Limb DivideMagnitude(const BigNumber* self, Limb d, BigNumber* q) {
    uint32_t n = uint32_t(self->Used);
    if (n == 1) {
        Limb l = self->Limbs[0];
        q->Limbs[0] = l / d;
        return l % d;
    }
    Limb r = LimbsDivLimbFast(self->Limbs, q->Limbs, n, d);
    q->Used = int32_t(q->Limbs[n - 1] == 0 ? n - 1 : n);
    return r;
}

HRESULT OSTREVAN_CALL DivModLimb(BigNumber* self, Limb divisor, BigNumber** quotient, BigNumber** remainder) {
    if (divisor == 0) return E_INVALIDARG;
    BigNumber* q;
    HRESULT hr = AllocNumber(&q, uint32_t(self->Used));
    if (hr != S_OK) return hr;
    BigNumber* rem;
    hr = AllocNumber(&rem, 1);
    if (hr != S_OK) {
        Release(q);
        return hr;
    }
    Limb r = DivideMagnitude(self, divisor, q);
    if (!NumberIsZero(q)) q->Sign = self->Sign;
    rem->Limbs[0] = r;
    if (r != 0) rem->Sign = self->Sign;
    StoreResult(quotient, q);
    StoreResult(remainder, rem);
    return S_OK;
}

HRESULT OSTREVAN_CALL DivModLimbU(BigNumber* self, Limb divisor, BigNumber** quotient, Limb* remainder) {
    if (divisor == 0) return E_INVALIDARG;
    BigNumber* q;
    HRESULT hr = AllocNumber(&q, uint32_t(self->Used));
    if (hr != S_OK) return hr;
    *remainder = DivideMagnitude(self, divisor, q);
    StoreResult(quotient, q);
    return S_OK;
}

// The remainder's magnitude is below |divisor| <= 2^31, so with the
// dividend's sign it always fits an IntLimb.
HRESULT OSTREVAN_CALL DivModIntLimb(BigNumber* self, IntLimb divisor, BigNumber** quotient, IntLimb* remainder) {
    if (divisor == 0) return E_INVALIDARG;
    BigNumber* q;
    HRESULT hr = AllocNumber(&q, uint32_t(self->Used));
    if (hr != S_OK) return hr;
    Limb r = DivideMagnitude(self, Magnitude(divisor), q);
    if ((self->Sign ^ divisor) < 0 && !NumberIsZero(q)) q->Sign = -1;
    *remainder = IntLimb(self->Sign < 0 ? 0u - r : r);
    StoreResult(quotient, q);
    return S_OK;
}

// The quotient is always a new number: w / L in one limb, or a zero of n
// limbs for a receiver of n >= 2 limbs.
HRESULT OSTREVAN_CALL LimbDivMod(BigNumber* self, Limb dividend, BigNumber** quotient, Limb* remainder) {
    if (NumberIsZero(self)) return E_INVALIDARG;
    uint32_t n = uint32_t(self->Used);
    BigNumber* q;
    HRESULT hr = AllocNumber(&q, n);
    if (hr != S_OK) return hr;
    if (n == 1) {
        Limb l = self->Limbs[0];
        q->Limbs[0] = dividend / l;
        if (q->Limbs[0] != 0) q->Sign = self->Sign;
        *remainder = dividend % l;
    } else {
        *remainder = dividend;
    }
    StoreResult(quotient, q);
    return S_OK;
}

HRESULT OSTREVAN_CALL LimbDivModU(BigNumber* self, Limb dividend, Limb* quotient, Limb* remainder) {
    if (NumberIsZero(self)) return E_INVALIDARG;
    if (self->Used > 1) {
        *quotient = 0;
        *remainder = dividend;
        return S_OK;
    }
    Limb l = self->Limbs[0];
    *quotient = dividend / l;
    *remainder = dividend % l;
    return S_OK;
}

// The quotient's magnitude reaches 2^31 only for -2^31 / +-1; divided by -1
// it is +2^31, which no IntLimb holds, so that one call is refused.
HRESULT OSTREVAN_CALL IntLimbDivMod(BigNumber* self, IntLimb dividend, IntLimb* quotient, IntLimb* remainder) {
    if (NumberIsZero(self)) return E_INVALIDARG;
    if (self->Used > 1) {
        *quotient = 0;
        *remainder = dividend;
        return S_OK;
    }
    Limb l = self->Limbs[0];
    Limb m = Magnitude(dividend);
    Limb q = m / l;
    Limb r = m % l;
    bool negate = (self->Sign ^ dividend) < 0;
    if (!negate && q > Limb(INT32_MAX)) return E_INVALIDARG;
    *quotient = IntLimb(negate ? 0u - q : q);
    *remainder = IntLimb(dividend < 0 ? 0u - r : r);
    return S_OK;
}

}  // namespace ostrevan
