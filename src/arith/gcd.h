// SPDX-License-Identifier: MIT
// The extended Euclid for callers inside the library that need only part of
// its results.
#pragma once

#include "number/number.h"

namespace ostrevan {

// EGcd's gcd and first cofactor (the receiver's), the same objects and
// values EGcd stores, into the empty slots gcd and x, each with a reference
// for the caller; the second cofactor's work is spared where the kernel
// walks.  On failure both slots stay empty.
HRESULT EGcdOfReceiver(BigNumber* self, BigNumber* other, BigNumber** gcd, BigNumber** x);

}  // namespace ostrevan
