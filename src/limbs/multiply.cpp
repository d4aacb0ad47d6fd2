// Multiplication of limb runs.  Every partial product is formed in a 64-bit
// intermediate: (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1, so a limb times a limb
// plus two further limbs never overflows it.
#include "limbs/limbs.h"

namespace ostrevan {

bool LimbsMulLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    Limb carry = 0;
    for (uint32_t i = 0; i < len; ++i) {
        DblLimb t = DblLimb(w) * a[i] + carry;
        dest[i] = Limb(t);
        carry = Limb(t >> 32);
    }
    dest[len] = carry;
    return carry != 0;
}

bool LimbsMulLimbInPlace(Limb* a, Limb w, uint32_t len) { return LimbsMulLimb(a, w, a, len); }

}  // namespace ostrevan
