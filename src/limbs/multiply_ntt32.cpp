// SPDX-License-Identifier: MIT
// The transform product of the 32-bit builds: a number-theoretic transform
// on 32-bit words.
//
// The same convolution as multiply_ntt.cpp, shaped for a processor whose
// registers hold 32 bits: there a product of two 64-bit residues costs four
// multiplications and their carries, here a residue is one register and a
// product one `mul`.  The operands are read as polynomials in x = 2^32, one
// limb per coefficient, and a b is their convolution c evaluated at 2^32,
// computed by transforms of a power-of-two length N >= na + nb - 1 modulo
// three primes p = k 2^23 + 1 below 2^30 and rebuilt coefficient by
// coefficient by the Chinese remainder theorem.
//
// How long a product can be, and why three primes: the primes have roots of
// unity of order 2^23 and no more, so a transform has at most 2^23
// coefficients and a product at most 2^23 limbs (32 MiB), 2^22 limbs for the
// shorter operand.  A coefficient of c is then a sum of at most 2^22
// products below 2^64, so below 2^86, and the three primes multiply to
// more than 2^89: the residues fix it exactly.  Longer products do occur in
// a 32-bit address space (up to about 2^28 limbs), but there the Toom
// products above the transform cut them into pieces within its reach: one
// level of Toom-4 costs a few percent at those lengths, where a fourth
// prime, which reaching 2^28 limbs would need (a coefficient below 2^92),
// would cost a third more on every transform product.  The
// dispatcher (multiply_fast.cpp) keeps to kNtt32MaxProductLimbs.
//
// Arithmetic: every prime is below 2^30, so 4p fits a word and the
// butterflies reduce lazily exactly as the 64-bit transform's do: values
// below 4p forward and 2p inverse, twiddle factors by Shoup's method (a
// precomputed quotient floor(t 2^32 / p): one high and two low products,
// a result below 2p), Montgomery's MontMul(a, b) = a b / 2^32 mod p for the
// pointwise products, the tables and the recombination.  The structure is
// also the 64-bit transform's, which its essay explains at length: the one
// twiddle table T[k] = W^brev(k) read by every stage, the forward stages
// stopping at pairs (residues modulo x^2 - T[k]^2) whose products are taken
// with three multiplications, the inverse reading -1 / T[k] from the same
// table (Mirror), zero padding replacing the first stages by copies, two
// stages per pass, depth first by cache blocks with the last operand's
// products and narrow inverse stages inside each block, and the last quarter
// left out for products of at most 3N / 4 coefficients.  Its own: products
// up to 1/8 past a power of two wrap around the transform of that power
// (see Layout), which takes a third off their time.
//
// Memory: the twiddle table (N / 2 words), two transform buffers of N words
// (and the wrapped top), the residues of the second prime, na + nb - 1
// words (those of the first wait in the destination), and for a wrapped
// product the small transform's two buffers.
//
// Cost, measured on i386 (n by n limbs, the product filling its
// transform): 0.98, 0.96, 0.86 and 0.73 times the time of GMP's 32-bit
// mpn_mul_n at n = 4096, 8192, 16384 and 65536, squares 1.14, 1.09, 0.98
// and 0.78 times mpn_sqr's; 0.31 times the 64-bit transform's time there.
// On x86-64 it takes 1.6 to 1.8 times the 64-bit transform's, which that
// build keeps.  NttPays in multiply_fast.cpp says where it takes over from
// the Toom products.
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {
namespace {

// --- 32-bit arithmetic ----------------------------------------------------------------

inline uint32_t MulHigh(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) * b) >> 32); }

// --- compile-time number theory (only ever evaluated by the compiler) -------------------

constexpr uint32_t PowModSlow(uint32_t a, uint32_t e, uint32_t p) {
    uint64_t r = 1 % p, x = a % p;
    for (; e; e >>= 1) {
        if (e & 1) r = r * x % p;
        x = x * x % p;
    }
    return uint32_t(r);
}

constexpr uint32_t InverseMod2To32(uint32_t p) {
    uint32_t x = p;  // right to 3 bits for odd p; each step doubles them
    for (int i = 0; i < 4; ++i) x *= 2 - p * x;
    return x;
}

constexpr uint32_t kLogMaxTransform = 23;

struct SmallPrime {
    uint32_t p;
    uint32_t pinv;  // p^-1 mod 2^32
    uint32_t one;   // R = 2^32 mod p: 1 in Montgomery form
    uint32_t rr;    // R^2 mod p
    uint32_t root;  // of order 2^23, Montgomery form
};

constexpr SmallPrime MakePrime(uint32_t k, uint32_t nonResidue) {
    uint32_t p = (k << kLogMaxTransform) + 1;
    uint32_t one = uint32_t((uint64_t(1) << 32) % p);
    // A quadratic non-residue to the power k has order exactly 2^23.
    uint32_t root = PowModSlow(nonResidue, k, p);
    return SmallPrime{p, InverseMod2To32(p), one, uint32_t(uint64_t(one) * one % p), uint32_t(uint64_t(root) * one % p)};
}

constexpr SmallPrime kPrimes[3] = {
    MakePrime(119, 3),
    MakePrime(107, 3),
    MakePrime(105, 13),
};

constexpr bool HasOrderExactly2To23(const SmallPrime& q) {
    uint32_t plain = uint32_t(uint64_t(q.root) * PowModSlow(q.one, q.p - 2, q.p) % q.p);
    return PowModSlow(plain, uint32_t(1) << (kLogMaxTransform - 1), q.p) == q.p - 1;
}
static_assert(HasOrderExactly2To23(kPrimes[0]) && HasOrderExactly2To23(kPrimes[1]) &&
                  HasOrderExactly2To23(kPrimes[2]),
              "the roots of unity must have order 2^23");
static_assert(kPrimes[0].p < (uint32_t(1) << 30) && kPrimes[1].p < kPrimes[0].p && kPrimes[2].p < kPrimes[1].p &&
                  kPrimes[0].p < 2 * kPrimes[2].p,
              "lazy reduction needs 4p < 2^32; the recombination needs p0 < 2 p1, 2 p2");
static_assert(kNtt32MaxProductLimbs == size_t(1) << kLogMaxTransform, "the longest transform is the dispatcher's limit");

// --- arithmetic modulo p -------------------------------------------------------------

// a b / R mod p in [0, p), for a b < p R.
inline uint32_t MontMul(uint32_t a, uint32_t b, uint32_t p, uint32_t pinv) {
    uint64_t t = uint64_t(a) * b;
    uint32_t hi = uint32_t(t >> 32);
    uint32_t mpHi = MulHigh(uint32_t(t) * pinv, p);
    uint32_t r = hi - mpHi;
    return hi < mpHi ? r + p : r;
}

// Where x is a difference lifted by a multiple of p, the lift is added
// before the subtraction, u + 2p - v rather than u - v + 2p: gcc 12 at -O3
// for i386 takes ReduceBelow(u - v + 2p, 2p) for u - v, wrongly, when it
// has inlined the Montgomery products that made u and v.
inline uint32_t ReduceBelow(uint32_t x, uint32_t bound) { return x >= bound ? x - bound : x; }

// A twiddle factor t beside t' = floor(t 2^32 / p); from t's Montgomery form
// w, t' = -w / p mod 2^32.  y t - floor(y t' / 2^32) p lies in [0, 2p).
struct Twiddle {
    uint32_t t, shoup;
};

inline uint32_t MulTwiddle(uint32_t y, Twiddle w, uint32_t p) { return y * w.t - MulHigh(y, w.shoup) * p; }

inline Twiddle TwiddleAt(const uint32_t* table, size_t k) { return Twiddle{table[2 * k], table[2 * k + 1]}; }

inline Twiddle TwiddleOfForm(uint32_t w, const SmallPrime& q) {
    return Twiddle{MontMul(w, 1, q.p, q.pinv), uint32_t(0) - w * q.pinv};
}

// --- transforms -------------------------------------------------------------------------

constexpr uint32_t kLogCacheBlock = 13;  // 32 KiB of words: the level-1 data cache

// One forward stage on a block of 2h words with twiddle t; values below 4p.
inline void ForwardButterflies(uint32_t* y, size_t h, Twiddle t, uint32_t p) {
    uint32_t p2 = 2 * p;
    for (size_t j = 0; j < h; ++j) {
        uint32_t u = ReduceBelow(y[j], p2);
        uint32_t v = MulTwiddle(y[j + h], t, p);
        y[j] = u + v;
        y[j + h] = u + p2 - v;
    }
}

// The inverse of ForwardButterflies times 2, given n = -1 / t; values below 2p.
inline void InverseButterflies(uint32_t* y, size_t h, Twiddle n, uint32_t p) {
    uint32_t p2 = 2 * p;
    for (size_t j = 0; j < h; ++j) {
        uint32_t u = y[j], v = y[j + h];
        y[j] = ReduceBelow(u + v, p2);
        y[j + h] = MulTwiddle(v + p2 - u, n, p);
    }
}

// Two forward stages at once on a block of 4q words: the block's (twiddle
// t) and its halves' (t0, t1).
inline void ForwardButterflies4(uint32_t* y, size_t q, Twiddle t, Twiddle t0, Twiddle t1, uint32_t p) {
    uint32_t p2 = 2 * p;
    for (size_t j = 0; j < q; ++j) {
        uint32_t u0 = ReduceBelow(y[j], p2), u1 = ReduceBelow(y[j + q], p2);
        uint32_t v2 = MulTwiddle(y[j + 2 * q], t, p), v3 = MulTwiddle(y[j + 3 * q], t, p);
        uint32_t b0 = ReduceBelow(u0 + v2, p2), b2 = ReduceBelow(u0 + p2 - v2, p2);
        uint32_t c1 = MulTwiddle(u1 + v3, t0, p), c3 = MulTwiddle(u1 + p2 - v3, t1, p);
        y[j] = b0 + c1;
        y[j + q] = b0 + p2 - c1;
        y[j + 2 * q] = b2 + c3;
        y[j + 3 * q] = b2 + p2 - c3;
    }
}

// The inverse of ForwardButterflies4 times 4, given n = -1 / t, n0 = -1 / t0, n1 = -1 / t1.
inline void InverseButterflies4(uint32_t* y, size_t q, Twiddle n, Twiddle n0, Twiddle n1, uint32_t p) {
    uint32_t p2 = 2 * p;
    for (size_t j = 0; j < q; ++j) {
        uint32_t a0 = y[j], a1 = y[j + q], a2 = y[j + 2 * q], a3 = y[j + 3 * q];
        uint32_t b0 = ReduceBelow(a0 + a1, p2), b1 = MulTwiddle(a1 + p2 - a0, n0, p);
        uint32_t b2 = ReduceBelow(a2 + a3, p2), b3 = MulTwiddle(a3 + p2 - a2, n1, p);
        y[j] = ReduceBelow(b0 + b2, p2);
        y[j + 2 * q] = MulTwiddle(b2 + p2 - b0, n, p);
        y[j + q] = ReduceBelow(b1 + b3, p2);
        y[j + 3 * q] = MulTwiddle(b3 + p2 - b1, n, p);
    }
}

// The forward stages with blocks of 2^from down to 2^to words (from >= to
// >= 1) over x[begin, end), two at a time where it can.
void ForwardStages(uint32_t* x, size_t begin, size_t end, uint32_t from, uint32_t to, const uint32_t* roots,
                   uint32_t p) {
    uint32_t ls = from;
    if ((from - to) % 2 == 0) {
        size_t size = size_t(1) << ls;
        for (size_t at = begin; at < end; at += size) ForwardButterflies(x + at, size / 2, TwiddleAt(roots, at >> ls), p);
        --ls;
    }
    for (; ls > to; ls -= 2) {
        size_t size = size_t(1) << ls;
        for (size_t at = begin; at < end; at += size) {
            size_t k = at >> ls;
            ForwardButterflies4(x + at, size / 4, TwiddleAt(roots, k), TwiddleAt(roots, 2 * k),
                                TwiddleAt(roots, 2 * k + 1), p);
        }
    }
}

// -1 / T[k] = T[Mirror(k)] for k >= 1: each run T[2^c, 2^(c + 1)) read
// backwards (the 64-bit transform's essay derives it).
inline size_t Mirror(size_t k) {
    size_t below = k >> 1;  // every bit below the top one of k set
    for (uint32_t shift = 1; shift < 8 * sizeof(size_t); shift *= 2) below |= below >> shift;
    return k ^ below;
}

// The next block's mirror: one less within a run, the end of the next run at its start.
inline size_t NextMirror(size_t nextK, size_t mirror) { return (nextK & (nextK - 1)) == 0 ? 2 * nextK - 1 : mirror - 1; }

// The inverse stages with blocks of 2^from up to 2^to words over x[begin, end);
// minusOne is the twiddle -1.
void InverseStages(uint32_t* x, size_t begin, size_t end, uint32_t from, uint32_t to, const uint32_t* roots,
                   Twiddle minusOne, uint32_t p) {
    uint32_t ls = from;
    for (; ls < to; ls += 2) {
        size_t size = size_t(1) << (ls + 1);
        size_t at = begin, k = begin >> (ls + 1);
        if (k == 0) {  // -1 / T[0] = -1, -1 / T[1] = T[1]
            InverseButterflies4(x, size / 4, minusOne, minusOne, TwiddleAt(roots, 1), p);
            at += size;
            k = 1;
        }
        // The halves of block k are blocks 2k and 2k + 1, mirrored to 2 Mirror(k) + 1 and 2 Mirror(k).
        for (size_t m = Mirror(k); at < end; at += size, ++k, m = NextMirror(k, m)) {
            InverseButterflies4(x + at, size / 4, TwiddleAt(roots, m), TwiddleAt(roots, 2 * m + 1),
                                TwiddleAt(roots, 2 * m), p);
        }
    }
    if (ls == to) {
        size_t size = size_t(1) << ls;
        size_t at = begin, k = begin >> ls;
        if (k == 0) {
            InverseButterflies(x, size / 2, minusOne, p);
            at += size;
            k = 1;
        }
        for (size_t m = Mirror(k); at < end; at += size, ++k, m = NextMirror(k, m)) {
            InverseButterflies(x + at, size / 2, TwiddleAt(roots, m), p);
        }
    }
}

// roots[0, count) = T as twiddles, count a power of two: T[B + k] = T[k] T[B],
// T[B] a root of order 4B.
void BuildRoots(uint32_t* roots, size_t count, const SmallPrime& q) {
    uint32_t ofOrder[kLogMaxTransform + 1];  // ofOrder[j]: a root of order 2^j
    ofOrder[kLogMaxTransform] = q.root;
    for (uint32_t j = kLogMaxTransform; j > 0; --j) ofOrder[j - 1] = MontMul(ofOrder[j], ofOrder[j], q.p, q.pinv);
    // The Montgomery forms first, in the upper half of the table, then
    // spread upwards: form k moves to words 2k and 2k + 1, below every form
    // not yet read.
    uint32_t* forms = roots + count;
    forms[0] = q.one;
    for (size_t b = 1, j = 2; b < count; b *= 2, ++j) {
        for (size_t k = 0; k < b; ++k) forms[b + k] = MontMul(forms[k], ofOrder[j], q.p, q.pinv);
    }
    for (size_t k = 0; k < count; ++k) {
        Twiddle t = TwiddleOfForm(forms[k], q);
        roots[2 * k] = t.t;
        roots[2 * k + 1] = t.shoup;
    }
}

// --- operands and results ---------------------------------------------------------------

// x[0, 2^logN) = a (count limbs) modulo 4p, padded to 2^logM coefficients
// and replicated, which is what the forward stages above blocks of 2^logM
// words would make; returns logM.
uint32_t PrepareOperand(uint32_t* x, const Limb* a, size_t count, uint32_t logN, uint32_t p) {
    uint32_t logM = 1;  // the transform stops at pairs, whole polynomials of degree 1
    while ((size_t(1) << logM) < count) ++logM;
    size_t m = size_t(1) << logM;
    uint32_t p4 = 4 * p;  // a limb minus 4p is below 4p: 2^32 < 8p
    for (size_t i = 0; i < count; ++i) x[i] = ReduceBelow(a[i], p4);
    memset(x + count, 0, (m - count) * sizeof(uint32_t));
    size_t n = size_t(1) << logN;
    for (size_t at = m; at < n; at += m) memcpy(x + at, x, m * sizeof(uint32_t));
    return logM;
}

// The product of the pairs at x + j and y + j (values below 4p) modulo
// z^2 - s, s = t or -t as negate, into x + j, times 1 / R; values below 2p.
inline void PairProduct(uint32_t* x, const uint32_t* y, size_t j, Twiddle t, bool negate, const SmallPrime& q) {
    uint32_t p = q.p, p2 = 2 * p;
    // Fully reduced factors keep every product below p R, even of two sums.
    uint32_t x0 = ReduceBelow(ReduceBelow(x[j], p2), p), x1 = ReduceBelow(ReduceBelow(x[j + 1], p2), p);
    uint32_t y0 = ReduceBelow(ReduceBelow(y[j], p2), p), y1 = ReduceBelow(ReduceBelow(y[j + 1], p2), p);
    uint32_t low = MontMul(x0, y0, p, q.pinv), high = MontMul(x1, y1, p, q.pinv);
    uint32_t cross = MontMul(x0 + x1, y0 + y1, p, q.pinv);
    uint32_t twisted = MulTwiddle(high, t, p);
    x[j] = ReduceBelow(negate ? low + p2 - twisted : low + twisted, p2);
    x[j + 1] = ReduceBelow(cross + p2 - low - high, p2);
}

// The pair products over x[begin, end) and y[begin, end): block m of four
// words holds the pairs modulo z^2 - T[m] and z^2 + T[m].
void PairProducts(uint32_t* x, const uint32_t* y, size_t begin, size_t end, const uint32_t* roots,
                                    const SmallPrime& q) {
    if (end - begin == 2) PairProduct(x, y, begin, TwiddleAt(roots, begin / 4), (begin & 2) != 0, q);
    for (size_t j = begin; j + 4 <= end; j += 4) {
        Twiddle t = TwiddleAt(roots, j / 4);
        PairProduct(x, y, j, t, false, q);
        PairProduct(x, y, j + 2, t, true, q);
    }
}

// One operand's forward transform, depth first; for the last operand
// (products) with the pointwise products and the inverse on the way back.
struct Pass {
    uint32_t* x;       // the first operand's transform, then the products and the result
    uint32_t* z;       // the operand transformed: x itself for the first one or a square
    bool products;
    uint32_t logSize;  // the stages start from blocks of 2^logSize words
    const uint32_t* roots;
    Twiddle minusOne;
    const SmallPrime& q;
};

// The rest of the pass on the cache block z[base, base + 2^logBlock).
void CacheBlock(const Pass& s, size_t base, uint32_t logBlock) {
    size_t block = size_t(1) << logBlock, end = base + block;
    uint32_t from = s.logSize < logBlock ? s.logSize : logBlock;
    if (from > 1) ForwardStages(s.z, base, end, from, 2, s.roots, s.q.p);
    if (!s.products) return;
    PairProducts(s.x, s.z, base, end, s.roots, s.q);
    InverseStages(s.x, base, end, 2, logBlock, s.roots, s.minusOne, s.q.p);
}

// The pass on z[base, base + 2^logBlock): two stages of the block at a time,
// one above the cache blocks when their number is odd.
void Transform(const Pass& s, size_t base, uint32_t logBlock) {
    if (logBlock <= kLogCacheBlock) return CacheBlock(s, base, logBlock);
    uint32_t lowest = logBlock - kLogCacheBlock >= 2 ? logBlock - 1 : logBlock;
    size_t end = base + (size_t(1) << logBlock);
    if (s.logSize >= lowest) {
        ForwardStages(s.z, base, end, s.logSize < logBlock ? s.logSize : logBlock, lowest, s.roots, s.q.p);
    }
    size_t part = size_t(1) << (lowest - 1);
    for (size_t at = base; at < end; at += part) Transform(s, at, lowest - 1);
    if (s.products) InverseStages(s.x, base, end, lowest, logBlock, s.roots, s.minusOne, s.q.p);
}

// The pass when the product has at most 3N / 4 coefficients: from
// r1 = c mod x^(N/2) - 1 and r2 = c mod x^(N/4) - i (i = T[1]), with
// g = (r1lo + i r1hi - r2) / 2, c = r1 + (x^(N/2) - 1) g; scaled by the
// inverses as the full transform is, N/2 c has the quarters 2 alo - G,
// 2 ahi and G for a = N/4 r1, b = N/8 r2, G = alo + i ahi - 2b.
void TransformThreeQuarters(const Pass& s, uint32_t logN) {
    const SmallPrime& q = s.q;
    uint32_t p = q.p, p2 = 2 * p;
    size_t quarter = size_t(1) << (logN - 2), half = 2 * quarter;
    uint32_t* z = s.z;
    Twiddle i = TwiddleAt(s.roots, 1);
    if (s.logSize >= logN) ForwardButterflies(z, half, TwiddleAt(s.roots, 0), p);
    Transform(s, 0, logN - 1);
    if (s.logSize >= logN - 1) {  // the first half of block 1's stage
        for (size_t j = half; j < half + quarter; ++j) z[j] = ReduceBelow(z[j], p2) + MulTwiddle(z[j + quarter], i, p);
    }
    Transform(s, half, logN - 2);
    if (!s.products) return;
    uint32_t* x = s.x;
    for (size_t j = 0; j < quarter; ++j) {
        // All below 2p from the inverse; fully reduced, the sums stay within a word.
        uint32_t lo = ReduceBelow(x[j], p), hi = ReduceBelow(x[quarter + j], p);
        uint32_t r2 = ReduceBelow(x[half + j], p);
        uint32_t g = ReduceBelow(lo + ReduceBelow(MulTwiddle(hi, i, p), p), p);  // lo + i hi
        g = ReduceBelow(ReduceBelow(g + p2 - 2 * r2, p2), p);
        x[j] = 2 * lo + p - g;
        x[quarter + j] = 2 * hi;
        x[half + j] = g;
    }
}

// x[0, 2^logN) = the inverse transform of the pairwise products of the
// transforms of a and b modulo q, times N / 2R (only the first 3N / 4 words
// when threeQuarters).  When square, b is a and y is not used.
void Convolve(uint32_t* x, uint32_t* y, const Limb* a, size_t lenA, const Limb* b, size_t lenB, bool square,
              bool threeQuarters, uint32_t logN, const uint32_t* roots, const SmallPrime& q) {
    Twiddle minusOne = TwiddleOfForm(q.p - q.one, q);
    uint32_t logSize = PrepareOperand(x, a, lenA, logN, q.p);
    for (int pass = square ? 1 : 0; pass < 2; ++pass) {
        if (pass == 1 && !square) logSize = PrepareOperand(y, b, lenB, logN, q.p);
        Pass s{x, pass == 1 && !square ? y : x, pass == 1, logSize, roots, minusOne, q};
        if (threeQuarters) {
            TransformThreeQuarters(s, logN);
        } else {
            Transform(s, 0, logN);
        }
    }
}

struct Recombination {
    uint32_t inv0Mod1;   // 1 / p0 mod p1, Montgomery form
    uint32_t p0Mod2;     // p0 mod p2, Montgomery form
    uint32_t inv01Mod2;  // 1 / (p0 p1) mod p2, Montgomery form
    uint32_t p01Lo, p01Hi;
};

constexpr uint32_t ToForm(uint64_t plain, const SmallPrime& q) { return uint32_t(plain % q.p * q.one % q.p); }

constexpr Recombination MakeRecombination() {
    const SmallPrime& q0 = kPrimes[0];
    const SmallPrime& q1 = kPrimes[1];
    const SmallPrime& q2 = kPrimes[2];
    uint64_t p01 = uint64_t(q0.p) * q1.p;
    return Recombination{ToForm(PowModSlow(q0.p % q1.p, q1.p - 2, q1.p), q1), ToForm(q0.p, q2),
                         ToForm(PowModSlow(uint32_t(p01 % q2.p), q2.p - 2, q2.p), q2), uint32_t(p01),
                         uint32_t(p01 >> 32)};
}

constexpr Recombination kRecombination = MakeRecombination();

// R^2 / 2^logN mod p: halving modulo an odd p is a shift, after adding p to odd values.
uint32_t ScaleFor(const SmallPrime& q, uint32_t logN) {
    uint32_t x = q.rr;
    for (uint32_t i = 0; i < logN; ++i) x = (x & 1) ? (x >> 1) + (q.p >> 1) + 1 : x >> 1;
    return x;
}

// dest[0, count] = sum of c_k 2^(32 k), c_k rebuilt from its residues: r0
// from the destination's own words, r1 and r2 from the buffers (all still
// scaled by N / 2R).  Garner's form: c = r0 + p0 y1 + p0 p1 y2, y1 < p1,
// y2 < p2, below p0 p1 p2 < 2^90.
void Recombine(Limb* dest, const uint32_t* res1, const uint32_t* res2, size_t count, uint32_t logN) {
    const SmallPrime& q0 = kPrimes[0];
    const SmallPrime& q1 = kPrimes[1];
    const SmallPrime& q2 = kPrimes[2];
    const Recombination& k = kRecombination;
    uint32_t scale0 = ScaleFor(q0, logN - 1), scale1 = ScaleFor(q1, logN - 1), scale2 = ScaleFor(q2, logN - 1);
    // The carry into the coming limbs: below 2^59, so carry + r0 + p0 y1 +
    // p01Lo y2 stays below 2^63.
    uint64_t carry = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t r0 = MontMul(dest[i], scale0, q0.p, q0.pinv);
        uint32_t r1 = MontMul(res1[i], scale1, q1.p, q1.pinv);
        uint32_t r2 = MontMul(res2[i], scale2, q2.p, q2.pinv);
        uint32_t y1 = MontMul(r1 + q1.p - ReduceBelow(r0, q1.p), k.inv0Mod1, q1.p, q1.pinv);
        uint32_t t = ReduceBelow(r0, q2.p) + MontMul(y1, k.p0Mod2, q2.p, q2.pinv);  // below 2 p2
        uint32_t y2 = MontMul(r2 + 2 * q2.p - t, k.inv01Mod2, q2.p, q2.pinv);
        // p0 p1 y2 = p01Lo y2 + p01Hi y2 2^32: the latter goes to the carry.
        uint64_t sum = carry + r0 + uint64_t(q0.p) * y1 + uint64_t(k.p01Lo) * y2;
        dest[i] = Limb(sum);
        carry = (sum >> 32) + uint64_t(k.p01Hi) * y2;
    }
    dest[count] = Limb(carry);  // the product fits the destination
}

// Just past a power of two: a product whose count c exceeds N by at most
// N / 8, with operands of at most N coefficients each, is taken modulo
// x^N - 1 by a transform of N (no zero padding: the top t = c - N
// coefficients wrap onto the bottom ones) and its top t coefficients come
// from a second, small transform.  They depend only on the operands' top t
// coefficients: with a' = a[N - lenB + 1, lenA) and b' = b[N - lenA + 1,
// lenB), t coefficients each, c[N + j] = (a' b')[t - 1 + j].  Subtracting
// them from the wrapped residues leaves c[0, N).  The cost is about one
// transform of N and a small one, where the next power of two, cut to three
// quarters, would cost half as much again.
struct Layout {
    size_t countC;  // coefficients of the product: lenA + lenB - 1
    uint32_t logN;
    bool threeQuarters;  // the product has at most 3N / 4 coefficients
    size_t top;          // wrapped: the top coefficients t, else 0
    uint32_t logSmall;   // wrapped: the small transform's length
    bool smallThreeQuarters;
};

uint32_t LogLengthFor(size_t count) {
    uint32_t log = 1;
    while ((size_t(1) << log) < count) ++log;
    return log;
}

bool FitsThreeQuarters(size_t count, uint32_t log) { return log >= 3 && count * 4 <= (size_t(3) << log); }

Layout LayoutFor(uint32_t lenA, uint32_t lenB) {
    Layout l{};
    l.countC = size_t(lenA) + lenB - 1;
    l.logN = LogLengthFor(l.countC);
    l.threeQuarters = FitsThreeQuarters(l.countC, l.logN);
    size_t half = size_t(1) << (l.logN - 1);
    if (l.logN >= 4 && (l.countC - half) * 8 <= half && lenA <= half && lenB <= half) {
        l.logN -= 1;
        l.threeQuarters = false;
        l.top = l.countC - half;
        l.logSmall = LogLengthFor(2 * l.top - 1);
        l.smallThreeQuarters = FitsThreeQuarters(2 * l.top - 1, l.logSmall);
    }
    return l;
}

// x[0, t) -= the top coefficients, moved to x[N, N + t) from the small
// transform's top[0, t), times 2^shift to the large transform's scale.
void Unwrap(uint32_t* x, size_t n, const uint32_t* top, size_t t, uint32_t shift, const SmallPrime& q) {
    uint32_t p = q.p, scale = q.one;  // 2^shift in Montgomery form
    for (uint32_t i = 0; i < shift; ++i) scale = ReduceBelow(2 * scale, p);
    for (size_t j = 0; j < t; ++j) {
        uint32_t h = MontMul(top[j], scale, p, q.pinv);
        x[j] = ReduceBelow(x[j] + p - h, 2 * p);
        x[n + j] = h;
    }
}

constexpr size_t kAlignLimbs = 16;  // the word buffers start on a 64-byte line

// The twiddles T[0, N / 4) of a transform of n = N words, two words each
// (one twiddle at least).  A shorter transform reads a prefix of the same
// table: T[B + k] = T[k] T[B] does not depend on N.
size_t TableTwiddles(size_t n) { return n >= 4 ? n / 4 : 1; }

// The words after the table: the transform buffers x (N + t words: the
// wrapped top goes after the residues) and y, the second prime's residues,
// and the small transform's two buffers.
size_t BufferWords(const Layout& l) {
    size_t n = size_t(1) << l.logN, small = l.top ? size_t(1) << l.logSmall : 0;
    return 2 * n + l.top + l.countC + 2 * small;
}

}  // namespace

size_t LimbsMulNtt32Scratch(uint32_t lenA, uint32_t lenB) {
    Layout l = LayoutFor(lenA, lenB);
    return 2 * TableTwiddles(size_t(1) << l.logN) + BufferWords(l) + kAlignLimbs;
}

void LimbsMulNtt32(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch) {
    Layout l = LayoutFor(lenA, lenB);
    size_t n = size_t(1) << l.logN, t = l.top;
    bool square = a == b && lenA == lenB;
    uintptr_t address = reinterpret_cast<uintptr_t>(scratch);
    uint32_t* roots = reinterpret_cast<uint32_t*>((address + 63) & ~uintptr_t(63));
    uint32_t* x = roots + 2 * TableTwiddles(n);
    uint32_t* y = x + n + t;
    uint32_t* res1 = y + n;
    uint32_t* smallX = res1 + l.countC;
    uint32_t* smallY = smallX + (t ? size_t(1) << l.logSmall : 0);
    const Limb* topA = t ? a + (n - lenB + 1) : a;
    const Limb* topB = t ? b + (n - lenA + 1) : b;
    for (int i = 0; i < 3; ++i) {
        const SmallPrime& q = kPrimes[i];
        BuildRoots(roots, TableTwiddles(n), q);
        if (t) Convolve(smallX, smallY, topA, t, topB, t, square, l.smallThreeQuarters, l.logSmall, roots, q);
        Convolve(x, y, a, lenA, b, lenB, square, l.threeQuarters, l.logN, roots, q);
        if (t) Unwrap(x, n, smallX + t - 1, t, l.logN - l.logSmall, q);
        if (i == 0) {
            memcpy(dest, x, l.countC * sizeof(uint32_t));
        } else if (i == 1) {
            memcpy(res1, x, l.countC * sizeof(uint32_t));
        }
    }
    Recombine(dest, res1, x, l.countC, l.logN);
}

}  // namespace ostrevan
