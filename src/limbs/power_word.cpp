// Powers of a base of one machine word or two.
//
// The power is built from the top exponent bit down: x starts as the base,
// and each lower bit squares x and, when the bit is set, multiplies it by the
// base.  The squares are the fast products; the multiplications by a one- or
// two-limb base are linear passes, so the whole costs little more than the
// last square, of half the result's length.  x moves between two runs, the
// destination and the first part of the scratch block, and starts in the run
// that makes the last write land in the destination.
//
// The caller also needs bit lengths of powers before making them: the length
// of the product of a walk it does not run, and the sizes of the runs here.
// A power's bit length comes from the power of its leading 64 bits, carried
// as an interval: a lower mantissa rounded down at every product and an
// upper one rounded up, each with its binary exponent.  A square doubles the
// relative width, so after the 32 squarings of the longest walk the two
// still agree to about 2^-30: both ends give the same bit length unless the
// power lies that close to a power of two, which only a power-of-two base
// reaches exactly, and that one is carried without any rounding at all.
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {

namespace {

// m 2^x, with m in [2^63, 2^64).
struct Scaled {
    uint64_t m;
    int64_t x;
};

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
Scaled MulRounded(Scaled a, Scaled b, bool up) {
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
    if (up && inexact && ++r.m == 0) r = {uint64_t(1) << 63, r.x + 1};
    return r;
}

// lower <= value <= upper.
struct Interval {
    Scaled lower, upper;
};

Interval Exact(uint64_t w) {
    const int shift = __builtin_clzll(w);
    Scaled s = {w << shift, -int64_t(shift)};
    return {s, s};
}

Interval Product(const Interval& a, const Interval& b) {
    return {MulRounded(a.lower, b.lower, false), MulRounded(a.upper, b.upper, true)};
}

// A real number m 2^x >= 1 lies in [2^(63 + x), 2^(64 + x)).
uint64_t Bits(Scaled s) { return uint64_t(s.x + 64); }

uint32_t LimbsFor(uint64_t bits) { return uint32_t((bits + 31) / 32); }

uint32_t TopBitIndex(Limb e) { return LimbBitLength(e) - 1; }

bool IsTwoLimbs(uint64_t base) { return (base >> 32) != 0; }

}  // namespace

void LimbsPowWordBits(uint64_t base, Limb k, uint64_t* low, uint64_t* high) {
    if (k == 0) {
        *low = *high = 1;
        return;
    }
    const Interval b = Exact(base);
    Interval x = b;
    for (int bit = int(TopBitIndex(k)) - 1; bit >= 0; --bit) {
        x = Product(x, x);
        if (((k >> bit) & 1u) != 0) x = Product(x, b);
    }
    *low = Bits(x.lower);
    *high = Bits(x.upper);
}

// Walks the same bits as LimbsPowOddWord with the interval in place of x,
// taking the widest run each write may need and the largest scratch each
// square may ask for at either end of its possible length.
void LimbsPowOddWordSizes(uint64_t base, Limb e, size_t* destLimbs, size_t* scratchLimbs) {
    // base^k has at most k bits(base) bits, so a square of base^k writes at
    // most `bound` + 1 limbs and a product `bound` + 2.  When even that
    // length squares without scratch, every shorter one does.
    const size_t bound = (uint64_t(64 - __builtin_clzll(base)) * e + 31) / 32;
    if (LimbsMulScratch(uint32_t(bound / 2 + 1), uint32_t(bound / 2 + 1)) == 0) {
        *destLimbs = *scratchLimbs = bound + 2;
        return;
    }
    const Interval b = Exact(base);
    Interval x = b;
    size_t room = 2, scratch = 0;
    for (int bit = int(TopBitIndex(e)) - 1; bit >= 0; --bit) {
        const uint32_t shortest = LimbsFor(Bits(x.lower)), longest = LimbsFor(Bits(x.upper));
        for (uint32_t len = shortest; len <= longest; ++len) {
            const size_t s = LimbsMulScratch(len, len);
            if (s > scratch) scratch = s;
        }
        if (2 * size_t(longest) > room) room = 2 * size_t(longest);
        x = Product(x, x);
        if (((e >> bit) & 1u) != 0) x = Product(x, b);
    }
    // a product by the base writes its length and two more limbs at most
    const size_t last = size_t(LimbsFor(Bits(x.upper))) + 2;
    if (last > room) room = last;
    *destLimbs = room;
    *scratchLimbs = room + scratch;
}

uint32_t LimbsPowOddWord(uint64_t base, Limb e, Limb* dest, size_t room, Limb* scratch) {
    Limb* other = scratch;
    Limb* productScratch = scratch + room;
    const bool twoLimbs = IsTwoLimbs(base);
    const Limb b[2] = {Limb(base), Limb(base >> 32)};

    // Writes that move x to the other run: every square, and with a
    // two-limb base every product; a one-limb base multiplies in place.
    const int top = int(TopBitIndex(e));
    uint32_t moves = uint32_t(top);
    if (twoLimbs) moves += uint32_t(__builtin_popcount(e)) - 1;
    Limb* x = (moves % 2 == 0) ? dest : other;
    Limb* y = (moves % 2 == 0) ? other : dest;

    x[0] = b[0];
    x[1] = b[1];
    uint32_t len = twoLimbs ? 2 : 1;
    for (int bit = top - 1; bit >= 0; --bit) {
        LimbsSqrFast(x, y, len, productScratch);
        len = LimbsUsed(y, 2 * len);
        Limb* t = x;
        x = y;
        y = t;
        if (((e >> bit) & 1u) == 0) continue;
        if (!twoLimbs) {
            LimbsMulLimbInPlace(x, b[0], len);
            if (x[len] != 0) ++len;
        } else {
            LimbsMulBasecase(x, b, y, len, 2);
            len = LimbsUsed(y, len + 2);
            t = x;
            x = y;
            y = t;
        }
    }
    return len;
}

}  // namespace ostrevan
