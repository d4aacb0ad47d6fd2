// Addition and subtraction of limb runs.
//
// Both run in three phases from the least significant limb up: over the
// shorter operand's limbs the two limbs and the carry (or borrow) combine;
// then the carry ripples into the longer operand only while it lives; then
// the rest of the longer operand is copied as a block.
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {

// Adds 1 to a[from..len - 1] into dest while the carry lives, then copies the
// rest; returns the carry out of the top.
static bool RippleCarry(const Limb* a, Limb* dest, uint32_t from, uint32_t len, bool carry) {
    uint32_t i = from;
    for (; carry && i < len; ++i) {
        Limb s = a[i] + 1;
        dest[i] = s;
        carry = s == 0;
    }
    if (i < len && dest != a) memmove(dest + i, a + i, (len - i) * sizeof(Limb));
    return carry;
}

static bool RippleBorrow(const Limb* a, Limb* dest, uint32_t from, uint32_t len, bool borrow) {
    uint32_t i = from;
    for (; borrow && i < len; ++i) {
        borrow = a[i] == 0;
        dest[i] = a[i] - 1;
    }
    if (i < len && dest != a) memmove(dest + i, a + i, (len - i) * sizeof(Limb));
    return borrow;
}

// dest[0..lenB - 1] = a + b over the common limbs; returns the carry.
static bool AddCommon(const Limb* a, const Limb* b, Limb* dest, uint32_t lenB) {
    bool carry = false;
    for (uint32_t i = 0; i < lenB; ++i) {
        DblLimb s = DblLimb(a[i]) + b[i] + carry;
        dest[i] = Limb(s);
        carry = (s >> 32) != 0;
    }
    return carry;
}

bool LimbsAdd(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    bool carry = AddCommon(a, b, dest, lenB);
    carry = RippleCarry(a, dest, lenB, lenA, carry);
    dest[lenA] = carry;
    return carry;
}

bool LimbsAddLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    Limb s = a[0] + w;
    dest[0] = s;
    bool carry = RippleCarry(a, dest, 1, len, s < w);
    dest[len] = carry;
    return carry;
}

bool LimbsAddLimbInPlace(Limb* a, Limb w, uint32_t len) {
    Limb s = a[0] + w;
    a[0] = s;
    bool carry = RippleCarry(a, a, 1, len, s < w);
    if (carry) a[len] = 1;
    return carry;
}

bool LimbsAddInPlace(Limb* a, const Limb* b, uint32_t lenA, uint32_t lenB) {
    bool carry = AddCommon(a, b, a, lenB);
    carry = RippleCarry(a, a, lenB, lenA, carry);
    if (carry) a[lenA] = 1;
    return carry;
}

bool LimbsSub(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    bool borrow = false;
    for (uint32_t i = 0; i < lenB; ++i) {
        DblLimb d = DblLimb(a[i]) - b[i] - borrow;
        dest[i] = Limb(d);
        borrow = (d >> 32) != 0;
    }
    return RippleBorrow(a, dest, lenB, lenA, borrow);
}

bool LimbsSubLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    Limb d = a[0] - w;
    dest[0] = d;
    return RippleBorrow(a, dest, 1, len, a[0] < w);
}

uint32_t LimbsShlOne(const Limb* source, Limb* dest, uint32_t len) {
    Limb carry = 0;
    for (uint32_t i = 0; i < len; ++i) {
        Limb v = source[i];
        dest[i] = (v << 1) | carry;
        carry = v >> 31;
    }
    if (carry == 0) return len;
    dest[len] = 1;
    return len + 1;
}

}  // namespace ostrevan
