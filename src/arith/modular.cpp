// SPDX-License-Identifier: MIT
// Modular power and modular inverse, built on the arithmetic methods.
//
// ModPow reduces with DivModU, which works on magnitudes: the result's
// magnitude is |a|^|e| mod |m|.  DivModU hands a dividend that is already
// below |m| back unchanged, sign included, so a negative product of r that
// never needed reducing keeps its sign: ModPow(-2, 1, 5) is -2, while
// ModPow(-7, 1, 5) is 2.  Squares are never negative, so a negative result
// needs a negative base below |m| in magnitude and an odd exponent.
#include <string.h>

#include "arith/gcd.h"
#include "arith/magnitude_order.h"
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

namespace {

// Long walks with a modulus of at least this many limbs, and exponents of at
// least this many limbs, go to a kernel once the walk's state allows it: the
// Montgomery kernel for an odd modulus, the split into odd part and power of
// two for an even one.  Shorter walks stay step by step, where the kernel's
// setup (one division for R^2 mod m, the conversions, the buckets) does not pay.
constexpr int32_t kKernelModulusLimbs = 8;
constexpr int32_t kKernelExponentLimbs = 2;
// Beyond this the step-by-step walk could meet products of MaxLimbs limbs,
// which the kernel would not report.
constexpr int32_t kKernelModulusLimbsMax = MaxLimbs / 4;

bool ExponentBit(const BigNumber* e, uint32_t bit) { return ((e->Limbs[bit / 32] >> (bit % 32)) & 1u) != 0; }

// e is not zero.
uint32_t TopBit(const BigNumber* e) { return uint32_t(LimbsBitLength(e->Limbs, uint32_t(e->Used))) - 1; }

// An even modulus whose power of two is at least as long as its odd part:
// the walk modulo 2^k has no setup to pay for, so that short exponents go
// to the kernel too (e = 65537 modulo 3 2^4094 took 4.3x GMP's time step by
// step, at m's whole length).
bool IsMostlyTwos(const BigNumber* m) {
    uint32_t zeroLimbs = 0;
    while (m->Limbs[zeroLimbs] == 0) ++zeroLimbs;
    const uint64_t twos = 32 * uint64_t(zeroLimbs) + uint64_t(__builtin_ctz(m->Limbs[zeroLimbs]));
    return 2 * twos >= LimbsBitLength(m->Limbs, uint32_t(m->Used));
}

bool KernelMayTakeOver(const BigNumber* e, const BigNumber* m) {
    if (m->Used < kKernelModulusLimbs || m->Used > kKernelModulusLimbsMax) return false;
    return e->Used >= kKernelExponentLimbs || IsMostlyTwos(m);
}

// *value = *value * factor mod |m|, in *value's own slot.
HRESULT MultiplyAndReduce(BigNumber** value, BigNumber* factor, BigNumber* m, BigNumber** quotient) {
    HRESULT hr = Mul(factor, *value, value);
    if (hr == S_OK) hr = DivModU(*value, m, quotient, value);
    return hr;
}

// A new number of `limbs` limbs from a zero-padded run, normalised, Sign 0.
HRESULT NumberFromRun(const Limb* run, uint32_t limbs, BigNumber** slot) {
    BigNumber* n = nullptr;
    HRESULT hr = AllocNumber(&n, limbs);
    if (hr != S_OK) return hr;
    memcpy(n->Limbs, run, size_t(limbs) * sizeof(Limb));
    n->Used = int32_t(limbs);
    Normalize(n);
    StoreResult(slot, n);
    return S_OK;
}

// The limbs of a run of len limbs below its high zeros; 0 for zero.
uint32_t SignificantLimbs(const Limb* run, uint32_t len) {
    while (len > 0 && run[len - 1] == 0) --len;
    return len;
}

// Whether the top bit's product power product (runs of lenM limbs) is
// certainly above |m| by the bit lengths alone: then the step-by-step walk
// would reduce it, and its result is a remainder of m's length, which the
// walk on the residues has already made.  A zero factor is not above.
bool TopProductIsAboveModulus(const Limb* power, const Limb* product, uint32_t lenM, const BigNumber* m) {
    const uint32_t lenP = SignificantLimbs(power, lenM), lenR = SignificantLimbs(product, lenM);
    if (lenP == 0 || lenR == 0) return false;
    const uint64_t bits = LimbsBitLength(power, lenP) + LimbsBitLength(product, lenR);
    return bits - 2 >= LimbsBitLength(m->Limbs, uint32_t(m->Used));  // power product >= 2^(bits - 2)
}

// Runs the walk from `bit` up to, not including, the top bit in the kernel:
// afterwards *p and *r hold the values the step-by-step walk has when it
// reaches the top bit.  Needs p and r non-negative and below |m|, so that
// every further reduction is a plain residue.  *handed tells whether it ran;
// without scratch memory it leaves everything alone.  An even modulus's
// walk also makes the top bit's step on the residues: where that product
// is certainly above |m| the result goes to *r at once and *finished is set.
HRESULT WalkToTopBit(BigNumber* e, uint32_t bit, uint32_t top, BigNumber* m, BigNumber** r, BigNumber** p,
                     bool* handed, bool* finished) {
    *handed = false;
    *finished = false;
    const uint32_t lenM = uint32_t(m->Used);
    const uint32_t count = top - bit;
    const bool odd = (m->Limbs[0] & 1u) != 0;
    const size_t kernelLimbs = odd ? LimbsModPowOddScratch(lenM, count) : LimbsModPowEvenScratch(m->Limbs, lenM, count);
    const size_t blockLimbs = kernelLimbs + 5 * size_t(lenM);
    // a long odd modulus reduces by products where their scratch is granted,
    // else by rows
    Limb* block = nullptr;
    Limb* byProducts = nullptr;
    if (odd && LimbsModPowOddReducesByProducts(lenM)) {
        const size_t limbs = blockLimbs + LimbsReduceByProductsScratch(lenM);
        block = static_cast<Limb*>(HeapAllocateScratch(limbs * sizeof(Limb)));
        if (block != nullptr) byProducts = block + blockLimbs;
    }
    // scratch: when refused, the steps by Mul and DivModU, which have their own ways with less
    if (block == nullptr) block = static_cast<Limb*>(HeapAllocateScratch(blockLimbs * sizeof(Limb)));
    if (block == nullptr) return S_OK;
    Limb* base = block + kernelLimbs;
    Limb* start = base + lenM;
    Limb* power = start + lenM;
    Limb* product = power + lenM;
    Limb* last = product + lenM;
    memset(base, 0, 2 * size_t(lenM) * sizeof(Limb));
    memcpy(base, (*p)->Limbs, size_t((*p)->Used) * sizeof(Limb));
    memcpy(start, (*r)->Limbs, size_t((*r)->Used) * sizeof(Limb));
    if (odd) {
        LimbsModPowOddReducing(base, start, e->Limbs, bit, count, m->Limbs, lenM, power, product, block, byProducts);
    } else {
        LimbsModPowEvenWithTop(base, start, e->Limbs, bit, count, m->Limbs, lenM, power, product, last, block);
        if (TopProductIsAboveModulus(power, product, lenM, m)) {
            HRESULT hr = NumberFromRun(last, lenM, r);
            HeapRelease(block);
            *handed = *finished = hr == S_OK;
            return hr;
        }
    }
    HRESULT hr = NumberFromRun(power, lenM, p);
    if (hr == S_OK) hr = NumberFromRun(product, lenM, r);
    HeapRelease(block);
    *handed = hr == S_OK;
    return hr;
}

// Square-and-multiply over the exponent's bits, low bit first: bit i
// multiplies a^(2^i) into r when it is set, then squares p, except that no
// squaring follows the top bit.  So every limb below the top one costs
// exactly 32 squarings.
//
// r is negative only while it is the negative base times products that never
// reached |m|; as soon as p is a residue (a base below |m| that is not
// negative, or any base squared once) and r is not negative, every further
// step is a plain residue, and the kernel may run the rest of the walk up to
// the top bit.  The top bit's product and its reduction are
// always these steps, since they alone decide what the result slot receives:
// the product itself when it stays below |m|, ZeroNumber, or a new remainder.
HRESULT ModPowOverBits(BigNumber* e, BigNumber* m, BigNumber** r, BigNumber** p, BigNumber** quotient) {
    const uint32_t top = TopBit(e);
    bool mayHandOver = KernelMayTakeOver(e, m);
    const bool baseIsResidue = (*p)->Sign >= 0 && MagnitudeOrder(*p, m) < 0;
    for (uint32_t bit = 0;; ++bit) {
        if (mayHandOver && (bit >= 1 || baseIsResidue) && bit < top && (*r)->Sign >= 0) {
            mayHandOver = false;
            bool handed = false, finished = false;
            HRESULT hr = WalkToTopBit(e, bit, top, m, r, p, &handed, &finished);
            if (hr != S_OK || finished) return hr;
            if (handed) bit = top;
        }
        if (ExponentBit(e, bit)) {
            HRESULT hr = MultiplyAndReduce(r, *p, m, quotient);
            if (hr != S_OK) return hr;
        }
        if (bit == top) return S_OK;
        HRESULT hr = MultiplyAndReduce(p, *p, m, quotient);
        if (hr != S_OK) return hr;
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
    HRESULT hr = ModPowOverBits(exponent, modulus, &r, &p, &quotient);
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
    HRESULT hr = EGcdOfReceiver(self, modulus, &g, &x);  // EGcd's g and x: y is never used
    if (hr != S_OK) return hr;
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
    // The remainder goes straight into the result slot, whose old occupant
    // may lend it its block (nothing of the operands is read after the
    // store), unless that occupant is the receiver: the result is never the
    // receiver's object.
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    hr = DivMod(x, modulus, &quotient, *result == self ? &remainder : result);
    ReleaseSlot(&x);
    ReleaseSlot(&quotient);
    if (remainder != nullptr) StoreResult(result, remainder);
    return hr;
}

}  // namespace ostrevan
