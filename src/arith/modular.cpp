// Modular power and modular inverse, built on the arithmetic methods.
//
// ModPow reduces with DivModU, which works on magnitudes: the result's
// magnitude is |a|^|e| mod |m|.  DivModU hands a dividend that is already
// below |m| back unchanged, sign included, so a negative product of r that
// never needed reducing keeps its sign: ModPow(-2, 1, 5) is -2, while
// ModPow(-7, 1, 5) is 2.  Squares are never negative, so a negative result
// needs a negative base below |m| in magnitude and an odd exponent.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

namespace {

// *value = *value * factor mod |m|, in *value's own slot.
HRESULT MultiplyAndReduce(BigNumber** value, BigNumber* factor, BigNumber* m, BigNumber** quotient) {
    HRESULT hr = Mul(factor, *value, value);
    if (hr == S_OK) hr = DivModU(*value, m, quotient, value);
    return hr;
}

// Square-and-multiply over the exponent's limbs, low limb and low bit first.
// p runs through a^(2^i); every limb below the top one advances it by exactly
// 32 squarings, and no squaring follows the top bit of the top limb.
HRESULT ModPowOverLimbs(BigNumber* e, BigNumber* m, BigNumber** r, BigNumber** p, BigNumber** quotient) {
    uint32_t top = uint32_t(e->Used) - 1;
    for (uint32_t j = 0;; ++j) {
        Limb w = e->Limbs[j];
        uint32_t i = 0;
        while (w != 0) {
            if ((w & 1) != 0) {
                HRESULT hr = MultiplyAndReduce(r, *p, m, quotient);
                if (hr != S_OK) return hr;
                if (w == 1) break;
            }
            HRESULT hr = MultiplyAndReduce(p, *p, m, quotient);
            if (hr != S_OK) return hr;
            w >>= 1;
            ++i;
        }
        if (j == top) return S_OK;
        for (; i < 32; ++i) {
            HRESULT hr = MultiplyAndReduce(p, *p, m, quotient);
            if (hr != S_OK) return hr;
        }
    }
}

}  // namespace

// The base is not reduced before its first use: the first product is formed
// from a itself and reduced right after.  The exponent's sign is ignored.
HRESULT OSTREVAN_CALL ModPow(BigNumber* self, BigNumber* exponent, BigNumber* modulus, BigNumber** result) {
    if (NumberIsZero(exponent)) {  // the modulus is not looked at, zero included
        StoreResult(result, NumberIsZero(self) ? Zero() : One());
        return S_OK;
    }
    BigNumber* r = One();
    BigNumber* p = self;
    AddRef(p);
    BigNumber* quotient = nullptr;
    HRESULT hr = ModPowOverLimbs(exponent, modulus, &r, &p, &quotient);
    ReleaseSlot(&p);
    ReleaseSlot(&quotient);
    if (hr == S_OK) {
        StoreResult(result, r);
    } else {
        ReleaseSlot(&r);
    }
    return hr;
}

// From a x + m y = g: for g = 1, x is the inverse; for g = -1 (only with a
// negative operand), -x is.  The inverse is then brought into range as
// (x + m) rem m, by truncating division, so for a >= 0 and m > 1 it lies in
// 0 .. m - 1.  A zero modulus ends in that division with E_INVALIDARG.
HRESULT OSTREVAN_CALL ModInverse(BigNumber* self, BigNumber* modulus, BigNumber** result) {
    BigNumber* g = nullptr;
    BigNumber* x = nullptr;
    BigNumber* y = nullptr;
    HRESULT hr = EGcd(self, modulus, &g, &x, &y);
    if (hr != S_OK) return hr;
    ReleaseSlot(&y);
    if (g->Used != 1 || g->Limbs[0] != 1) {  // no inverse: the gcd is not 1 or -1
        ReleaseSlot(&g);
        ReleaseSlot(&x);
        return E_INVALIDARG;
    }
    bool gcdIsMinusOne = g->Sign < 0;
    ReleaseSlot(&g);
    if (gcdIsMinusOne) hr = Sub(Zero(), x, &x);
    if (hr == S_OK) hr = Add(x, modulus, &x);
    if (hr != S_OK) {
        ReleaseSlot(&x);
        return hr;
    }
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    hr = DivMod(x, modulus, &quotient, &remainder);
    ReleaseSlot(&x);
    if (hr != S_OK) return hr;
    ReleaseSlot(&quotient);
    StoreResult(result, remainder);
    return S_OK;
}

}  // namespace ostrevan
