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
// operand.  A short product cannot fail once it has its block, and takes
// over the slot's old occupant when nothing else can see it
// (AllocResultNumber); a product of one word by one word is a single
// double-word product.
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

// Whether the product of these lengths (lenX >= lenY) runs the schoolbook
// rows without asking for scratch: below the Karatsuba thresholds (a
// square's own, which may lie above the product's).
static bool NeedsNoScratch(uint32_t lenY, bool square) {
    return lenY < (square ? kSqrKaratsubaThreshold : kKaratsubaThreshold) * kLimbsPerWord;
}

// dest = x y (x == y for a square), lenX >= lenY, by the schoolbook rows,
// which need no scratch.  Whole word runs go to the word rows at once.
static inline void MultiplyShortMagnitudes(const Limb* x, const Limb* y, Limb* dest, uint32_t lenX, uint32_t lenY) {
    const bool wholeWords = ((lenX | lenY) % kLimbsPerWord) == 0;
    if (x == y) {
        if (wholeWords) return WordsSqrBasecase(LimbsAsWords(dest), LimbsAsWords(x), lenX / kLimbsPerWord);
        LimbsSqrBasecase(x, dest, lenX);
    } else {
        if (wholeWords) {
            return WordsMulBasecase(LimbsAsWords(dest), LimbsAsWords(x), lenX / kLimbsPerWord, LimbsAsWords(y),
                                    lenY / kLimbsPerWord);
        }
        LimbsMulBasecase(x, y, dest, lenX, lenY);
    }
}

// dest = x y (x == y for a square), lenX >= lenY, for lengths that need
// scratch.  False when the scratch of every way that keeps within a few
// times the fast product's time was refused.
static bool MultiplyLongMagnitudes(const Limb* x, const Limb* y, Limb* dest, uint32_t lenX, uint32_t lenY) {
    const bool square = x == y && lenX == lenY;
    const size_t scratchLimbs = square ? LimbsSqrScratch(lenX) : LimbsMulScratch(lenX, lenY);
    auto* scratch = scratchLimbs == 0 ? nullptr : static_cast<Limb*>(HeapAllocateScratch(scratchLimbs * sizeof(Limb)));
    if (scratch == nullptr) {
        if (scratchLimbs != 0 && lenY > kRowsFallbackLimbs) return MultiplyInSlices(x, y, dest, lenX, lenY);
        MultiplyShortMagnitudes(x, y, dest, lenX, lenY);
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

// Leading zero bits of a non-zero double word.
static uint32_t LeadingZeros(DblWord p) {
#if defined(__x86_64__)
    const uint64_t high = uint64_t(p >> 64);
    return high != 0 ? uint32_t(__builtin_clzll(high)) : 64 + uint32_t(__builtin_clzll(uint64_t(p)));
#else
    return uint32_t(__builtin_clzll(p));
#endif
}

// The product of two numbers of at most one word each, written as two
// whole words (the block of any product of up to two words has room for
// them) with its length from its bit length, so nothing just stored is read
// back.
static void StoreWordProduct(Word x, Word y, BigNumber* product) {
    const DblWord p = DblWord(x) * y;
    Word* dest = LimbsAsWords(product->Limbs);
    dest[0] = Word(p);
    dest[1] = Word(p >> kWordBits);
    product->Used = int32_t(2 * kLimbsPerWord - LeadingZeros(p) / 32);
}

// The word of a number of at most one word.
static Word WordOf(const BigNumber* n) {
    return n->Used == 1 ? Word(n->Limbs[0]) : LimbsAsWords(n->Limbs)[0];
}

// x y with the given sign for x the longer of a and b (the receiver when
// the lengths agree), y the other, both non-zero, when the product needs no
// scratch: it cannot fail once it has its block, so the slot's old occupant
// may lend it (AllocResultNumber).  The product has lenX + lenY or one limb
// fewer significant limbs: dropping a zero top limb is all the
// normalisation it needs.
[[gnu::always_inline]] static inline HRESULT StoreShortProduct(const BigNumber* a, const BigNumber* b,
                                                               const BigNumber* x, const BigNumber* y, int32_t sign,
                                                               BigNumber** result) {
    const uint32_t lenX = uint32_t(x->Used), lenY = uint32_t(y->Used), n = lenX + lenY;
    BigNumber* product = nullptr;
    HRESULT hr = AllocResultNumber(&product, result, n, a, b);
    if (hr != S_OK) return hr;
    if (n == 2) {
        // one limb by one limb: a single double-limb product
        const DblLimb p = DblLimb(x->Limbs[0]) * y->Limbs[0];
        product->Limbs[0] = Limb(p);
        product->Limbs[1] = Limb(p >> 32);
        product->Used = (p >> 32) != 0 ? 2 : 1;
    } else if (lenX <= kLimbsPerWord) {
        StoreWordProduct(WordOf(x), WordOf(y), product);
    } else {
        MultiplyShortMagnitudes(x->Limbs, y->Limbs, product->Limbs, lenX, lenY);
        product->Used = int32_t(ProductTopLimbIsZero(product->Limbs, lenX, lenY) ? n - 1 : n);
    }
    product->Sign = sign;
    StoreResult(result, product);
    return S_OK;
}

// The same for a product that needs scratch, in a fresh block: the scratch
// may yet be refused, and the slot is then left alone.
[[gnu::noinline]] static HRESULT StoreLongProduct(const BigNumber* x, const BigNumber* y, int32_t sign,
                                                  BigNumber** result) {
    const uint32_t lenX = uint32_t(x->Used), lenY = uint32_t(y->Used), n = lenX + lenY;
    BigNumber* product = nullptr;
    HRESULT hr = AllocNumber(&product, n);
    if (hr != S_OK) return hr;
    if (!MultiplyLongMagnitudes(x->Limbs, y->Limbs, product->Limbs, lenX, lenY)) {
        Release(product);
        return E_OUTOFMEMORY;
    }
    product->Used = int32_t(ProductTopLimbIsZero(product->Limbs, lenX, lenY) ? n - 1 : n);
    product->Sign = sign;
    StoreResult(result, product);
    return S_OK;
}

// |a| |b| with the given sign; sign is ignored when the product is zero.
// Inlined into each method: for short products the call would cost as much
// as the product.
[[gnu::always_inline]] static inline HRESULT StoreProduct(const BigNumber* a, const BigNumber* b, int32_t sign,
                                                          BigNumber** result) {
    if (NumberIsZero(a) || NumberIsZero(b)) {
        StoreResult(result, Zero());
        return S_OK;
    }
    const BigNumber* x = a->Used >= b->Used ? a : b;
    const BigNumber* y = x == a ? b : a;
    if (NeedsNoScratch(uint32_t(y->Used), x == y)) return StoreShortProduct(a, b, x, y, sign, result);
    return StoreLongProduct(x, y, sign, result);
}

HRESULT OSTREVAN_CALL Mul(BigNumber* self, BigNumber* other, BigNumber** result) {
    return StoreProduct(self, other, self->Sign ^ other->Sign, result);
}

HRESULT OSTREVAN_CALL MulU(BigNumber* self, BigNumber* other, BigNumber** result) {
    return StoreProduct(self, other, 0, result);
}

}  // namespace ostrevan
