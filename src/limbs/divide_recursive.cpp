// SPDX-License-Identifier: MIT
// Divide-and-conquer division, on top of the fast product.
/*
 * Recursive division
 * ==================
 *
 * Long division costs one limb product per quotient limb and divisor limb.
 * The recursive division (Burnikel and Ziegler's scheme) turns most of that
 * work into a few large products, which the fast multiplication does in
 * less than quadratic time.
 *
 * Two halves of a quotient.  To divide a 2n-limb U by an n-limb V (top bit
 * set), split V = V1 B^lo + V0 with lo = floor(n / 2), hi = n - lo limbs in
 * V1.  The top hi quotient limbs come from dividing the top 2 hi limbs of U
 * by V1 alone, recursively; the quotient Q1 it gives is the true one or up
 * to two more (V1 is the top of a normalised V, so the classic bound of the
 * long division's estimate applies, limbs standing for digits).  Subtracting
 * Q1 V0 B^lo from what is left turns the partial remainder into the exact
 * U - Q1 V B^lo; while that is negative, Q1 was too large: add V back and take
 * one from Q1.  The low lo quotient limbs come the same way from the top
 * 2 lo limbs of that partial remainder divided by the top lo limbs of V.
 *
 * A half may come out one limb too long: the top half of a window can equal
 * the divisor's top limbs, so each level returns the quotient's top bit and
 * the correction steps absorb it.
 *
 * Cost.  D(n) = 2 D(n / 2) + 2 M(n / 2) + O(n): with Karatsuba or Toom
 * products, a small multiple of one n-by-n product.
 *
 * Other shapes.  A quotient of m > n limbs is computed n limbs at a time from
 * the top, each block a 2n-by-n division of the running remainder and the
 * next n dividend limbs; a top block of m mod n limbs, like any quotient
 * shorter than the divisor, comes from the top 2m limbs of the dividend
 * divided by the top m limbs of the divisor, and the same subtraction of the
 * estimate times the divisor's low limbs, with add-backs, makes it exact.
 *
 * Above kNewtonThreshold the division by a Newton reciprocal (its own file)
 * takes over, its cost not growing with the levels.
 *
 * Below the cutoff the long division with a precomputed reciprocal runs.
 * The cutoff (128 limbs with 64-bit digits, 48 with 32-bit ones) was
 * measured with bench/divide_bench.cpp; see kRecursiveCutoff.
 */
#include "limbs/limbs.h"
#include "limbs/runs.h"
#include "limbs/words.h"

namespace ostrevan {
namespace {

// a[0..n - 1] -= b[0..n - 1] and a[0..n - 1] += b[0..n - 1], returning the
// borrow or carry out: SubtractRun and AddRun a word at a time, since every
// level subtracts two products of its whole length.
Limb SubtractWords(Limb* a, const Limb* b, uint32_t n) {
    const uint32_t whole = n / kLimbsPerWord * kLimbsPerWord;
    Limb borrow = Limb(WordsSubN(LimbsAsWords(a), LimbsAsWords(a), LimbsAsWords(b), n / kLimbsPerWord));
    return SubtractRun(a + whole, b + whole, n - whole, borrow);
}

Limb AddWords(Limb* a, const Limb* b, uint32_t n) {
    const uint32_t whole = n / kLimbsPerWord * kLimbsPerWord;
    Limb carry = Limb(WordsAddN(LimbsAsWords(a), LimbsAsWords(a), LimbsAsWords(b), n / kLimbsPerWord));
    return AddRun(a + whole, b + whole, n - whole, carry);
}

// Quotients and divisors below this many limbs go to the long division.
// Measured on 2n-by-n divisions (bench/divide_bench.cpp, and the kernels
// alone) with the Karatsuba and Toom products.  With 64-bit quotient digits
// the recursion first wins at about 200 limbs, halving into long divisions
// of 100, and every cutoff from 96 to 256 came within 3% of the best; the
// 32-bit long division is overtaken sooner, any cutoff from 24 to 64 alike.
#if defined(__SIZEOF_INT128__)
constexpr uint32_t kRecursiveCutoff = 128;
#else
constexpr uint32_t kRecursiveCutoff = 48;
#endif

// The recursion needs every divisor it forms to keep two limbs.
constexpr uint32_t kSmallestCutoff = 4;

// Scratch of DivideTwoByOne(n) for any cutoff: every level's product of its
// two halves plus that product's room.  The sizes at one level of the
// recursion differ by at most one limb, floor and ceiling of n / 2^k.
size_t TwoByOneScratch(uint32_t n) {
    size_t need = 0;
    for (uint32_t small = n, large = n; large >= kSmallestCutoff; small /= 2, large = (large + 1) / 2) {
        const uint32_t sizes[2] = {small, large};
        for (uint32_t s : sizes) {
            if (s < kSmallestCutoff) continue;
            size_t level = s + ProductScratch(s - s / 2, s / 2);
            if (level > need) need = level;
        }
    }
    return need;
}

size_t ShortQuotientScratch(uint32_t n, uint32_t m) {
    size_t need = TwoByOneScratch(m);
    size_t correction = n + ProductScratch(m, n - m);
    return correction > need ? correction : need;
}

// Divides u[0..2n - 1] by v[0..n - 1] (top bit set): q[0..n - 1] and the
// returned top bit form the quotient, u[0..n - 1] the remainder and
// u[n..2n - 1] end 0.
bool DivideTwoByOne(Limb* u, const Limb* v, Limb* q, uint32_t n, Limb* scratch, uint32_t cutoff) {
    if (n < cutoff) return LimbsDivRemBasecase(u, v, q, 2 * n, n);
    const uint32_t lo = n / 2, hi = n - lo;
    Limb* product = scratch;  // n limbs; the product's own room follows

    // top hi quotient limbs: u[2 lo .. 2n - 1] by v[lo .. n - 1]
    bool qHigh = DivideTwoByOne(u + 2 * lo, v + lo, q + lo, hi, scratch, cutoff);
    Multiply(q + lo, hi, v, lo, product, scratch + n);
    Limb borrow = SubtractWords(u + lo, product, n);
    if (qHigh) borrow += SubtractWords(u + n, v, lo);
    while (borrow != 0) {  // Q1 is at most two too large
        if (Decrement(q + lo, hi)) qHigh = false;
        borrow -= AddWords(u + lo, v, n);
    }

    // low lo quotient limbs: u[hi .. hi + 2 lo - 1] by v[hi .. n - 1]
    bool qLow = DivideTwoByOne(u + hi, v + hi, q, lo, scratch, cutoff);
    Multiply(v, hi, q, lo, product, scratch + n);
    borrow = SubtractWords(u, product, n);
    if (qLow) borrow += SubtractWords(u + lo, v, hi);
    while (borrow != 0) {
        Decrement(q, lo);  // a borrow out of q takes qLow, which the true quotient lacks
        borrow -= AddWords(u, v, n);
    }
    return qHigh;
}

// Divides u[0..n + m - 1] by v[0..n - 1], m < n, top n limbs of u below v:
// q[0..m - 1] the quotient, u[0..n - 1] the remainder, u[n..n + m - 1] end 0.
void DivideShortQuotient(Limb* u, const Limb* v, Limb* q, uint32_t n, uint32_t m, Limb* scratch,
                         uint32_t cutoff) {
    const uint32_t k = n - m;  // divisor limbs the estimate leaves out
    bool qHigh = DivideTwoByOne(u + k, v + k, q, m, scratch, cutoff);
    Limb* product = scratch;
    Multiply(q, m, v, k, product, scratch + n);
    Limb borrow = SubtractWords(u, product, n);
    if (qHigh) borrow += SubtractWords(u + m, v, k);
    while (borrow != 0) {
        Decrement(q, m);
        borrow -= AddWords(u, v, n);
    }
}

}  // namespace

size_t LimbsDivRemRecursiveScratch(uint32_t lenU, uint32_t lenV) {
    const uint32_t n = lenV, m = lenU - lenV;
    if (m < n) return ShortQuotientScratch(n, m);
    size_t need = TwoByOneScratch(n);
    if (m % n != 0) {
        size_t top = ShortQuotientScratch(n, m % n);
        if (top > need) need = top;
    }
    return need;
}

bool LimbsDivRemRecursive(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch,
                          uint32_t cutoff) {
    if (cutoff < kSmallestCutoff) cutoff = kSmallestCutoff;
    const uint32_t n = lenV, m = lenU - lenV;
    if (n < cutoff || m < cutoff) return LimbsDivRemBasecase(u, v, q, lenU, lenV);
    const bool high = LimbsDivRemBasecase(u + m, v, q + m, n, n);  // reduces the top n limbs below v
    if (m < n) {
        DivideShortQuotient(u, v, q, n, m, scratch, cutoff);
        return high;
    }
    // n quotient limbs at a time from the top, after a top block of m mod n
    uint32_t j = m - m % n;
    if (j != m) {
        if (m - j < cutoff)
            LimbsDivRemBasecase(u + j, v, q + j, lenU - j, n);
        else
            DivideShortQuotient(u + j, v, q + j, n, m - j, scratch, cutoff);
    }
    while (j != 0) {
        j -= n;
        DivideTwoByOne(u + j, v, q + j, n, scratch, cutoff);
    }
    return high;
}

// Divisors from this many limbs, with a quotient at least as long, go to the
// division by a Newton reciprocal, whose reciprocal's long divisions stop at
// kNewtonBase limbs.  Measured on 2n-by-n kernels beside each other, the
// products being in the transform's range.  x86-64: the Newton division
// gains most where it takes its blocks' remainders by wrap-around products,
// divisors from 0.89 of a power of two to that power; there (microseconds,
// Newton / recursion) 1174 / 1309 at 7400 limbs, 1344 / 1488 at 8192, 2889 /
// 3768 at 15000, 3019 / 4212 at 16384 and 6524 / 10822 at 32768, beside
// DivMod 1.34x GMP's time at 8192 and 1.29x at 16384 against 1.51x and 1.81x
// for the recursion.  Between those ranges the recursion keeps the lead up
// to kNewtonAlways: 1565 / 1500 at 8193, 2461 / 2063 at 10240, 3707 / 3551
// at 14336 and 1491 / 1207 at 7000, even at 24576 (7320 / 7344) and behind
// from 26000 (8135 / 8671).  At 4096 and below the recursion leads even with
// the wrap (533 / 520).  i386, on its own transform (multiply_ntt32.cpp), which
// takes over from the Toom products at a fifth of the length it does on
// x86-64: the recursion 3.1 products at 4096, 3.7 at 6144, 3.5 at 7000,
// 4.1 at 8192, 4.9 at 16384 and 5.8 at 65536, the Newton division 3.1,
// 3.9, 3.4, 3.6, 3.8 and 3.8 (level at 4096, 5% behind at 6144, 4% ahead at
// 7000, 11% at 8192).
constexpr uint32_t kNewtonThreshold = 7168;
constexpr uint32_t kNewtonBase = 2 * kRecursiveCutoff;

static bool NewtonPays(uint32_t lenU, uint32_t lenV) {
    if (lenV < kNewtonThreshold || lenU - lenV < lenV) return false;
#if defined(__x86_64__)
    constexpr uint32_t kNewtonAlways = 24576;
    return lenV >= kNewtonAlways || LimbsDivRemNewtonWraps(lenU, lenV);
#else
    return true;
#endif
}

size_t LimbsDivRemScratch(uint32_t lenU, uint32_t lenV) {
    const uint32_t m = lenU - lenV;
    if (lenV < kRecursiveCutoff || m < kRecursiveCutoff) return 0;
    if (NewtonPays(lenU, lenV)) return LimbsDivRemNewtonScratch(lenU, lenV);
    return LimbsDivRemRecursiveScratch(lenU, lenV);
}

bool LimbsDivRemFast(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch) {
    if (scratch == nullptr) return LimbsDivRemBasecase(u, v, q, lenU, lenV);
    if (NewtonPays(lenU, lenV)) return LimbsDivRemNewton(u, v, q, lenU, lenV, scratch, kNewtonBase);
    return LimbsDivRemRecursive(u, v, q, lenU, lenV, scratch, kRecursiveCutoff);
}

size_t LimbsDivRemBlocksScratch(uint32_t lenU, uint32_t lenV, uint32_t block) {
    return LimbsDivRemNewtonScratch(lenU, lenV, block);
}

bool LimbsDivRemBlocks(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t block,
                       Limb* scratch) {
    return LimbsDivRemNewton(u, v, q, lenU, lenV, scratch, kNewtonBase, block);
}

}  // namespace ostrevan
