// SPDX-License-Identifier: MIT
// Comparison and equality of two numbers.
//
// Numbers are normalised, so a longer magnitude is always the larger one and
// numbers of different lengths are never equal; only equal lengths need the
// limbs.  The order value is not clamped: when the lengths decide, it is
// their difference.
#include <string.h>

#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static int32_t CompareMagnitudes(const BigNumber* a, const BigNumber* b) {
    int32_t order = a->Used - b->Used;
    if (order != 0) return order;
    return LimbsCompare(a->Limbs, b->Limbs, uint32_t(a->Used));
}

static bool MagnitudesEqual(const BigNumber* a, const BigNumber* b) {
    return a->Used == b->Used && memcmp(a->Limbs, b->Limbs, size_t(a->Used) * sizeof(Limb)) == 0;
}

int32_t OSTREVAN_CALL Compare(BigNumber* self, BigNumber* other) {
    if (SignsDiffer(self, other)) return self->Sign < 0 ? -1 : 1;
    int32_t order = CompareMagnitudes(self, other);
    // both negative: the larger magnitude is the smaller number
    return self->Sign < 0 ? -order : order;
}

int32_t OSTREVAN_CALL CompareU(BigNumber* self, BigNumber* other) { return CompareMagnitudes(self, other); }

OstrevanBool OSTREVAN_CALL Equals(BigNumber* self, BigNumber* other) {
    return self->Sign == other->Sign && MagnitudesEqual(self, other);
}

OstrevanBool OSTREVAN_CALL EqualsU(BigNumber* self, BigNumber* other) { return MagnitudesEqual(self, other); }

}  // namespace ostrevan
