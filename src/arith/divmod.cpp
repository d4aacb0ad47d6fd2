// SPDX-License-Identifier: MIT
// Division with remainder of two numbers, signed (truncating: the quotient
// rounds toward zero, the remainder takes the dividend's sign) and unsigned.
//
// The cases, tested in this order:
//   divisor zero        E_INVALIDARG, nothing allocated or stored;
//   |a| < |b| or a = 0  quotient ZeroNumber, remainder the dividend itself;
//   |a| = |b|           remainder ZeroNumber, quotient OneNumber or
//                       MinusOneNumber, stored in that order;
//   |a| > |b|           a new quotient of La - Lb + 1 limbs and a new
//                       remainder of Lb limbs (a short division builds
//                       them in the slots' old occupants when nothing else
//                       can see those).  A one-limb divisor is one
//                       pass of the single-limb kernel; a longer one goes
//                       through the long division, or the recursive
//                       division for long operands, on normalised copies
//                       that never become numbers.
// Nothing of a or b is read after the first store: releasing a slot's old
// occupant may free an operand that only that slot held.  One slot passed
// for both results ends with what is stored last: the remainder, or for
// equal magnitudes the quotient.
#include <assert.h>

#include "arith/magnitude_order.h"
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static uint32_t LengthOf(const BigNumber* n) { return uint32_t(n->Used); }

// |a| / d for a one-limb divisor d, |a| > d: the quotient limbs are exact
// apart from a possible zero top limb, and the remainder is one limb.
static void DivideByLimb(const BigNumber* a, Limb d, BigNumber* q, BigNumber* r) {
    const uint32_t lenA = LengthOf(a);
    if (lenA == 1) {
        q->Limbs[0] = a->Limbs[0] / d;
        r->Limbs[0] = a->Limbs[0] % d;
        q->Used = 1;
    } else {
        r->Limbs[0] = LimbsDivLimbFast(a->Limbs, q->Limbs, lenA, d);
        q->Used = int32_t(q->Limbs[lenA - 1] == 0 ? lenA - 1 : lenA);
    }
    r->Used = 1;
}

// Limbs of the normalised copies (dividend and divisor) that live on the
// stack: below this, and below the recursive division's lengths, a division
// takes no memory beyond its quotient and remainder, whose two blocks are
// then most of its cost (2n-by-n limbs, n up to 16).
constexpr uint32_t kStackLimbs = 384;

// A run's room in the working block, kept a multiple of four limbs so that
// every run starts 16-byte aligned.
static size_t Room(uint32_t limbs) { return (size_t(limbs) + 3) & ~size_t(3); }

// Whether dividing lenA limbs by lenB, |a| > |b|, takes no memory beyond the
// quotient and the remainder (a one-limb divisor, or the normalised copies
// on the stack and no scratch), so that it cannot fail once it has them.
static bool NeedsNoWorkingBlock(uint32_t lenA, uint32_t lenB) {
    if (lenB == 1) return true;
    const uint32_t lenU = lenA + 1;
    return Room(lenU) + Room(lenB) <= kStackLimbs && LimbsDivRemScratch(lenU, lenB) == 0;
}

// The numbers of the quotient (La - Lb + 1 limbs) and the remainder (Lb).
// A division that needs nothing more cannot fail once it has them, and
// builds each in its slot's old occupant where that may be
// (ReusableOccupant): never both in one number, and neither when one slot
// takes both results, since storing the quotient there would release the
// remainder's block.  Every fresh block is had before any occupant is
// changed, so a refused one leaves both slots alone.
static HRESULT AllocQuotientAndRemainder(const BigNumber* a, const BigNumber* b, BigNumber* const* quotient,
                                         BigNumber* const* remainder, BigNumber** q, BigNumber** r) {
    const uint32_t lenA = LengthOf(a), lenB = LengthOf(b), lenQ = lenA - lenB + 1;
    BigNumber* oldQ = nullptr;
    BigNumber* oldR = nullptr;
    if (quotient != remainder && NeedsNoWorkingBlock(lenA, lenB)) {
        oldQ = ReusableOccupant(quotient, lenQ, a, b);
        oldR = ReusableOccupant(remainder, lenB, a, b);
        if (oldR == oldQ) oldR = nullptr;
    }
    if (oldQ == nullptr) {
        HRESULT hr = AllocNumber(q, lenQ);
        if (hr != S_OK) return hr;
    }
    if (oldR == nullptr) {
        HRESULT hr = AllocNumber(r, lenB);
        if (hr != S_OK) {
            if (oldQ == nullptr) Release(*q);
            return hr;
        }
    }
    if (oldQ != nullptr) *q = TakeOverOccupant(oldQ);
    if (oldR != nullptr) *r = TakeOverOccupant(oldR);
    return S_OK;
}

// Divisions whose divisor or quotient has at most this many limbs may run
// the long division when the fast one's scratch cannot be had: it then
// costs at most about three times as much (tests/fault/fallback_times: 2x
// at 1000 limbs on x86-64, 2.3x at 600 and 3x at 1000 on i386).
#if defined(__x86_64__)
constexpr uint32_t kLongDivisionFallbackLimbs = 1500;
#else
constexpr uint32_t kLongDivisionFallbackLimbs = 800;
#endif

static bool LongDivisionWithin(uint32_t lenU, uint32_t lenV) {
    return lenV <= kLongDivisionFallbackLimbs || lenU - lenV <= kLongDivisionFallbackLimbs;
}

// When the fast division's scratch is refused: the Newton division in
// quotient blocks of a half, a quarter and an eighth of the shorter of
// divisor and quotient, each with less scratch, which stays within a few
// times the fast time.  Returns the block length with its scratch in
// *scratch, or 0 when none of them could be had.
static uint32_t SmallerBlocks(uint32_t lenU, uint32_t lenV, void** scratch) {
    const uint32_t m = lenU - lenV, shorter = m < lenV ? m : lenV;
    for (uint32_t parts = 2; parts <= 8; parts *= 2) {
        const uint32_t blocks = (shorter + parts - 1) / parts;
        *scratch = HeapAllocateScratch(LimbsDivRemBlocksScratch(lenU, lenV, blocks) * sizeof(Limb));
        if (*scratch != nullptr) return blocks;
    }
    return 0;
}

// |a| / |b| for a divisor of two or more limbs, |a| > |b|.  The long division
// needs the divisor's top bit set and a dividend whose top Lb limbs are below
// the divisor: both are shifted left by the same s bits into working runs,
// the dividend's copy one limb longer (holding the bits shifted out, or 0).
// The remainder is shifted back.  q and r are left unnormalised.
//
// The working runs and the fast division's scratch share one heap block, or
// the stack when they are short.  When the heap cannot give the scratch, a
// division short enough for the long division, which needs none, runs it on
// a block of the runs alone; a longer one takes the Newton division in
// smaller blocks, whose scratch is a block of its own, and fails with
// E_OUTOFMEMORY only when even that cannot be had.  A dividend whose copy
// of La + 1 limbs would reach MaxLimbs is refused with E_TOO_MANY_LIMBS
// after the quotient and the remainder were allocated, as when the copies
// were numbers of their own.
static HRESULT DivideByLimbs(const BigNumber* a, const BigNumber* b, BigNumber* q, BigNumber* r) {
    const uint32_t lenA = LengthOf(a), lenB = LengthOf(b), lenU = lenA + 1;
    if (lenU >= uint32_t(MaxLimbs)) return E_TOO_MANY_LIMBS;
    // short operands need no normalised copies
    if (lenA <= 8 && lenB <= 4 && LimbsDivRemShort(a->Limbs, b->Limbs, q->Limbs, r->Limbs, lenA, lenB)) {
        q->Used = int32_t(lenA - lenB + 1);
        r->Used = int32_t(lenB);
        return S_OK;
    }
    const uint32_t shift = uint32_t(__builtin_clz(b->Limbs[lenB - 1]));  // 32 - its bit length; the top limb is not 0
    const size_t runs = Room(lenU) + Room(lenB);
    const size_t need = LimbsDivRemScratch(lenU, lenB);
    Limb onStack[kStackLimbs];
    Limb* work = onStack;
    Limb* scratch = nullptr;
    void* block = nullptr;
    uint32_t blocks = 0;  // the quotient blocks of the way with less scratch, if it is taken
    if (need != 0) {
        block = HeapAllocateScratch((runs + need) * sizeof(Limb));
        if (block != nullptr) scratch = static_cast<Limb*>(block) + runs;
    }
    void* spare = nullptr;  // that way's scratch
    if (block == nullptr && need != 0 && !LongDivisionWithin(lenU, lenB)) {
        blocks = SmallerBlocks(lenU, lenB, &spare);
        if (blocks == 0) return E_OUTOFMEMORY;
        scratch = static_cast<Limb*>(spare);
    }
    if (block == nullptr && runs > kStackLimbs) {
        block = HeapAllocate(runs * sizeof(Limb));
        if (block == nullptr) {
            if (spare != nullptr) HeapRelease(spare);
            return E_OUTOFMEMORY;
        }
    }
    if (block != nullptr) work = static_cast<Limb*>(block);
    Limb* u = work;
    Limb* v = work + Room(lenU);

    LimbsShl(b->Limbs, v, lenB, shift);  // nothing comes out of the top
    if (LimbsShl(a->Limbs, u, lenA, shift) == lenA) u[lenA] = 0;
    // the top bit is 0: u's top limb is below v's
    if (blocks != 0) {
        LimbsDivRemBlocks(u, v, q->Limbs, lenU, lenB, blocks, scratch);
    } else {
        LimbsDivRemFast(u, v, q->Limbs, lenU, lenB, scratch);
    }
    r->Used = int32_t(LimbsShr(u, r->Limbs, lenB, shift));
    q->Used = int32_t(lenA - lenB + 1);
    if (block != nullptr) HeapRelease(block);
    if (spare != nullptr) HeapRelease(spare);
    return S_OK;
}

static HRESULT Divide(BigNumber* a, BigNumber* b, bool isSigned, BigNumber** quotient, BigNumber** remainder) {
    if (NumberIsZero(b)) return E_INVALIDARG;
    const int32_t order = NumberIsZero(a) ? -1 : MagnitudeOrder(a, b);
    const bool negativeQuotient = isSigned && SignsDiffer(a, b);

    if (order < 0) {
        // A remainder slot of its own that already holds a is left alone.
        // Otherwise a takes its new reference before either old occupant
        // goes, so a dividend that only the quotient slot held survives into
        // the remainder, and one slot passed for both ends with a.
        if (*remainder == a && remainder != quotient) {
            StoreResult(quotient, Zero());
            return S_OK;
        }
        AddRef(a);
        StoreResult(quotient, Zero());
        StoreResult(remainder, a);
        return S_OK;
    }
    if (order == 0) {
        StoreResult(remainder, Zero());
        StoreResult(quotient, negativeQuotient ? MinusOne() : One());
        return S_OK;
    }

    // |a| > |b|
    BigNumber* q = nullptr;
    BigNumber* r = nullptr;
    HRESULT hr = AllocQuotientAndRemainder(a, b, quotient, remainder, &q, &r);
    if (hr != S_OK) return hr;
    if (LengthOf(b) == 1) {
        DivideByLimb(a, b->Limbs[0], q, r);
    } else {
        hr = DivideByLimbs(a, b, q, r);
        if (hr != S_OK) {
            assert(!NeedsNoWorkingBlock(LengthOf(a), LengthOf(b)));  // so no occupant was taken over
            Release(r);
            Release(q);
            return hr;
        }
    }
    q->Sign = negativeQuotient ? -1 : 0;
    r->Sign = isSigned ? a->Sign : 0;
    Normalize(q);
    Normalize(r);  // a zero remainder loses the dividend's sign here
    StoreResult(quotient, q);
    StoreResult(remainder, r);
    return S_OK;
}

HRESULT OSTREVAN_CALL DivMod(BigNumber* self, BigNumber* divisor, BigNumber** quotient, BigNumber** remainder) {
    return Divide(self, divisor, true, quotient, remainder);
}

HRESULT OSTREVAN_CALL DivModU(BigNumber* self, BigNumber* divisor, BigNumber** quotient, BigNumber** remainder) {
    return Divide(self, divisor, false, quotient, remainder);
}

}  // namespace ostrevan
