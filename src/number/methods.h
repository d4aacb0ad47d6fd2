// SPDX-License-Identifier: MIT
// Every method of the table, by the file that implements it.  Methods call
// one another directly, never through the table.
#pragma once

#include "ostrevan.h"

namespace ostrevan {

// Object lifetime (number/lifetime.cpp)
HRESULT OSTREVAN_CALL QueryInterface(BigNumber *self, const void *iid, void **object);
// Returns the count after the call: a number held once gives 2, a shared constant gives -1. The
// same declaration stands in number.h for the inline StoreOperand, so the two must be changed
// together.
int32_t OSTREVAN_CALL AddRef(BigNumber *self);
// Returns the count that is left; 0 means the block has been freed and self must not be used
// again. Result slots drop their old occupants through the inline DropReference and bypass this
// function, so a change to the freeing rule belongs there, not here.
int32_t OSTREVAN_CALL Release(BigNumber *self);

// Queries (number/queries.cpp)
int32_t OSTREVAN_CALL GetHashCode(BigNumber *self);
int32_t OSTREVAN_CALL GetByteLength(BigNumber *self);
const Limb * OSTREVAN_CALL GetLimbs(BigNumber *self);
OstrevanBool OSTREVAN_CALL IsEven(BigNumber *self);
OstrevanBool OSTREVAN_CALL IsOne(BigNumber *self);
OstrevanBool OSTREVAN_CALL IsPowerOfTwo(BigNumber *self);
OstrevanBool OSTREVAN_CALL IsZero(BigNumber *self);
int32_t OSTREVAN_CALL GetSign(BigNumber *self);
int32_t OSTREVAN_CALL GetByteSize(BigNumber *self);

// Conversions to machine integers (number/conversions.cpp)
HRESULT OSTREVAN_CALL ToLimb(BigNumber *self, Limb *value);
// The sign is applied by unsigned subtraction, which is defined for the whole range: magnitude 5
// with Sign -1 gives 0u - 5 = 0xFFFFFFFB, read back as -5.
HRESULT OSTREVAN_CALL ToIntLimb(BigNumber *self, IntLimb *value);
// Limbs[1] is read only when Used is 2, since AllocNumber leaves it unwritten in a one-limb
// number. Limbs {1, 2} give 2 * 2^32 + 1 = 8589934593. The 64-bit conversions have slots 69 and
// 70, far from ToLimb at 42, so the order in this header says nothing about slots.
HRESULT OSTREVAN_CALL ToDblLimb(BigNumber *self, DblLimb *value);
// Used is tested before the magnitude is formed; otherwise a three-limb number would be judged by
// its low 64 bits alone and could pass the range test.
HRESULT OSTREVAN_CALL ToDblIntLimb(BigNumber *self, DblIntLimb *value);

// Comparison and equality of two numbers (arith/compare.cpp)
int32_t OSTREVAN_CALL Compare(BigNumber *self, BigNumber *other);
int32_t OSTREVAN_CALL CompareU(BigNumber *self, BigNumber *other);
OstrevanBool OSTREVAN_CALL Equals(BigNumber *self, BigNumber *other);
OstrevanBool OSTREVAN_CALL EqualsU(BigNumber *self, BigNumber *other);

// Addition and subtraction (arith/add_sub.cpp)
HRESULT OSTREVAN_CALL Add(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL AddU(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL Sub(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL SubU(BigNumber *self, BigNumber *other, BigNumber **result);

// Multiplication (arith/multiply.cpp)
HRESULT OSTREVAN_CALL Mul(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL MulU(BigNumber *self, BigNumber *other, BigNumber **result);

// Division with remainder (arith/divmod.cpp)
HRESULT OSTREVAN_CALL DivMod(BigNumber *self, BigNumber *divisor, BigNumber **quotient, BigNumber **remainder);
HRESULT OSTREVAN_CALL DivModU(BigNumber *self, BigNumber *divisor, BigNumber **quotient, BigNumber **remainder);

// Sharing and sign operations (arith/sign.cpp)
HRESULT OSTREVAN_CALL Duplicate(BigNumber *self, BigNumber **result);
HRESULT OSTREVAN_CALL Abs(BigNumber *self, BigNumber **result);
HRESULT OSTREVAN_CALL Negate(BigNumber *self, BigNumber **result);

// Powers (arith/power.cpp)
HRESULT OSTREVAN_CALL Pow(BigNumber *self, Limb exponent, BigNumber **result);
// The exponent is an unsigned word, so a negative value passed here converts silently: -1 arrives
// as 4294967295.
HRESULT OSTREVAN_CALL PowU(BigNumber *self, Limb exponent, BigNumber **result);

// Square root (arith/sqrt.cpp)
HRESULT OSTREVAN_CALL Sqrt(BigNumber *self, BigNumber **result);

// Greatest common divisor (arith/gcd.cpp)
HRESULT OSTREVAN_CALL Gcd(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL EGcd(BigNumber *self, BigNumber *other, BigNumber **gcd, BigNumber **x, BigNumber **y);

// Modular power and inverse (arith/modular.cpp)
HRESULT OSTREVAN_CALL ModPow(BigNumber *self, BigNumber *exponent, BigNumber *modulus, BigNumber **result);
HRESULT OSTREVAN_CALL ModInverse(BigNumber *self, BigNumber *modulus, BigNumber **result);

// Bitwise operations (mixed/bitwise.cpp)
HRESULT OSTREVAN_CALL And(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL AndU(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL Or(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL OrU(BigNumber *self, BigNumber *other, BigNumber **result);
HRESULT OSTREVAN_CALL Xor(BigNumber *self, BigNumber *other, BigNumber **result);

// Shifts (mixed/shift.cpp)
HRESULT OSTREVAN_CALL Shl(BigNumber *self, Limb bits, BigNumber **result);
// A shift by 0 hands back the receiver itself, not a copy. For a three-limb number and bits = 40,
// q is 1 and s is 8, so the kernel reads two limbs starting at Limbs[1]. With bits = 96, q reaches
// 3 and the result is a shared constant, -1 for a negative receiver and 0 otherwise.
HRESULT OSTREVAN_CALL Shr(BigNumber *self, Limb bits, BigNumber **result);

// Decimal text output (mixed/dec_writer.cpp)
HRESULT OSTREVAN_CALL ToDec(BigNumber *self, char *buffer, int32_t *length);

// Hexadecimal text output (mixed/hex_writer.cpp)
HRESULT OSTREVAN_CALL ToHex(BigNumber *self, char *buffer, int32_t *length, OstrevanFlag twosComplement);

// Two's-complement byte output (mixed/byte_writer.cpp)
HRESULT OSTREVAN_CALL ToPByte(BigNumber *self, uint8_t *buffer, uint32_t *length);

// Comparison with machine words (mixed/compare_word.cpp)
int32_t OSTREVAN_CALL CompareToLimb(BigNumber *self, Limb word);
int32_t OSTREVAN_CALL CompareToLimbU(BigNumber *self, Limb word);
int32_t OSTREVAN_CALL CompareToIntLimb(BigNumber *self, IntLimb word);
int32_t OSTREVAN_CALL CompareToIntLimbU(BigNumber *self, IntLimb word);
// From here on the word is 64 bits wide. These four have slots 71 to 74, while the 32-bit
// comparisons above have 47 to 50.
int32_t OSTREVAN_CALL CompareToDblLimb(BigNumber *self, DblLimb word);
int32_t OSTREVAN_CALL CompareToDblLimbU(BigNumber *self, DblLimb word);
int32_t OSTREVAN_CALL CompareToDblIntLimb(BigNumber *self, DblIntLimb word);
int32_t OSTREVAN_CALL CompareToDblIntLimbU(BigNumber *self, DblIntLimb word);

// Addition and subtraction with machine words (mixed/add_word.cpp)
HRESULT OSTREVAN_CALL AddLimb(BigNumber *self, Limb word, BigNumber **result);
HRESULT OSTREVAN_CALL AddLimbU(BigNumber *self, Limb word, BigNumber **result);
// A signed word needs this form: passed to AddLimb, -1 would convert to 4294967295 before the
// call.
HRESULT OSTREVAN_CALL AddIntLimb(BigNumber *self, IntLimb word, BigNumber **result);
HRESULT OSTREVAN_CALL SubLimb(BigNumber *self, Limb word, BigNumber **result);
HRESULT OSTREVAN_CALL LimbSub(BigNumber *self, Limb word, BigNumber **result);
HRESULT OSTREVAN_CALL SubLimbU(BigNumber *self, Limb word, BigNumber **result);
// Unlike its neighbours, this one delivers a plain Limb through result, so the caller gets no
// number to release.
HRESULT OSTREVAN_CALL LimbSubU(BigNumber *self, Limb word, Limb *result);
HRESULT OSTREVAN_CALL SubIntLimb(BigNumber *self, IntLimb word, BigNumber **result);
HRESULT OSTREVAN_CALL IntLimbSub(BigNumber *self, IntLimb word, BigNumber **result);

// Multiplication by machine words (mixed/multiply_word.cpp)
HRESULT OSTREVAN_CALL MulLimb(BigNumber *self, Limb word, BigNumber **result);
// Only the magnitude of self counts: -3 times 2 gives 6 here and -6 from MulLimb. The result slot
// is read as well as written, because StoreResult drops a reference on whatever it held; it must
// contain null or a number the caller owns, not an uninitialised pointer.
HRESULT OSTREVAN_CALL MulLimbU(BigNumber *self, Limb word, BigNumber **result);
// The test for a zero receiver protects the single form of zero. Without it, 0 times -7 would take
// its sign from 0 ^ -7, which is negative, and store a zero with Sign -1. For -3 times -7 the
// exclusive or is not negative, so the product is 21 with Sign 0.
HRESULT OSTREVAN_CALL MulIntLimb(BigNumber *self, IntLimb word, BigNumber **result);

// Division with machine words (mixed/divide_word.cpp)
HRESULT OSTREVAN_CALL DivModLimb(BigNumber *self, Limb divisor, BigNumber **quotient, BigNumber **remainder);
HRESULT OSTREVAN_CALL LimbDivMod(BigNumber *self, Limb dividend, BigNumber **quotient, Limb *remainder);
// The remainder comes back as a machine word, while DivModLimb returns it as a number in a slot
// that the caller must later release.
HRESULT OSTREVAN_CALL DivModLimbU(BigNumber *self, Limb divisor, BigNumber **quotient, Limb *remainder);
// Both outputs are machine words, so no number changes hands.
HRESULT OSTREVAN_CALL LimbDivModU(BigNumber *self, Limb dividend, Limb *quotient, Limb *remainder);
// The remainder is a signed word here, so it can carry a sign that the Limb remainder of
// DivModLimbU cannot.
HRESULT OSTREVAN_CALL DivModIntLimb(BigNumber *self, IntLimb divisor, BigNumber **quotient, IntLimb *remainder);
HRESULT OSTREVAN_CALL IntLimbDivMod(BigNumber *self, IntLimb dividend, IntLimb *quotient, IntLimb *remainder);

}  // namespace ostrevan
