// SPDX-License-Identifier: MIT
// Powers to a machine-word exponent, by square-and-multiply from the low bit
// up.  The running power p and the accumulated result r live in local slots;
// each product goes into the slot of one of its own factors, so the value it
// replaces is released as soon as the product is complete.
//
// A base other than 0 and 1 takes a shorter way to the same number.  The
// steps' last product is p = a^(2^K) (K the top exponent bit) times
// r = a^(e - 2^K), stored in a number sized for Used(p) + Used(r) limbs; no
// earlier product is longer, so that sum alone decides whether a product
// reaches MaxLimbs.  Both lengths come from the kernel's bit-length bounds;
// when they leave a length open, the steps run as before.  The power itself
// is made by the kernel's left-to-right walk on the base without its factor
// of two, straight into the result's limbs, and shifted into place there:
// one number and at most one scratch block, where the steps allocate a
// number per product and a scratch block for each long one.  For an
// exponent 2^K the count is Used(a^e) + 1, so a short power is made first
// and needs no bounds at all.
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
    const uint64_t bits = LimbsBitLength(a->Limbs, uint32_t(a->Used));
    uint64_t lowerBound = (bits - 1) * e + 1;
    uint64_t limbs = (lowerBound + 31) / 32;
    return limbs >= uint64_t(MaxLimbs);
}

// Runs of up to this many limbs (the kernel's second run and its scratch)
// live on the stack: short powers then take no block besides their result.
constexpr size_t kStackLimbs = 1024;
// Bases up to this many limbs lose their low zero bits to a shifted copy on
// the stack; longer ones lose their zero limbs only, which costs no copy.
constexpr uint32_t kShiftedLimbs = 64;
// Powers of two exponents whose odd part has at most this many limbs are
// made on the stack before their number (see RaiseToShortSquare).
constexpr uint32_t kShortSquareLimbs = 256;

// Used of |a|^k, or 0 when the bounds leave it open.
static uint32_t PowerLimbs(const BigNumber* a, Limb k) {
    uint64_t low, high;
    LimbsPowBits(a->Limbs, uint32_t(a->Used), k, &low, &high);
    const uint64_t shortest = (low + 31) / 32, longest = (high + 31) / 32;
    return shortest == longest ? uint32_t(shortest) : 0;
}

// |a| = b 2^t, with b as odd as the copy rules above allow: its run (a's own
// limbs or the shifted copy) and t e, the shift that takes b^e to |a|^e.
struct OddPart {
    const Limb* limbs;
    uint32_t len;
    uint64_t shift;
    Limb copy[kShiftedLimbs];
};

static void TakeOutTwos(const BigNumber* a, Limb e, OddPart* b) {
    uint32_t zeroLimbs = 0;
    while (a->Limbs[zeroLimbs] == 0) ++zeroLimbs;
    b->limbs = a->Limbs + zeroLimbs;
    b->len = uint32_t(a->Used) - zeroLimbs;
    uint32_t zeroBits = 0;
    if (b->len <= 2) {
        zeroBits = uint32_t(__builtin_ctz(b->limbs[0]));
        const uint64_t w = (b->len == 1 ? b->limbs[0] : b->limbs[0] | uint64_t(b->limbs[1]) << 32) >> zeroBits;
        b->copy[0] = Limb(w);
        b->copy[1] = Limb(w >> 32);
        b->len = b->copy[1] != 0 ? 2 : 1;
        b->limbs = b->copy;
    } else if (b->len <= kShiftedLimbs) {
        zeroBits = uint32_t(__builtin_ctz(b->limbs[0]));
        if (zeroBits != 0) {
            // the top limb is non-zero, so only the top limb of the shifted run can be 0
            b->len = LimbsShr(b->limbs, b->copy, b->len, zeroBits);
            b->limbs = b->copy;
        }
    }
    b->shift = (32 * uint64_t(zeroLimbs) + zeroBits) * e;
}

// dest = b^e, its significant limbs in *len; dest has room for them and one
// limb more.  False, with nothing done, when the scratch block cannot be had.
static bool PowerOfOddPart(const OddPart& b, Limb e, Limb* dest, uint32_t* len) {
    if (b.len == 1 && b.limbs[0] == 1) {  // |a| is a power of two
        dest[0] = 1;
        *len = 1;
        return true;
    }
    size_t destLimbs, scratchLimbs;
    LimbsPowSizes(b.limbs, b.len, e, &destLimbs, &scratchLimbs);
    Limb local[kStackLimbs];
    Limb* block = local;
    if (scratchLimbs > kStackLimbs) {
        block = static_cast<Limb*>(HeapAllocateScratch(scratchLimbs * sizeof(Limb)));
        if (block == nullptr) return false;  // the steps then make it without this block
    }
    *len = LimbsPow(b.limbs, b.len, e, dest, destLimbs, block);
    if (block != local) HeapRelease(block);
    return true;
}

// n's limbs and Used = |a|^e: b^e made in n's own limbs above the low
// t e / 32 limbs of zeros, and shifted up by the rest of t e in place.  n
// has room for that: the kernel writes one limb beyond b^e at most, and n's
// block holds a limb beyond its Capacity.  False, with nothing written that
// counts, when the scratch block cannot be had.
static bool MakePower(const OddPart& b, Limb e, BigNumber* n) {
    // t e / 32 < MaxLimbs, since the power fits in n
    const uint32_t low = uint32_t(b.shift / 32), bits = uint32_t(b.shift % 32);
    Limb* power = n->Limbs + low;
    uint32_t len;
    if (!PowerOfOddPart(b, e, power, &len)) return false;
    if (bits != 0) len = LimbsShl(power, power, len, bits);
    memset(n->Limbs, 0, size_t(low) * sizeof(Limb));
    n->Used = int32_t(low + len);
    return true;
}

// For e = 2^K the steps' last product is p = a^e times r = one, stored in
// Used(p) + 1 limbs: the power's own length decides, and no bound is
// needed.  A short power is therefore made on the stack first and copied
// into its number, shifted; a long one takes the bounds, whose walk is then
// cheap beside it.  False when the power is not short.
static bool RaiseToShortSquare(const OddPart& b, Limb e, BigNumber** result, HRESULT* hr) {
    const uint64_t oddBits = LimbsBitLength(b.limbs, b.len);
    if ((oddBits * e + 31) / 32 + 1 > kShortSquareLimbs) return false;  // b^e has at most bits(b) e bits
    Limb power[kShortSquareLimbs];
    uint32_t len;
    if (!PowerOfOddPart(b, e, power, &len)) return false;
    const uint64_t low = b.shift / 32;
    const uint32_t bits = uint32_t(b.shift % 32);
    const uint32_t shifted = len + (bits != 0 && (power[len - 1] >> (32 - bits)) != 0 ? 1 : 0);
    const uint64_t count = low + shifted + 1;
    if (count >= uint64_t(MaxLimbs)) {
        *hr = E_TOO_MANY_LIMBS;
        return true;
    }
    BigNumber* n = nullptr;
    *hr = AllocNumber(&n, uint32_t(count));
    if (*hr != S_OK) return true;
    memset(n->Limbs, 0, size_t(low) * sizeof(Limb));
    n->Used = int32_t(low + LimbsShl(power, n->Limbs + low, len, bits));
    StoreResult(result, n);  // e is even: Sign 0
    return true;
}

// What the steps do for |a| >= 2 and e >= 2, code in *hr; false when they
// have to run themselves.
static bool RaiseBaseToPower(const BigNumber* a, Limb e, bool keepSign, BigNumber** result, HRESULT* hr) {
    OddPart b;
    TakeOutTwos(a, e, &b);
    const Limb topPower = Limb(1) << (31 - __builtin_clz(e));
    if (e == topPower && RaiseToShortSquare(b, e, result, hr)) return true;
    const uint32_t lenP = PowerLimbs(a, topPower), lenR = PowerLimbs(a, e - topPower);
    if (lenP == 0 || lenR == 0) return false;
    const uint64_t count = uint64_t(lenP) + lenR;
    if (count >= uint64_t(MaxLimbs)) {
        *hr = E_TOO_MANY_LIMBS;
        return true;
    }
    BigNumber* n = nullptr;
    *hr = AllocNumber(&n, uint32_t(count));
    if (*hr != S_OK) return true;
    if (!MakePower(b, e, n)) {
        Release(n);
        return false;
    }
    n->Sign = keepSign && (e & 1u) != 0 ? a->Sign : 0;
    StoreResult(result, n);
    return true;
}

static bool IsAboveOne(const BigNumber* a) { return a->Used >= 2 || a->Limbs[0] >= 2; }

static HRESULT RaiseToPower(BigNumber* a, Limb e, BigNumber** result, Multiply multiply, bool keepSign) {
    if (e == 0) {  // 0^0 is 0 here; any other number to the power 0 is one
        StoreResult(result, NumberIsZero(a) ? Zero() : One());
        return S_OK;
    }
    if (PowerNeedsTooManyLimbs(a, e)) return E_TOO_MANY_LIMBS;
    if (e >= 2 && IsAboveOne(a)) {
        HRESULT hr = S_OK;
        if (RaiseBaseToPower(a, e, keepSign, result, &hr)) return hr;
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
