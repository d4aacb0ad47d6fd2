// SPDX-License-Identifier: MIT
// Multiplication of two numbers, signed and unsigned.
//
// The product of an La-limb and an Lb-limb magnitude has La + Lb or
// La + Lb - 1 significant limbs; the result is sized for La + Lb and
// normalised.  The longer operand goes first (the receiver when the lengths
// agree), and a number times itself is a square.  Short products need no
// scratch and go straight to the schoolbook rows; longer ones take one
// scratch block for the recursion.  When it cannot be had, a product short
// enough for the rows to stay within a few times the fast time takes the
// rows; a longer one is formed in slices with a smaller block, and fails
// with E_OUTOFMEMORY only when even that is refused, rather than take the
// rows for hundreds of times longer.
// There is no shortcut for a factor of one: 1 times x is a new copy of x.
// The result is complete before it is stored, so the slot may hold either
// operand.
#include "limbs/limbs.h"
#include "limbs/words.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// Products whose shorter factor has at most this many limbs may run the
// schoolbook rows when no scratch can be had: there the rows cost at most
// about three times the fast product (tests/fault/fallback_times:
// 2.5x at 800 by 800 limbs on x86-64, 2.9x at 600 by 600 on i386).  Longer
// ones take their product in slices, or fail.
#if defined(__x86_64__)
constexpr uint32_t kRowsFallbackLimbs = 800;
#else
constexpr uint32_t kRowsFallbackLimbs = 600;
#endif

// The scratch of the transform is a step function of its length, so a
// slice a little wider than lenY / parts often needs hardly more: the
// widest of a few such slices within a quarter more scratch, which fills
// its transform better.
static uint32_t WidestSlice(uint32_t lenX, uint32_t lenY, uint32_t slice) {
    const size_t budget = LimbsMulSlicedScratch(lenX, lenY, slice) / 4 * 5;
    const uint32_t wider[] = {slice / 2 * 3, slice / 3 * 4, slice / 4 * 5, slice / 8 * 9};
    for (uint32_t s : wider)
        if (s > slice && s < lenY && LimbsMulSlicedScratch(lenX, lenY, s) <= budget) return s;
    return slice;
}

// The product in slices of about a half, then a quarter of the shorter
// factor, each with less scratch than the last; false when no block can be
// had.
static bool MultiplyInSlices(const Limb* x, const Limb* y, Limb* dest, uint32_t lenX, uint32_t lenY) {
    for (uint32_t parts = 2; parts <= 4; parts *= 2) {
        const uint32_t slice = WidestSlice(lenX, lenY, (lenY + parts - 1) / parts);
        const size_t limbs = LimbsMulSlicedScratch(lenX, lenY, slice);
        auto* scratch = static_cast<Limb*>(HeapAllocateScratch(limbs * sizeof(Limb)));
        if (scratch == nullptr) continue;
        LimbsMulSliced(x, y, dest, lenX, lenY, slice, scratch);
        HeapRelease(scratch);
        return true;
    }
    return false;
}

// dest = x y (x == y for a square), lenX >= lenY.  Short products (no
// scratch needed) go straight to the schoolbook rows, which is also what the
// fast kernels would run for them, without a second look at the lengths.
// False when the scratch of every way that keeps within a few times the
// fast product's time was refused.
static inline bool MultiplyMagnitudes(const Limb* x, const Limb* y, Limb* dest, uint32_t lenX, uint32_t lenY) {
    const bool square = x == y && lenX == lenY;
    // below the Karatsuba thresholds (a square's own, which may lie above the
    // product's) the kernel needs no scratch: not asked
    const size_t threshold = square ? kSqrKaratsubaThreshold : kKaratsubaThreshold;
    size_t scratchLimbs = 0;
    if (lenY >= threshold * kLimbsPerWord) scratchLimbs = square ? LimbsSqrScratch(lenX) : LimbsMulScratch(lenX, lenY);
    Limb* scratch = nullptr;
    if (scratchLimbs != 0) {
        scratch = static_cast<Limb*>(HeapAllocateScratch(scratchLimbs * sizeof(Limb)));
        if (scratch == nullptr) {
            if (lenY > kRowsFallbackLimbs) return MultiplyInSlices(x, y, dest, lenX, lenY);
        }
    }
    if (scratch == nullptr) {
        if (square) {
            LimbsSqrBasecase(x, dest, lenX);
        } else {
            LimbsMulBasecase(x, y, dest, lenX, lenY);
        }
        return true;
    }
    if (square) {
        LimbsSqrFast(x, dest, lenX, scratch);
    } else {
        LimbsMulFast(x, y, dest, lenX, lenY, scratch);
    }
    HeapRelease(scratch);
    return true;
}

// |a| |b| with the given sign; sign is ignored when the product is zero.
static HRESULT StoreProduct(const BigNumber* a, const BigNumber* b, int32_t sign, BigNumber** result) {
    if (NumberIsZero(a) || NumberIsZero(b)) {
        StoreResult(result, Zero());
        return S_OK;
    }
    const uint32_t lenA = uint32_t(a->Used), lenB = uint32_t(b->Used);
    const uint32_t n = lenA + lenB;
    BigNumber* product = nullptr;
    HRESULT hr = AllocNumber(&product, n);
    if (hr != S_OK) return hr;
    Limb* dest = product->Limbs;
    // Both factors are non-zero, so the product has n or n - 1 significant
    // limbs: dropping a zero top limb is all the normalisation it needs.
    bool topIsZero;
    if (n == 2) {
        // one limb by one limb: a single double-limb product
        const DblLimb p = DblLimb(a->Limbs[0]) * b->Limbs[0];
        dest[0] = Limb(p);
        dest[1] = Limb(p >> 32);
        topIsZero = (p >> 32) == 0;
    } else {
        const bool done = lenA >= lenB ? MultiplyMagnitudes(a->Limbs, b->Limbs, dest, lenA, lenB)
                                       : MultiplyMagnitudes(b->Limbs, a->Limbs, dest, lenB, lenA);
        if (!done) {
            Release(product);
            return E_OUTOFMEMORY;
        }
        topIsZero = ProductTopLimbIsZero(dest, lenA, lenB);
    }
    product->Sign = sign;
    product->Used = int32_t(topIsZero ? n - 1 : n);
    StoreResult(result, product);
    return S_OK;
}

HRESULT OSTREVAN_CALL Mul(BigNumber* self, BigNumber* other, BigNumber** result) {
    return StoreProduct(self, other, self->Sign ^ other->Sign, result);
}

HRESULT OSTREVAN_CALL MulU(BigNumber* self, BigNumber* other, BigNumber** result) {
    return StoreProduct(self, other, 0, result);
}

}  // namespace ostrevan
