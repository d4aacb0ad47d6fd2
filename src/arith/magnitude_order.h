// SPDX-License-Identifier: MIT
// The order of two numbers' magnitudes, which the sums, the divisions and
// the gcd walks decide their paths by.
#pragma once

#include "limbs/limbs.h"
#include "number/number.h"

namespace ostrevan {

// The order of |a| and |b|: -1, 0 or 1.  Numbers are normalised, so the
// limbs are read only when the lengths agree.
inline int32_t MagnitudeOrder(const BigNumber* a, const BigNumber* b) {
    if (a->Used != b->Used) return a->Used > b->Used ? 1 : -1;
    return LimbsCompare(a->Limbs, b->Limbs, uint32_t(a->Used));
}

}  // namespace ostrevan
