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
// which is below o 2^k = m and agrees with both residues.  t is a quotient
// modulo a power of two (quotient_low.cpp): by rows, linear in k, for a
// short o, the case of a modulus made mostly of twos, and by the inverse
// 1/o mod 2^k from Newton's iteration on the low products and one low
// product per residue for a long one.  A random even modulus has k = 1, so
// the second walk and the lifts cost next to nothing and the whole runs at
// the odd kernel's speed; a modulus of many twos makes the low walk the
// larger one, still with no division in it.  An even base reaches zero
// modulo 2^k after a few squarings, and from there on the low walk costs
// only its tests for zero.
//
// The walk may also take the step of the exponent's top bit, the product
// of its two outputs, on the residues (one product and reduction modulo o,
// one low product) and a third lift, instead of a product and a division
// at m's whole length.
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/montgomery_fast.h"
#include "limbs/quotient_low.h"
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
size_t OddWords(const EvenSplit& s) { return (s.lenO + kLimbsPerWord - 1) / kLimbsPerWord; }
bool LiftsByRows(const EvenSplit& s) { return WordsDivideLowByRows(OddWords(s), LowWords(s)); }

size_t LowProductScratch(size_t nK) {
    const size_t mul = WordsMulLowScratch(nK), sqr = WordsSqrLowScratch(nK);
    return mul > sqr ? mul : sqr;
}

size_t Larger(size_t a, size_t b) { return a > b ? a : b; }

// The products modulo o reduced: p and r0 of lenM limbs, and the top
// bit's product of two residues, 2 lenO.
uint32_t ReducedLimbs(const EvenSplit& s, uint32_t lenM) { return uint32_t(Larger(lenM, 2 * size_t(s.lenO))); }

// The layout of the scratch block, in limbs from its start.
constexpr size_t kAlignLimbs = 16 / sizeof(Limb);

struct EvenLayout {
    size_t o, pO, rO, powerO, productO;       // lenO each
    size_t whole;                             // the top bit's product modulo o, 2 lenO
    size_t v, u, q, divide;                   // the reductions modulo o
    size_t x2, r2, last2, acc, total2, buckets;  // the low walk's, in words: nK each and the buckets
    size_t lowWide, lowMul;                   // 2 nK words, and the products' scratch
    size_t oWords, diff, quotient, rows;      // the lifts', nK words each
    size_t inverse, inverseScratch;           // 1/o mod B^nK, for the lifts by products
    size_t lift, liftMul;                     // lenO + lenK + 1, and its products' scratch
    size_t odd;                               // the Montgomery kernel's own
    size_t byProducts;                        // its reduction by products, where o is long enough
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
    const uint32_t reduced = ReducedLimbs(s, lenM);
    l.o = take(s.lenO);
    l.pO = take(s.lenO);
    l.rO = take(s.lenO);
    l.powerO = take(s.lenO);
    l.productO = take(s.lenO);
    l.whole = take(2 * size_t(s.lenO));
    l.v = take(s.lenO);
    l.u = take(size_t(reduced) + 1);
    l.q = take(size_t(reduced) + 1);
    l.divide = take(s.lenO >= 2 ? LimbsDivRemScratch(reduced + 1, s.lenO) : 0);
    l.lift = take(size_t(s.lenO) + s.lenK + 1);
    const size_t liftMul = s.lenO >= s.lenK ? LimbsMulScratch(s.lenO, s.lenK) : LimbsMulScratch(s.lenK, s.lenO);
    l.liftMul = take(Larger(liftMul, LimbsMulScratch(s.lenO, s.lenO)));
    const size_t nK = LowWords(s), word = kLimbsPerWord;
    l.x2 = takeAligned(nK * word);
    l.r2 = take(nK * word);
    l.last2 = take(nK * word);
    l.acc = take(nK * word);
    l.total2 = take(nK * word);
    l.buckets = take(WindowBucketWords(bits, nK) * word);
    l.lowWide = take(2 * nK * word);
    l.lowMul = take(LowProductScratch(nK) * word);
    l.oWords = take(nK * word);
    l.diff = take(nK * word);
    l.quotient = take(nK * word);
    l.rows = take(nK * word);
    const bool rows = LiftsByRows(s);
    l.inverse = take(rows ? 0 : nK * word);
    l.inverseScratch = take(rows ? 0 : WordsInverseLowScratch(nK) * word);
    l.odd = takeAligned(LimbsModPowOddScratch(s.lenO, bits));
    l.byProducts = takeAligned(LimbsModPowOddReducesByProducts(s.lenO) ? LimbsReduceByProductsScratch(s.lenO) : 0);
    l.total = at;
    return l;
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
    bool IsZero(const Word* a, size_t len) const {
        for (size_t i = 0; i < len; ++i) {
            if (a[i] != 0) return false;
        }
        return true;
    }
    bool IsZero(const Word* a) const { return IsZero(a, n); }
    bool IsOne(const Word* a) const { return a[0] == 1 && (n == 1 || IsZero(a + 1, n - 1)); }
    void Mul(Word* r, const Word* a, const Word* b) const {
        if (IsZero(a) || IsZero(b)) return WordsZero(r, n);
        if (IsOne(a) || IsOne(b)) return WordsCopy(r, IsOne(a) ? b : a, n);  // r0 = 1, the usual start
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

// What of the walk modulo 2^k an even base needs: p = 2^j p' (j >= 1) has
// p^E = 0 mod 2^k from E >= 2^t on, t the top bit of E, where j 2^t >= k,
// and likewise p^(2^count).  With both zero the walk need not run at all;
// with the power alone, only up to E's top bit, the squarings above it
// making nothing but the power.  A zero p has j = k.
struct LowVanishing {
    bool product, power;
    uint32_t walkBits;  // of the walk still to run
};

LowVanishing Vanishing(const LowRing& ring, const Word* p, const Limb* e, uint32_t firstBit, uint32_t count) {
    size_t zeroWords = 0;
    while (zeroWords < ring.n && p[zeroWords] == 0) ++zeroWords;
    const uint64_t j = zeroWords == ring.n ? ring.twos
                                           : zeroWords * kWordBits + uint64_t(__builtin_ctzll(uint64_t(p[zeroWords])));
    int top = -1;  // E's top bit; -1 for E = 0
    for (uint32_t i = count; i-- > 0;) {
        if ((e[(firstBit + i) / 32] >> ((firstBit + i) % 32)) & 1u) {
            top = int(i);
            break;
        }
    }
    // j 2^t >= k, for t below 32 on 64 bits (k < 2^32)
    auto reaches = [&ring, j](uint32_t t) { return j != 0 && (t >= 32 || (j << t) >= ring.twos); };
    LowVanishing v;
    v.product = top >= 0 && reaches(uint32_t(top));
    v.power = reaches(count);
    v.walkBits = v.product ? 0 : v.power ? uint32_t(top + 1) : count;
    return v;
}

// Montgomery's multiplication modulo a one-word odd o > 1, R = 2^w, on
// double-word products: a modulus made mostly of twos has such an odd
// part, and its walk then costs a few instructions a step, not a kernel's
// call.
struct OneWordMontgomery {
    Word o, minv;  // minv = -1/o mod R
    Word rSquared;  // R^2 mod o

    explicit OneWordMontgomery(Word odd) : o(odd) {
        Word inverse = odd;  // right to 3 bits: o o = 1 mod 8
        for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
        minv = Word(0) - inverse;
        // R mod o by one word division, then R^2 by w doublings modulo o
        Word r = (Word(0) - odd) % odd;
        for (unsigned i = 0; i < kWordBits; ++i) r = r >= odd - r ? r - (odd - r) : r + r;
        rSquared = r;
    }
    // a b / R mod o for a, b < o: t + m o clears t's low half, and the sum
    // of the two low halves carries exactly when t's is not zero
    Word Mul(Word a, Word b) const {
        const DblWord t = DblWord(a) * b;
        const DblWord mo = DblWord(Word(t) * minv) * o;
        const DblWord u = (t >> kWordBits) + (mo >> kWordBits) + (Word(t) != 0);  // below 2 o
        return Word(u >= o ? u - o : u);
    }
    Word To(Word a) const { return Mul(a, rSquared); }
    Word From(Word a) const { return Mul(a, 1); }
};

// A residue of lenO <= kLimbsPerWord limbs as a word, and back.
Word WordOf(const Limb* a, uint32_t lenO) {
    Word w = 0;
    memcpy(&w, a, size_t(lenO) * sizeof(Limb));
    return w;
}
void StoreWord(Word w, Limb* dest, uint32_t lenO) { memcpy(dest, &w, size_t(lenO) * sizeof(Limb)); }

// LimbsModPowOdd's walk for a one-word odd part o of p and r0 (reduced, lenO
// limbs each): low bit first, so that each multiplication runs beside the
// next square.
void OneWordWalk(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count, const Limb* o,
                 uint32_t lenO, Limb* power, Limb* product) {
    const OneWordMontgomery mont(WordOf(o, lenO));
    Word x = mont.To(WordOf(p, lenO)), acc = mont.To(WordOf(r0, lenO));
    for (uint32_t i = 0; i < count; ++i) {
        if ((e[(firstBit + i) / 32] >> ((firstBit + i) % 32)) & 1u) acc = mont.Mul(acc, x);
        x = mont.Mul(x, x);
    }
    StoreWord(mont.From(x), power, lenO);
    StoreWord(mont.From(acc), product, lenO);
}

// dest (n words) = a (len limbs) mod B^n, zero-padded.
void LowWordsOf(const Limb* a, uint32_t len, Word* dest, size_t n) {
    WordsZero(dest, n);
    const size_t limbs = n * kLimbsPerWord;
    memcpy(dest, a, (len < limbs ? len : limbs) * sizeof(Limb));
}

// The reductions modulo o (lenO limbs, o > 1), by one limb or by the fast
// division of the shifted run.
struct OddReducer {
    const Limb* o;
    uint32_t lenO, shift;
    const Limb* v;  // o << shift, for lenO >= 2
    Limb* u;
    Limb* q;
    Limb* scratch;

    // dest (lenO limbs) = a (len limbs, lenO <= len <= ReducedLimbs) mod o;
    // high zero limbs of a cost nothing.
    void Reduce(const Limb* a, uint32_t len, Limb* dest) const {
        while (len > lenO && a[len - 1] == 0) --len;
        if (lenO == 1) {
            dest[0] = LimbsDivLimbFast(a, q, len, o[0]);
            return;
        }
        u[len] = 0;
        LimbsShl(a, u, len, shift);
        LimbsDivRemFast(u, v, q, len + 1, lenO, scratch);
        dest[lenO - 1] = 0;
        LimbsShr(u, dest, lenO, shift);
    }
};

// The lifts x = xo + o ((x2 - xo) / o mod 2^k) back to residues modulo m.
struct Lifter {
    const EvenSplit& s;
    const LowRing& ring;
    const Limb* o;
    const Word* oWords;   // o mod B^nK
    const Word* inverse;  // 1/o mod B^nK, null for the lifts by rows
    Word* diff;
    Word* quotient;
    Word* rows;
    Limb* lift;
    Limb* liftMul;

    // out (lenM limbs) from xo (lenO limbs) and x2 (nK words, below 2^k).
    void Lift(const Limb* xo, const Word* x2, Limb* out, uint32_t lenM) const {
        const size_t n = ring.n;
        LowWordsOf(xo, s.lenO, diff, n);
        WordsSubN(diff, x2, diff, n);  // mod B^n: the borrow out dropped
        if (inverse == nullptr) {
            const size_t lenOWords = OddWords(s);
            WordsDivideLow(quotient, diff, oWords, lenOWords < n ? lenOWords : n, n, rows);
        } else {
            WordsMulLow(quotient, diff, inverse, n, ring.scratch);
        }
        ring.Truncate(quotient);
        const Limb* t = reinterpret_cast<const Limb*>(quotient);  // lenK limbs, the rest zero
        if (s.lenO >= s.lenK) {
            LimbsMulFast(o, t, lift, s.lenO, s.lenK, liftMul);
        } else {
            LimbsMulFast(t, o, lift, s.lenK, s.lenO, liftMul);
        }
        lift[s.lenO + s.lenK] = 0;
        LimbsAddInPlace(lift, xo, s.lenO + s.lenK, s.lenO);
        memcpy(out, lift, size_t(lenM) * sizeof(Limb));  // below m: nothing above lenM
    }
};

}  // namespace

size_t LimbsModPowEvenScratch(const Limb* m, uint32_t lenM, uint32_t bits) {
    return Layout(Split(m, lenM), lenM, bits).total;
}

void LimbsModPowEvenWithTop(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                            const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* last, Limb* scratch) {
    const EvenSplit s = Split(m, lenM);
    const EvenLayout l = Layout(s, lenM, count);
    Limb* o = scratch + l.o;

    memset(o, 0, size_t(s.lenO) * sizeof(Limb));
    LimbsShr(m + s.shiftLimbs, o, lenM - s.shiftLimbs, s.shiftBits);
    const bool oddPartIsOne = s.lenO == 1 && o[0] == 1;

    // the residues modulo o: p and r0 reduced, then the Montgomery walk
    Limb* powerO = scratch + l.powerO;
    Limb* productO = scratch + l.productO;
    const uint32_t shift = uint32_t(__builtin_clz(o[s.lenO - 1]));
    const OddReducer reducer{o, s.lenO, shift, scratch + l.v, scratch + l.u, scratch + l.q, scratch + l.divide};
    if (oddPartIsOne) {
        powerO[0] = productO[0] = 0;
    } else {
        if (s.lenO >= 2) LimbsShl(o, scratch + l.v, s.lenO, shift);
        reducer.Reduce(p, lenM, scratch + l.pO);
        reducer.Reduce(r0, lenM, scratch + l.rO);
        if (s.lenO <= kLimbsPerWord) {
            OneWordWalk(scratch + l.pO, scratch + l.rO, e, firstBit, count, o, s.lenO, powerO, productO);
        } else {
            Limb* byProducts = LimbsModPowOddReducesByProducts(s.lenO) ? scratch + l.byProducts : nullptr;
            LimbsModPowOddReducing(scratch + l.pO, scratch + l.rO, e, firstBit, count, o, s.lenO, powerO, productO,
                                   scratch + l.odd, byProducts);
        }
    }

    // the residues modulo 2^k: the same walk on the low halves
    const LowRing ring{LowWords(s), s.twos, LimbsAsWords(scratch + l.lowWide), LimbsAsWords(scratch + l.lowMul)};
    Word* x2 = LimbsAsWords(scratch + l.x2);
    Word* r2 = LimbsAsWords(scratch + l.r2);
    Word* total2 = LimbsAsWords(scratch + l.total2);
    LowWordsOf(p, lenM, x2, ring.n);
    LowWordsOf(r0, lenM, r2, ring.n);
    ring.Truncate(x2);
    ring.Truncate(r2);
    const LowVanishing vanishing = Vanishing(ring, x2, e, firstBit, count);
    if (vanishing.product) {
        WordsZero(r2, ring.n);
    } else if (WalkByWindows(ring, e, firstBit, vanishing.walkBits, x2, LimbsAsWords(scratch + l.buckets),
                             LimbsAsWords(scratch + l.acc), total2, !vanishing.power)) {
        ring.Mul(r2, r2, total2);
    }
    if (vanishing.power) WordsZero(x2, ring.n);

    // lift each pair back
    Word* oWords = LimbsAsWords(scratch + l.oWords);
    LowWordsOf(o, s.lenO, oWords, ring.n);
    Word* inverse = nullptr;
    if (!LiftsByRows(s)) {
        inverse = LimbsAsWords(scratch + l.inverse);
        WordsInverseLow(inverse, oWords, ring.n, LimbsAsWords(scratch + l.inverseScratch));
    }
    const Lifter lifter{s,
                        ring,
                        o,
                        oWords,
                        inverse,
                        LimbsAsWords(scratch + l.diff),
                        LimbsAsWords(scratch + l.quotient),
                        LimbsAsWords(scratch + l.rows),
                        scratch + l.lift,
                        scratch + l.liftMul};
    if (last != nullptr) {
        // the top bit's product, on the residues: its part modulo o reduced
        // from the whole product, its part modulo 2^k a low product
        Limb* lastO = scratch + l.pO;
        if (oddPartIsOne) {
            lastO[0] = 0;
        } else {
            Limb* whole = scratch + l.whole;
            LimbsMulFast(powerO, productO, whole, s.lenO, s.lenO, scratch + l.liftMul);
            reducer.Reduce(whole, 2 * s.lenO, lastO);
        }
        Word* last2 = LimbsAsWords(scratch + l.last2);
        ring.Mul(last2, x2, r2);
        lifter.Lift(lastO, last2, last, lenM);
    }
    lifter.Lift(powerO, x2, power, lenM);
    lifter.Lift(productO, r2, product, lenM);
}

}  // namespace ostrevan
