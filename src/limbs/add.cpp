// SPDX-License-Identifier: MIT
// Addition and subtraction of limb runs.
//
// Both run in three phases from the least significant limb up: over the
// shorter operand's limbs the two limbs and the carry (or borrow) combine;
// then the carry ripples into the longer operand only while it lives; then
// the rest of the longer operand is copied as a block.
//
// The phases step a word (two limbs on x86-64) at a time: the common limbs
// through one carry chain, the ripple a word per step.  An odd limb left at
// the top of either phase is done as a limb, so no phase reads or writes past
// its own limbs.  Every word is read before the word of the same index in the
// destination is written, so a destination may be the longer source itself.
//
// The common limbs go through the carry chain of limbs/carry_chain.h.
#include <string.h>

#include "limbs/carry_chain.h"
#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

// Adds 1 to a[from..len - 1] into dest while the carry lives, then copies the
// rest; returns the carry out of the top.
static bool RippleCarry(const Limb* a, Limb* dest, uint32_t from, uint32_t len, bool carry) {
    uint32_t i = from;
    for (; carry && i + kLimbsPerWord <= len; i += kLimbsPerWord) {
        Word s = LimbsAsWords(a + i)[0] + 1;
        LimbsAsWords(dest + i)[0] = s;
        carry = s == 0;
    }
    if (carry && i < len) {
        Limb s = a[i] + 1;
        dest[i] = s;
        carry = s == 0;
        ++i;
    }
    if (i < len && dest != a) memmove(dest + i, a + i, (len - i) * sizeof(Limb));
    return carry;
}

static bool RippleBorrow(const Limb* a, Limb* dest, uint32_t from, uint32_t len, bool borrow) {
    uint32_t i = from;
    for (; borrow && i + kLimbsPerWord <= len; i += kLimbsPerWord) {
        Word x = LimbsAsWords(a + i)[0];
        LimbsAsWords(dest + i)[0] = x - 1;
        borrow = x == 0;
    }
    if (borrow && i < len) {
        borrow = a[i] == 0;
        dest[i] = a[i] - 1;
        ++i;
    }
    if (i < len && dest != a) memmove(dest + i, a + i, (len - i) * sizeof(Limb));
    return borrow;
}

bool LimbsAdd(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    bool carry = AddCommonLimbs(a, b, dest, lenB);
    // equal lengths leave nothing to ripple into: short sums skip the call
    if (lenA != lenB) carry = RippleCarry(a, dest, lenB, lenA, carry);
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
    bool carry = AddCommonLimbs(a, b, a, lenB);
    carry = RippleCarry(a, a, lenB, lenA, carry);
    if (carry) a[lenA] = 1;
    return carry;
}

bool LimbsSub(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    bool borrow = SubCommonLimbs(a, b, dest, lenB);
    if (lenA == lenB) return borrow;
    return RippleBorrow(a, dest, lenB, lenA, borrow);
}

bool LimbsSubLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    Limb d = a[0] - w;
    dest[0] = d;
    return RippleBorrow(a, dest, 1, len, a[0] < w);
}

// Doubling is source + source through the adder's carry chain.
uint32_t LimbsShlOne(const Limb* source, Limb* dest, uint32_t len) {
    if (!AddCommonLimbs(source, source, dest, len)) return len;
    dest[len] = 1;
    return len + 1;
}

}  // namespace ostrevan
