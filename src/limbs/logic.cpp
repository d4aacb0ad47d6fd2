// SPDX-License-Identifier: MIT
// Two's-complement logic on magnitudes.
//
// The bitwise methods read a number as if it were written in infinite two's
// complement.  A non-negative P is its magnitude followed by 0 limbs for
// ever.  A negative -N (N >= 1) is
//
//     -N = NOT (N - 1),
//
// the complement of N - 1, with all-ones limbs for ever above N's length:
// in two's complement NOT X = -X - 1, so NOT (N - 1) = -(N - 1) - 1 = -N.
// Conversely a negative result whose image is R has the magnitude
// M = NOT R + 1, because -M = R means M = -R = NOT R + 1.
//
// Each routine below takes magnitudes and writes the magnitude of the
// result; the caller knows the result's sign from the operands' signs.  No
// image is ever built in memory.  The two helpers the formulas need, the
// "- 1" of an operand and the final "+ 1" of a negative result, are formed
// limb by limb as the loop walks up, by two chains:
//
//   borrow chain (N - 1): a borrow flag starts at 1; limb x becomes
//     x - borrow, and the borrow survives only past a limb x that was 0.
//     Since N >= 1 the borrow dies at N's lowest non-zero limb at the latest,
//     and from then on the limbs of N - 1 are those of N.
//   carry chain (M + 1): a carry flag starts at 1; limb y becomes y + carry,
//     and the carry survives only past a limb that wrapped round to 0.
//
// For random operands both chains die in the first limb; once they are dead
// the routines run plain loops, and where the result's upper limbs are an
// operand's own limbs they copy them as a block.
//
// Why each result formula holds (De Morgan, and NOT NOT X = X):
//
//   P AND -N   = P AND NOT (N - 1)                              >= 0
//   P OR  -N   = NOT (NOT P AND (N - 1))
//              = -(((N - 1) AND NOT P) + 1)
//   P XOR -N   = NOT (P XOR (N - 1))
//              = -((P XOR (N - 1)) + 1)
//   -A AND -B  = NOT ((A - 1) OR (B - 1))
//              = -(((A - 1) OR (B - 1)) + 1)
//   -A OR  -B  = NOT ((A - 1) AND (B - 1))
//              = -(((A - 1) AND (B - 1)) + 1)
//   -A XOR -B  = NOT (A - 1) XOR NOT (B - 1) = (A - 1) XOR (B - 1)   >= 0
//
// How many limbs each magnitude needs:
//   - P AND -N: P's length; above it P is 0.  Where N is longer nothing
//     more is written; where P is longer its limbs meet the all-ones image
//     of -N and are copied.
//   - P OR -N: N's length.  (N - 1) AND NOT P <= N - 1, so the "+ 1" gives
//     at most N and never carries out of N's top limb.  Above N's length
//     the image of -N is all ones, so the OR is all ones and the magnitude's
//     limbs there are 0.
//   - -A OR -B: the shorter length, by the same argument with the shorter
//     operand.
//   - -A XOR -B: the longer length; the shorter operand's borrow has died
//     within its own limbs, so above them the longer operand's limbs of
//     (magnitude - 1) are copied, its own pending borrow applied first.
//   - -A AND -B and P XOR -N: the longer length plus one.  The "+ 1" carries
//     out of the top exactly when the OR (the XOR) is all ones over the
//     longer length: -(2^31) AND -(2^31 + 1) = -(2^32), and
//     0xFFFFFFFF XOR -1 = -(2^32).  These two routines always write that
//     carry limb, 0 or 1, and return it.
//
// Worked examples in one limb:
//   5 AND -4: N - 1 = 3, NOT 3 = 0xFFFFFFFC, 5 AND 0xFFFFFFFC = 4.
//   5 XOR -3: N - 1 = 2, 5 XOR 2 = 7, plus 1 is 8: the result is -8.
//   -2 XOR -3: (1 XOR 2) = 3.
#include <assert.h>
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {

// Limb x of N - 1 (see "borrow chain" above).
static inline Limb BorrowStep(Limb x, bool& borrow) {
    Limb r = x - Limb(borrow);
    borrow = borrow && x == 0;
    return r;
}

// Limb y of M + 1 (see "carry chain" above).
static inline Limb CarryStep(Limb y, bool& carry) {
    Limb r = y + Limb(carry);
    carry = carry && r == 0;
    return r;
}

static inline uint32_t Shorter(uint32_t a, uint32_t b) { return a < b ? a : b; }
static inline uint32_t Longer(uint32_t a, uint32_t b) { return a > b ? a : b; }

static inline void CopyLimbs(const Limb* source, Limb* dest, uint32_t from, uint32_t to) {
    if (from < to) memcpy(dest + from, source + from, (to - from) * sizeof(Limb));
}

// dest[from..len - 1] = x[from..len - 1] taken through the borrow chain and
// then the carry chain, while either lives; then the rest copied.  This is
// every routine's upper part, where the other operand contributes nothing
// but its extension.  Returns the carry left at the top.
static bool ChainTail(const Limb* x, Limb* dest, uint32_t from, uint32_t len, bool borrow, bool carry) {
    uint32_t i = from;
    for (; (borrow || carry) && i < len; ++i) dest[i] = CarryStep(BorrowStep(x[i], borrow), carry);
    CopyLimbs(x, dest, i, len);
    return carry;
}

void LimbsAndPosPos(const Limb* a, const Limb* b, Limb* dest, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dest[i] = a[i] & b[i];
}

void LimbsAndPosNeg(const Limb* p, const Limb* n, Limb* dest, uint32_t lenP, uint32_t lenN) {
    uint32_t common = Shorter(lenP, lenN);
    bool borrow = true;
    uint32_t i = 0;
    for (; borrow && i < common; ++i) dest[i] = p[i] & ~BorrowStep(n[i], borrow);
    for (; i < common; ++i) dest[i] = p[i] & ~n[i];
    CopyLimbs(p, dest, common, lenP);  // P's limbs above N meet the all-ones image
}

bool LimbsAndNegNeg(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    assert(lenA >= lenB);
    bool borrowA = true, borrowB = true, carry = true;
    uint32_t i = 0;
    for (; (borrowA || borrowB || carry) && i < lenB; ++i) {
        dest[i] = CarryStep(BorrowStep(a[i], borrowA) | BorrowStep(b[i], borrowB), carry);
    }
    for (; i < lenB; ++i) dest[i] = a[i] | b[i];
    // B - 1 has only 0 limbs above lenB, so the OR is A - 1 there
    carry = ChainTail(a, dest, lenB, lenA, borrowA, carry);
    dest[lenA] = carry;
    return carry;
}

void LimbsOrPosPos(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    uint32_t common = Shorter(lenA, lenB);
    for (uint32_t i = 0; i < common; ++i) dest[i] = a[i] | b[i];
    if (lenA > lenB) CopyLimbs(a, dest, common, lenA);
    else CopyLimbs(b, dest, common, lenB);
}

void LimbsOrPosNeg(const Limb* p, const Limb* n, Limb* dest, uint32_t lenP, uint32_t lenN) {
    uint32_t common = Shorter(lenP, lenN);
    bool borrow = true, carry = true;
    uint32_t i = 0;
    for (; (borrow || carry) && i < common; ++i) dest[i] = CarryStep(~p[i] & BorrowStep(n[i], borrow), carry);
    for (; i < common; ++i) dest[i] = ~p[i] & n[i];
    // N longer: NOT P is all ones there, leaving N - 1 + 1.  P longer: the
    // OR is all ones above N and the magnitude has no limbs there.
    ChainTail(n, dest, common, lenN, borrow, carry);
}

void LimbsOrNegNeg(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    uint32_t common = Shorter(lenA, lenB);
    bool borrowA = true, borrowB = true, carry = true;
    uint32_t i = 0;
    for (; (borrowA || borrowB || carry) && i < common; ++i) {
        dest[i] = CarryStep(BorrowStep(a[i], borrowA) & BorrowStep(b[i], borrowB), carry);
    }
    for (; i < common; ++i) dest[i] = a[i] & b[i];
}

void LimbsXorPosPos(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    uint32_t common = Shorter(lenA, lenB);
    for (uint32_t i = 0; i < common; ++i) dest[i] = a[i] ^ b[i];
    if (lenA > lenB) CopyLimbs(a, dest, common, lenA);
    else CopyLimbs(b, dest, common, lenB);
}

bool LimbsXorPosNeg(const Limb* p, const Limb* n, Limb* dest, uint32_t lenP, uint32_t lenN) {
    uint32_t common = Shorter(lenP, lenN);
    bool borrow = true, carry = true;
    uint32_t i = 0;
    for (; (borrow || carry) && i < common; ++i) dest[i] = CarryStep(p[i] ^ BorrowStep(n[i], borrow), carry);
    for (; i < common; ++i) dest[i] = p[i] ^ n[i];
    if (lenP > lenN) {
        // N's borrow has died within its limbs, so N - 1 is 0 above them
        assert(!borrow);
        carry = ChainTail(p, dest, common, lenP, false, carry);
    } else {
        carry = ChainTail(n, dest, common, lenN, borrow, carry);
    }
    uint32_t top = Longer(lenP, lenN);
    dest[top] = carry;
    return carry;
}

void LimbsXorNegNeg(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    uint32_t common = Shorter(lenA, lenB);
    bool borrowA = true, borrowB = true;
    uint32_t i = 0;
    for (; (borrowA || borrowB) && i < common; ++i) dest[i] = BorrowStep(a[i], borrowA) ^ BorrowStep(b[i], borrowB);
    for (; i < common; ++i) dest[i] = a[i] ^ b[i];
    // the shorter operand minus 1 is 0 above its limbs; the longer one's
    // borrow may still be pending
    if (lenA > lenB) ChainTail(a, dest, common, lenA, borrowA, false);
    else ChainTail(b, dest, common, lenB, borrowB, false);
}

}  // namespace ostrevan
