// SPDX-License-Identifier: MIT
#include "library.h"

namespace suite {

// Strips leading zeros before testing for zero, so -0 is stored as plain {0}. Equal values then
// compare equal.
void Outcome::Add(Magnitude magnitude, bool isNegative) {
    magnitude = Normalised(std::move(magnitude));
    bool zero = magnitude.size() == 1 && magnitude[0] == 0;
    numbers.push_back(std::move(magnitude));
    negative.push_back(isNegative && !zero);
}

Magnitude Normalised(Magnitude limbs) {
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    if (limbs.empty()) limbs.push_back(0);
    return limbs;
}

// Rounds up to whole limbs: bytes 1, 2, 3, 4, 5 give {0x04030201, 5}. No bytes give {0}.
Magnitude MagnitudeFromBytes(const uint8_t* bytes, size_t count) {
    Magnitude limbs((count + 3) / 4, 0);
    for (size_t k = 0; k < count; ++k) limbs[k / 4] |= uint32_t(bytes[k]) << (8 * (k % 4));
    return Normalised(std::move(limbs));
}

}  // namespace suite
