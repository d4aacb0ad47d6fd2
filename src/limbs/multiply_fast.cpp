// The dispatcher of the fast products: chooses the algorithm by length.
#include "limbs/limbs.h"

namespace ostrevan {

size_t LimbsMulScratch(uint32_t, uint32_t) { return 0; }

void LimbsMulFast(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb*) {
    LimbsMul(a, b, dest, lenA, lenB);
}

void LimbsSqrFast(const Limb* a, Limb* dest, uint32_t len, Limb*) { LimbsMul(a, a, dest, len, len); }

}  // namespace ostrevan
