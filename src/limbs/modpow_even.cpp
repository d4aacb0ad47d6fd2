// SPDX-License-Identifier: MIT
// Modular powers for even moduli, by the Chinese remainder theorem.
//
// m = 2^k o with o odd.  The walk runs twice over the same exponent bits:
// modulo o by the Montgomery kernel (reducing by products where o is long
// enough, as an odd modulus does), and modulo 2^k by the low halves of the
// products and squares, which need no reduction at all, in the same windows
// (window_walk.h).  Each of the two results is then lifted back from its
// pair of residues (xo mod o, x2 mod 2^k):
//
//     x = xo + o t,  t = (x2 - xo) / o mod 2^k,
//
// which is below o 2^k = m and agrees with both residues.  1/o mod 2^k comes
// from Newton's iteration y = y (2 - o y), each step doubling the correct low
// bits.  A random even modulus has k = 1, so the second walk costs next to
// nothing and the whole runs at the odd kernel's speed; a modulus of many
// twos makes the low walk the larger one, still with no division in it.
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/montgomery_fast.h"
#include "limbs/window_walk.h"

namespace ostrevan {

namespace {

struct EvenSplit {
    uint32_t twos;  // k
    uint32_t lenK;  // limbs of 2^k - 1
    uint32_t shiftLimbs, shiftBits;
    uint32_t lenO;  // limbs of o, top limb non-zero
};

EvenSplit Split(const Limb* m, uint32_t lenM) {
    uint32_t zeroLimbs = 0;
    while (m[zeroLimbs] == 0) ++zeroLimbs;
    const uint32_t bits = uint32_t(__builtin_ctz(m[zeroLimbs]));
    EvenSplit s;
    s.twos = 32 * zeroLimbs + bits;
    s.lenK = (s.twos + 31) / 32;
    s.shiftLimbs = zeroLimbs;
    s.shiftBits = bits;
    const uint32_t rest = lenM - zeroLimbs;
    const uint32_t topBits = LimbBitLength(m[lenM - 1]);
    s.lenO = (32 * (rest - 1) + topBits - bits + 31) / 32;
    return s;
}

// The walk modulo 2^k runs on whole words: nK of them.
size_t LowWords(const EvenSplit& s) { return (s.lenK + kLimbsPerWord - 1) / kLimbsPerWord; }

size_t LowProductScratch(size_t nK) {
    const size_t mul = WordsMulLowScratch(nK), sqr = WordsSqrLowScratch(nK);
    return mul > sqr ? mul : sqr;
}

// The layout of the scratch block, in limbs from its start.
constexpr size_t kAlignLimbs = 16 / sizeof(Limb);

struct EvenLayout {
    size_t o, pO, rO, powerO, productO;     // lenO each
    size_t v, u, q, divide;                 // the reductions modulo o
    size_t oLow, inverse, t, wide;          // lenK each, wide 2 lenK
    size_t mul;                             // products of lenK limbs
    size_t x2, r2, acc, total2, buckets;    // the low walk's, in words: nK each and the buckets
    size_t lowWide, lowMul;                 // 2 nK words, and the products' scratch
    size_t lift, liftMul;                   // lenO + lenK + 1, and its product's scratch
    size_t odd;                             // the Montgomery kernel's own
    size_t byProducts;                      // its reduction by products, where o is long enough
    size_t total;
};

EvenLayout Layout(const EvenSplit& s, uint32_t lenM, uint32_t bits) {
    EvenLayout l;
    size_t at = 0;
    auto take = [&at](size_t limbs) {
        const size_t here = at;
        at += limbs;
        return here;
    };
    // the walks work on whole words: their blocks start 16 bytes apart from
    // the block's start, the heap's alignment (at an odd limb some of the
    // words straddle cache lines, and the odd walk took 1.05x as long)
    auto takeAligned = [&at, &take](size_t limbs) {
        at = (at + kAlignLimbs - 1) / kAlignLimbs * kAlignLimbs;
        return take(limbs);
    };
    l.o = take(s.lenO);
    l.pO = take(s.lenO);
    l.rO = take(s.lenO);
    l.powerO = take(s.lenO);
    l.productO = take(s.lenO);
    l.v = take(s.lenO);
    l.u = take(size_t(lenM) + 1);
    l.q = take(size_t(lenM) + 1);
    l.divide = take(s.lenO >= 2 ? LimbsDivRemScratch(lenM + 1, s.lenO) : 0);
    l.oLow = take(s.lenK);
    l.inverse = take(s.lenK);
    l.t = take(s.lenK);
    l.wide = take(2 * size_t(s.lenK));
    l.mul = take(LimbsMulScratch(s.lenK, s.lenK));
    l.lift = take(size_t(s.lenO) + s.lenK + 1);
    l.liftMul = take(s.lenO >= s.lenK ? LimbsMulScratch(s.lenO, s.lenK) : LimbsMulScratch(s.lenK, s.lenO));
    const size_t nK = LowWords(s);
    l.x2 = takeAligned(nK * kLimbsPerWord);
    l.r2 = take(nK * kLimbsPerWord);
    l.acc = take(nK * kLimbsPerWord);
    l.total2 = take(nK * kLimbsPerWord);
    l.buckets = take(WindowBucketWords(bits, nK) * kLimbsPerWord);
    l.lowWide = take(2 * nK * kLimbsPerWord);
    l.lowMul = take(LowProductScratch(nK) * kLimbsPerWord);
    l.odd = takeAligned(LimbsModPowOddScratch(s.lenO, bits));
    l.byProducts = takeAligned(LimbsModPowOddReducesByProducts(s.lenO) ? LimbsReduceByProductsScratch(s.lenO) : 0);
    l.total = at;
    return l;
}

struct LowContext {
    uint32_t twos, lenK;
    Limb* wide;
    Limb* mul;
};

void Truncate(const LowContext& c, Limb* a) {
    if (c.twos % 32 != 0) a[c.lenK - 1] &= (Limb(1) << (c.twos % 32)) - 1;
}

// dest = a b mod 2^k (dest may be a or b).
void MulLow(const LowContext& c, Limb* dest, const Limb* a, const Limb* b) {
    if (a == b) {
        LimbsSqrFast(a, c.wide, c.lenK, c.mul);
    } else {
        LimbsMulFast(a, b, c.wide, c.lenK, c.lenK, c.mul);
    }
    memcpy(dest, c.wide, size_t(c.lenK) * sizeof(Limb));
    Truncate(c, dest);
}

// inverse = 1/o mod 2^k for o odd (its low lenK limbs in oLow); t is work.
void InverseLow(const LowContext& c, const Limb* oLow, Limb* inverse, Limb* t) {
    Limb y = oLow[0];  // right to 3 bits: o o = 1 mod 8
    for (int i = 0; i < 4; ++i) y *= 2 - oLow[0] * y;
    memset(inverse, 0, size_t(c.lenK) * sizeof(Limb));
    inverse[0] = y;
    for (uint32_t correct = 32; correct < 32 * c.lenK; correct *= 2) {
        MulLow(c, t, oLow, inverse);
        for (uint32_t i = 0; i < c.lenK; ++i) t[i] = ~t[i];  // 2 - t = ~t + 3
        LimbsAddLimbInPlace(t, 3, c.lenK);
        MulLow(c, inverse, inverse, t);
    }
    Truncate(c, inverse);
}

// The low lenK limbs of a (len limbs), zero-padded, cut to k bits.
void LowPart(const LowContext& c, const Limb* a, uint32_t len, Limb* dest) {
    memset(dest, 0, size_t(c.lenK) * sizeof(Limb));
    memcpy(dest, a, size_t(len < c.lenK ? len : c.lenK) * sizeof(Limb));
    Truncate(c, dest);
}

// The low walk's arithmetic: residues modulo 2^k on nK words, the bits
// from k up zero, by the low half-products and low squares; a zero
// operand, which an even base reaches after a few squarings, costs nothing
// but its test.
struct LowRing {
    size_t n;
    uint32_t twos;  // k
    Word* wide;     // 2n words
    Word* scratch;  // LowProductScratch(n)

    void Truncate(Word* a) const {
        const uint32_t topBits = uint32_t(twos - (n - 1) * kWordBits);
        if (topBits < kWordBits) a[n - 1] &= (Word(1) << topBits) - 1;
    }
    bool IsZero(const Word* a) const {
        if (a[0] != 0) return false;
        for (size_t i = 1; i < n; ++i) {
            if (a[i] != 0) return false;
        }
        return true;
    }
    void Mul(Word* r, const Word* a, const Word* b) const {
        if (IsZero(a) || IsZero(b)) return WordsZero(r, n);
        WordsMulLow(wide, a, b, n, scratch);
        WordsCopy(r, wide, n);
        Truncate(r);
    }
    void Sqr(Word* r) const {
        if (IsZero(r)) return;
        WordsSqrLow(wide, r, n, scratch);
        WordsCopy(r, wide, n);
        Truncate(r);
    }
};

}  // namespace

size_t LimbsModPowEvenScratch(const Limb* m, uint32_t lenM, uint32_t bits) {
    return Layout(Split(m, lenM), lenM, bits).total;
}

void LimbsModPowEven(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                     const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch) {
    const EvenSplit s = Split(m, lenM);
    const EvenLayout l = Layout(s, lenM, count);
    Limb* o = scratch + l.o;
    const LowContext c{s.twos, s.lenK, scratch + l.wide, scratch + l.mul};

    memset(o, 0, size_t(s.lenO) * sizeof(Limb));
    LimbsShr(m + s.shiftLimbs, o, lenM - s.shiftLimbs, s.shiftBits);
    const bool oddPartIsOne = s.lenO == 1 && o[0] == 1;

    // the residues modulo o: p and r0 reduced, then the Montgomery walk
    Limb* powerO = scratch + l.powerO;
    Limb* productO = scratch + l.productO;
    if (oddPartIsOne) {
        powerO[0] = productO[0] = 0;
    } else {
        Limb* reduced[2] = {scratch + l.pO, scratch + l.rO};
        const Limb* sources[2] = {p, r0};
        const uint32_t shift = uint32_t(__builtin_clz(o[s.lenO - 1]));
        Limb* v = scratch + l.v;
        Limb* u = scratch + l.u;
        Limb* q = scratch + l.q;
        if (s.lenO >= 2) LimbsShl(o, v, s.lenO, shift);
        for (int i = 0; i < 2; ++i) {
            if (s.lenO == 1) {
                reduced[i][0] = LimbsDivLimb(sources[i], q, lenM, o[0]);
                continue;
            }
            u[lenM] = 0;
            LimbsShl(sources[i], u, lenM, shift);
            LimbsDivRemFast(u, v, q, lenM + 1, s.lenO, scratch + l.divide);
            reduced[i][s.lenO - 1] = 0;
            LimbsShr(u, reduced[i], s.lenO, shift);
        }
        Limb* byProducts = LimbsModPowOddReducesByProducts(s.lenO) ? scratch + l.byProducts : nullptr;
        LimbsModPowOddReducing(reduced[0], reduced[1], e, firstBit, count, o, s.lenO, powerO, productO,
                               scratch + l.odd, byProducts);
    }

    // the residues modulo 2^k: the same walk on the low halves
    const LowRing ring{LowWords(s), s.twos, LimbsAsWords(scratch + l.lowWide), LimbsAsWords(scratch + l.lowMul)};
    Word* x2w = LimbsAsWords(scratch + l.x2);
    Word* r2w = LimbsAsWords(scratch + l.r2);
    Word* total2 = LimbsAsWords(scratch + l.total2);
    WordsZero(x2w, ring.n);
    WordsZero(r2w, ring.n);
    LowPart(c, p, lenM, scratch + l.x2);
    LowPart(c, r0, lenM, scratch + l.r2);
    if (WalkByWindows(ring, e, firstBit, count, x2w, LimbsAsWords(scratch + l.buckets),
                      LimbsAsWords(scratch + l.acc), total2)) {
        ring.Mul(r2w, r2w, total2);
    }
    const Limb* x2 = scratch + l.x2;
    const Limb* r2 = scratch + l.r2;

    // lift each pair back: x = xo + o ((x2 - xo) / o mod 2^k)
    Limb* oLow = scratch + l.oLow;
    Limb* inverse = scratch + l.inverse;
    Limb* t = scratch + l.t;
    Limb* lift = scratch + l.lift;
    LowPart(c, o, s.lenO, oLow);
    InverseLow(c, oLow, inverse, t);
    const Limb* fromOdd[2] = {powerO, productO};
    const Limb* fromLow[2] = {x2, r2};
    Limb* out[2] = {power, product};
    for (int i = 0; i < 2; ++i) {
        LowPart(c, fromOdd[i], s.lenO, t);
        LimbsSub(fromLow[i], t, c.wide, s.lenK, s.lenK);
        memcpy(t, c.wide, size_t(s.lenK) * sizeof(Limb));
        Truncate(c, t);
        MulLow(c, t, t, inverse);
        if (s.lenO >= s.lenK) {
            LimbsMulFast(o, t, lift, s.lenO, s.lenK, scratch + l.liftMul);
        } else {
            LimbsMulFast(t, o, lift, s.lenK, s.lenO, scratch + l.liftMul);
        }
        lift[s.lenO + s.lenK] = 0;
        LimbsAddInPlace(lift, fromOdd[i], s.lenO + s.lenK, s.lenO);
        memcpy(out[i], lift, size_t(lenM) * sizeof(Limb));  // below m: nothing above lenM
    }
}

}  // namespace ostrevan
