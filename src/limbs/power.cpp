// SPDX-License-Identifier: MIT
// Powers of a limb run, and bounds on their bit lengths.
//
// The power is built from the top exponent bit down: x starts as the base,
// and each lower bit squares x and, when the bit is set, multiplies it by the
// base.  The squares are the fast products; a product by the base is a pass
// of LimbsMulLimbInPlace for a one-limb base, two schoolbook rows for a
// two-limb one, and an unbalanced fast product (x being the longer run)
// beyond, so the whole costs little more than the last square, of half the
// result's length.  x moves between two runs, the destination and the first
// part of the scratch block, and starts in the run that makes the last write
// land in the destination.
//
// Every write of the walk is a product of runs with non-zero top limbs, so it
// writes at most one limb more than the value it leaves has significant
// limbs, and no value of the walk exceeds the last.  The destination
// therefore needs room for the power's own limbs and one more, however
// loosely the scratch run beside it is sized.
//
// The caller also needs bit lengths of powers before making them: the
// lengths of the products of a walk it does not run, and the sizes of the
// runs here.  A power's bit length comes from the power of the base's
// leading 64 bits, carried as an interval: a lower mantissa rounded down at
// every product and an upper one rounded up, each with its binary exponent.
// A base of one or two limbs is exact at the start; a longer one with any
// bit set below its leading 64 starts with the upper mantissa one unit
// higher, a strict bound: the power then lies below the upper end, so an
// upper end that comes out as a power of two 2^b means at most b bits.  A
// square doubles the relative width, so after the 32 squarings of the
// longest walk the two ends still agree to about 2^-30: both give the same
// bit length unless the power lies that close to a power of two.  Bases
// just below one (runs of all-ones bits) are caught by the strict end, bases
// just above one by the exact lower end; a power-of-two base is carried
// without any rounding at all.
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {

namespace {

// m 2^x, with m in [2^63, 2^64).
struct Scaled {
    uint64_t m;
    int64_t x;
};

constexpr uint64_t kTopBit = uint64_t(1) << 63;

void Mul64(uint64_t a, uint64_t b, uint64_t* high, uint64_t* low) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    *high = uint64_t(p >> 64);
    *low = uint64_t(p);
#else
    const uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    *low = (middle << 32) | uint32_t(p00);
    *high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

// a b rounded down (up = false) or up to 64 significant bits.
[[gnu::always_inline]] inline Scaled MulRounded(Scaled a, Scaled b, bool up) {
    uint64_t high, low;
    Mul64(a.m, b.m, &high, &low);
    Scaled r;
    bool inexact;
    if ((high >> 63) != 0) {
        r = {high, a.x + b.x + 64};
        inexact = low != 0;
    } else {
        r = {(high << 1) | (low >> 63), a.x + b.x + 63};
        inexact = (low << 1) != 0;
    }
    if (up && inexact && ++r.m == 0) r = {kTopBit, r.x + 1};
    return r;
}

// lower <= value <= upper, and value < upper when strict.
struct Interval {
    Scaled lower, upper;
    bool strict;
};

// The base's interval from its leading 64 bits (len limbs, top limb non-zero).
Interval Enclose(const Limb* a, uint32_t len) {
    if (len <= 2) {
        const uint64_t w = len == 1 ? a[0] : a[0] | uint64_t(a[1]) << 32;
        const int shift = __builtin_clzll(w);
        const Scaled s = {w << shift, -int64_t(shift)};
        return {s, s, false};
    }
    const uint32_t top = len - 1;
    const int lead = __builtin_clz(a[top]);
    const uint64_t high = uint64_t(a[top]) << 32 | a[top - 1];
    const uint64_t next = a[top - 2];
    const uint64_t m = lead == 0 ? high : (high << lead) | (next >> (32 - lead));
    // the bits of next below the mantissa, and every limb under next
    bool inexact = Limb(next << lead) != 0;
    for (uint32_t i = 0; i + 2 < top && !inexact; ++i) inexact = a[i] != 0;
    const Scaled lower = {m, int64_t(32) * (top - 1) - lead};
    if (!inexact) return {lower, lower, false};
    Scaled upper = {m + 1, lower.x};
    if (upper.m == 0) upper = {kTopBit, lower.x + 1};
    return {lower, upper, true};
}

// x = x y; inlined, so that the walks keep both ends in registers.
[[gnu::always_inline]] inline void MultiplyBy(Interval& x, const Interval& y) {
    x.lower = MulRounded(x.lower, y.lower, false);
    x.upper = MulRounded(x.upper, y.upper, true);
    x.strict = x.strict || y.strict;
}

// A real number m 2^x >= 1 lies in [2^(63 + x), 2^(64 + x)).
uint64_t LowBits(const Interval& v) { return uint64_t(v.lower.x + 64); }
uint64_t HighBits(const Interval& v) {
    return uint64_t(v.upper.x + 64) - (v.strict && v.upper.m == kTopBit ? 1 : 0);
}

uint32_t LimbsFor(uint64_t bits) { return uint32_t((bits + 31) / 32); }

int TopBitIndex(Limb e) { return 31 - __builtin_clz(e); }

int BitCount(Limb e) {
    int count = 0;
    for (; e != 0; e &= e - 1) ++count;
    return count;
}

size_t Max(size_t x, size_t y) { return x > y ? x : y; }

}  // namespace

void LimbsPowBits(const Limb* a, uint32_t len, Limb k, uint64_t* low, uint64_t* high) {
    if (k == 0) {
        *low = *high = 1;
        return;
    }
    const Interval b = Enclose(a, len);
    Interval x = b;
    for (int bit = TopBitIndex(k) - 1; bit >= 0; --bit) {
        MultiplyBy(x, x);
        if (((k >> bit) & 1u) != 0) MultiplyBy(x, b);
    }
    *low = LowBits(x);
    *high = HighBits(x);
}

// Walks the same bits as LimbsPow with the interval in place of x, taking
// the widest run each write may need and the largest scratch each product
// may ask for at either end of its possible length.
void LimbsPowSizes(const Limb* a, uint32_t len, Limb e, size_t* destLimbs, size_t* scratchLimbs) {
    // a^k has at most k bits(a) bits, so every write of the walk fits in
    // `bound` + 1 limbs.  When even the longest square and product need no
    // scratch, no shorter one does (the schoolbook rows take every run
    // whose shorter factor is below the Karatsuba threshold).
    const uint64_t baseBits = LimbsBitLength(a, len);
    const size_t bound = size_t((baseBits * e + 31) / 32);
    if (LimbsMulScratch(uint32_t(bound / 2 + 1), uint32_t(bound / 2 + 1)) == 0 &&
        (len <= 2 || LimbsMulScratch(uint32_t(bound), len) == 0)) {
        *destLimbs = *scratchLimbs = bound + 2;
        return;
    }
    const Interval b = Enclose(a, len);
    Interval x = b;
    size_t room = len, scratch = 0;
    for (int bit = TopBitIndex(e) - 1; bit >= 0; --bit) {
        uint32_t shortest = LimbsFor(LowBits(x)), longest = LimbsFor(HighBits(x));
        for (uint32_t n = shortest; n <= longest; ++n) scratch = Max(scratch, LimbsMulScratch(n, n));
        room = Max(room, 2 * size_t(longest));
        MultiplyBy(x, x);
        if (((e >> bit) & 1u) == 0) continue;
        shortest = LimbsFor(LowBits(x));
        longest = LimbsFor(HighBits(x));
        if (len > 2) {
            for (uint32_t n = shortest; n <= longest; ++n) scratch = Max(scratch, LimbsMulScratch(n, len));
        }
        room = Max(room, size_t(longest) + len);
        MultiplyBy(x, b);
    }
    *destLimbs = room;
    *scratchLimbs = room + scratch;
}

uint32_t LimbsPow(const Limb* a, uint32_t lenA, Limb e, Limb* dest, size_t room, Limb* scratch) {
    Limb* other = scratch;
    Limb* productScratch = scratch + room;

    // Writes that move x to the other run: every square, and with a base of
    // two limbs or more every product; a one-limb base multiplies in place.
    const int top = TopBitIndex(e);
    int moves = top;
    if (lenA >= 2) moves += BitCount(e) - 1;
    Limb* x = (moves % 2 == 0) ? dest : other;
    Limb* y = (moves % 2 == 0) ? other : dest;

    if (lenA <= 2) {
        x[0] = a[0];
        if (lenA == 2) x[1] = a[1];
    } else {
        memcpy(x, a, lenA * sizeof(Limb));
    }
    uint32_t len = lenA;
    for (int bit = top - 1; bit >= 0; --bit) {
        // both factors' top limbs are non-zero: a product of m and n limbs
        // has m + n or m + n - 1
        if (len <= 2) {  // the first squares of a short base, in registers
            const uint64_t w = len == 1 ? x[0] : x[0] | uint64_t(x[1]) << 32;
            uint64_t high, low;
            Mul64(w, w, &high, &low);
            y[0] = Limb(low);
            y[1] = Limb(low >> 32);
            if (len == 2) {
                y[2] = Limb(high);
                y[3] = Limb(high >> 32);
            }
        } else {
            LimbsSqrFast(x, y, len, productScratch);
        }
        len = 2 * len - (y[2 * len - 1] == 0 ? 1 : 0);
        Limb* t = x;
        x = y;
        y = t;
        if (((e >> bit) & 1u) == 0) continue;
        if (lenA == 1) {
            LimbsMulLimbInPlace(x, a[0], len);
            if (x[len] != 0) ++len;
            continue;
        }
        if (lenA == 2) {
            LimbsMulBasecase(x, a, y, len, 2);
        } else {
            LimbsMulFast(x, a, y, len, lenA, productScratch);
        }
        len += lenA;
        if (y[len - 1] == 0) --len;
        t = x;
        x = y;
        y = t;
    }
    return len;
}

}  // namespace ostrevan
