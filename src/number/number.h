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

// The one heap behind every block the library takes (numbers, the square
// root's scratch block, the decimal writer's working copy).
void* HeapAllocate(size_t bytes);
void HeapRelease(void* block);

// Stores a new zero with room for count limbs (Capacity = count rounded up to
// odd, and one spare limb beyond) in *slot, overwriting it without releasing.
// E_TOO_MANY_LIMBS for count >= MaxLimbs, E_OUTOFMEMORY when the heap fails;
// the slot is untouched on failure.
HRESULT AllocNumber(BigNumber** slot, uint32_t count);

// Drops high zero limbs; a zero ends as Used 1, Sign 0.
void Normalize(BigNumber* number);

// Used 1 and Limbs[0] 0; Sign is not looked at.
inline bool NumberIsZero(const BigNumber* number) { return number->Used == 1 && number->Limbs[0] == 0; }

inline bool SignsDiffer(const BigNumber* a, const BigNumber* b) { return (a->Sign ^ b->Sign) < 0; }

int32_t OSTREVAN_CALL AddRef(BigNumber* self);
int32_t OSTREVAN_CALL Release(BigNumber* self);

// Result slot protocol.  StoreResult hands over a number built for this result
// (its count of 1 becomes the caller's) or a shared constant (never counted):
// the slot's old occupant is released, then the result stored.
inline void StoreResult(BigNumber** slot, BigNumber* result) {
    BigNumber* old = *slot;
    *slot = result;
    if (old != nullptr) Release(old);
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
    if (*slot != nullptr) Release(*slot);
    *slot = nullptr;
}

}  // namespace ostrevan
