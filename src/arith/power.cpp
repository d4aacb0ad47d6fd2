// Powers to a machine-word exponent, by square-and-multiply from the low bit
// up.  The running power p and the accumulated result r live in local slots;
// each product goes into the slot of one of its own factors, so the value it
// replaces is released as soon as the product is complete.
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

using Multiply = HRESULT(OSTREVAN_CALL*)(BigNumber*, BigNumber*, BigNumber**);

// |a|^e has at least (bits(|a|) - 1) e + 1 bits.  When that bound alone needs
// MaxLimbs limbs, the last product would be refused anyway; saying so before
// the first squaring saves hours of work on million-limb squares.  The bound
// is below 2^27 x 2^32, so it fits in 64 bits.
static bool PowerNeedsTooManyLimbs(const BigNumber* a, Limb e) {
    if (NumberIsZero(a)) return false;
    uint64_t bits = 32 * uint64_t(a->Used - 1) + LimbBitLength(a->Limbs[a->Used - 1]);
    uint64_t lowerBound = (bits - 1) * e + 1;
    uint64_t limbs = (lowerBound + 31) / 32;
    return limbs >= uint64_t(MaxLimbs);
}

static HRESULT RaiseToPower(BigNumber* a, Limb e, BigNumber** result, Multiply multiply) {
    if (e == 0) {  // 0^0 is 0 here; any other number to the power 0 is one
        StoreResult(result, NumberIsZero(a) ? Zero() : One());
        return S_OK;
    }
    if (PowerNeedsTooManyLimbs(a, e)) return E_TOO_MANY_LIMBS;

    BigNumber* r = One();  // never counted, so releasing it early is harmless
    BigNumber* p = a;
    AddRef(p);
    HRESULT hr = S_OK;
    for (;;) {
        if ((e & 1) != 0) {
            hr = multiply(p, r, &r);
            if (hr != S_OK || e == 1) break;  // no squaring after the top bit
        }
        hr = multiply(p, p, &p);
        if (hr != S_OK) break;
        e >>= 1;
    }
    if (hr == S_OK) {
        StoreResult(result, r);
    } else {
        ReleaseSlot(&r);
    }
    ReleaseSlot(&p);
    return hr;
}

HRESULT OSTREVAN_CALL Pow(BigNumber* self, Limb exponent, BigNumber** result) {
    return RaiseToPower(self, exponent, result, Mul);
}

HRESULT OSTREVAN_CALL PowU(BigNumber* self, Limb exponent, BigNumber** result) {
    return RaiseToPower(self, exponent, result, MulU);
}

}  // namespace ostrevan
