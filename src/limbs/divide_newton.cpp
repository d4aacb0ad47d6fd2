// SPDX-License-Identifier: MIT
// Division by a reciprocal of the divisor, found by Newton's iteration.
/*
 * Newton division
 * ===============
 *
 * For the longest divisors the recursive division still costs a product of
 * the full length at each of its log n levels.  Here the divisor V (n limbs,
 * top bit set, B = 2^32) is inverted once, X ~ B^2n / V, in the time of about
 * two n-by-n products, and then every n quotient limbs cost two products:
 *
 *     Q' = floor(floor(U / B^n) X / B^n),    R = U - Q' V,
 *
 * for a block U < V B^n of the dividend.  With X within a few units of
 * B^2n / V, Q' is within a few units of the true quotient (dropping the low
 * n limbs of U costs below 2, the error of X below its own size), and a final
 * correction, adding V back while R < 0 and subtracting it while R >= V,
 * makes both exact whatever the estimate was.
 *
 * The reciprocal.  Below the base size it is floor((B^2n - 1) / V) by the long
 * division.  Above, with h = floor(n / 2) + 1, the reciprocal Xh of the top h
 * limbs of V gives X0 = Xh B^(n - h), about h limbs right, and one Newton
 * step X = X0 + X0 (B^2n - V X0) / B^2n doubles that:
 *
 *     e = B^(n + h) - V Xh,     X = Xh B^(n - h) + Xh e / B^2h.
 *
 * The error of X0 relative to B^2n / V is below (2 + d) / B^h when Xh is d
 * units off, and the step squares it: the error of X is below
 * 2 (2 + d)^2 B^(n - 2h) plus the rounding, and n - 2h <= -1 keeps that
 * within a few units on every level.  |e| < (2 + d) B^n, so e is the low
 * n + 1 limbs of -V Xh read as a signed number.  The second product takes
 * floor(Xh / B) and floor(|e| / B^h), each cut moving the correction by a
 * few units, so that it is a square of n / 2 limbs; the small top limb of
 * Xh (1 or 2) is added as one row, since a product one limb past a power of
 * two can cost the transform twice as much.
 *
 * Blocks.  The reciprocal need not cover all of V.  With Xk ~ B^2k / Vt,
 * the reciprocal of V's top k limbs Vt, a block of m <= k quotient limbs of
 * U < V B^m comes the same way from the top m limbs of U alone:
 *
 *     Q' = floor(floor(U / B^n) Xk / B^k),    R = U - Q' V.
 *
 * V lies between Vt B^(n - k) and (Vt + 1) B^(n - k), so reading V as its
 * top limbs moves the quotient by at most B^m B^(n - k) / V < 2 units; with
 * the cut of U and the error of Xk, Q' is still within a few units, and the
 * same correction makes it exact.  The cost of k quotient limbs is then
 * M(k) + M(n, k) against 2 M(n) for n of them, and the reciprocal's is that
 * of k limbs: for a quotient about as long as V, k = n / 2 makes the whole
 * division about 4 M(n) instead of 4.6 (measured at 32768 to 65536 limbs);
 * a quotient of twice V or more pays for the full reciprocal in its blocks.
 *
 * The same blocks, with a reciprocal of fewer of V's top limbs, are the
 * division's way to need less scratch: its working runs shrink with k,
 * while m / k blocks of M(k) + M(n, k) each keep the cost within a few
 * times that of the best k as long as k stays above n / 8 or so.
 *
 * Wrap-around products.  Both the Newton step's e and a block's R are
 * known to be small, a few times B^n, while the products they come from are
 * half as long again or more: only their residues modulo B^K - 1 are
 * formed, K the power of two at or above n - 1, by the transform's
 * wrap-around product at about the price of a product of K limbs.  A small
 * D is fixed by its residue s and its low two limbs l: D = s + z (B^K - 1)
 * with z = s - l modulo B^2 (B^K - 1 being -1 there), and |z| is below B
 * times a few (see Unwrap).  For R the residue is that of U less that of
 * Q' V, U folded onto K limbs; for e, B^(n + h) is B^((n + h) mod K) there
 * and the negative of a residue its complement.  They pay from products of
 * 4/3 K limbs (see WrapPays).
 *
 * Kept transforms.  Every block multiplies by the same two runs, the
 * reciprocal in its estimate and the divisor in its remainder, so when
 * there are two blocks or more their forward transforms are made once and
 * kept (three words per coefficient and prime), and each product transforms
 * only its other factor: a third less per product.  A short top block takes
 * the short products instead, as it did.
 *
 * Cost: the reciprocal about 2.5 M(k), each block of k quotient limbs
 * M(k) + M(n, k), against the recursive division's M(n) per level; see
 * kNewtonThreshold for where that pays.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/runs.h"

namespace ostrevan {
namespace {

// The reciprocal's Newton step needs n >= 3.
constexpr uint32_t kSmallestBase = 2;

size_t Max(size_t x, size_t y) { return x > y ? x : y; }

// dest[0..lenA + lenB] = (a + top B^lenA) b.  The small top limbs of the
// reciprocal and the estimates go in one row, which keeps the product
// itself at the lengths the fast products are best at.
void MultiplyWithTop(const Limb* a, uint32_t lenA, Limb top, const Limb* b, uint32_t lenB, Limb* dest,
                     Limb* scratch) {
    Multiply(a, lenA, b, lenB, dest, scratch);
    Limb* row = dest + lenA;
    Limb carry = 0;
    for (uint32_t i = 0; i < lenB; ++i) {
        DblLimb t = DblLimb(top) * b[i] + row[i] + carry;
        row[i] = Limb(t);
        carry = Limb(t >> 32);
    }
    row[lenB] = carry;
}

// a = -a modulo B^n.
void Negate(Limb* a, uint32_t n) {
    Limb carry = 1;
    for (uint32_t i = 0; i < n; ++i) {
        DblLimb t = DblLimb(Limb(~a[i])) + carry;
        a[i] = Limb(t);
        carry = Limb(t >> 32);
    }
}

// a[0..lenA - 1] += b[0..lenB - 1], lenA >= lenB; returns the carry out of the top.
bool AddInto(Limb* a, uint32_t lenA, const Limb* b, uint32_t lenB) {
    Limb carry = 0;
    uint32_t i = 0;
    for (; i < lenB; ++i) {
        DblLimb t = DblLimb(a[i]) + b[i] + carry;
        a[i] = Limb(t);
        carry = Limb(t >> 32);
    }
    for (; carry != 0 && i < lenA; ++i) carry = ++a[i] == 0;
    return carry != 0;
}

// a[0..lenA - 1] -= b[0..lenB - 1], lenA >= lenB; returns the borrow out of the top.
bool SubtractFrom(Limb* a, uint32_t lenA, const Limb* b, uint32_t lenB) {
    Limb borrow = 0;
    uint32_t i = 0;
    for (; i < lenB; ++i) {
        DblLimb t = DblLimb(a[i]) - b[i] - borrow;
        a[i] = Limb(t);
        borrow = Limb(t >> 32) & 1;
    }
    for (; borrow != 0 && i < lenA; ++i) borrow = a[i]-- == 0;
    return borrow != 0;
}

// r[0..lenR - 1] = u[0..lenU - 1] - r, lenR >= lenU; returns the borrow.
bool SubtractFromRun(Limb* r, const Limb* u, uint32_t lenU, uint32_t lenR) {
    Limb borrow = 0;
    for (uint32_t i = 0; i < lenR; ++i) {
        DblLimb t = DblLimb(i < lenU ? u[i] : 0) - r[i] - borrow;
        r[i] = Limb(t);
        borrow = Limb(t >> 32) & 1;
    }
    return borrow != 0;
}

constexpr Limb kOne = 1;

// r (len limbs, len >= n) at least v (n limbs)?
bool AtLeast(const Limb* r, uint32_t len, const Limb* v, uint32_t n) {
    for (uint32_t i = n; i < len; ++i)
        if (r[i] != 0) return true;
    return LimbsCompare(r, v, n) >= 0;
}

// --- the wrap-around products ----------------------------------------------

// Wrap-around products from this length: below it the transform gives way to
// the Toom products, and a wrap costs more than the two products of half its
// length it replaces (x86-64: 25 against 20 microseconds at 1024 limbs, 53
// against 59 at 2048, 111 against 166 at 4096).  The 32-bit builds multiply
// by a transform of their own (multiply_ntt32.cpp), which has neither the
// wrap-around nor the kept mode, so their Newton division takes full
// products throughout.
#if defined(__x86_64__)
constexpr uint32_t kWrapFrom = 2048;
#else
constexpr uint32_t kWrapFrom = UINT32_MAX;
#endif

// The wrap length for a difference of up to about n limbs: a power of two,
// n - 1 at least (Unwrap's two known limbs make up for the one missing).
uint32_t WrapLimbs(uint32_t n) {
    uint32_t k = 4;
    while (k + 1 < n) k *= 2;
    return k;
}

// Whether the product of productLimbs, of which a difference of wrapLimbs
// limbs is wanted, is better taken modulo B^wrapLimbs - 1: the wrap's
// transform is then at most 3/4 of the full one's length.
bool WrapPays(uint32_t wrapLimbs, uint32_t productLimbs) {
    return wrapLimbs >= kWrapFrom && 4 * size_t(wrapLimbs) <= 3 * size_t(productLimbs);
}

// The low two limbs of a b, as one word (lenA, lenB >= 1).
uint64_t LowWord(const Limb* a, uint32_t lenA, const Limb* b, uint32_t lenB) {
    const uint64_t a1 = lenA > 1 ? a[1] : 0, b1 = lenB > 1 ? b[1] : 0;
    return uint64_t(a[0]) * b[0] + ((uint64_t(a[0]) * b1 + a1 * b[0]) << 32);
}

// r[0..k - 1] held s, a residue modulo B^k - 1 of a number D known to be
// small (|D| < B^(k + 1) 2^30) whose low two limbs make the word low:
// r[0..lenR - 1], lenR > k, becomes D in two's complement.  D = s + z (B^k - 1)
// for some integer z, and as B^k - 1 = -1 modulo B^2, z = s - low modulo
// 2^64, which its range fixes; then D = s - z + z B^k.
void Unwrap(Limb* r, uint32_t k, uint32_t lenR, uint64_t low) {
    const int64_t z = int64_t((uint64_t(r[1]) << 32 | r[0]) - low);
    const Limb extension = z < 0 ? ~Limb(0) : 0;
    for (uint32_t i = k; i < lenR; ++i) r[i] = i == k ? Limb(uint64_t(z)) : i == k + 1 ? Limb(uint64_t(z) >> 32) : extension;
    // r -= z over lenR limbs: add -z, sign extended (z is far from -2^63)
    const uint64_t minusZ = uint64_t(-z);
    const Limb addExtension = -z < 0 ? ~Limb(0) : 0;
    Limb carry = 0;
    for (uint32_t i = 0; i < lenR; ++i) {
        const Limb add = i == 0 ? Limb(minusZ) : i == 1 ? Limb(minusZ >> 32) : addExtension;
        DblLimb t = DblLimb(r[i]) + add + carry;
        r[i] = Limb(t);
        carry = Limb(t >> 32);
    }
}

// r[0..k - 1] += top B^k modulo B^k - 1 for a signed top: B^k = 1 there, so
// top goes in at limb 0 and every carry or borrow out of limb k - 1 again.
void WrapTop(Limb* r, uint32_t k, int64_t top) {
    for (; top > 0; --top)
        if (AddInto(r, k, &kOne, 1)) ++top;
    for (; top < 0; ++top)
        if (SubtractFrom(r, k, &kOne, 1)) --top;
}

// r[0..k - 1] = u - r modulo B^k - 1, u of lenU >= k limbs: the difference
// with the first k limbs of u, then u's further k-limb parts added.
void WrapDifference(Limb* r, const Limb* u, uint32_t lenU, uint32_t k) {
    int64_t top = SubtractFromRun(r, u, k, k) ? -1 : 0;
    for (uint32_t at = k; at < lenU; at += k) {
        const uint32_t part = lenU - at < k ? lenU - at : k;
        if (AddInto(r, k, u + at, part)) ++top;
    }
    WrapTop(r, k, top);
}

size_t ReciprocalScratch(uint32_t n, uint32_t base) {
    if (n <= base) return 2 * size_t(n);
    const uint32_t h = n / 2 + 1;
    const uint32_t wrap = WrapLimbs(n);
    size_t products = Max(Max(ProductScratch(h, h), ProductScratch(h, n - h)), ProductScratch(h - 1, n + 1 - h));
    if (WrapPays(wrap, n + h + 1)) products = Max(products, LimbsMulNttCyclicScratch(h + 1, n, wrap));
    size_t step = size_t(n + h + 1) + Max(n + 2, 2 * h + 1) + products;
    return Max(ReciprocalScratch(h, base), step);
}

// x[0..n] = a reciprocal of v[0..n - 1] (top bit set, n >= 2) within a few
// units of B^2n / v; between B^n and 2 B^n plus those units.
void Reciprocal(const Limb* v, uint32_t n, Limb* x, Limb* scratch, uint32_t base) {
    if (n <= base) {
        memset(scratch, 0xff, 2 * size_t(n) * sizeof(Limb));
        x[n] = LimbsDivRemBasecase(scratch, v, x, 2 * n, n) ? 1 : 0;  // always 1: the top limbs are all ones
        return;
    }
    const uint32_t h = n / 2 + 1;
    Limb* xh = x + (n - h);  // h + 1 limbs, the top of x
    Reciprocal(v + (n - h), h, xh, scratch, base);
    memset(x, 0, (n - h) * sizeof(Limb));

    // e = -V Xh modulo B^(n + 1), from the two halves of V: Vl Xh and the
    // low limbs of Vh Xh.  Two products of n / 2 limbs beat one of n by n / 2.
    Limb* e = scratch;  // n + h + 1 limbs
    Limb* c = e + (n + h + 1);  // n + 2 limbs (2h + 1 at first), then the products' room
    Limb* room = c + Max(n + 2, 2 * h + 1);
    const uint32_t wrap = WrapLimbs(n);
    if (WrapPays(wrap, n + h + 1)) {
        // e = B^(n + h) - V Xh from V Xh modulo B^wrap - 1, whose negative
        // there is its complement, and the low limb of V Xh
        LimbsMulNttCyclic(xh, v, e, h + 1, n, wrap, room);
        for (uint32_t i = 0; i < wrap; ++i) e[i] = ~e[i];
        const uint32_t at = (n + h) % wrap;
        if (AddInto(e + at, wrap - at, &kOne, 1)) WrapTop(e, wrap, 1);
        Unwrap(e, wrap, uint32_t(Max(n + 1, wrap + 1)), uint64_t(0) - LowWord(xh, h + 1, v, n));
    } else {
        MultiplyWithTop(xh, h, xh[h], v, n - h, e, room);  // n + 1 limbs
        MultiplyWithTop(xh, h, xh[h], v + (n - h), h, c, room);  // 2h + 1 limbs
        AddInto(e + (n - h), h + 1, c, h + 1);
        Negate(e, n + 1);
    }
    const bool negative = (e[n] >> 31) != 0;
    if (negative) Negate(e, n + 1);
    // Xh e / B^2h from floor(Xh / B) and floor(|e| / B^h): each cut moves it
    // by a few units at most
    MultiplyWithTop(xh + 1, h - 1, xh[h], e + h, n + 1 - h, c, room);
    if (negative)
        SubtractFrom(x, n + 1, c + (h - 1), n - h + 2);
    else
        AddInto(x, n + 1, c + (h - 1), n - h + 2);
}

// Kept transforms from reciprocals of this length: below it the estimates'
// products are the Toom products'; never on the 32-bit builds (see kWrapFrom).
#if defined(__x86_64__)
constexpr uint32_t kKeepFrom = 4096;
#else
constexpr uint32_t kKeepFrom = UINT32_MAX;
#endif

// The transforms the blocks share when there are two or more of them (see
// "Kept transforms" above): the reciprocal's, for the estimates, and the
// divisor's, for the wrap-around products of the remainders; null when not kept.
struct Kept {
    Limb* x = nullptr;
    Limb* v = nullptr;
};

bool KeepsReciprocal(uint32_t k, uint32_t m) { return m > k && k >= kKeepFrom; }

bool KeepsDivisor(uint32_t n, uint32_t k, uint32_t m) { return m > k && WrapPays(WrapLimbs(n), n + k + 1); }

// The kept transforms' own limbs, and the scratch of their products.
size_t KeptLimbs(uint32_t n, uint32_t k, uint32_t m) {
    return (KeepsReciprocal(k, m) ? LimbsNttKeptLimbs(k + 1, k, 0) : 0) +
           (KeepsDivisor(n, k, m) ? LimbsNttKeptLimbs(n, k + 1, WrapLimbs(n)) : 0);
}

size_t KeptScratch(uint32_t n, uint32_t k, uint32_t m) {
    return Max(KeepsReciprocal(k, m) ? LimbsNttKeepScratch(k + 1, k, 0) : 0,
               KeepsDivisor(n, k, m) ? LimbsNttKeepScratch(n, k + 1, WrapLimbs(n)) : 0);
}

size_t BlockScratch(uint32_t n, uint32_t k, uint32_t m) {
    size_t products = Max(ProductScratch(n, m), ProductScratch(k, m));
    const uint32_t wrap = WrapLimbs(n);
    if (WrapPays(wrap, n + m + 1)) products = Max(products, LimbsMulNttCyclicScratch(m + 1, n, wrap));
    return size_t(m + 1) + (n + m + 1) + products;
}

// Divides the block u[0..n + m - 1] (m <= k, its top n limbs below v) by
// v[0..n - 1] with x[0..k], the reciprocal of v's top k limbs: q[0..m - 1] =
// quotient, u[0..n - 1] = remainder, u[n..n + m - 1] = 0.  The products take
// the kept transforms where there are any.
void DivideBlock(Limb* u, const Limb* v, const Limb* x, uint32_t k, Limb* q, uint32_t n, uint32_t m,
                 const Kept& kept, Limb* scratch) {
    Limb* estimate = scratch;          // m + 1 limbs
    Limb* r = estimate + (m + 1);      // n + m + 1 limbs
    Limb* room = r + (n + m + 1);
    if (kept.x != nullptr && 2 * m >= k) {  // a short top block takes the short product
        LimbsMulNttKept(kept.x, k + 1, k, 0, u + n, m, r, room);
    } else {
        MultiplyWithTop(x, k, x[k], u + n, m, r, room);
    }
    memcpy(estimate, r + k, (m + 1) * sizeof(Limb));

    // r = u - estimate v over n + m + 1 limbs; negative when that borrows
    const uint32_t lenR = n + m + 1;
    const uint32_t wrap = WrapLimbs(n);
    bool negative;
    const Limb* keptV = kept.v;
    const bool wrapKept = keptV != nullptr && WrapPays(wrap, lenR);
    if (wrapKept || WrapPays(wrap, lenR)) {
        // u - estimate v is below a few v in size: its residue modulo
        // B^wrap - 1 and its low limbs fix it
        if (wrapKept) {
            LimbsMulNttKept(keptV, n, k + 1, wrap, estimate, m + 1, r, room);
        } else {
            LimbsMulNttCyclic(estimate, v, r, m + 1, n, wrap, room);
        }
        WrapDifference(r, u, n + m, wrap);
        Unwrap(r, wrap, lenR, (uint64_t(u[1]) << 32 | u[0]) - LowWord(estimate, m + 1, v, n));
        negative = (r[lenR - 1] >> 31) != 0;
    } else {
        MultiplyWithTop(estimate, m, estimate[m], v, n, r, room);
        negative = SubtractFromRun(r, u, n + m, lenR);
    }
    while (negative) {  // the estimate was too large
        SubtractFrom(estimate, m + 1, &kOne, 1);
        negative = !AddInto(r, lenR, v, n);
    }
    while (AtLeast(r, lenR, v, n)) {  // too small
        SubtractFrom(r, lenR, v, n);
        AddInto(estimate, m + 1, &kOne, 1);
    }
    memcpy(u, r, n * sizeof(Limb));
    memset(u + n, 0, m * sizeof(Limb));
    memcpy(q, estimate, m * sizeof(Limb));  // estimate[m] is 0 now: the block's quotient is below B^m
}

// Limbs of the divisor's top that the reciprocal covers, and so the length
// of the quotient blocks (see "Blocks" above).
uint32_t ReciprocalLimbs(uint32_t n, uint32_t m) {
    if (n < 3 || m >= 2 * n) return n;
    return (n + 1) / 2;
}

}  // namespace

// The reciprocal's length: block when the caller chose one (at most n and
// the quotient's length m, but 2 at least), else ReciprocalLimbs.
static uint32_t BlockLimbs(uint32_t n, uint32_t m, uint32_t block) {
    if (block == 0) return ReciprocalLimbs(n, m);
    if (block > n) block = n;
    if (block > m) block = m;
    return block < 2 ? 2 : block;
}

size_t LimbsDivRemNewtonScratch(uint32_t lenU, uint32_t lenV, uint32_t block) {
    const uint32_t n = lenV, m = lenU - lenV, k = BlockLimbs(n, m, block);
    size_t need = ReciprocalScratch(k, kSmallestBase);  // the most any base needs
    if (m >= k) need = Max(need, BlockScratch(n, k, k));
    if (m % k != 0) need = Max(need, BlockScratch(n, k, m % k));
    if (block == 0) need = KeptLimbs(n, k, m) + Max(need, KeptScratch(n, k, m) + size_t(k + 1) + (n + k + 1));
    return size_t(k + 1) + need;
}

bool LimbsDivRemNewtonWraps(uint32_t lenU, uint32_t lenV) {
    const uint32_t n = lenV, m = lenU - lenV, k = BlockLimbs(n, m, 0);
    return WrapPays(WrapLimbs(n), n + (m < k ? m : k) + 1);
}

bool LimbsDivRemNewton(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, Limb* scratch,
                       uint32_t base, uint32_t block) {
    if (base < kSmallestBase) base = kSmallestBase;
    const uint32_t n = lenV, m = lenU - lenV;
    const bool high = AtLeast(u + m, n, v, n);  // brings the top n limbs below v
    if (high) SubtractFrom(u + m, n, v, n);
    if (m == 0) return high;

    const uint32_t k = BlockLimbs(n, m, block);
    Limb* x = scratch;
    Reciprocal(v + (n - k), k, x, scratch + (k + 1), base);
    // k quotient limbs at a time from the top, after a top block of m mod k
    Limb* rest = scratch + (k + 1);
    Kept kept;
    if (block == 0) {
        if (KeepsReciprocal(k, m)) {
            kept.x = rest;
            rest += LimbsNttKeptLimbs(k + 1, k, 0);
        }
        if (KeepsDivisor(n, k, m)) {
            kept.v = rest;
            rest += LimbsNttKeptLimbs(n, k + 1, WrapLimbs(n));
        }
        if (kept.x != nullptr) LimbsNttKeep(x, k + 1, k, 0, kept.x, rest);
        if (kept.v != nullptr) LimbsNttKeep(v, n, k + 1, WrapLimbs(n), kept.v, rest);
    }
    uint32_t j = m % k != 0 ? m - m % k : m - k;
    DivideBlock(u + j, v, x, k, q + j, n, m - j, kept, rest);
    while (j != 0) {
        j -= k;
        DivideBlock(u + j, v, x, k, q + j, n, k, kept, rest);
    }
    return high;
}

}  // namespace ostrevan
