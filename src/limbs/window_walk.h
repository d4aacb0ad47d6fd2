// SPDX-License-Identifier: MIT
// The walk of the modular powers over the exponent's bits by windows, for
// any arithmetic that multiplies and squares residues in place (the
// Montgomery form of montgomery.cpp, the truncated products modulo 2^k of
// modpow_even.cpp).
//
// The exponent is walked from the low bit up, as the step-by-step power does,
// so that the two values its last step multiplies come out separately: the
// running square x = p^(2^count) and the product of everything below.  The
// bits below are cut into windows from the low end (Yao's method with
// sliding windows): a window starts at the lowest set bit not yet taken and
// spans k bits, so its digit d is odd, and it multiplies the running square
// at its start into bucket[d].  Zero bits between windows only square.  The
// total is then the product of bucket[d]^d over the odd d; with the buckets
// B_0 .. B_h for d = 1, 3, .., 2h + 1 it is T^2 A_0, where A_j is the
// product of the buckets from j up and T the product of A_1 .. A_h: B_j
// appears in j of those A, so T^2 A_0 holds it 2j + 1 times.  From the top
// bucket down, one multiplication extends A and one multiplies it into T.
// A walk of c bits costs c squarings, about c / (k + 1) multiplications
// into the buckets (a window and, on average, one zero bit after it) and
// 2^k + 2 for the total, the first touch of every bucket and product being
// a copy.
#pragma once

#include "limbs/words.h"

namespace ostrevan {

// Window width for a walk over `bits` exponent bits on residues of n words:
// bits / (k + 1) + 2^k multiplications is smallest there; k and k + 1 cost
// the same at bits = 2^k (k + 1) (k + 2).  Seven bits (64 buckets) are
// always allowed, up to ten (512 buckets) while the buckets stay within
// 4 MB: 8, 9 and 10 bits from 9217, 23041 and 56321 exponent bits, which
// made ModPow 2% faster at 65536 bits than seven at most, the buckets
// 4 MB there.
constexpr uint32_t kMaxWindowBits = 10;
constexpr size_t kMaxWindowBuckets = size_t(1) << (kMaxWindowBits - 1);
constexpr uint32_t kAlwaysWindowBits = 7;
constexpr size_t kWindowBucketBytes = size_t(4) << 20;
inline uint32_t WindowBits(uint32_t bits, size_t n) {
    uint32_t k = 1;
    while (k < kMaxWindowBits && bits > (uint32_t(1) << k) * (k + 1) * (k + 2)) {
        if (k >= kAlwaysWindowBits && (size_t(1) << k) * n * sizeof(Word) > kWindowBucketBytes) break;
        ++k;
    }
    return k;
}

// Words of the buckets for a walk over `bits` bits on residues of n words.
inline size_t WindowBucketWords(uint32_t bits, size_t n) { return (size_t(1) << (WindowBits(bits, n) - 1)) * n; }

// Walks the `count` bits of e from bit firstBit up (E their value): x
// becomes x^(2^count) and total x^E, both of `ring.n` words; buckets holds
// WindowBucketWords(count, n) words and acc n.  Returns false for E = 0,
// total then untouched.  The ring offers n, Mul(r, a, b) (r may be a or b)
// and Sqr(r) (in place).  Without wantPower x is left to the walk's
// scratch, and the squarings after the last window are not made.
template <class Ring>
bool WalkByWindows(const Ring& ring, const Limb* e, uint32_t firstBit, uint32_t count, Word* x, Word* buckets,
                   Word* acc, Word* total, bool wantPower = true) {
    const size_t n = ring.n;
    const uint32_t k = WindowBits(count, n);
    const size_t bucketCount = size_t(1) << (k - 1);
    // into = into factor, where the first touch (*have still false) is a copy
    auto multiplyInto = [&ring, n](Word* into, bool* have, const Word* factor) {
        if (*have) {
            ring.Mul(into, into, factor);
        } else {
            WordsCopy(into, factor, n);
            *have = true;
        }
    };

    // bucket[(d - 1) / 2] collects the running square at the start of every
    // window of digit d
    bool present[kMaxWindowBuckets] = {};
    auto bitAt = [e, firstBit](uint32_t i) { return (e[(firstBit + i) / 32] >> ((firstBit + i) % 32)) & 1u; };
    for (uint32_t at = 0; at < count;) {
        if (bitAt(at) == 0) {
            ring.Sqr(x);
            ++at;
            continue;
        }
        const uint32_t width = count - at < k ? count - at : k;
        uint32_t d = 0;
        for (uint32_t b = 0; b < width; ++b) d |= bitAt(at + b) << b;
        // d is odd: the window starts at a set bit
        multiplyInto(buckets + (d / 2) * n, &present[d / 2], x);
        at += width;
        if (!wantPower && at == count) break;
        for (uint32_t s = 0; s < width; ++s) ring.Sqr(x);
    }

    // total = T^2 A_0 (see above): acc runs through A_h .. A_0, total
    // collects A_h .. A_1
    bool haveAcc = false, haveTotal = false;
    for (size_t j = bucketCount; j-- > 0;) {
        if (present[j]) multiplyInto(acc, &haveAcc, buckets + j * n);
        if (j != 0 && haveAcc) multiplyInto(total, &haveTotal, acc);
    }
    if (haveTotal) ring.Sqr(total);  // total holds something only once acc does
    if (haveAcc) multiplyInto(total, &haveTotal, acc);
    return haveTotal;
}

}  // namespace ostrevan
