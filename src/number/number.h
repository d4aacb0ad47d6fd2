// SPDX-License-Identifier: MIT
// Number records: allocation, reference counting, normalisation, the shared
// constants and the result slot protocol that every producer follows.
//
// A BigNumber is normalised when Limbs[Used - 1] is non-zero, or it is the
// single form of zero: Used 1, Limbs[0] 0, Sign 0.  Every number handed out
// is normalised; producers build in a fresh record and call Normalize where
// their kernel can leave high zero limbs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "limbs/scratch.h"  // the heap's block calls
#include "ostrevan.h"

namespace ostrevan {

extern const ::BigNumberMethods BigNumberMethods;

extern const BigNumber ZeroNumber;
extern const BigNumber OneNumber;
extern const BigNumber MinusOneNumber;

// The constants are never written: AddRef and Release leave a count of -1 alone.
inline BigNumber* Zero() { return const_cast<BigNumber*>(&ZeroNumber); }
inline BigNumber* One() { return const_cast<BigNumber*>(&OneNumber); }
inline BigNumber* MinusOne() { return const_cast<BigNumber*>(&MinusOneNumber); }

// The bytes of a record with room for capacity limbs: the fixed fields plus
// capacity + 1 limbs, rounded up to 8 bytes.  The limb beyond Capacity takes
// the carry that in-place kernels store at index Used once Used has reached
// Capacity.
inline size_t NumberBlockBytes(uint32_t capacity) {
    size_t bytes = offsetof(BigNumber, Limbs) + (size_t(capacity) + 1) * sizeof(Limb);
    return (bytes + 7) & ~size_t(7);
}

// Stores a new zero with room for count limbs (Capacity = count rounded up to
// odd, and one spare limb beyond) in *slot, overwriting it without releasing.
// E_TOO_MANY_LIMBS for count >= MaxLimbs, E_OUTOFMEMORY when the heap fails;
// the slot is untouched on failure.  Inline: every producer calls it once per
// result, and for short numbers the call costs as much as the record's setup.
// Only Limbs[0] of the limbs is written; producers write the rest they use.
inline HRESULT AllocNumber(BigNumber** slot, uint32_t count) {
    if (count >= uint32_t(MaxLimbs)) [[unlikely]] return E_TOO_MANY_LIMBS;
    const uint32_t capacity = count | 1;  // rounded up to odd: 0 and 1 give 1, 2 gives 3
    auto* number = static_cast<BigNumber*>(HeapAllocate(NumberBlockBytes(capacity)));
    if (number == nullptr) [[unlikely]] return E_OUTOFMEMORY;
    number->Methods = &BigNumberMethods;
    number->RefCount = 1;
    number->Capacity = int32_t(capacity);
    number->Sign = 0;
    number->Used = 1;
    number->Limbs[0] = 0;
    *slot = number;
    return S_OK;
}

// Drops high zero limbs; a zero ends as Used 1, Sign 0.
inline void Normalize(BigNumber* number) {
    int32_t used = number->Used;
    while (used > 0 && number->Limbs[used - 1] == 0) --used;
    if (used == 0) {
        number->Used = 1;
        number->Sign = 0;
    } else {
        number->Used = used;
    }
}

// Used 1 and Limbs[0] 0; Sign is not looked at.
inline bool NumberIsZero(const BigNumber* number) { return number->Used == 1 && number->Limbs[0] == 0; }

inline bool SignsDiffer(const BigNumber* a, const BigNumber* b) { return (a->Sign ^ b->Sign) < 0; }

// The count at which AddRef stops counting; a number that reaches it is
// never freed (AddRef and Release leave it alone).
constexpr int32_t kSaturatedCount = INT32_MAX;

int32_t OSTREVAN_CALL AddRef(BigNumber* self);
int32_t OSTREVAN_CALL Release(BigNumber* self);

// Release's work, inline for the result slots, which drop an old occupant on
// every store: a count of 0 or below (the constants hold -1), or a saturated
// one, is left alone; the count taken from 1 to 0 runs the table's release
// hook, when set, and frees the block.  Returns the count afterwards.
inline int32_t DropReference(BigNumber* number) {
    if (number->RefCount <= 0 || number->RefCount == kSaturatedCount) return number->RefCount;
    if (--number->RefCount != 0) return number->RefCount;
    if (number->Methods->ReleaseHook != nullptr) [[unlikely]] number->Methods->ReleaseHook(number);
    HeapRelease(number);
    return 0;
}

// Result slot protocol.  StoreResult hands over a number built for this result
// (its count of 1 becomes the caller's) or a shared constant (never counted):
// the slot's old occupant is released, then the result stored.
inline void StoreResult(BigNumber** slot, BigNumber* result) {
    BigNumber* old = *slot;
    *slot = result;
    if (old != nullptr && old != result) DropReference(old);  // a reused occupant stays
}

// The slot's old occupant when a result of count limbs may be built in it
// instead of a fresh block, else nullptr: a heap number whose one reference
// is the slot's own, neither of the call's operands, and whose Capacity is
// exactly the one AllocNumber would give for count limbs, so that the
// result is in every field what a fresh block would hold.  Releasing it and
// allocating anew would hand back the same kind of block; taking it over
// saves the heap's two calls, which cost as much as a short sum.  Nothing is
// changed: a producer with several results asks for each before it takes
// any, so that a refused allocation leaves every slot alone.
inline BigNumber* ReusableOccupant(BigNumber* const* slot, uint32_t count, const BigNumber* a, const BigNumber* b) {
    BigNumber* old = *slot;
    const uint32_t capacity = count | 1;
    if (old != nullptr && old->RefCount == 1 && old != a && old != b && uint32_t(old->Capacity) == capacity &&
        old->Methods->ReleaseHook == nullptr) {
        return old;
    }
    return nullptr;
}

// A reusable occupant (above) made a zero, as AllocNumber leaves a new number.
inline BigNumber* TakeOverOccupant(BigNumber* old) {
    old->Sign = 0;
    old->Used = 1;
    old->Limbs[0] = 0;
    return old;
}

// AllocNumber for a result that will go into `slot`, except that the slot's
// old occupant is taken over when it may be (ReusableOccupant).  Only for
// producers that cannot fail once they have their result: the occupant is
// overwritten at once.  StoreResult then finds the result already in the slot.
inline HRESULT AllocResultNumber(BigNumber** number, BigNumber* const* slot, uint32_t count, const BigNumber* a,
                                 const BigNumber* b) {
    if (BigNumber* old = ReusableOccupant(slot, count, a, b)) {
        *number = TakeOverOccupant(old);
        return S_OK;
    }
    return AllocNumber(number, count);
}

// StoreOperand hands back an existing number: it gains a reference before the
// old occupant is released, and a slot that already holds it is left alone.
inline void StoreOperand(BigNumber** slot, BigNumber* operand) {
    if (*slot == operand) return;
    AddRef(operand);
    StoreResult(slot, operand);
}

// Releases a local slot's number, if any, and empties the slot.
inline void ReleaseSlot(BigNumber** slot) {
    if (*slot != nullptr) DropReference(*slot);
    *slot = nullptr;
}

}  // namespace ostrevan
