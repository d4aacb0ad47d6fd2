// Allocation, reference counting and normalisation of number records.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// The record's fixed fields plus capacity + 1 limbs, rounded up to 8 bytes.
// The limb beyond Capacity takes the carry that in-place kernels store at
// index Used once Used has reached Capacity.
static size_t BlockBytes(uint32_t capacity) {
    size_t bytes = offsetof(BigNumber, Limbs) + (size_t(capacity) + 1) * sizeof(Limb);
    return (bytes + 7) & ~size_t(7);
}

HRESULT AllocNumber(BigNumber** slot, uint32_t count) {
    if (count >= uint32_t(MaxLimbs)) return E_TOO_MANY_LIMBS;
    uint32_t capacity = count | 1;  // rounded up to odd: 0 and 1 give 1, 2 gives 3
    auto* number = static_cast<BigNumber*>(HeapAllocate(BlockBytes(capacity)));
    if (number == nullptr) return E_OUTOFMEMORY;
    number->Methods = &BigNumberMethods;
    number->RefCount = 1;
    number->Capacity = int32_t(capacity);
    number->Sign = 0;
    number->Used = 1;
    number->Limbs[0] = 0;
    *slot = number;
    return S_OK;
}

void Normalize(BigNumber* number) {
    int32_t used = number->Used;
    while (used > 0 && number->Limbs[used - 1] == 0) --used;
    if (used == 0) {
        number->Used = 1;
        number->Sign = 0;
    } else {
        number->Used = used;
    }
}

HRESULT OSTREVAN_CALL QueryInterface(BigNumber*, const void*, void**) { return E_NOINTERFACE; }

// A count of 0 or below (the constants hold -1) is never changed.
int32_t OSTREVAN_CALL AddRef(BigNumber* self) {
    if (self->RefCount > 0) ++self->RefCount;
    return self->RefCount;
}

int32_t OSTREVAN_CALL Release(BigNumber* self) {
    if (self->RefCount <= 0) return self->RefCount;
    if (--self->RefCount != 0) return self->RefCount;
    if (self->Methods->ReleaseHook != nullptr) self->Methods->ReleaseHook(self);
    HeapRelease(self);
    return 0;
}

}  // namespace ostrevan
