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
// sum of at most min(na, nb) < 2^31 products of two coefficients below 2^64,
// so it is below 2^31 2^128 = 2^159, while the primes lie between 2^61 and
// 2^62 and their product exceeds 2^183.  The residues therefore fix every
// coefficient exactly, for any lengths a 32-bit count allows.
//
// Arithmetic modulo p is Montgomery's with R = 2^64: MontMul(a, b) = a b / R
// mod p, fully reduced, for any a b < p R.  Twiddle factors are kept in
// Montgomery form, so multiplying a plain value by one gives a plain value.
// Since 4p < 2^64, the transforms reduce lazily: forward values stay below
// 4p, inverse values below 2p, and each butterfly needs only compares.
//
// The forward transform splits a polynomial modulo x^2h - t^2 into its
// residues modulo x^h - t and x^h + t: (u, v) -> (u + t v, u - t v) on
// coefficient pairs h apart.  Starting from x^N - 1, block k of a stage with
// B blocks has t = w^brev(k), w a root of unity of order 2B and brev the
// bit reversal of k in log2 B bits.  With T[k] = W^brev(k) for a root W of
// order N (bit reversal over log2 N - 1 bits) one table serves every stage:
// block k of any stage uses T[k].  The output comes in bit-reversed order,
// which does not matter for pointwise products, and the inverse transform
// undoes the stages in reverse order, (u, v) -> (u + v, (u - v) / t), taking
// the bit-reversed order back to the natural one (times N, folded into the
// final scaling).  The table is built by doubling: T[B + k] = T[k] T[B],
// T[B] = a root of order 4B.
//
// Zero padding saves the first stages: an operand of m <= N / 2 coefficients
// (padded to a power of two) makes the upper half of every block zero, so the
// stages down to block size m only copy; the operand is replicated instead.
// Stages whose blocks exceed a cache block run over the whole array; the
// rest run one cache-sized block at a time, so each datum is brought into the
// cache once for all of them.
//
// Memory: the roots (N / 2 words), two transform buffers of N words (one when
// squaring), and the residues of the second prime; those of the first wait in
// the destination, whose words are overwritten in order by the recombination
// right after they are read.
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
    uint64_t rootInv;  // its inverse, Montgomery form
    uint32_t s;
};

constexpr NttPrime MakePrime(uint64_t k, uint32_t s, uint64_t nonResidue) {
    uint64_t p = (k << s) + 1;
    uint64_t one = ((uint64_t(1) << 63) % p) * 2 % p;
    // A quadratic non-residue to the power k has order exactly 2^s.
    uint64_t root = PowModSlow(nonResidue, k, p);
    uint64_t rootInv = PowModSlow(root, p - 2, p);
    return NttPrime{p, InverseMod2To64(p), one, MulModSlow(one, one, p),
                    MulModSlow(root, one, p), MulModSlow(rootInv, one, p), s};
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

// --- transforms -------------------------------------------------------------------------

constexpr uint32_t kLogCacheBlock = 12;  // 32 KiB of words: the level-1 data cache

// One forward stage on a block of 2h words with twiddle t; values below 4p.
inline void ForwardButterflies(uint64_t* y, size_t h, uint64_t t, uint64_t p, uint64_t pinv) {
    uint64_t p2 = 2 * p;
    for (size_t j = 0; j < h; ++j) {
        uint64_t u = ReduceBelow(y[j], p2);
        uint64_t v = MontMul(y[j + h], t, p, pinv);
        y[j] = u + v;
        y[j + h] = u - v + p;
    }
}

// The inverse of ForwardButterflies times 2, with tInv = 1 / t; values below 2p.
inline void InverseButterflies(uint64_t* y, size_t h, uint64_t tInv, uint64_t p, uint64_t pinv) {
    uint64_t p2 = 2 * p;
    for (size_t j = 0; j < h; ++j) {
        uint64_t u = y[j], v = y[j + h];
        y[j] = ReduceBelow(u + v, p2);
        y[j + h] = MontMul(u - v + p2, tInv, p, pinv);
    }
}

// Stages from blocks of 2^logSize words down to pairs, over x[0, 2^logN).
void Forward(uint64_t* x, uint32_t logN, uint32_t logSize, const uint64_t* roots, const NttPrime& q) {
    size_t n = size_t(1) << logN;
    for (; logSize > kLogCacheBlock; --logSize) {
        size_t size = size_t(1) << logSize;
        for (size_t k = 0; k < (n >> logSize); ++k) {
            ForwardButterflies(x + k * size, size / 2, roots[k], q.p, q.pinv);
        }
    }
    size_t block = size_t(1) << logSize;
    for (size_t base = 0; base < n; base += block) {
        for (uint32_t ls = logSize; ls >= 1; --ls) {
            size_t size = size_t(1) << ls;
            for (size_t at = base; at < base + block; at += size) {
                ForwardButterflies(x + at, size / 2, roots[at >> ls], q.p, q.pinv);
            }
        }
    }
}

void Inverse(uint64_t* x, uint32_t logN, const uint64_t* rootsInv, const NttPrime& q) {
    size_t n = size_t(1) << logN;
    uint32_t logBlock = logN < kLogCacheBlock ? logN : kLogCacheBlock;
    size_t block = size_t(1) << logBlock;
    for (size_t base = 0; base < n; base += block) {
        for (uint32_t ls = 1; ls <= logBlock; ++ls) {
            size_t size = size_t(1) << ls;
            for (size_t at = base; at < base + block; at += size) {
                InverseButterflies(x + at, size / 2, rootsInv[at >> ls], q.p, q.pinv);
            }
        }
    }
    for (uint32_t ls = logBlock + 1; ls <= logN; ++ls) {
        size_t size = size_t(1) << ls;
        for (size_t k = 0; k < (n >> ls); ++k) {
            InverseButterflies(x + k * size, size / 2, rootsInv[k], q.p, q.pinv);
        }
    }
}

// roots[0, N / 2) = T (see above) for the root of order N derived from
// `root` (of order 2^s), all in Montgomery form.
void BuildRoots(uint64_t* roots, uint32_t logN, uint64_t root, const NttPrime& q) {
    // ofOrder[j] = a root of order 2^j, by squaring down from 2^s.
    uint64_t ofOrder[64];
    ofOrder[q.s] = root;
    for (uint32_t j = q.s; j > 0; --j) ofOrder[j - 1] = MontMul(ofOrder[j], ofOrder[j], q.p, q.pinv);
    roots[0] = q.one;
    size_t half = (size_t(1) << logN) / 2;
    for (size_t b = 1, j = 2; b < half; b *= 2, ++j) {
        uint64_t c = ofOrder[j];  // of order 4b
        for (size_t k = 0; k < b; ++k) roots[b + k] = MontMul(roots[k], c, q.p, q.pinv);
    }
}

// --- operands and results ---------------------------------------------------------------

inline uint64_t Coefficient(const Limb* a, uint32_t len, size_t i) {
    uint64_t lo = a[2 * i];
    return 2 * i + 1 < len ? lo | uint64_t(a[2 * i + 1]) << 32 : lo;
}

// x[0, 2^logN) = the forward transform of a (count coefficients) modulo q.
void TransformOperand(uint64_t* x, const Limb* a, uint32_t len, size_t count, uint32_t logN,
                      const uint64_t* roots, const NttPrime& q) {
    uint32_t logM = 0;
    while ((size_t(1) << logM) < count) ++logM;
    size_t m = size_t(1) << logM;
    uint64_t p4 = 4 * q.p;
    for (size_t i = 0; i < count; ++i) x[i] = ReduceBelow(Coefficient(a, len, i), p4);
    memset(x + count, 0, (m - count) * sizeof(uint64_t));
    size_t n = size_t(1) << logN;
    for (size_t at = m; at < n; at += m) memcpy(x + at, x, m * sizeof(uint64_t));
    if (logM > 0) Forward(x, logN, logM, roots, q);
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

inline uint64_t AddCarry(uint64_t a, uint64_t b, uint64_t* carry) {
    uint64_t s = a + b;
    uint64_t c1 = s < a;
    uint64_t t = s + *carry;
    *carry = c1 + (t < s);
    return t;
}

struct Recombination {
    uint64_t scale[3];  // R^2 / N: MontMul by it undoes the 1 / R of the pointwise product and the N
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
void Recombine(Limb* dest, uint32_t lenDest, const uint64_t* res1, const uint64_t* res2, size_t count,
               uint32_t logN) {
    const NttPrime& q0 = kPrimes[0];
    const NttPrime& q1 = kPrimes[1];
    const NttPrime& q2 = kPrimes[2];
    const Recombination& k = kRecombination;
    uint64_t scale0 = ScaleFor(q0, logN), scale1 = ScaleFor(q1, logN), scale2 = ScaleFor(q2, logN);
    uint64_t acc0 = 0, acc1 = 0, acc2 = 0;  // the carry into the coming words
    for (size_t i = 0; i < count; ++i) {
        uint64_t r0 = MontMul(LoadWord(dest + 2 * i), scale0, q0.p, q0.pinv);
        uint64_t r1 = MontMul(res1[i], scale1, q1.p, q1.pinv);
        uint64_t r2 = MontMul(res2[i], scale2, q2.p, q2.pinv);
        uint64_t y1 = MontMul(r1 + q1.p - ReduceBelow(r0, q1.p), k.inv0Mod1, q1.p, q1.pinv);
        uint64_t t = ReduceBelow(r0, q2.p) + MontMul(y1, k.p0Mod2, q2.p, q2.pinv);  // below 2 p2
        uint64_t y2 = MontMul(r2 + 2 * q2.p - t, k.inv01Mod2, q2.p, q2.pinv);
        // c = r0 + p0 y1 + p0 p1 y2, three words.
        uint64_t c1;
        uint64_t c0 = MulWide(q0.p, y1, &c1);
        uint64_t h1, h2;
        uint64_t l1 = MulWide(k.p01Lo, y2, &h1);
        uint64_t l2 = MulWide(k.p01Hi, y2, &h2);
        uint64_t carry = 0;
        c0 = AddCarry(c0, r0, &carry);
        c1 = AddCarry(c1, l1, &carry);
        uint64_t c2 = AddCarry(h1, l2, &carry) + h2 + carry;
        carry = 0;
        acc0 = AddCarry(acc0, c0, &carry);
        acc1 = AddCarry(acc1, c1, &carry);
        acc2 = acc2 + c2 + carry;
        StoreWord(dest + 2 * i, acc0);
        acc0 = acc1;
        acc1 = acc2;
        acc2 = 0;
    }
    // The product fits the destination, so what is left fills at most its last two limbs.
    for (uint32_t at = uint32_t(2 * count); at < lenDest; ++at) {
        dest[at] = Limb(acc0);
        acc0 = (acc0 >> 32) | (acc1 << 32);
        acc1 >>= 32;
    }
}

struct Layout {
    size_t countA, countB, countC;
    uint32_t logN;
};

Layout LayoutFor(uint32_t lenA, uint32_t lenB) {
    Layout l;
    l.countA = (size_t(lenA) + 1) / 2;
    l.countB = (size_t(lenB) + 1) / 2;
    l.countC = l.countA + l.countB - 1;
    l.logN = 1;
    while ((size_t(1) << l.logN) < l.countC) ++l.logN;
    return l;
}

constexpr size_t kAlignLimbs = 16;  // the word buffers start on a 64-byte line

}  // namespace

size_t LimbsMulNttScratch(uint32_t lenA, uint32_t lenB) {
    Layout l = LayoutFor(lenA, lenB);
    size_t n = size_t(1) << l.logN;
    return 2 * (n / 2 + 2 * n + l.countC) + kAlignLimbs;
}

void LimbsMulNtt(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch) {
    Layout l = LayoutFor(lenA, lenB);
    size_t n = size_t(1) << l.logN;
    bool square = a == b && lenA == lenB;
    uintptr_t address = reinterpret_cast<uintptr_t>(scratch);
    uint64_t* words = reinterpret_cast<uint64_t*>((address + 63) & ~uintptr_t(63));
    uint64_t* roots = words;
    uint64_t* x = roots + n / 2;
    uint64_t* y = x + n;
    uint64_t* res1 = square ? y : y + n;
    for (int i = 0; i < 3; ++i) {
        const NttPrime& q = kPrimes[i];
        BuildRoots(roots, l.logN, q.root, q);
        TransformOperand(x, a, lenA, l.countA, l.logN, roots, q);
        if (square) {
            for (size_t j = 0; j < n; ++j) x[j] = MontMul(x[j], ReduceBelow(ReduceBelow(x[j], 2 * q.p), q.p), q.p, q.pinv);
        } else {
            TransformOperand(y, b, lenB, l.countB, l.logN, roots, q);
            for (size_t j = 0; j < n; ++j) x[j] = MontMul(x[j], ReduceBelow(ReduceBelow(y[j], 2 * q.p), q.p), q.p, q.pinv);
        }
        BuildRoots(roots, l.logN, q.rootInv, q);
        Inverse(x, l.logN, roots, q);
        if (i == 0) {
            for (size_t j = 0; j < l.countC; ++j) StoreWord(dest + 2 * j, x[j]);
        } else if (i == 1) {
            memcpy(res1, x, l.countC * sizeof(uint64_t));
        }
    }
    Recombine(dest, lenA + lenB, res1, x, l.countC, l.logN);
}

}  // namespace ostrevan
