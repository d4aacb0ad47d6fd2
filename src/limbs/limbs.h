// SPDX-License-Identifier: MIT
// The limb kernel: free functions on bare runs of limbs.
//
// A limb run is a pointer to its least significant Limb plus a count; limb i
// weighs 2^(32 i).  Counts are unsigned 32-bit and at least 1 in every call.
// Runs need not be normalised: a zero top limb is just a limb of value 0.
// The kernel knows nothing of signs, number objects or reference counts.
//
// The caller sizes every destination.  A destination is a different run from
// its sources unless a routine says "in place".  Some routines always store a
// final carry limb after the run (LimbsAdd, LimbsAddLimb, LimbsMulLimb,
// LimbsMulLimbInPlace, LimbsAndNegNeg, LimbsXorPosNeg), so the destination
// needs one limb more, even when that carry is 0; others store it only when
// there is a carry (LimbsAddLimbInPlace, LimbsAddInPlace, LimbsShlOne,
// LimbsShl).  Each routine's comment says which limbs it writes.
//
// Only LimbsSqrt allocates (one scratch block per call); no routine keeps
// state between calls or reports an error.  All are reentrant.
#pragma once

#include <stdint.h>

#include "ostrevan.h"

namespace ostrevan {

// --- addition, subtraction, comparison -------------------------------------

// dest[0..lenA] = a + b; dest[lenA] is the carry, always written.  lenA >= lenB.
bool LimbsAdd(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..len] = a + w; dest[len] is the carry, always written.
bool LimbsAddLimb(const Limb* a, Limb w, Limb* dest, uint32_t len);
// a += w in place; a[len] = 1 only when a carry leaves a[len - 1], else untouched.
bool LimbsAddLimbInPlace(Limb* a, Limb w, uint32_t len);
// dest[0..lenA - 1] = a - b modulo 2^(32 lenA); returns the borrow.  lenA >= lenB.
bool LimbsSub(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..len - 1] = a - w modulo 2^(32 len); returns the borrow.
bool LimbsSubLimb(const Limb* a, Limb w, Limb* dest, uint32_t len);
// -1, 0 or 1 as a is below, equal to or above b (both len limbs; 0 for len 0).
int32_t LimbsCompare(const Limb* a, const Limb* b, uint32_t len);
// dest = 2 source; dest[len] = 1 only when the top bit of source[len - 1] is
// set.  Returns len + 1 when dest[len] was written, else len.
uint32_t LimbsShlOne(const Limb* source, Limb* dest, uint32_t len);

// --- multiplication ----------------------------------------------------------

// dest[0..lenA + lenB - 1] = a b (the top limb may be 0).  dest overlaps
// neither source; a and b may be the same run.
void LimbsMul(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..len] = a w; dest[len] is the carry limb, always written.  Returns
// whether that carry limb is non-zero.
bool LimbsMulLimb(const Limb* a, Limb w, Limb* dest, uint32_t len);
// a = a w in place; a[len] is the carry limb, always written.
bool LimbsMulLimbInPlace(Limb* a, Limb w, uint32_t len);

// --- fast products -------------------------------------------------------------
// The methods pick these for long operands; LimbsMul stays the schoolbook
// product they are checked against.

// Scratch limbs LimbsMulFast and LimbsSqrFast need for these lengths.
size_t LimbsMulScratch(uint32_t lenA, uint32_t lenB);
// Scratch limbs LimbsSqrFast alone needs, at most LimbsMulScratch(len, len):
// none below the square's own Karatsuba threshold, which may lie above the
// product's.
size_t LimbsSqrScratch(uint32_t len);
// dest[0..lenA + lenB - 1] = a b, lenA >= lenB, by the fastest algorithm for
// the lengths; scratch holds LimbsMulScratch(lenA, lenB) limbs.  dest
// overlaps neither source nor scratch.
void LimbsMulFast(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch);
// dest[0..2 len - 1] = a^2; scratch holds LimbsSqrScratch(len) limbs.
void LimbsSqrFast(const Limb* a, Limb* dest, uint32_t len, Limb* scratch);
// The schoolbook rows of LimbsMulFast and LimbsSqrFast (lenA >= lenB, as
// there), without scratch: the choice when scratch is 0 or cannot be had.
void LimbsMulBasecase(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
void LimbsSqrBasecase(const Limb* a, Limb* dest, uint32_t len);
// The same product from slices of `slice` limbs of each run (slice >= 1),
// each pair of slices a fast product of its own, for less scratch: it holds
// LimbsMulSlicedScratch(lenA, lenB, slice) limbs.  Either order of the
// lengths; a == b with lenA == lenB squares.  dest as for LimbsMulFast.
size_t LimbsMulSlicedScratch(uint32_t lenA, uint32_t lenB, uint32_t slice);
void LimbsMulSliced(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, uint32_t slice,
                    Limb* scratch);

// --- NTT product ----------------------------------------------------------------
// For the largest operands: a number-theoretic-transform convolution modulo
// three word-sized primes, recombined by the Chinese remainder theorem.

// Scratch limbs LimbsMulNtt needs for these lengths.
size_t LimbsMulNttScratch(uint32_t lenA, uint32_t lenB);
// dest[0..lenA + lenB - 1] = a b (the top limb may be 0), any lengths >= 1
// in either order; scratch holds LimbsMulNttScratch(lenA, lenB) limbs, at
// any alignment.  a and b may be the same run (then it squares, one forward
// transform per prime); dest overlaps neither source nor scratch.
void LimbsMulNtt(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch);

// The same product modulo three primes below 2^30, one limb per
// coefficient: the transform of the 32-bit builds, where a residue is one
// register.  Its primes bound the product to kNtt32MaxProductLimbs limbs
// (lenA + lenB); the contract is otherwise LimbsMulNtt's.
constexpr size_t kNtt32MaxProductLimbs = size_t(1) << 23;
size_t LimbsMulNtt32Scratch(uint32_t lenA, uint32_t lenB);
void LimbsMulNtt32(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch);

// The wrap-around product: dest[0..lenDest - 1] = a b modulo B^lenDest - 1
// (0 may come out as B^lenDest - 1), for lenDest = 2^j >= 4 and any lengths
// 1 <= lenA, lenB <= 8 lenDest; it costs a transform of lenDest limbs, about
// half of a product of that length.  Same aliasing and scratch rules as
// LimbsMulNtt, with LimbsMulNttCyclicScratch(lenA, lenB, lenDest) limbs.
size_t LimbsMulNttCyclicScratch(uint32_t lenA, uint32_t lenB, uint32_t lenDest);
void LimbsMulNttCyclic(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, uint32_t lenDest,
                       Limb* scratch);

// A kept transform, for several products with one operand a (lenA limbs):
// LimbsNttKeep fills kept (LimbsNttKeptLimbs limbs, any alignment) with a's
// transforms for its products with runs of up to lenBMax limbs, or for its
// wrap-around products modulo B^wrap - 1 when wrap is not 0 (then as
// LimbsMulNttCyclic has it); LimbsMulNttKept then forms one such product
// with b (1 <= lenB <= lenBMax) into dest (lenA + lenB limbs, or wrap),
// transforming b alone.  Scratch: LimbsNttKeepScratch limbs for both.
size_t LimbsNttKeptLimbs(uint32_t lenA, uint32_t lenBMax, uint32_t wrap);
size_t LimbsNttKeepScratch(uint32_t lenA, uint32_t lenBMax, uint32_t wrap);
void LimbsNttKeep(const Limb* a, uint32_t lenA, uint32_t lenBMax, uint32_t wrap, Limb* kept, Limb* scratch);
void LimbsMulNttKept(const Limb* kept, uint32_t lenA, uint32_t lenBMax, uint32_t wrap, const Limb* b, uint32_t lenB,
                     Limb* dest, Limb* scratch);

// --- shifts and division -------------------------------------------------------

// bits 0..31.  bits = 0 copies len limbs (overlap-safe).  Otherwise
// dest[0..len - 1] = the low limbs of source 2^bits, and dest[len] = the bits
// shifted out, only when they are not 0.  Returns len or len + 1.
uint32_t LimbsShl(const Limb* source, Limb* dest, uint32_t len, uint32_t bits);
// bits 0..31.  bits = 0 copies len limbs (overlap-safe).  Otherwise
// floor(source / 2^bits): dest[0..len - 2] always, dest[len - 1] only when it
// is not 0 or len = 1.  Returns len or len - 1, never 0.
uint32_t LimbsShr(const Limb* source, Limb* dest, uint32_t len, uint32_t bits);
// dest[0..len - 1] = floor(source / d) (top limb may be 0); returns source mod d.  d != 0.
Limb LimbsDivLimb(const Limb* source, Limb* dest, uint32_t len, Limb d);
// a = floor(a / d) in place; returns the remainder.  d != 0.
Limb LimbsDivLimbInPlace(Limb* a, uint32_t len, Limb d);
// Long division of u (lenU limbs, read and overwritten) by v (lenV >= 2
// limbs, top limb non-zero), lenU > lenV: q[0..lenU - lenV - 1] = quotient,
// u[0..lenV - 1] = remainder, u[lenV..lenU - 1] = 0.  Exact when the top lenV
// limbs of u are below v; otherwise it still writes only q and u.
void LimbsDivRem(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV);
// Significant bits of w: 0 for 0, 32 when the top bit is set.
uint32_t LimbBitLength(Limb w);
// Significant bits of a run of len >= 1 limbs whose top limb is not 0.
inline uint64_t LimbsBitLength(const Limb* a, uint32_t len) {
    return 32 * uint64_t(len) - uint64_t(__builtin_clz(a[len - 1]));
}

// --- fast division ---------------------------------------------------------------
// The divisions DivMod picks; LimbsDivRem stays the reference they are
// checked against.  All take u (lenU limbs, read and overwritten) and v
// (lenV >= 2 limbs, the top bit of its top limb set), lenU >= lenV, q
// overlapping neither.  They write the low lenU - lenV quotient limbs to q
// and return the quotient's top bit, at limb lenU - lenV: set exactly when
// the top lenV limbs of u were at least v (never under LimbsDivRem's
// exactness condition).  u[0..lenV - 1] = remainder, u[lenV..lenU - 1] = 0.

// Long division, one 64-bit quotient digit per step where the compiler has
// 128-bit products, else LimbsDivRemBasecasePortable.  No scratch.
bool LimbsDivRemBasecase(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV);
// Long division with 32-bit quotient digits, in every build.  No scratch.
bool LimbsDivRemBasecasePortable(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV);
// Divide-and-conquer division on LimbsMulFast; quotients and divisors below
// cutoff limbs (at least 4) go to LimbsDivRemBasecase.  scratch holds
// LimbsDivRemRecursiveScratch(lenU, lenV) limbs, enough for every cutoff.
bool LimbsDivRemRecursive(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch,
                          uint32_t cutoff);
size_t LimbsDivRemRecursiveScratch(uint32_t lenU, uint32_t lenV);
// Division by a Newton reciprocal of v (of its top half when the quotient is
// shorter than twice v), on LimbsMulFast; the reciprocal of divisors up to
// base limbs (at least 2) comes from LimbsDivRemBasecase.
// scratch holds LimbsDivRemNewtonScratch(lenU, lenV, block) limbs, enough for
// every base.  block = 0 lets it choose the reciprocal's length; otherwise
// the reciprocal covers the divisor's top `block` limbs (at most lenV and
// the quotient's length, 2 at least) and the quotient comes in blocks of as
// many limbs: slower, but with less scratch.
bool LimbsDivRemNewton(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch,
                       uint32_t base, uint32_t block = 0);
size_t LimbsDivRemNewtonScratch(uint32_t lenU, uint32_t lenV, uint32_t block = 0);
// Whether LimbsDivRemNewton (block = 0) takes its blocks' remainders by
// wrap-around products, as it does for divisors at or a little below a
// power of two: the lengths where it gains most.
bool LimbsDivRemNewtonWraps(uint32_t lenU, uint32_t lenV);
// a (lenA limbs) divided by b (lenB limbs, top limb non-zero), a >= b, both
// short, without normalising copies: q[0..lenA - lenB] = the quotient and
// r[0..lenB - 1] = the remainder.  It takes lenB = 2 with lenA up to 4 where
// the machine divides 128 by 64 bits, and lenB = 3 or 4 with lenA up to 8
// where the compiler has 128-bit products; otherwise it writes nothing and
// returns false, and the caller takes the long division.
bool LimbsDivRemShort(const Limb* a, const Limb* b, Limb* q, Limb* r, uint32_t lenA, uint32_t lenB);
// Scratch limbs LimbsDivRemFast wants for these lengths; 0 when it runs the
// long division anyway.
size_t LimbsDivRemScratch(uint32_t lenU, uint32_t lenV);
// The fastest division for the lengths, given LimbsDivRemScratch(lenU, lenV)
// limbs of scratch; a null scratch runs the long division.
bool LimbsDivRemFast(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch);
// The Newton division in quotient blocks of `block` limbs (see
// LimbsDivRemNewton), the fast division's way with less scratch when its
// own cannot be had: scratch holds LimbsDivRemBlocksScratch(lenU, lenV,
// block) limbs.  lenU - lenV >= 2.
size_t LimbsDivRemBlocksScratch(uint32_t lenU, uint32_t lenV, uint32_t block);
bool LimbsDivRemBlocks(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t block,
                       Limb* scratch);

// LimbsDivLimb's contract (dest may also be source, for the in-place form).
// Where the compiler has 128-bit products, two limbs per step by two
// multiplications with a reciprocal of d instead of a hardware division per
// limb; elsewhere LimbsDivLimb itself.  d != 0.
Limb LimbsDivLimbFast(const Limb* source, Limb* dest, uint32_t len, Limb d);

// --- decimal conversion ------------------------------------------------------------
// Nine digits per step, and above a threshold divide and conquer at the
// powers 10^(9 2^k); text is ASCII digits, most significant first.

// Digits enough for the decimal text of any len-limb run.
uint32_t LimbsDecimalDigits(uint32_t len);
// Scratch limbs LimbsToDecimal wants for a len-limb run; 0 when it runs the
// quadratic method anyway.  lean 1 or 2: the lean products and divisions of
// runs.h, for less scratch at a few times the time (so too for the input).
size_t LimbsToDecimalScratch(uint32_t len, uint32_t lean = 0);
// The decimal digits of a (len limbs, read and overwritten) in
// text[0..count - 1] without leading zeros ("0" for 0); returns count.  text
// has room for LimbsDecimalDigits(len) characters, all of which it may
// write; scratch holds LimbsToDecimalScratch(len, lean) limbs, or is null
// for the quadratic method.
uint32_t LimbsToDecimal(Limb* a, uint32_t len, char* text, Limb* scratch, uint32_t lean = 0);
// The same digits least significant first, by the quadratic method: digit i
// goes to text[i] for i below capacity only (nothing when text is null or
// capacity <= 0).  a is overwritten.  Returns the full digit count.
uint32_t LimbsToDecimalReversed(Limb* a, uint32_t len, char* text, int32_t capacity);
// Scratch limbs LimbsFromDecimal wants for count digits; 0 when it runs the
// quadratic method anyway.
size_t LimbsFromDecimalScratch(uint32_t count, uint32_t lean = 0);
// dest = the value of text[0..count - 1], count >= 1 ASCII digits (checked
// by the caller); writes and returns its significant limbs (at least 1), so
// dest needs room for the value only.  scratch holds
// LimbsFromDecimalScratch(count, lean) limbs, or is null for the quadratic
// method.
uint32_t LimbsFromDecimal(const char* text, uint32_t count, Limb* dest, Limb* scratch, uint32_t lean = 0);
#if defined(__x86_64__)
// Texts of up to this many digits have a value below 2^64.
constexpr uint32_t kLimbsShortDecimalDigits = 19;
// LimbsFromDecimal's contract for 1 <= count <= kLimbsShortDecimalDigits
// characters, each checked here: returns 0, with dest untouched, when one of
// them is no ASCII digit.
uint32_t LimbsFromShortDecimal(const char* text, uint32_t count, Limb* dest);
#endif
// Whether the eight bytes of x (a little-endian load) are all ASCII digits:
// a byte is one when its high nibble is 3 and adding 6 to it leaves that
// nibble alone (bytes of 0x30 to 0x3F carry nothing into the next byte).
inline bool EightDigits(uint64_t x) {
    const uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
    return (x & high) == 0x3030303030303030ull && ((x + 0x0606060606060606ull) & high) == 0x3030303030303030ull;
}
// Bits of 10^m, the lengths the conversions plan their runs by.
uint32_t LimbsPowerOfTenBits(uint32_t m);
// The decimal digit count of a (len limbs, at most 2^22, top limb non-zero
// or the single limb 0), as LimbsToDecimal would write it, without
// converting: from the bit length, and only for numbers close to a power of
// ten by a comparison with that power.  Scratch limbs it needs for a: 0 for
// all but those close ones.
size_t LimbsDecimalLengthScratch(const Limb* a, uint32_t len);
// a is only read; scratch holds LimbsDecimalLengthScratch(a, len) limbs.
uint32_t LimbsDecimalLength(const Limb* a, uint32_t len, Limb* scratch);

// --- modular power ----------------------------------------------------------------
// The odd-modulus walk ModPow hands its long exponents to (montgomery.cpp).

// Scratch limbs LimbsModPowOdd needs for a modulus of lenM limbs and a walk
// over `bits` exponent bits.
size_t LimbsModPowOddScratch(uint32_t lenM, uint32_t bits);
// m odd and > 1 (lenM limbs, top limb non-zero); p, r0 < m (lenM limbs each,
// zero-padded).  With E the `count` bits of e from bit firstBit up (E < 2^count):
// power[0..lenM) = p^(2^count) mod m and product[0..lenM) = r0 p^E mod m, by
// Montgomery multiplication.  scratch holds LimbsModPowOddScratch(lenM, count).
// With byProducts, LimbsReduceByProductsScratch(lenM) limbs of further
// scratch, the walk reduces by products (montgomery_fast.cpp) instead of by
// rows; null takes the rows.
void LimbsModPowOddReducing(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                            const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch,
                            Limb* byProducts);
inline void LimbsModPowOdd(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                           const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch) {
    LimbsModPowOddReducing(p, r0, e, firstBit, count, m, lenM, power, product, scratch, nullptr);
}
size_t LimbsReduceByProductsScratch(uint32_t lenM);
// Whether a walk with a modulus of lenM limbs pays for the reduction by products.
bool LimbsModPowOddReducesByProducts(uint32_t lenM);
// Scratch limbs LimbsModPowEven needs for the modulus m and a walk over
// `bits` exponent bits.
size_t LimbsModPowEvenScratch(const Limb* m, uint32_t lenM, uint32_t bits);
// LimbsModPowOdd's contract for an even m >= 2 (lenM limbs, top limb
// non-zero), by the odd kernel on m's odd part and truncated products on its
// power of two (modpow_even.cpp).  scratch holds LimbsModPowEvenScratch(m, lenM, count).
// LimbsModPowEven, and also last = power product mod m (lenM limbs), the
// step of a top bit just above the walk's, on the residues; last may be null.
void LimbsModPowEvenWithTop(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                            const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* last, Limb* scratch);
inline void LimbsModPowEven(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                            const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch) {
    LimbsModPowEvenWithTop(p, r0, e, firstBit, count, m, lenM, power, product, nullptr, scratch);
}

// --- powers ------------------------------------------------------------------------
// Pow's walk (power.cpp).  a is a run of len limbs with a non-zero top limb.

// Bounds on the bit length of a^k (a >= 2; 1 for k = 0): *low <= bits <=
// *high, from the power of a's leading 64 bits carried as an interval.
void LimbsPowBits(const Limb* a, uint32_t len, Limb k, uint64_t* low, uint64_t* high);
// Limbs LimbsPow needs in dest at most and in scratch for a^e.
void LimbsPowSizes(const Limb* a, uint32_t len, Limb e, size_t* destLimbs, size_t* scratchLimbs);
// a > 1, e >= 1: dest = a^e, left to right by fast squares and products by
// a (an odd a saves the squares of its zero bits, which the caller can
// shift in afterwards); returns the significant limbs.  dest needs room for
// those limbs and one more only (no more than destLimbs); room is the
// destLimbs and scratch the scratchLimbs of LimbsPowSizes.  a, dest and
// scratch do not overlap.
uint32_t LimbsPow(const Limb* a, uint32_t len, Limb e, Limb* dest, size_t room, Limb* scratch);

// --- square root -----------------------------------------------------------------

// dest = floor(sqrt(a)) in at most ceil(n / 2) limbs; for n >= 2, a[n - 1] != 0.
// Returns the significant limbs written (at least 1), or 0 when its scratch
// block cannot be allocated (then dest is untouched).
uint32_t LimbsSqrt(const Limb* a, Limb* dest, uint32_t n);
// Limbs up to and including the highest non-zero one; 1 for a run of zeros.
uint32_t LimbsUsed(const Limb* a, uint32_t len);
// a += b in place, lenA >= lenB; a[lenA] = 1 only when a carry leaves a[lenA - 1].
bool LimbsAddInPlace(Limb* a, const Limb* b, uint32_t lenA, uint32_t lenB);
// a = floor(a / 2) in place; returns len - 1 when the top limb became 0, else len.
uint32_t LimbsShrOneInPlace(Limb* a, uint32_t len);

// --- recursive square root ------------------------------------------------------
// The root Sqrt picks for long numbers; LimbsSqrt stays the reference it is
// checked against.

// Scratch limbs either routine below needs for a root of n limbs.  lean 1
// or 2 takes the lean products and divisions of runs.h, for less scratch
// at a few times the time.
size_t LimbsSqrtScratch(uint32_t n, uint32_t lean = 0);
// a[0..2n - 1] normalised (a[2n - 1] >= 2^30): s[0..n - 1] = floor(sqrt(a)),
// r[0..n] = a - s^2 (r[n] is 0 or 1).  a is only read; s, r and scratch
// (LimbsSqrtScratch(n, lean) limbs) overlap neither a nor one another.
void LimbsSqrtRemRecursive(const Limb* a, Limb* s, Limb* r, uint32_t n, Limb* scratch, uint32_t lean = 0);
// LimbsSqrtRemRecursive's root alone, which mostly spares the last square.
void LimbsSqrtRecursive(const Limb* a, Limb* s, uint32_t n, Limb* scratch, uint32_t lean = 0);

// Roots of radicands of up to four machine words (eight limbs on x86-64,
// four on i386) from the floating-point root and one division step, with no
// scratch at all.
#if defined(__x86_64__)
constexpr uint32_t kSqrtWordsLimbs = 8;
#else
constexpr uint32_t kSqrtWordsLimbs = 4;
#endif
// n <= kSqrtWordsLimbs, any a: dest = floor(sqrt(a)) as LimbsSqrt writes it,
// in (n + 1) / 2 limbs at most; returns the significant limbs (at least 1).
uint32_t LimbsSqrtWords(const Limb* a, Limb* dest, uint32_t n);
// The same for radicands of five to eight words: kSqrtWordsLimbs < n <=
// 2 kSqrtWordsLimbs and a[n - 1] != 0; no scratch either.
uint32_t LimbsSqrtEightWords(const Limb* a, Limb* dest, uint32_t n);
// A root of at most one word (2n <= kSqrtWordsLimbs / 2, any a) or of two
// (2n = kSqrtWordsLimbs, a normalised: a[2n - 1] >= 2^30):
// s[0..n - 1] = floor(sqrt(a)), r[0..n] = a - s^2.  s and r overlap
// neither a nor each other.
void LimbsSqrtRemWords(const Limb* a, Limb* s, Limb* r, uint32_t n);

// --- two's-complement logic ---------------------------------------------------------
// P is a non-negative operand's magnitude, N the magnitude of a negative
// operand -N (N >= 1).  Each routine writes the magnitude of the result.

// dest[0..n - 1] = A AND B, n the shorter length.
void LimbsAndPosPos(const Limb* a, const Limb* b, Limb* dest, uint32_t n);
// dest[0..lenP - 1] = P AND NOT (N - 1).
void LimbsAndPosNeg(const Limb* p, const Limb* n, Limb* dest, uint32_t lenP, uint32_t lenN);
// dest[0..lenA] = ((A - 1) OR (B - 1)) + 1, lenA >= lenB; dest[lenA] is the
// final carry, always written and returned.
bool LimbsAndNegNeg(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..max - 1] = A OR B.
void LimbsOrPosPos(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..lenN - 1] = ((N - 1) AND NOT P) + 1.
void LimbsOrPosNeg(const Limb* p, const Limb* n, Limb* dest, uint32_t lenP, uint32_t lenN);
// dest[0..min - 1] = ((A - 1) AND (B - 1)) + 1.
void LimbsOrNegNeg(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..max - 1] = A XOR B.
void LimbsXorPosPos(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);
// dest[0..max] = (P XOR (N - 1)) + 1; dest[max] is the final carry, always
// written and returned.
bool LimbsXorPosNeg(const Limb* p, const Limb* n, Limb* dest, uint32_t lenP, uint32_t lenN);
// dest[0..max - 1] = (A - 1) XOR (B - 1).
void LimbsXorNegNeg(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB);

// --- greatest common divisor ------------------------------------------------------
// The remainder sequence m0 = x, m1 = y, m(i+1) = m(i-1) mod m(i) walked to
// its last non-zero member m(k), by Lehmer's method on leading words with
// only exact steps of that sequence (gcd.cpp).

struct LimbsGcdOutcome {
    uint32_t steps;              // k >= 1, the index of the last non-zero member
    uint32_t length;             // significant limbs of m(k)
    uint32_t predecessorLength;  // significant limbs of m(k - 1)
};
// Scratch limbs LimbsGcd needs for these lengths.
size_t LimbsGcdScratch(uint32_t lenX, uint32_t lenY);
// x (lenX limbs) > y (lenY limbs) > 0, both normalised: g[0..length - 1] =
// m(k), and *out as above.  g has room for lenY limbs and overlaps nothing;
// scratch holds LimbsGcdScratch(lenX, lenY) limbs.
void LimbsGcd(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
              LimbsGcdOutcome* out);
// The same walk for x > y > 0 of at most two limbs each, without scratch.
void LimbsGcdDblLimb(DblLimb x, DblLimb y, LimbsGcdOutcome* out, DblLimb* g);
// LimbsGcd for x of at most two machine words (kLimbsGcdDblWordLimbs limbs),
// without scratch.
constexpr uint32_t kLimbsGcdDblWordLimbs = sizeof(void*) == 8 ? 4 : 2;
void LimbsGcdDblWord(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY,
                     LimbsGcdOutcome* out);

// The cofactor magnitudes of members of the walk: m(i) = +-(|sigma| x -
// |tau| y), the two of opposite signs (sigma(0), tau(0) = 1, 0 and
// sigma(1), tau(1) = 0, 1).  Runs are normalised (a zero is one limb 0).
struct LimbsCofactorRun {
    const Limb* limbs;
    uint32_t length;
};
struct LimbsGcdCofactors {
    LimbsCofactorRun last[2];        // |sigma(k)|, |tau(k)|
    LimbsCofactorRun beforeLast[2];  // |sigma(k - 2)|, |tau(k - 2)|, for k >= 2
};
// Scratch limbs LimbsGcdExt needs for these lengths.
size_t LimbsGcdExtScratch(uint32_t lenX, uint32_t lenY);
// LimbsGcd, and the cofactors of m(k) and m(k - 2) in *cofactors, which
// point into scratch (valid until it is reused).
void LimbsGcdExt(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
                 LimbsGcdOutcome* out, LimbsGcdCofactors* cofactors);
// LimbsGcdDblLimb with the cofactors: |sigma(k)|, |tau(k)|, |sigma(k - 2)|,
// |tau(k - 2)| in cofactors[0..3] (the last two for k >= 2).
void LimbsGcdExtDblLimb(DblLimb x, DblLimb y, LimbsGcdOutcome* out, DblLimb* g, DblLimb cofactors[4]);

// --- sub-quadratic greatest common divisor ------------------------------------------
// From these lengths LimbsGcd and LimbsGcdExt walk long pairs by the
// half-gcd recursion (gcd_half.cpp), whose pieces below the base are the
// word walk.  Measured with bench/suite (ratios to GMP in the same run):
// the word walk alone is level with the half-gcd at about 1200 limbs for
// the gcd, and 15-25% slower from 512 limbs on for the walk with
// cofactors, which the half-gcd spares the most; the base moves the times
// by less than the noise between 100 and 400 limbs.
constexpr uint32_t kLimbsHalfGcdLimbs = 1200;
constexpr uint32_t kLimbsHalfGcdExtLimbs = 400;
constexpr uint32_t kLimbsHalfGcdBase = 200;
// A matrix of consecutive Euclid steps from a pair (u, v) to (alpha, beta):
//   alpha = +-(c00 u - c01 v),  beta = -+(c10 u - c11 v),
// the upper signs for an even number of steps; entry[0..3] = c00, c01, c10,
// c11 (magnitudes, length[i] significant limbs each, in caller's room).
struct LimbsGcdMatrix {
    Limb* entry[4];
    uint32_t length[4];
};
// LimbsGcd with its two lengths given: pairs of halfLimbs limbs or more go
// to the half-gcd, recursing down to baseLimbs (at least 4).  The steps and
// the results are the same for every choice.
// With keep the scratch also holds the half-gcd's block for kept
// transforms (LimbsHalfGcdKeptLimbs(lenX) limbs more), which LimbsGcd takes.
size_t LimbsGcdTunedScratch(uint32_t lenX, uint32_t lenY, uint32_t halfLimbs, bool keep = false);
void LimbsGcdTuned(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
                   LimbsGcdOutcome* out, uint32_t halfLimbs, uint32_t baseLimbs, bool keep = false);
// The bounded word walk: from u > v (len limbs each, v zero-padded), at
// most `passes` passes of exact Euclid steps, each kept only while v and
// u - v both stay at 2^(32 boundLimbs) or above; u and v end as the pair
// reached (zero-padded to len limbs).  With matrix not null (entries with
// room for len + 2 limbs) it gets the steps' matrix.  Returns the steps.
size_t LimbsGcdReduceScratch(uint32_t len, uint32_t boundLimbs);
uint32_t LimbsGcdReduce(Limb* u, Limb* v, uint32_t len, uint32_t boundLimbs, uint32_t passes,
                        LimbsGcdMatrix* matrix, Limb* scratch);
// The half-gcd: from u > v (len limbs each, u normalised, v zero-padded),
// exact Euclid steps while v and u - v stay at 2^(32 (len / 2 + 1)) or
// above; u and v end as the pair reached, zero-padded to len.  With matrix
// not null (entries with room for len + 2 limbs) it gets their matrix.
// Pieces below baseLimbs (at least 4) go to the bounded word walk.
// Returns the steps (0 when none keeps the floor).  kept, when not null,
// holds LimbsHalfGcdKeptLimbs(len) limbs (or more) beside the scratch:
// there the products that meet one run twice keep its transform.
size_t LimbsHalfGcdScratch(uint32_t len);
size_t LimbsHalfGcdKeptLimbs(uint32_t len);
uint32_t LimbsHalfGcd(Limb* u, Limb* v, uint32_t len, LimbsGcdMatrix* matrix, Limb* scratch, uint32_t baseLimbs,
                      Limb* kept = nullptr);
// The cofactor magnitudes c0, c1 of a pair carried across the steps of m:
// d0 = c00 c0 + c01 c1 and d1 = c10 c0 + c11 c1, their significant limbs in
// *ld0, *ld1; d0 and d1 have room for one limb more than the longer sum.
// Every run involved has at most len limbs; scratch holds
// LimbsGcdMatrixCarryScratch(len) limbs; kept, when not null, is a block
// of LimbsHalfGcdKeptLimbs(len) limbs for the cofactors' kept transforms.
size_t LimbsGcdMatrixCarryScratch(uint32_t len);
void LimbsGcdMatrixCarry(const LimbsGcdMatrix& m, const Limb* c0, uint32_t l0, const Limb* c1, uint32_t l1, Limb* d0,
                         uint32_t* ld0, Limb* d1, uint32_t* ld1, Limb* scratch, uint32_t len, Limb* kept = nullptr);
// LimbsGcdExt with the lengths of LimbsGcdTuned; with onlyKind 0 or 1 it
// carries the cofactors of x alone or of y alone (cofactors->last[onlyKind]
// and beforeLast[onlyKind]; the other kind's are left unset), which saves
// their half of the work.  With both kinds, pairs of deriveLimbs limbs or
// more (and at least halfLimbs) carry those of x alone and derive those of
// y at the end from each member's identity: the same runs, fewer products
// (measured with bench/suite: from about 24576 limbs on).
constexpr uint32_t kLimbsGcdDeriveLimbs = 24576;
// keep as for LimbsGcdTuned (LimbsGcdExt takes it).
size_t LimbsGcdExtTunedScratch(uint32_t lenX, uint32_t lenY, uint32_t halfLimbs,
                               uint32_t deriveLimbs = kLimbsGcdDeriveLimbs, bool keep = false);
void LimbsGcdExtTuned(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
                      LimbsGcdOutcome* out, LimbsGcdCofactors* cofactors, uint32_t halfLimbs, uint32_t baseLimbs,
                      int onlyKind = -1, uint32_t deriveLimbs = kLimbsGcdDeriveLimbs, bool keep = false);

}  // namespace ostrevan
