// Division of limb runs.
#include "limbs/limbs.h"

namespace ostrevan {

// From the top limb down, the running remainder r stays below d, so
// r 2^32 + limb < d 2^32 and every quotient limb fits in 32 bits.
Limb LimbsDivLimb(const Limb* source, Limb* dest, uint32_t len, Limb d) {
    Limb r = 0;
    for (uint32_t i = len; i-- > 0;) {
        DblLimb x = (DblLimb(r) << 32) | source[i];
        dest[i] = Limb(x / d);
        r = Limb(x % d);
    }
    return r;
}

Limb LimbsDivLimbInPlace(Limb* a, uint32_t len, Limb d) { return LimbsDivLimb(a, a, len, d); }

uint32_t LimbBitLength(Limb w) {
    uint32_t bits = 0;
    for (; w != 0; w >>= 1) ++bits;
    return bits;
}

}  // namespace ostrevan
