// Shifts of limb runs by 0 to 31 bits; whole-limb shifts are the caller's,
// which offsets its pointers.
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {

// Each source limb is read before the destination limb of the same index is
// written, so dest may be source itself.
uint32_t LimbsShl(const Limb* source, Limb* dest, uint32_t len, uint32_t bits) {
    if (bits == 0) {
        memmove(dest, source, len * sizeof(Limb));
        return len;
    }
    Limb carry = 0;
    for (uint32_t i = 0; i < len; ++i) {
        Limb v = source[i];
        dest[i] = (v << bits) | carry;
        carry = v >> (32 - bits);
    }
    if (carry == 0) return len;
    dest[len] = carry;
    return len + 1;
}

uint32_t LimbsShr(const Limb* source, Limb* dest, uint32_t len, uint32_t bits) {
    if (bits == 0) {
        memmove(dest, source, len * sizeof(Limb));
        return len;
    }
    Limb carry = source[0] >> bits;
    for (uint32_t i = 1; i < len; ++i) {
        Limb v = source[i];
        dest[i - 1] = carry | (v << (32 - bits));
        carry = v >> bits;
    }
    if (carry == 0 && len > 1) return len - 1;
    dest[len - 1] = carry;
    return len;
}

}  // namespace ostrevan
