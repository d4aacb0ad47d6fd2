// SPDX-License-Identifier: MIT
// The decimal digit count of a limb run, without converting it.
/*
 * Digits from the bit length
 * ==========================
 *
 * A number a of b bits, 2^(b - 1) <= a < 2^b, has d digits exactly when
 * 10^(d - 1) <= a < 10^d.  Let k be the largest exponent with 10^k < 2^b
 * (no power of ten above 1 is a power of two, so the inequality is strict
 * either way).  10^(k + 1) is at least 2^b, above a, so a has k or k + 1
 * digits, k + 1 when a >= 10^k:
 *
 * - when 10^k has fewer than b bits, 10^k < 2^(b - 1) <= a: k + 1 digits;
 * - otherwise 10^k has b bits, like a, and only a comparison decides.  As
 *   the bit lengths of 10^1, 10^2, ... step by 3 or 4, this is the case for
 *   about log10(2), some 30 percent, of all bit lengths.
 *
 * k comes from b log10 2 in 32-bit fixed point, which is at most one too
 * small, and is put right with the bit lengths of the powers of ten that
 * the decimal conversion plans its runs by (LimbsPowerOfTenBits).
 *
 * The leading bits.  With 10^k of b bits, 10^k = 2^(b - 1 + t) for the
 * fraction t of k log2 10, and a = 2^(b - 1) m with m in [1, 2) known from
 * a's leading 64 bits to within 2^-63.  Comparing log2 m with t, both within
 * 2^-37 (t from 64-bit fixed point, times k < 2^26; log2 in double precision),
 * decides unless the two lie within 2^-32 of each other: only numbers that
 * close to 10^k, such as 10^k - 1 and 10^k + 1, go further.  For every k
 * below 41 million (runs of up to 2^22 limbs) k log2 10 lies farther than
 * k 2^-59 from the integer below it (checked in 100-bit fixed point), so
 * neither the bit lengths nor t ever round across an integer.
 *
 * The exact comparison.  10^k = 5^k 2^k, so a >= 10^k exactly when
 * floor(a / 2^k) >= 5^k: the power needs no factor of two, and the run a
 * shifted right by k bits is compared with it limb by limb as it is read.
 * 5^k, about 0.7 b bits, comes from LimbsPow: a few fast squares, the last
 * of about a third of a's length, which is far less than a conversion.
 *
 * Numbers below 2^64 are counted against a table of the powers.
 */
#include <math.h>

#include "limbs/limbs.h"

namespace ostrevan {
namespace {

constexpr uint64_t kTenPowers[20] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

uint32_t WordDigits(uint64_t v) {
    uint32_t digits = 1;
    while (digits < 20 && v >= kTenPowers[digits]) ++digits;
    return digits;
}

// floor(log10(2) 2^32).
constexpr uint64_t kLog10Of2Fixed = 0x4d104d42u;
// floor((log2(10) - 3) 2^64): the fraction of k log2 10 is that of k times it.
constexpr uint64_t kLog2Of10FractionFixed = 0x5269e12f346e2bf9ull;

// The fraction of k log2 10, to within k 2^-64.
double FractionOfPowerBits(uint32_t k) {
    const uint64_t high = uint64_t(k) * (kLog2Of10FractionFixed >> 32);
    const uint64_t low = uint64_t(k) * (kLog2Of10FractionFixed & 0xFFFFFFFFu);
    return ldexp(double((high << 32) + low), -64);
}

// a's leading 64 bits, a of bits > 64 bits.
uint64_t LeadingWord(const Limb* a, uint32_t len, uint64_t bits) {
    const uint32_t lead = uint32_t(32 * uint64_t(len) - bits);
    const uint64_t high = uint64_t(a[len - 1]) << 32 | a[len - 2];
    return lead == 0 ? high : (high << lead) | (a[len - 3] >> (32 - lead));
}

// Where a's digit count stands after its bit length and leading bits.
struct Estimate {
    uint32_t digits;  // the count, or 0 when a must be compared with 10^power
    uint32_t power;
};

constexpr double kUndecided = 1.0 / 4294967296.0;  // 2^-32

Estimate EstimateOf(const Limb* a, uint32_t len) {
    if (len <= 2) {
        const uint64_t v = len == 1 ? a[0] : uint64_t(a[1]) << 32 | a[0];
        return {WordDigits(v), 0};
    }
    const uint64_t bits = LimbsBitLength(a, len);
    uint32_t k = uint32_t(bits * kLog10Of2Fixed >> 32);
    if (LimbsPowerOfTenBits(k + 1) <= bits) ++k;
    // 10^k < 2^bits here, and 10^(k + 1) > 2^bits
    if (LimbsPowerOfTenBits(k) < bits) return {k + 1, 0};
    const double leading = log2(ldexp(double(LeadingWord(a, len, bits)), -63));
    const double t = FractionOfPowerBits(k);
    if (leading > t + kUndecided) return {k + 1, 0};
    if (leading < t - kUndecided) return {k, 0};
    return {0, k};
}

// Compares floor(a / 2^shift) with p (plen limbs, top limb non-zero): -1, 0
// or 1.  a has len limbs, top limb non-zero.
int32_t CompareShifted(const Limb* a, uint32_t len, uint64_t shift, const Limb* p, uint32_t plen) {
    const uint64_t bits = LimbsBitLength(a, len);
    const uint64_t pbits = LimbsBitLength(p, plen);
    if (bits <= shift || bits - shift != pbits) return bits <= shift || bits - shift < pbits ? -1 : 1;
    const uint32_t q = uint32_t(shift / 32), r = uint32_t(shift % 32);
    for (uint32_t i = plen; i-- > 0;) {
        const Limb low = a[q + i] >> r;
        const Limb high = r != 0 && q + i + 1 < len ? a[q + i + 1] << (32 - r) : 0;
        const Limb limb = low | high;
        if (limb != p[i]) return limb < p[i] ? -1 : 1;
    }
    return 0;
}

const Limb kFive = 5;

}  // namespace

size_t LimbsDecimalLengthScratch(const Limb* a, uint32_t len) {
    const Estimate e = EstimateOf(a, len);
    if (e.digits != 0) return 0;
    size_t dest, scratch;
    LimbsPowSizes(&kFive, 1, e.power, &dest, &scratch);
    return dest + scratch;
}

uint32_t LimbsDecimalLength(const Limb* a, uint32_t len, Limb* scratch) {
    const Estimate e = EstimateOf(a, len);
    if (e.digits != 0) return e.digits;
    size_t dest, rest;
    LimbsPowSizes(&kFive, 1, e.power, &dest, &rest);
    const uint32_t plen = LimbsPow(&kFive, 1, e.power, scratch, dest, scratch + dest);
    return CompareShifted(a, len, e.power, scratch, plen) >= 0 ? e.power + 1 : e.power;
}

}  // namespace ostrevan
