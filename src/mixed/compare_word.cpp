// SPDX-License-Identifier: MIT
// Comparison of a number with a machine word, without turning the word into
// a number.  The result's sign is the order of receiver and word.
//
// A normalised receiver of Used limbs has a magnitude of at least
// 2^(32 (Used - 1)), so one of two limbs or more lies outside every 32-bit
// word and one of three limbs or more outside every 64-bit word: those are
// decided from Sign and Used alone.  Several of those long cases return a
// value that grows with the receiver's length (Used - 1, Used - 2, 2 - Used):
// only its sign is the order, and callers meet values other than -1 and 1.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static int32_t Order(DblLimb a, DblLimb b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Negation in the word's own width gives every magnitude, -2^31 and -2^63 included.
static Limb Magnitude(IntLimb w) { return w < 0 ? 0u - Limb(w) : Limb(w); }
static DblLimb Magnitude(DblIntLimb w) { return w < 0 ? 0u - DblLimb(w) : DblLimb(w); }

// The receiver's magnitude when it has at most two limbs.
static DblLimb LowValue(const BigNumber* number) {
    DblLimb value = number->Limbs[0];
    if (number->Used == 2) value |= DblLimb(number->Limbs[1]) << 32;
    return value;
}

// Signed order of (sign, magnitude) pairs; a negative receiver is never 0, so
// it lies below every non-negative word.  Two negatives order their
// magnitudes in reverse.
static int32_t SignedOrder(bool negative, DblLimb v, bool wordNegative, DblLimb m) {
    if (negative != wordNegative) return negative ? -1 : 1;
    return negative ? Order(m, v) : Order(v, m);
}

int32_t OSTREVAN_CALL CompareToLimb(BigNumber* self, Limb word) {
    if (self->Sign < 0) return -1;
    if (self->Used > 1) return self->Used - 1;
    return Order(self->Limbs[0], word);
}

int32_t OSTREVAN_CALL CompareToLimbU(BigNumber* self, Limb word) {
    if (self->Used > 1) return self->Used - 1;
    return Order(self->Limbs[0], word);
}

int32_t OSTREVAN_CALL CompareToIntLimb(BigNumber* self, IntLimb word) {
    bool negative = self->Sign < 0;
    if (self->Used > 1) return negative ? -1 : self->Used - 1;
    return SignedOrder(negative, self->Limbs[0], word < 0, Magnitude(word));
}

int32_t OSTREVAN_CALL CompareToIntLimbU(BigNumber* self, IntLimb word) {
    if (self->Used > 1) return self->Used - 1;
    if (word < 0) return 1;
    return Order(self->Limbs[0], Limb(word));
}

int32_t OSTREVAN_CALL CompareToDblLimb(BigNumber* self, DblLimb word) {
    if (self->Sign < 0) return -1;
    if (self->Used > 2) return self->Used - 2;
    return Order(LowValue(self), word);
}

int32_t OSTREVAN_CALL CompareToDblLimbU(BigNumber* self, DblLimb word) {
    if (self->Used > 2) return self->Used - 2;
    return Order(LowValue(self), word);
}

int32_t OSTREVAN_CALL CompareToDblIntLimb(BigNumber* self, DblIntLimb word) {
    bool negative = self->Sign < 0;
    int32_t k = 2 - self->Used;
    if (k < 0) return negative ? k : 1;
    return SignedOrder(negative, LowValue(self), word < 0, Magnitude(word));
}

int32_t OSTREVAN_CALL CompareToDblIntLimbU(BigNumber* self, DblIntLimb word) {
    if (word < 0) return 1;
    if (self->Used > 2) return 1;
    return Order(LowValue(self), DblLimb(word));
}

}  // namespace ostrevan
