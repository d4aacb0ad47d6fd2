// Powers to a machine-word exponent, by square-and-multiply from the low bit
// up.  The running power p and the accumulated result r live in local slots;
// each product goes into the slot of one of its own factors, so the value it
// replaces is released as soon as the product is complete.
//
// A base of one or two limbs takes a shorter way to the same number.  The
// steps' last product is p = a^(2^K) (K the top exponent bit) times
// r = a^(e - 2^K), stored in a number sized for Used(p) + Used(r) limbs; no
// earlier product is longer, so that sum alone decides whether a product
// reaches MaxLimbs.  Both lengths come from the bit-length bounds of the word
// kernel; when they leave a length open, the steps run as before.  The power
// itself is made by the kernel's left-to-right walk on the base's odd part,
// in scratch runs, and shifted by the base's factor of two into the result.
#include <string.h>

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

// Runs of up to this many limbs (the kernel's two runs and its scratch) live
// on the stack: short powers then take no block besides their result.
constexpr size_t kStackLimbs = 512;

// Used of w^k, or 0 when the bounds leave it open.
static uint32_t PowerLimbs(uint64_t w, Limb k) {
    uint64_t low, high;
    LimbsPowWordBits(w, k, &low, &high);
    const uint64_t shortest = (low + 31) / 32, longest = (high + 31) / 32;
    return shortest == longest ? uint32_t(shortest) : 0;
}

// result = odd^e shifted left by `shift` bits, into a number of `count`
// limbs; false, with nothing done, when the scratch block cannot be had.
static bool StoreShiftedPower(uint64_t odd, Limb e, uint64_t shift, uint32_t count, int32_t sign,
                              BigNumber** result, HRESULT* hr) {
    Limb local[kStackLimbs];
    Limb* block = local;
    Limb* power = local;
    uint32_t len = 1;
    if (odd == 1) {
        local[0] = 1;
    } else {
        size_t destLimbs, scratchLimbs;
        LimbsPowOddWordSizes(odd, e, &destLimbs, &scratchLimbs);
        if (destLimbs + scratchLimbs > kStackLimbs) {
            block = static_cast<Limb*>(HeapAllocate((destLimbs + scratchLimbs) * sizeof(Limb)));
            if (block == nullptr) return false;  // the steps then make it without this block
        }
        power = block;
        len = LimbsPowOddWord(odd, e, power, destLimbs, block + destLimbs);
    }
    BigNumber* n = nullptr;
    *hr = AllocNumber(&n, count);
    if (*hr == S_OK) {
        // the shifted power has exactly the result's Used limbs, at most count
        const uint32_t zeroLimbs = uint32_t(shift / 32);
        memset(n->Limbs, 0, size_t(zeroLimbs) * sizeof(Limb));
        n->Used = int32_t(zeroLimbs + LimbsShl(power, n->Limbs + zeroLimbs, len, uint32_t(shift % 32)));
        n->Sign = sign;
        StoreResult(result, n);
    }
    if (block != local) HeapRelease(block);
    return true;
}

// What the steps do for 2 <= |a| < 2^64 and e >= 2, code in *hr; false when
// they have to run themselves.
static bool RaiseWordToPower(const BigNumber* a, Limb e, bool keepSign, BigNumber** result, HRESULT* hr) {
    const uint64_t w = a->Used == 1 ? a->Limbs[0] : a->Limbs[0] | uint64_t(a->Limbs[1]) << 32;
    const Limb topPower = Limb(1) << (LimbBitLength(e) - 1);
    const uint32_t lenP = PowerLimbs(w, topPower), lenR = PowerLimbs(w, e - topPower);
    if (lenP == 0 || lenR == 0) return false;
    const uint64_t count = uint64_t(lenP) + lenR;
    if (count >= uint64_t(MaxLimbs)) {
        *hr = E_TOO_MANY_LIMBS;
        return true;
    }
    const uint32_t twos = uint32_t(__builtin_ctzll(w));
    const int32_t sign = keepSign && (e & 1u) != 0 ? a->Sign : 0;
    return StoreShiftedPower(w >> twos, e, uint64_t(twos) * e, uint32_t(count), sign, result, hr);
}

static bool IsWordBase(const BigNumber* a) {
    return a->Used <= 2 && (a->Used == 2 || a->Limbs[0] >= 2);
}

static HRESULT RaiseToPower(BigNumber* a, Limb e, BigNumber** result, Multiply multiply, bool keepSign) {
    if (e == 0) {  // 0^0 is 0 here; any other number to the power 0 is one
        StoreResult(result, NumberIsZero(a) ? Zero() : One());
        return S_OK;
    }
    if (PowerNeedsTooManyLimbs(a, e)) return E_TOO_MANY_LIMBS;
    if (e >= 2 && IsWordBase(a)) {
        HRESULT hr = S_OK;
        if (RaiseWordToPower(a, e, keepSign, result, &hr)) return hr;
    }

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
    return RaiseToPower(self, exponent, result, Mul, true);
}

HRESULT OSTREVAN_CALL PowU(BigNumber* self, Limb exponent, BigNumber** result) {
    return RaiseToPower(self, exponent, result, MulU, false);
}

}  // namespace ostrevan
