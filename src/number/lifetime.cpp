// SPDX-License-Identifier: MIT
// The first three methods of the table: QueryInterface, AddRef, Release.
// AllocNumber, Normalize and Release's work (DropReference) are inline in
// number/number.h, where every producer reaches them without a call.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

HRESULT OSTREVAN_CALL QueryInterface(BigNumber*, const void*, void**) { return E_NOINTERFACE; }

// A count of 0 or below (the constants hold -1) is never changed.
int32_t OSTREVAN_CALL AddRef(BigNumber* self) {
    if (self->RefCount > 0) ++self->RefCount;
    return self->RefCount;
}

int32_t OSTREVAN_CALL Release(BigNumber* self) { return DropReference(self); }

}  // namespace ostrevan
