// SPDX-License-Identifier: MIT
// The first three methods of the table: QueryInterface, AddRef, Release.
// AllocNumber, Normalize and Release's work (DropReference) are inline in
// number/number.h, where every producer reaches them without a call.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL QueryInterface(BigNumber*, const void*, void**) { return E_NOINTERFACE; }

// A count of 0 or below (the constants hold -1) is never changed.  A count
// that reaches INT32_MAX stays there: the number can no longer tell how many
// holders it has, so Release leaves it alone and it lives for the rest of the
// process, which is safe where a wrapped count would free it under its holders.
int32_t OSTREVAN_CALL AddRef(BigNumber* self) {
    if (self->RefCount > 0 && self->RefCount < kSaturatedCount) ++self->RefCount;
    return self->RefCount;
}

int32_t OSTREVAN_CALL Release(BigNumber* self) { return DropReference(self); }

}  // namespace ostrevan
