// SPDX-License-Identifier: MIT
// The product of the longest runs: a number-theoretic transform.
//
// The operands are read as polynomials in x = 2^64 (coefficients of two
// limbs, the top one possibly one limb), so a b is the convolution c of
// their coefficient vectors evaluated at 2^64.  The convolution is computed
// exactly by transforms of a power-of-two length N >= na + nb - 1 modulo
// three primes p of the form k 2^s + 1 (s >= 53, so each has roots of unity
// of every power-of-two order we can need), and each coefficient is rebuilt
// from its three residues by the Chinese remainder theorem.
//
// Why three primes and 64-bit coefficients suffice: a coefficient of c is a
// sum of at most min(na, nb) <= 2^31 products of two coefficients below
// 2^64, so it is below 2^31 2^128 = 2^159, while the primes lie between 2^61 and
// 2^62 and their product exceeds 2^183.  The residues therefore fix every
// coefficient exactly, for any lengths a 32-bit count allows.
//
// Arithmetic modulo p is Montgomery's with R = 2^64: MontMul(a, b) = a b / R
// mod p, fully reduced, for any a b < p R; it serves the pointwise products,
// the tables and the recombination.  The butterflies multiply by fixed
// twiddle factors, stored with a precomputed quotient (Shoup's method: one
// high and two low products, a result below 2p).  Since 4p < 2^64 the
// transforms reduce lazily: values stay below 4p (forward) or 2p (inverse)
// and each butterfly needs only compares.
//
// The forward transform splits a polynomial modulo x^2h - t^2 into its
// residues modulo x^h - t and x^h + t: (u, v) -> (u + t v, u - t v) on
// coefficient pairs h apart.  Starting from x^N - 1, block k of a stage with
// B blocks has t = w^brev(k), w a root of unity of order 2B and brev the
// bit reversal of k in log2 B bits.  With T[k] = W^brev(k) for a root W of
// order N (bit reversal over log2 N - 1 bits) one table serves every stage:
// block k of any stage uses T[k].  The stages stop at blocks of two words:
// pair k is the residue, of degree 1, modulo x^2 - T[k]^2, and T[2m]^2 = T[m],
// T[2m + 1]^2 = -T[m], so block m of four words holds the residues modulo
// x^2 - T[m] and x^2 + T[m].  The pointwise products are the products of these
// residues, (x0 + x1 x)(y0 + y1 x) = x0 y0 + s x1 y1 + (x0 y1 + x1 y0) x modulo
// x^2 - s, the latter sum as (x0 + x1)(y0 + y1) - x0 y0 - x1 y1.  The order of
// the residues does not matter for them, and the inverse transform undoes
// the stages in reverse order, (u, v) -> (u + v, (u - v) / t), which takes
// the bit-reversed order back to the natural one (times N / 2, folded into
// the final scaling).  The table T[0, N / 4) is built by doubling:
// T[B + k] = T[k] T[B], T[B] = a root of order 4B.  The inverse needs no
// table of its own: -1 / T[k] is another entry of the same run T[B, 2B) (see
// Mirror), so it forms (v - u) (-1 / t) instead.
//
// Zero padding saves the first stages: an operand of m <= N / 2 coefficients
// (padded to a power of two, two at least) makes the upper half of every
// block zero, so the stages down to block size m only copy; the operand is
// replicated instead.  The stages go two at a time, a block and its halves
// in one pass over memory, and depth first: the stages of a block, then
// each of its parts to the end, so that the parts are transformed while
// they are still in the cache and each cache-sized block is brought into
// the level-1 cache once for all of its stages.  For the last operand those
// narrow stages, the pointwise products and the narrow stages of the inverse
// go together, one cache block at a time, and the inverse's stages of the
// larger blocks follow on the way back.
//
// A product of at most 3N / 4 coefficients is fixed by its residues modulo
// x^(N/2) - 1 and x^(N/4) - T[1], the first three quarters of the transform,
// so the last quarter is left out (see TransformThreeQuarters).
//
// The wrap-around product.  The transform of length N works modulo x^N - 1
// by its nature, and x = 2^64 turns that into B^2N - 1 (B = 2^32): with no
// zero padding the same pass gives a b modulo B^2N - 1, the coefficients
// above N folded onto those below, for half the price of the full product
// of 2N-limb operands.  Operands longer than the transform are folded first
// (their coefficients N apart summed modulo p); with f folds on each side a
// coefficient of the convolution is below N f_a f_b 2^128, which three
// primes still fix while N f_a f_b < 2^55.  The carry out of the top
// coefficient goes back to the bottom, since B^2N = 1 there.  A division
// whose remainder is known to be small needs only this much of the product
// of its quotient and divisor (see divide_newton.cpp).
//
// Kept transforms.  An operand multiplied by several others (the Newton
// division's reciprocal and divisor) can have its forward transforms made
// once, for all three primes, at the layout of the longest product it will
// take part in; a product with it then transforms only the other factor,
// whose pass multiplies by the kept transform where it would have used the
// first operand's, for two transforms per prime instead of three.
//
// Memory: the twiddle table (N / 2 words), two transform buffers of N words
// (one when squaring), and the residues of the second prime; those of the
// first wait in the destination, whose words are overwritten in order by the
// recombination right after they are read.
//
// Cost: three primes times three transforms of N (log2(N) - 1) / 2
// butterflies and N / 2 pair products; the time steps up with N, a power of
// two, and is about a fifth lower up to 3N / 4, so it is best just below
// either.  Measured against GMP's mpz_mul (balanced, x86-64, the product
// filling its transform): 0.95x at 16k limbs, 1.0x at 64k, 0.85x at 256k,
// 0.75x at 1M (squares: 1.35x, 1.15x, 0.95x, 0.85x); it beats the Toom
// products at a full product of 2^13 limbs, from 23/32 of one of 2^14
// (squares from 7/8), from 5/8 of one of 2^15 and always above (see
// NttPays).
#include <string.h>

#include "limbs/limbs.h"

namespace ostrevan {
namespace {

// --- 64-bit arithmetic -------------------------------------------------------------

// lo + hi 2^64 = a b.
constexpr uint64_t MulWide(uint64_t a, uint64_t b, uint64_t* hi) {
#if defined(__SIZEOF_INT128__)
    unsigned __int128 t = (unsigned __int128)a * b;
    *hi = uint64_t(t >> 64);
    return uint64_t(t);
#else
    uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return (mid << 32) | uint32_t(p00);
#endif
}

inline uint64_t MulHigh(uint64_t a, uint64_t b) {
    uint64_t hi;
    MulWide(a, b, &hi);
    return hi;
}

// --- compile-time number theory (only ever evaluated by the compiler) ---------------

constexpr uint64_t MulModSlow(uint64_t a, uint64_t b, uint64_t p) {
    uint64_t r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) % p;
        if ((b >> bit) & 1) r = (r + a) % p;
    }
    return r;
}

constexpr uint64_t PowModSlow(uint64_t a, uint64_t e, uint64_t p) {
    uint64_t r = 1 % p;
    for (; e; e >>= 1) {
        if (e & 1) r = MulModSlow(r, a, p);
        a = MulModSlow(a, a, p);
    }
    return r;
}

constexpr uint64_t InverseMod2To64(uint64_t p) {
    uint64_t x = p;  // right to 3 bits for odd p; each step doubles them
    for (int i = 0; i < 5; ++i) x *= 2 - p * x;
    return x;
}

struct NttPrime {
    uint64_t p;
    uint64_t pinv;     // p^-1 mod 2^64
    uint64_t one;      // R mod p: 1 in Montgomery form
    uint64_t rr;       // R^2 mod p: turns a plain value into Montgomery form
    uint64_t root;     // of order 2^s, Montgomery form
    uint32_t s;
};

constexpr NttPrime MakePrime(uint64_t k, uint32_t s, uint64_t nonResidue) {
    uint64_t p = (k << s) + 1;
    uint64_t one = ((uint64_t(1) << 63) % p) * 2 % p;
    // A quadratic non-residue to the power k has order exactly 2^s.
    uint64_t root = PowModSlow(nonResidue, k, p);
    return NttPrime{p, InverseMod2To64(p), one, MulModSlow(one, one, p),
                    MulModSlow(root, one, p), s};
}

constexpr NttPrime kPrimes[3] = {
    MakePrime(501, 53, 5),
    MakePrime(177, 54, 7),
    MakePrime(69, 55, 5),
};

constexpr bool HasOrderExactly2ToS(const NttPrime& q) {
    uint64_t plain = MulModSlow(q.root, PowModSlow(q.one, q.p - 2, q.p), q.p);
    return PowModSlow(plain, uint64_t(1) << (q.s - 1), q.p) == q.p - 1;
}
static_assert(HasOrderExactly2ToS(kPrimes[0]) && HasOrderExactly2ToS(kPrimes[1]) &&
                  HasOrderExactly2ToS(kPrimes[2]),
              "the roots of unity must have order 2^s");
static_assert(kPrimes[0].p < (uint64_t(1) << 62) && kPrimes[1].p > (uint64_t(1) << 61) &&
                  kPrimes[2].p > (uint64_t(1) << 61) && kPrimes[0].p < 2 * kPrimes[2].p,
              "lazy reduction needs 4p < 2^64; the recombination needs p0 < 2 p1, 2 p2");

// --- arithmetic modulo p -------------------------------------------------------------

// a b / R mod p in [0, p), for a b < p R.  m p agrees with a b in the low
// word, so their difference is (hi - mp_hi) R exactly, and both highs are below p.
inline uint64_t MontMul(uint64_t a, uint64_t b, uint64_t p, uint64_t pinv) {
    uint64_t hi;
    uint64_t lo = MulWide(a, b, &hi);
    uint64_t mpHi = MulHigh(lo * pinv, p);
    uint64_t r = hi - mpHi;
    return hi < mpHi ? r + p : r;
}

inline uint64_t ReduceBelow(uint64_t x, uint64_t bound) { return x >= bound ? x - bound : x; }

// A twiddle factor t is stored beside t' = floor(t 2^64 / p): then
// y t - floor(y t' / 2^64) p lies in [0, 2p) for any word y, and takes one
// high and two low products.  From t's Montgomery form w = t 2^64 mod p,
// t' = (t 2^64 - w) / p is an exact division, so t' = -w / p mod 2^64.
struct Twiddle {
    uint64_t t, shoup;
};

inline uint64_t MulTwiddle(uint64_t y, Twiddle w, uint64_t p) { return y * w.t - MulHigh(y, w.shoup) * p; }

// Tables hold twiddle k in words 2k and 2k + 1.
inline Twiddle TwiddleAt(const uint64_t* table, size_t k) { return Twiddle{table[2 * k], table[2 * k + 1]}; }

// The twiddle whose Montgomery form is w.
inline Twiddle TwiddleOfForm(uint64_t w, const NttPrime& q) { return Twiddle{MontMul(w, 1, q.p, q.pinv), uint64_t(0) - w * q.pinv}; }

// --- transforms -------------------------------------------------------------------------

constexpr uint32_t kLogCacheBlock = 12;  // 32 KiB of words: the level-1 data cache

// One forward stage on a block of 2h words with twiddle t; values below 4p.
inline void ForwardButterflies(uint64_t* y, size_t h, Twiddle t, uint64_t p) {
    uint64_t p2 = 2 * p;
    for (size_t j = 0; j < h; ++j) {
        uint64_t u = ReduceBelow(y[j], p2);
        uint64_t v = MulTwiddle(y[j + h], t, p);
        y[j] = u + v;
        y[j + h] = u - v + p2;
    }
}

// The inverse of ForwardButterflies times 2, given n = -1 / t; values below 2p.
inline void InverseButterflies(uint64_t* y, size_t h, Twiddle n, uint64_t p) {
    uint64_t p2 = 2 * p;
    for (size_t j = 0; j < h; ++j) {
        uint64_t u = y[j], v = y[j + h];
        y[j] = ReduceBelow(u + v, p2);
        y[j + h] = MulTwiddle(v - u + p2, n, p);
    }
}

// Two forward stages at once on a block of 4q words: the stage of the block
// (twiddle t) and those of its halves (t0, t1), with one pass over memory.
inline void ForwardButterflies4(uint64_t* y, size_t q, Twiddle t, Twiddle t0, Twiddle t1, uint64_t p) {
    uint64_t p2 = 2 * p;
    for (size_t j = 0; j < q; ++j) {
        uint64_t u0 = ReduceBelow(y[j], p2), u1 = ReduceBelow(y[j + q], p2);
        uint64_t v2 = MulTwiddle(y[j + 2 * q], t, p), v3 = MulTwiddle(y[j + 3 * q], t, p);
        uint64_t b0 = ReduceBelow(u0 + v2, p2), b2 = ReduceBelow(u0 - v2 + p2, p2);
        uint64_t c1 = MulTwiddle(u1 + v3, t0, p), c3 = MulTwiddle(u1 - v3 + p2, t1, p);
        y[j] = b0 + c1;
        y[j + q] = b0 - c1 + p2;
        y[j + 2 * q] = b2 + c3;
        y[j + 3 * q] = b2 - c3 + p2;
    }
}

// The inverse of ForwardButterflies4 times 4, given n = -1 / t, n0 = -1 / t0, n1 = -1 / t1.
inline void InverseButterflies4(uint64_t* y, size_t q, Twiddle n, Twiddle n0, Twiddle n1, uint64_t p) {
    uint64_t p2 = 2 * p;
    for (size_t j = 0; j < q; ++j) {
        uint64_t a0 = y[j], a1 = y[j + q], a2 = y[j + 2 * q], a3 = y[j + 3 * q];
        uint64_t b0 = ReduceBelow(a0 + a1, p2), b1 = MulTwiddle(a1 - a0 + p2, n0, p);
        uint64_t b2 = ReduceBelow(a2 + a3, p2), b3 = MulTwiddle(a3 - a2 + p2, n1, p);
        y[j] = ReduceBelow(b0 + b2, p2);
        y[j + 2 * q] = MulTwiddle(b2 - b0 + p2, n, p);
        y[j + q] = ReduceBelow(b1 + b3, p2);
        y[j + 3 * q] = MulTwiddle(b3 - b1 + p2, n, p);
    }
}

// The forward stages with blocks of 2^from down to 2^to words (from >= to
// >= 1) over x[begin, end), two at a time where it can.
void ForwardStages(uint64_t* x, size_t begin, size_t end, uint32_t from, uint32_t to, const uint64_t* roots,
                   const NttPrime& q) {
    uint32_t ls = from;
    if ((from - to) % 2 == 0) {
        size_t size = size_t(1) << ls;
        for (size_t at = begin; at < end; at += size) ForwardButterflies(x + at, size / 2, TwiddleAt(roots, at >> ls), q.p);
        --ls;
    }
    for (; ls > to; ls -= 2) {
        size_t size = size_t(1) << ls;
        for (size_t at = begin; at < end; at += size) {
            size_t k = at >> ls;
            ForwardButterflies4(x + at, size / 4, TwiddleAt(roots, k), TwiddleAt(roots, 2 * k), TwiddleAt(roots, 2 * k + 1), q.p);
        }
    }
}

// The inverse stages need -1 / T[k], and the table has them too: for
// 2^c <= k < 2^(c + 1), T[k] = W^j with j = 2^(L - 1 - c) (2 brev(k - 2^c) + 1)
// (bit reversals over L = log2 N - 1 and c bits), so W^-j = -W^(2^L - j)
// with 2^L - j = 2^(L - 1 - c) (2 (2^c - 1 - brev(k - 2^c)) + 1), the exponent
// of T[Mirror(k)], Mirror(k) = k xor (2^c - 1): each run T[2^c, 2^(c + 1))
// read backwards.  Only -1 / T[0] = -1 is not in the table.
inline size_t Mirror(size_t k) {
    size_t below = k >> 1;  // every bit below the top one of k set
    for (uint32_t shift = 1; shift < 8 * sizeof(size_t); shift *= 2) below |= below >> shift;
    return k ^ below;
}

// The next block's mirror: one less within a run, the end of the next run at its start.
inline size_t NextMirror(size_t nextK, size_t mirror) { return (nextK & (nextK - 1)) == 0 ? 2 * nextK - 1 : mirror - 1; }

// The inverse stages with blocks of 2^from up to 2^to words over x[begin, end);
// minusOne is the twiddle -1.
void InverseStages(uint64_t* x, size_t begin, size_t end, uint32_t from, uint32_t to, const uint64_t* roots,
                   Twiddle minusOne, const NttPrime& q) {
    uint32_t ls = from;
    for (; ls < to; ls += 2) {
        size_t size = size_t(1) << (ls + 1);
        size_t at = begin, k = begin >> (ls + 1);
        if (k == 0) {  // -1 / T[0] = -1, -1 / T[1] = T[1]
            InverseButterflies4(x, size / 4, minusOne, minusOne, TwiddleAt(roots, 1), q.p);
            at += size;
            k = 1;
        }
        // The halves of block k are blocks 2k and 2k + 1, mirrored to 2 Mirror(k) + 1 and 2 Mirror(k).
        for (size_t m = Mirror(k); at < end; at += size, ++k, m = NextMirror(k, m)) {
            InverseButterflies4(x + at, size / 4, TwiddleAt(roots, m), TwiddleAt(roots, 2 * m + 1), TwiddleAt(roots, 2 * m), q.p);
        }
    }
    if (ls == to) {
        size_t size = size_t(1) << ls;
        size_t at = begin, k = begin >> ls;
        if (k == 0) {
            InverseButterflies(x, size / 2, minusOne, q.p);
            at += size;
            k = 1;
        }
        for (size_t m = Mirror(k); at < end; at += size, ++k, m = NextMirror(k, m)) {
            InverseButterflies(x + at, size / 2, TwiddleAt(roots, m), q.p);
        }
    }
}

// roots[0, count) = T (see above) as twiddles, count a power of two.
void BuildRoots(uint64_t* roots, size_t count, const NttPrime& q) {
    // ofOrder[j] = a root of order 2^j, by squaring down from 2^s.
    uint64_t ofOrder[64];
    ofOrder[q.s] = q.root;
    for (uint32_t j = q.s; j > 0; --j) ofOrder[j - 1] = MontMul(ofOrder[j], ofOrder[j], q.p, q.pinv);
    // The Montgomery forms first, one word each, in the upper half of the table.
    uint64_t* forms = roots + count;
    forms[0] = q.one;
    for (size_t b = 1, j = 2; b < count; b *= 2, ++j) {
        uint64_t c = ofOrder[j];  // of order 4b
        for (size_t k = 0; k < b; ++k) forms[b + k] = MontMul(forms[k], c, q.p, q.pinv);
    }
    // Spread upwards: form k moves to words 2k and 2k + 1, below every form
    // not yet read.
    for (size_t k = 0; k < count; ++k) {
        Twiddle t = TwiddleOfForm(forms[k], q);
        roots[2 * k] = t.t;
        roots[2 * k + 1] = t.shoup;
    }
}

// --- operands and results ---------------------------------------------------------------

inline uint64_t Coefficient(const Limb* a, uint32_t len, size_t i) {
    uint64_t lo = a[2 * i];
    return 2 * i + 1 < len ? lo | uint64_t(a[2 * i + 1]) << 32 : lo;
}

// x[0, 2^logN) = a (count > 2^logN coefficients) modulo x^N - 1 and q: the
// coefficients N apart summed, each term below 2p and the sums below 4p, as
// the forward stages take them.  A wrap-around product's operands may be
// longer than its transform; folded, their convolution sums grow with the
// number of folds, which the recombination's bound allows for (see
// LimbsMulNttCyclic).
uint32_t FoldOperand(uint64_t* x, const Limb* a, uint32_t len, size_t count, uint32_t logN, const NttPrime& q) {
    const size_t n = size_t(1) << logN;
    const uint64_t p2 = 2 * q.p, p4 = 4 * q.p;
    for (size_t i = 0; i < n; ++i) x[i] = ReduceBelow(ReduceBelow(Coefficient(a, len, i), p4), p2);
    for (size_t at = n; at < count; at += n) {
        const size_t end = count - at < n ? count - at : n;
        for (size_t i = 0; i < end; ++i) {
            uint64_t c = ReduceBelow(ReduceBelow(Coefficient(a, len, at + i), p4), p2);
            x[i] = ReduceBelow(x[i], p2) + c;
        }
    }
    return logN;
}

// x[0, 2^logN) = a (count coefficients) modulo q, ready for the forward
// stages from blocks of 2^logM words, the returned logM: a padded to 2^logM
// coefficients and replicated, which is what the stages before would make.
uint32_t PrepareOperand(uint64_t* x, const Limb* a, uint32_t len, size_t count, uint32_t logN, const NttPrime& q) {
    if (count > (size_t(1) << logN)) return FoldOperand(x, a, len, count, logN, q);
    uint32_t logM = 1;  // the transform stops at pairs, whole polynomials of degree 1
    while ((size_t(1) << logM) < count) ++logM;
    size_t m = size_t(1) << logM;
    uint64_t p4 = 4 * q.p;
    for (size_t i = 0; i < count; ++i) x[i] = ReduceBelow(Coefficient(a, len, i), p4);
    memset(x + count, 0, (m - count) * sizeof(uint64_t));
    size_t n = size_t(1) << logN;
    for (size_t at = m; at < n; at += m) memcpy(x + at, x, m * sizeof(uint64_t));
    return logM;
}

// The product of the pairs at x + j and y + j (values below 4p) modulo
// z^2 - s, s = t or -t as negate, into x + j: (x0 y0 + s x1 y1, x0 y1 + x1 y0)
// times 1 / R, the second as (x0 + x1) (y0 + y1) - x0 y0 - x1 y1; values below 2p.
inline void PairProduct(uint64_t* x, const uint64_t* y, size_t j, Twiddle t, bool negate, const NttPrime& q) {
    uint64_t p = q.p, p2 = 2 * p;
    // Fully reduced factors keep every product below p R, even of two sums.
    uint64_t x0 = ReduceBelow(ReduceBelow(x[j], p2), p), x1 = ReduceBelow(ReduceBelow(x[j + 1], p2), p);
    uint64_t y0 = ReduceBelow(ReduceBelow(y[j], p2), p), y1 = ReduceBelow(ReduceBelow(y[j + 1], p2), p);
    uint64_t low = MontMul(x0, y0, p, q.pinv), high = MontMul(x1, y1, p, q.pinv);
    uint64_t cross = MontMul(x0 + x1, y0 + y1, p, q.pinv);
    uint64_t twisted = MulTwiddle(high, t, p);
    x[j] = ReduceBelow(negate ? low - twisted + p2 : low + twisted, p2);
    x[j + 1] = ReduceBelow(cross - low - high + p2, p2);
}

// PairProduct of a pair with itself, for squares: (x0 + x1 z)^2 = x0^2 +
// s x1^2 + 2 x0 x1 z, so the factors need only be below 2p (4p^2 < pR) and
// the cross product is one product, doubled; values below 2p.
inline void SquarePair(uint64_t* x, size_t j, Twiddle t, bool negate, const NttPrime& q) {
    uint64_t p = q.p, p2 = 2 * p;
    uint64_t x0 = ReduceBelow(x[j], p2), x1 = ReduceBelow(x[j + 1], p2);
    uint64_t low = MontMul(x0, x0, p, q.pinv), high = MontMul(x1, x1, p, q.pinv);
    uint64_t twisted = MulTwiddle(high, t, p);
    x[j] = ReduceBelow(negate ? low - twisted + p2 : low + twisted, p2);
    x[j + 1] = 2 * MontMul(x0, x1, p, q.pinv);
}

// The pair products of the block x[j, j + 4), whose pairs are modulo z^2 - t and z^2 + t.
inline void QuadProducts(const uint64_t* partner, uint64_t* x, size_t j, Twiddle t, const NttPrime& q) {
    if (partner == x) {
        SquarePair(x, j, t, false, q);
        SquarePair(x, j + 2, t, true, q);
    } else {
        PairProduct(x, partner, j, t, false, q);
        PairProduct(x, partner, j + 2, t, true, q);
    }
}

// One operand's forward transform, depth first: the stages of a block, then
// each of its parts to the end while it is still in the level-2 cache.  For
// the last operand (products) each cache block then gets its pointwise
// products and the inverse's narrow stages, and the inverse's wide stages
// follow on the way back up.
struct Pass {
    uint64_t* x;       // the first operand's transform, then the products and the result
    uint64_t* z;       // the operand transformed: x itself for the first one or a square
    const uint64_t* partner;  // the factor x is multiplied by: z, or a kept transform
    bool products;
    uint32_t logSize;  // the stages start from blocks of 2^logSize words
    const uint64_t* roots;
    Twiddle minusOne;  // -1, for the inverse stages
    const NttPrime& q;
};

// The rest of the pass on the cache block z[base, base + 2^logBlock).
void CacheBlock(const Pass& s, size_t base, uint32_t logBlock) {
    size_t block = size_t(1) << logBlock, end = base + block;
    uint32_t from = s.logSize < logBlock ? s.logSize : logBlock;
    if (from > 1) ForwardStages(s.z, base, end, from, 2, s.roots, s.q);
    if (!s.products) return;
    // Block m of four words holds the pairs modulo z^2 - T[m] and z^2 + T[m].
    if (block == 2) PairProduct(s.x, s.partner, base, TwiddleAt(s.roots, base / 4), (base & 2) != 0, s.q);
    for (size_t j = base; j + 4 <= end; j += 4) {
        Twiddle t = TwiddleAt(s.roots, j / 4);
        QuadProducts(s.partner, s.x, j, t, s.q);
    }
    InverseStages(s.x, base, end, 2, logBlock, s.roots, s.minusOne, s.q);
}

// The pass on z[base, base + 2^logBlock): two stages of the block at a time,
// one above the cache blocks when their number is odd.
void Transform(const Pass& s, size_t base, uint32_t logBlock) {
    if (logBlock <= kLogCacheBlock) return CacheBlock(s, base, logBlock);
    uint32_t lowest = logBlock - kLogCacheBlock >= 2 ? logBlock - 1 : logBlock;
    size_t end = base + (size_t(1) << logBlock);
    if (s.logSize >= lowest) {
        ForwardStages(s.z, base, end, s.logSize < logBlock ? s.logSize : logBlock, lowest, s.roots, s.q);
    }
    size_t part = size_t(1) << (lowest - 1);
    for (size_t at = base; at < end; at += part) Transform(s, at, lowest - 1);
    if (s.products) InverseStages(s.x, base, end, lowest, logBlock, s.roots, s.minusOne, s.q);
}

// The pass when the product has at most 3N / 4 coefficients.  Then c is
// fixed by r1 = c mod x^(N/2) - 1, the first half after the top stage, and
// r2 = c mod x^(N/4) - i, the third quarter after the next (i = T[1],
// i^2 = -1), so the last quarter is never formed.  Writing
// c = r1 + (x^(N/2) - 1) g with g of degree below N / 4 and reducing modulo
// x^(N/4) - i gives g = (r1lo + i r1hi - r2) / 2, r1 = r1lo + x^(N/4) r1hi.
// The inverses leave a = N/4 r1 and b = N/8 r2, so G = N/2 g = alo + i ahi - 2b,
// and N/2 c, the scale of the full transform, has the quarters 2 alo - G,
// 2 ahi and G.
void TransformThreeQuarters(const Pass& s, uint32_t logN) {
    const NttPrime& q = s.q;
    size_t quarter = size_t(1) << (logN - 2), half = 2 * quarter;
    uint64_t* z = s.z;
    if (s.logSize >= logN) ForwardButterflies(z, half, TwiddleAt(s.roots, 0), q.p);
    Transform(s, 0, logN - 1);
    if (s.logSize >= logN - 1) {  // the first half of block 1's stage
        Twiddle i = TwiddleAt(s.roots, 1);
        uint64_t p2 = 2 * q.p;
        for (size_t j = half; j < half + quarter; ++j) z[j] = ReduceBelow(z[j], p2) + MulTwiddle(z[j + quarter], i, q.p);
    }
    Transform(s, half, logN - 2);
    if (!s.products) return;
    uint64_t* x = s.x;
    Twiddle i = TwiddleAt(s.roots, 1);
    uint64_t p = q.p;
    for (size_t j = 0; j < quarter; ++j) {
        // All below 2p from the inverse; fully reduced, the sums stay within a word.
        uint64_t lo = ReduceBelow(x[j], p), hi = ReduceBelow(x[quarter + j], p);
        uint64_t r2 = ReduceBelow(x[half + j], p);
        uint64_t g = ReduceBelow(lo + ReduceBelow(MulTwiddle(hi, i, p), p), p);  // lo + i hi
        g = ReduceBelow(g + 2 * p - 2 * r2, 2 * p);
        g = ReduceBelow(g, p);
        x[j] = 2 * lo + p - g;
        x[quarter + j] = 2 * hi;
        x[half + j] = g;
    }
}

void RunPass(const Pass& s, uint32_t logN, bool threeQuarters) {
    if (threeQuarters) {
        TransformThreeQuarters(s, logN);
    } else {
        Transform(s, 0, logN);
    }
}

// x[0, 2^logN) = the products of the transforms of a and b modulo q, pair
// by pair (see above) and times 1 / R, then the inverse transform of them
// times N / 2; when the product has at most 3N / 4 coefficients (threeQuarters),
// only those, and the rest of x is left as it is.  When square, b is a and y
// is not used.  With kept, the transform of a made before (by a pass without
// the products), b alone is transformed, into x, and y is not used.
void Convolve(uint64_t* x, uint64_t* y, const uint64_t* kept, const Limb* a, uint32_t lenA, size_t countA,
              const Limb* b, uint32_t lenB, size_t countB, bool square, bool threeQuarters, uint32_t logN,
              const uint64_t* roots, const NttPrime& q) {
    Twiddle minusOne = TwiddleOfForm(q.p - q.one, q);
    if (kept != nullptr) {
        uint32_t logSize = PrepareOperand(x, b, lenB, countB, logN, q);
        RunPass(Pass{x, x, kept, true, logSize, roots, minusOne, q}, logN, threeQuarters);
        return;
    }
    uint32_t logSize = PrepareOperand(x, a, lenA, countA, logN, q);
    if (!square) {
        RunPass(Pass{x, x, x, false, logSize, roots, minusOne, q}, logN, threeQuarters);
        logSize = PrepareOperand(y, b, lenB, countB, logN, q);
    }
    uint64_t* z = square ? x : y;
    RunPass(Pass{x, z, z, true, logSize, roots, minusOne, q}, logN, threeQuarters);
}

// x[0, 2^logN) = the forward transform of a modulo q alone, to be kept.
void ForwardOnly(uint64_t* x, const Limb* a, uint32_t lenA, size_t countA, bool threeQuarters, uint32_t logN,
                 const uint64_t* roots, const NttPrime& q) {
    Twiddle minusOne = TwiddleOfForm(q.p - q.one, q);
    uint32_t logSize = PrepareOperand(x, a, lenA, countA, logN, q);
    RunPass(Pass{x, x, x, false, logSize, roots, minusOne, q}, logN, threeQuarters);
}

inline uint64_t LoadWord(const Limb* at) {
    uint64_t w;
    memcpy(&w, at, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = (w << 32) | (w >> 32);
#endif
    return w;
}

inline void StoreWord(Limb* at, uint64_t w) {
    at[0] = Limb(w);
    at[1] = Limb(w >> 32);
}

// acc += w0 + w1 2^64 + w2 2^128, the sum known to fit three words.
inline void AddTo(uint64_t* acc, uint64_t w0, uint64_t w1, uint64_t w2) {
    uint64_t s0 = acc[0] + w0;
    uint64_t c0 = s0 < w0;
    uint64_t s1 = acc[1] + w1;
    uint64_t c1 = s1 < w1;
    uint64_t t1 = s1 + c0;
    c1 += t1 < c0;
    acc[0] = s0;
    acc[1] = t1;
    acc[2] += w2 + c1;
}

struct Recombination {
    uint64_t inv0Mod1;  // 1 / p0 mod p1, Montgomery form
    uint64_t p0Mod2;    // p0 mod p2, Montgomery form
    uint64_t inv01Mod2; // 1 / (p0 p1) mod p2, Montgomery form
    uint64_t p01Lo, p01Hi;
};

constexpr Recombination MakeRecombination() {
    const NttPrime& q0 = kPrimes[0];
    const NttPrime& q1 = kPrimes[1];
    const NttPrime& q2 = kPrimes[2];
    Recombination r{};
    uint64_t p0m1 = q0.p % q1.p, p0m2 = q0.p % q2.p, p1m2 = q1.p % q2.p;
    r.inv0Mod1 = MulModSlow(PowModSlow(p0m1, q1.p - 2, q1.p), q1.one, q1.p);
    r.p0Mod2 = MulModSlow(p0m2, q2.one, q2.p);
    r.inv01Mod2 = MulModSlow(PowModSlow(MulModSlow(p0m2, p1m2, q2.p), q2.p - 2, q2.p), q2.one, q2.p);
    r.p01Lo = MulWide(q0.p, q1.p, &r.p01Hi);
    return r;
}

constexpr Recombination kRecombination = MakeRecombination();

// R^2 / 2^logN mod p: halving modulo an odd p is a shift, after adding p to odd values.
uint64_t ScaleFor(const NttPrime& q, uint32_t logN) {
    uint64_t x = q.rr;
    for (uint32_t i = 0; i < logN; ++i) x = (x & 1) ? (x >> 1) + (q.p >> 1) + 1 : x >> 1;
    return x;
}

// dest = sum of c_k 2^(64 k), c_k rebuilt from its residues: r0 from the
// destination's own words, r1 and r2 from the buffers (all still unscaled).
// Garner's form: c = r0 + p0 y1 + p0 p1 y2 with y1 < p1, y2 < p2.
// The carry out of the last coefficient is left in rest[0] + rest[1] 2^64.
void Recombine(Limb* dest, const uint64_t* res1, const uint64_t* res2, size_t count, uint32_t logN,
               uint64_t rest[2]) {
    const NttPrime& q0 = kPrimes[0];
    const NttPrime& q1 = kPrimes[1];
    const NttPrime& q2 = kPrimes[2];
    const Recombination& k = kRecombination;
    uint64_t scale0 = ScaleFor(q0, logN - 1), scale1 = ScaleFor(q1, logN - 1), scale2 = ScaleFor(q2, logN - 1);
    // The carry into the coming words: below 2^128, so acc stays below
    // 2^128 + p0 p1 p2 < 2^192.
    uint64_t acc[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        uint64_t r0 = MontMul(LoadWord(dest + 2 * i), scale0, q0.p, q0.pinv);
        uint64_t r1 = MontMul(res1[i], scale1, q1.p, q1.pinv);
        uint64_t r2 = MontMul(res2[i], scale2, q2.p, q2.pinv);
        uint64_t y1 = MontMul(r1 + q1.p - ReduceBelow(r0, q1.p), k.inv0Mod1, q1.p, q1.pinv);
        uint64_t t = ReduceBelow(r0, q2.p) + MontMul(y1, k.p0Mod2, q2.p, q2.pinv);  // below 2 p2
        uint64_t y2 = MontMul(r2 + 2 * q2.p - t, k.inv01Mod2, q2.p, q2.pinv);
        // acc += r0 + p0 y1 + p0 p1 y2; p0 p1 y2 is l1 + (h1 + l2) 2^64 + h2 2^128.
        uint64_t hi, h1, h2;
        uint64_t lo = MulWide(q0.p, y1, &hi);
        uint64_t l1 = MulWide(k.p01Lo, y2, &h1);
        uint64_t l2 = MulWide(k.p01Hi, y2, &h2);
        AddTo(acc, r0, 0, 0);
        AddTo(acc, lo, hi, 0);
        AddTo(acc, l1, h1, h2);
        AddTo(acc, 0, l2, 0);
        StoreWord(dest + 2 * i, acc[0]);
        acc[0] = acc[1];
        acc[1] = acc[2];
        acc[2] = 0;
    }
    rest[0] = acc[0];
    rest[1] = acc[1];
}

// The product's limbs past its coefficients: the product fits the
// destination, so the rest fills at most its last two limbs.
void StoreRest(Limb* dest, uint32_t from, uint32_t lenDest, uint64_t rest[2]) {
    for (uint32_t at = from; at < lenDest; ++at) {
        dest[at] = Limb(rest[0]);
        rest[0] = (rest[0] >> 32) | (rest[1] << 32);
        rest[1] >>= 32;
    }
}

// dest[0..len) += rest, the carry out of the top wrapped around to limb 0,
// as B^len = 1 modulo B^len - 1.  The rest is far below B^len, so a second
// wrap cannot happen: after the first the run is below the rest.
void WrapRest(Limb* dest, uint32_t len, const uint64_t rest[2]) {
    const Limb parts[4] = {Limb(rest[0]), Limb(rest[0] >> 32), Limb(rest[1]), Limb(rest[1] >> 32)};
    Limb carry = 0;
    for (uint32_t i = 0; i < len; ++i) {
        DblLimb t = DblLimb(dest[i]) + (i < 4 ? parts[i] : 0) + carry;
        dest[i] = Limb(t);
        carry = Limb(t >> 32);
        if (i >= 4 && carry == 0) break;
    }
    for (uint32_t i = 0; carry != 0 && i < len; ++i) carry = ++dest[i] == 0;
}

struct Layout {
    size_t countA, countB, countC;
    uint32_t logN;
    bool threeQuarters;  // the product has at most 3N / 4 coefficients
};

Layout LayoutFor(uint32_t lenA, uint32_t lenB) {
    Layout l;
    l.countA = (size_t(lenA) + 1) / 2;
    l.countB = (size_t(lenB) + 1) / 2;
    l.countC = l.countA + l.countB - 1;
    l.logN = 1;
    while ((size_t(1) << l.logN) < l.countC) ++l.logN;
    l.threeQuarters = l.logN >= 3 && l.countC * 4 <= (size_t(3) << l.logN);
    return l;
}

// A wrap-around product modulo B^lenDest - 1: the whole transform of
// lenDest / 2 coefficients, the operands folded onto it.
Layout CyclicLayoutFor(uint32_t lenA, uint32_t lenB, uint32_t lenDest) {
    Layout l;
    l.countA = (size_t(lenA) + 1) / 2;
    l.countB = (size_t(lenB) + 1) / 2;
    l.countC = lenDest / 2;
    l.logN = 1;
    while ((size_t(1) << l.logN) < l.countC) ++l.logN;
    l.threeQuarters = false;
    return l;
}

constexpr size_t kAlignLimbs = 16;  // the word buffers start on a 64-byte line

// The twiddles T[0, N / 4) of a transform of n = N words, two words each
// (one twiddle at least).
size_t TableTwiddles(size_t n) { return n >= 4 ? n / 4 : 1; }

size_t ScratchFor(const Layout& l) {
    size_t n = size_t(1) << l.logN;
    return 2 * (2 * TableTwiddles(n) + 2 * n + l.countC) + kAlignLimbs;
}

uint64_t* AlignedWords(Limb* run) {
    uintptr_t address = reinterpret_cast<uintptr_t>(run);
    return reinterpret_cast<uint64_t*>((address + 63) & ~uintptr_t(63));
}

const uint64_t* AlignedWords(const Limb* run) {
    uintptr_t address = reinterpret_cast<uintptr_t>(run);
    return reinterpret_cast<const uint64_t*>((address + 63) & ~uintptr_t(63));
}

// The convolution of a and b under the layout modulo each prime, rebuilt
// into dest's first 2 countC limbs; the carry beyond them is left in rest.
// With kept (the three transforms of a, N words apart), a is not read.
void ConvolveAndRecombine(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, const Layout& l,
                          const uint64_t* kept, Limb* scratch, uint64_t rest[2]) {
    size_t n = size_t(1) << l.logN;
    bool square = kept == nullptr && a == b && lenA == lenB;
    uint64_t* words = AlignedWords(scratch);
    uint64_t* roots = words;
    uint64_t* x = words + 2 * TableTwiddles(n);
    uint64_t* y = x + n;
    uint64_t* res1 = square ? y : y + n;
    for (int i = 0; i < 3; ++i) {
        const NttPrime& q = kPrimes[i];
        BuildRoots(roots, TableTwiddles(n), q);
        Convolve(x, y, kept == nullptr ? nullptr : kept + i * n, a, lenA, l.countA, b, lenB, l.countB, square,
                 l.threeQuarters, l.logN, roots, q);
        if (i == 0) {
            for (size_t j = 0; j < l.countC; ++j) StoreWord(dest + 2 * j, x[j]);
        } else if (i == 1) {
            memcpy(res1, x, l.countC * sizeof(uint64_t));
        }
    }
    Recombine(dest, res1, x, l.countC, l.logN, rest);
}

}  // namespace

size_t LimbsMulNttScratch(uint32_t lenA, uint32_t lenB) { return ScratchFor(LayoutFor(lenA, lenB)); }

void LimbsMulNtt(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch) {
    Layout l = LayoutFor(lenA, lenB);
    uint64_t rest[2];
    ConvolveAndRecombine(a, b, dest, lenA, lenB, l, nullptr, scratch, rest);
    StoreRest(dest, uint32_t(2 * l.countC), lenA + lenB, rest);
}

size_t LimbsMulNttCyclicScratch(uint32_t lenA, uint32_t lenB, uint32_t lenDest) {
    return ScratchFor(CyclicLayoutFor(lenA, lenB, lenDest));
}

void LimbsMulNttCyclic(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, uint32_t lenDest,
                       Limb* scratch) {
    Layout l = CyclicLayoutFor(lenA, lenB, lenDest);
    uint64_t rest[2];
    ConvolveAndRecombine(a, b, dest, lenA, lenB, l, nullptr, scratch, rest);
    WrapRest(dest, lenDest, rest);
}

// A kept operand's layout: that of its product with the longest b, or of
// the wrap-around product modulo B^wrap - 1.
static Layout KeptLayout(uint32_t lenA, uint32_t lenB, uint32_t wrap) {
    return wrap != 0 ? CyclicLayoutFor(lenA, lenB, wrap) : LayoutFor(lenA, lenB);
}

size_t LimbsNttKeptLimbs(uint32_t lenA, uint32_t lenB, uint32_t wrap) {
    return 2 * 3 * (size_t(1) << KeptLayout(lenA, lenB, wrap).logN) + kAlignLimbs;
}

size_t LimbsNttKeepScratch(uint32_t lenA, uint32_t lenB, uint32_t wrap) {
    return ScratchFor(KeptLayout(lenA, lenB, wrap));
}

void LimbsNttKeep(const Limb* a, uint32_t lenA, uint32_t lenB, uint32_t wrap, Limb* kept, Limb* scratch) {
    Layout l = KeptLayout(lenA, lenB, wrap);
    size_t n = size_t(1) << l.logN;
    uint64_t* transforms = AlignedWords(kept);
    uint64_t* roots = AlignedWords(scratch);
    for (int i = 0; i < 3; ++i) {
        BuildRoots(roots, TableTwiddles(n), kPrimes[i]);
        ForwardOnly(transforms + i * n, a, lenA, l.countA, l.threeQuarters, l.logN, roots, kPrimes[i]);
    }
}

void LimbsMulNttKept(const Limb* kept, uint32_t lenA, uint32_t lenBMax, uint32_t wrap, const Limb* b, uint32_t lenB,
                     Limb* dest, Limb* scratch) {
    Layout l = KeptLayout(lenA, lenBMax, wrap);
    l.countB = (size_t(lenB) + 1) / 2;
    if (wrap == 0) l.countC = l.countA + l.countB - 1;
    const uint64_t* transforms = AlignedWords(kept);
    uint64_t rest[2];
    ConvolveAndRecombine(nullptr, b, dest, lenA, lenB, l, transforms, scratch, rest);
    if (wrap != 0) {
        WrapRest(dest, wrap, rest);
    } else {
        StoreRest(dest, uint32_t(2 * l.countC), lenA + lenB, rest);
    }
}

}  // namespace ostrevan
