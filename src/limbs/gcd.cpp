// SPDX-License-Identifier: MIT
// The remainder sequence of two limb runs, by Lehmer's method.
/*
 * Walking Euclid's sequence a word at a time
 * ==========================================
 *
 * Gcd answers with the last non-zero member of the remainder sequence
 *     m0 = x, m1 = y, m(i+1) = m(i-1) mod m(i),
 * and it needs more than its value: which index k that member has (its sign
 * and whether it is an operand itself depend on it) and how long m(k - 1)
 * is (the result is sized by it).  So the shortcut methods that reach the
 * gcd by another road (binary steps, quotients rounded to the nearest) are
 * out: every step here is a step of that very sequence, only most of them
 * are taken on single words instead of the whole runs.
 *
 * The leading words.  Let u > v be two consecutive members, u of n >= 2
 * words.  Shift both right by the same h bits, h chosen so that u's top
 * bit lands at the top of one word:
 *     u = a0 2^h + x',  v = a1 2^h + y',  0 <= x', y' < 2^h.
 * The word Euclid on a0 >= a1 gives quotients q1, q2, ..., remainders
 * a(j+1) = a(j-1) - q(j) a(j) and cofactors
 *     s(j+1) = s(j-1) - q(j) s(j),  t(j+1) = t(j-1) - q(j) t(j),
 * starting at s0 = 1, t0 = 0, s1 = 0, t1 = 1, with a(j) = s(j) a0 + t(j) a1.
 * The cofactors alternate in sign: s(j) > 0 >= t(j) for even j, and
 * t(j) > 0 >= s(j) for odd j.  Their magnitudes S(j), T(j) grow as
 * S(j+1) = S(j-1) + q(j) S(j) (the same for T) and stay below 2^w for a
 * word of w bits, since T(j+1) a(j) <= a0.
 *
 * When are the word quotients the true ones?  If q1 .. q(j) are, the true
 * members are R(i) = s(i) u + t(i) v, and
 *     R(i) / 2^h = a(i) + s(i) x'/2^h + t(i) y'/2^h.
 * q(j) is the true quotient of R(j - 1) by R(j) exactly when
 * 0 <= R(j+1) < R(j).  With x'/2^h and y'/2^h somewhere in [0, 1) the worst
 * case of each side gives a test on words alone (Jebelean's condition):
 *     j odd:   a(j+1) >= T(j+1)  and  a(j) - a(j+1) >= S(j+1) + S(j),
 *     j even:  a(j+1) >= S(j+1)  and  a(j) - a(j+1) >= T(j+1) + T(j).
 * Because the negative cofactor of R(j+1) is strictly below zero and y'/2^h
 * (or x'/2^h) strictly below one, the first half even gives R(j+1) > 0:
 * an accepted step never reaches the end of the sequence, so the pair it
 * leaves always holds the last member's predecessor.  The word loop stops
 * at the first step that fails the test; with w-bit words it typically
 * accepts about w/2 bits of quotients.
 *
 * The matrix step.  After n accepted steps the pair (R(n), R(n+1)) is
 *     n even:  (S(n) u - T(n) v,  T(n+1) v - S(n+1) u),
 *     n odd:   (T(n) v - S(n) u,  S(n+1) u - T(n+1) v),
 * both non-negative and below u, so each is known modulo 2^(w n) to be
 * itself: four rows of word products (the fast products' kernels) into a
 * second pair of runs, the subtractions folded in as additions of the
 * complements.
 *
 * A big quotient.  When not even q1 passes (v is much shorter than u, or
 * the quotient is too big for the leading words to tell), one true
 * division step runs: u mod v by the long division on normalised copies.
 * It may reach zero; then v is the last member and u its predecessor.
 *
 * The end.  Once u fits one word the rest is the word Euclid with
 * hardware divisions, where quotients up to 4 cost as many subtractions.
 * Members of two words stay in registers for the whole walk
 * (LimbsGcdDblWord): the same steps on one double-word pair, with no runs
 * to copy and no scratch.
 *
 * Cofactors.  The walk with cofactors (LimbsGcdExt) also carries, for the
 * current pair, the magnitudes of sigma and tau with m(i) = sigma(i) x +
 * tau(i) y.  They obey the same recurrence as S and T above, with magnitudes
 * that add, |sigma(i+1)| = |sigma(i-1)| + q(i) |sigma(i)|; so a matrix step
 * takes them by the same four products (sums this time), a division step
 * by its quotient, a word step by its word.  The caller also needs the
 * cofactors of m(k - 2); since the walk only learns that it has ended at
 * the step that finds a zero remainder, each step keeps the pair it
 * started from and the row of its matrix that gives the member before its
 * result pair (S(n-1), T(n-1) from the word loop; 1, 0 for a single step).
 *
 * Long pairs.  From kLimbsHalfGcdLimbs limbs on (kLimbsHalfGcdExtLimbs with
 * cofactors) a pass hands the pair to the half-gcd (gcd_half.cpp), which
 * takes it about half its length further by exact steps of this same
 * sequence and never to its end; a pass where it takes none is a division
 * step.  Its matrix carries the cofactors by fast products; so the walk
 * with cofactors of operands that long also hands over shorter pairs whose
 * cofactors have grown much longer than the pair, which the word walk
 * would carry across every pass (kTailPairLimbs).  The half-gcd has no row
 * for the member before its result pair, but none is needed: from the
 * fifth member on the magnitudes grow strictly, |c(i-2)| < |c(i-1)|, so
 * |c(k-2)| is the remainder of |c(k)| by |c(k-1)|.  The walk with cofactors
 * therefore hands over only from the fifth member on (a pass or four of
 * its own steps come first).  The bounded walk (LimbsGcdReduce) is this
 * walk's loop with a floor under the pair, the half-gcd's base case.
 *
 * A worked example with 8-bit words: u = 0xBEEF (48879), v = 0x1234 (4660),
 * h = 8: a0 = 0xBE (190), a1 = 0x12 (18).  q1 = 10, a2 = 10, T2 = 10:
 * a2 >= T2 and a1 - a2 = 8 >= S2 + S1 = 1, accepted.  q2 = 1, a3 = 8,
 * S3 = 1: a3 >= S3, but a2 - a3 = 2 < T3 + T2 = 11 + 10: rejected.  One
 * step, n = 1: (T1 v - S1 u, S2 u - T2 v) = (4660, 48879 - 46600 = 2279),
 * and indeed 48879 = 10 * 4660 + 2279.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

namespace {

inline unsigned WordLeadingZeros(Word w) {
#if defined(__x86_64__)
    return unsigned(__builtin_clzll(w));
#else
    return unsigned(__builtin_clz(w));
#endif
}

// Significant limbs of a normalised word run of n words.
inline uint32_t LimbLength(const Word* a, size_t n) {
    uint32_t limbs = uint32_t(n * kLimbsPerWord);
    if (kLimbsPerWord == 2 && (uint64_t(a[n - 1]) >> 16 >> 16) == 0) --limbs;
    return limbs;
}

inline size_t WordLength(const Word* a, size_t n) {
    while (n > 1 && a[n - 1] == 0) --n;
    return n;
}

// From this many words on, the leading steps run on two words (see
// LeadingSteps): their word loop costs about four times as much per pass,
// for twice the quotient bits, which pays once the passes over the runs
// outweigh it.  Measured with bench/number_theory_bench.cpp on x86-64: the
// two kinds are even at 64 limbs (32 words), and the two-word steps 1.5x
// faster at 1024 limbs, 1.85x at 4096.
constexpr size_t kGcdDoubleWords = 32;

inline size_t WordsFor(uint32_t limbs) { return (limbs + kLimbsPerWord - 1) / kLimbsPerWord; }

// The end of a walk on words: index steps, the last member v and the one
// before it u, each of one limb or two.
void RecordWordEnd(uint64_t u, uint64_t v, uint32_t index, LimbsGcdOutcome* out) {
    out->steps = index;
    out->length = (v >> 32) != 0 ? 2 : 1;
    out->predecessorLength = (u >> 32) != 0 ? 2 : 1;
}

// A last member of one or two limbs into g, as RecordWordEnd measured it.
void StoreWordMember(uint64_t v, const LimbsGcdOutcome& out, Limb* g) {
    g[0] = Limb(v);
    if (out.length == 2) g[1] = Limb(v >> 32);
}

// The word Euclid from (u, v), v the member of index `index`: finishes the
// walk in *out (steps, lengths) and leaves the last member in *g.
void FinishOnWords(uint64_t u, uint64_t v, uint32_t index, LimbsGcdOutcome* out, uint64_t* g) {
    for (;;) {
        // u > v > 0 here
        uint64_t r = u - v;
        if (r >= v) {
            // quotients up to 4, three in four of the steps, cost less as
            // subtractions than as a division
            r -= v;
            if (r >= v) r -= v;
            if (r >= v) r -= v;
            if (r >= v) r = (u >> 32) == 0 ? uint64_t(uint32_t(u) % uint32_t(v)) : u % v;
        }
        if (r == 0) break;
        u = v;
        v = r;
        ++index;
    }
    *g = v;
    RecordWordEnd(u, v, index, out);
}

constexpr Word kSubtractedQuotient = 7;

// One step of the leading-word Euclid of the essay, on a0 > a1 (Word or
// DblWord) with the cofactor magnitudes s and t (words: an accepted one
// always fits, see LeadingSteps); kDivisorOdd tells the parity of a1's
// index.  Takes the step and returns true when Jebelean's condition
// accepts it; otherwise changes nothing.
//
// The sum of the two spans cannot wrap where it matters: S(j+1) a(j) <= a1
// bounds it by twice a1 / a(j), below the word range unless a(j) = 1, and
// then a(j+1) = 0 has already failed the first half.
//
// kBounded asks more of each step (the bounded walk, LimbsGcdReduce): both
// margins must reach `floor`, so that the true members keep R(j+1) and
// R(j) - R(j+1) above floor 2^h.
template <bool kDivisorOdd, bool kBounded, class Value>
inline bool AcceptedStep(Value& a0, Value& a1, Word& sp, Word& s0, Word& s1, Word& tp, Word& t0, Word& t1,
                         Value floor) {
    if (a1 == 0) return false;
    Value a2 = a0 - a1;
    Word q = 1;
    if (a2 >= a1) {
        a2 -= a1;
        q = 2;
        // On two words the division is a library call: the walk of LimbsGcd
        // takes quotients up to kSubtractedQuotient by subtractions instead
        // (3 to 7 are a quarter of all quotients).  Measured with
        // bench/number_theory_bench.cpp: Gcd 10% faster at 256 limbs, 7% at
        // 1024; the bounded walk of the half-gcd gains nothing from it.
        if (sizeof(Value) > sizeof(Word) && !kBounded) {
            while (q < kSubtractedQuotient && a2 >= a1) {
                a2 -= a1;
                ++q;
            }
        }
        if (a2 >= a1) {
            const Value wide = a0 / a1;
            // a quotient of a word or more is refused anyway: the negative
            // cofactor would be at least the quotient, above a(j+1) < a1
            if (sizeof(Value) > sizeof(Word) && (DblWord(wide) >> kWordBits) != 0) return false;
            q = Word(wide);
            a2 = a0 - wide * a1;
        }
    }
    const Value s2 = s0 + Value(q) * s1, t2 = t0 + Value(q) * t1;
    const Value negative = kDivisorOdd ? t2 : s2;
    const Value spans = kDivisorOdd ? s2 + s1 : t2 + t1;
    if (a2 < negative || a1 - a2 < spans) return false;
    if (kBounded && (a2 - negative < floor || (a1 - a2) - spans < floor)) return false;
    a0 = a1;
    a1 = a2;
    sp = s0;
    s0 = s1;
    s1 = Word(s2);
    tp = t0;
    t0 = t1;
    t1 = Word(t2);
    return true;
}

// The leading-word Euclid of the essay on a0 >= a1: the number of accepted
// steps n, and the magnitudes S(n), T(n), S(n+1), T(n+1), S(n-1), T(n-1)
// in m[0..5] (the last two for n >= 1).  On two words (Value = DblWord) the
// accepted cofactors still fit one word: an accepted T(j+1) is at most
// a(j+1) < a(j), and T(j+1) a(j) <= a0 < 2^2w (the same for S); that gives
// about w bits of quotients per pass instead of w/2.
// Inlined into both walks, the one on runs and the one in registers: a call
// per pass, with m through memory, costs the runs' walk some 4%.
template <class Value, bool kBounded = false>
[[gnu::always_inline]] inline size_t LeadingSteps(Value a0, Value a1, Word m[6], Value floor = 0) {
    Word sp = 0, s0 = 1, s1 = 0, tp = 0, t0 = 0, t1 = 1;
    size_t n = 0;
    for (;;) {
        if (!AcceptedStep<true, kBounded>(a0, a1, sp, s0, s1, tp, t0, t1, floor)) break;
        ++n;
        if (!AcceptedStep<false, kBounded>(a0, a1, sp, s0, s1, tp, t0, t1, floor)) break;
        ++n;
    }
    m[0] = s0;
    m[1] = t0;
    m[2] = s1;
    m[3] = t1;
    m[4] = sp;
    m[5] = tp;
    return n;
}

// r[0..n) = alpha x - beta y, known to lie in [0, 2^(w n)), from yc = the
// complement of y: alpha x + beta yc + beta = alpha x - beta y + beta 2^(w n),
// so the two product rows and a one-word addition give it modulo 2^(w n).
// The rows run on the word kernels of the fast products.
void MulSubMul(Word* r, const Word* x, Word alpha, const Word* yc, Word beta, size_t n) {
    WordsMulWord(r, x, n, alpha);
    WordsAddMulWord(r, yc, n, beta);
    WordsAddWordInPlace(r, n, beta);
}

// The floor of the bounded leading steps for words taken h bits up: the
// true margins exceed floor 2^h >= 2^bound (at least 1, which is a hair
// stricter than Jebelean's condition).  False when no step can keep them.
template <class Value>
inline bool FloorFor(uint64_t bound, uint64_t h, Value* floor) {
    if (bound < h) {
        *floor = 1;
        return true;
    }
    if (bound - h >= sizeof(Value) * 8) return false;
    *floor = Value(1) << (bound - h);
    return true;
}

// The leading steps of the pair (u, v), u of nu >= 2 words (or of one in
// the bounded walk): the top word of each taken at u's top bit, two words
// each from kGcdDoubleWords words on.  kBounded keeps both margins of every
// accepted step at 2^boundBits at least (see AcceptedStep).
template <bool kBounded>
[[gnu::always_inline]] inline size_t PairLeadingSteps(const Word* u, const Word* v, size_t nu, Word m[6],
                                                      uint64_t boundBits) {
    const unsigned s = WordLeadingZeros(u[nu - 1]);
    if (nu >= kGcdDoubleWords) {
        Word u1 = u[nu - 1], u0 = u[nu - 2], v1 = v[nu - 1], v0 = v[nu - 2];
        if (s != 0) {
            u1 = (u1 << s) | (u0 >> (kWordBits - s));
            u0 = (u0 << s) | (u[nu - 3] >> (kWordBits - s));
            v1 = (v1 << s) | (v0 >> (kWordBits - s));
            v0 = (v0 << s) | (v[nu - 3] >> (kWordBits - s));
        }
        DblWord floor = 0;
        if (kBounded && !FloorFor(boundBits, uint64_t(nu - 2) * kWordBits - s, &floor)) return 0;
        return LeadingSteps<DblWord, kBounded>(DblWord(u1) << kWordBits | u0, DblWord(v1) << kWordBits | v0, m,
                                               floor);
    }
    Word a0 = u[nu - 1], a1 = v[nu - 1];
    uint64_t h = 0;
    if (nu >= 2) {
        h = uint64_t(nu - 1) * kWordBits - s;
        if (s != 0) {
            a0 = (a0 << s) | (u[nu - 2] >> (kWordBits - s));
            a1 = (a1 << s) | (v[nu - 2] >> (kWordBits - s));
        }
    }
    Word floor = 0;
    if (kBounded && !FloorFor(boundBits, h, &floor)) return 0;
    return LeadingSteps<Word, kBounded>(a0, a1, m, floor);
}

// The matrix step of the essay: (u, v) moves `steps` members on, into the
// second pair of runs (u2, v2), whose buffers then swap with u and v; cu
// and cv are room for the complements.
inline void MatrixStep(Word** u, Word** v, Word** u2, Word** v2, Word* cu, Word* cv, size_t nu, size_t steps,
                       const Word m[6]) {
    for (size_t i = 0; i < nu; ++i) {
        cu[i] = ~(*u)[i];
        cv[i] = ~(*v)[i];
    }
    if ((steps & 1) == 0) {
        MulSubMul(*u2, *u, m[0], cv, m[1], nu);  // S(n) u - T(n) v
        MulSubMul(*v2, *v, m[3], cu, m[2], nu);  // T(n+1) v - S(n+1) u
    } else {
        MulSubMul(*u2, *v, m[1], cu, m[0], nu);  // T(n) v - S(n) u
        MulSubMul(*v2, *u, m[2], cv, m[3], nu);  // S(n+1) u - T(n+1) v
    }
    Word* t = *u;
    *u = *u2;
    *u2 = t;
    t = *v;
    *v = *v2;
    *v2 = t;
}

// u mod v in place, u of lenU >= lenV limbs, u >= v, both normalised; the
// limbs of u above the remainder are left as they fall.  Returns the
// remainder's significant limbs (1 for zero).  scratch holds 2 lenU + 2
// limbs; the quotient is left in *q[0..*lenQ - 1], inside scratch.
uint32_t RemainderInPlace(Limb* u, uint32_t lenU, const Limb* v, uint32_t lenV, Limb* scratch, Limb** q,
                          uint32_t* lenQ) {
    if (lenV == 1) {
        *q = scratch;
        u[0] = LimbsDivLimbFast(u, scratch, lenU, v[0]);
        *lenQ = LimbsUsed(scratch, lenU);
        return 1;
    }
    const uint32_t shift = uint32_t(__builtin_clz(v[lenV - 1]));
    Limb* vn = scratch;
    Limb* un = vn + lenV;
    *q = un + lenU + 1;
    LimbsShl(v, vn, lenV, shift);
    if (LimbsShl(u, un, lenU, shift) == lenU) un[lenU] = 0;
    LimbsDivRemBasecase(un, vn, *q, lenU + 1, lenV);  // the extra top limb keeps the quotient's top bit clear
    *lenQ = LimbsUsed(*q, lenU + 1 - lenV);
    u[lenV - 1] = 0;
    return LimbsUsed(u, LimbsShr(un, u, lenV, shift));
}

// r = a x + b y for runs of nx, ny >= 1 words; returns r's significant
// words.  r has room for max(nx, ny) + 2 words and overlaps neither.
size_t CombineAdd(Word* r, Word a, const Word* x, size_t nx, Word b, const Word* y, size_t ny) {
    const size_t n = (nx > ny ? nx : ny) + 2;
    r[nx] = WordsMulWord(r, x, nx, a);
    for (size_t i = nx + 1; i < n; ++i) r[i] = 0;
    const Word c = WordsAddMulWord(r, y, ny, b);
    WordsAddWordInPlace(r + ny, n - ny, c);
    return WordLength(r, n);
}

// The magnitudes of one kind of cofactor along the walk (those of x, or
// those of y): m(j) = sigma(j) x + tau(j) y with sigma and tau alternating
// in sign, so their magnitudes add, |sigma(j+1)| = |sigma(j-1)| +
// q(j) |sigma(j)|, and a step's matrix of magnitudes carries them like the
// members.  Kept: the pair of the current members, the pair before the last
// step and that step's row for its member j+n-1, so that the cofactor of
// the member before the current pair can be rebuilt when the walk ends.
struct CofactorRuns {
    Word* cur[2];
    size_t curLen[2];
    Word* prev[2];
    size_t prevLen[2];
    Word* spare;

    void Swap() {
        for (int i = 0; i < 2; ++i) {
            Word* t = cur[i];
            cur[i] = prev[i];
            prev[i] = t;
            const size_t n = curLen[i];
            curLen[i] = prevLen[i];
            prevLen[i] = n;
        }
    }
    // (c0, c1) = (a c0 + b c1, c c0 + d c1), the c's taken before the step
    void Matrix(Word a, Word b, Word c, Word d) {
        prevLen[0] = CombineAdd(prev[0], a, cur[0], curLen[0], b, cur[1], curLen[1]);
        prevLen[1] = CombineAdd(prev[1], c, cur[0], curLen[0], d, cur[1], curLen[1]);
        Swap();
    }
    // (c0, c1) = (c1, c0 + q c1) for a quotient of one word
    void WordStep(Word q) {
        WordsCopy(prev[0], cur[1], curLen[1]);
        prevLen[0] = curLen[1];
        prevLen[1] = CombineAdd(prev[1], 1, cur[0], curLen[0], q, cur[1], curLen[1]);
        Swap();
    }
    // (c0, c1) carried across the half-gcd's steps of m (limbs of the
    // cofactors at most len), by the fast products in scratch
    void Runs(const LimbsGcdMatrix& m, Limb* scratch, uint32_t len, Limb* kept) {
        uint32_t l0, l1;
        Limb* d0 = reinterpret_cast<Limb*>(prev[0]);
        Limb* d1 = reinterpret_cast<Limb*>(prev[1]);
        LimbsGcdMatrixCarry(m, reinterpret_cast<const Limb*>(cur[0]), LimbLength(cur[0], curLen[0]),
                            reinterpret_cast<const Limb*>(cur[1]), LimbLength(cur[1], curLen[1]), d0, &l0, d1, &l1,
                            scratch, len, kept);
        d0[l0] = 0;  // the spare half of the top word
        d1[l1] = 0;
        prevLen[0] = WordLength(prev[0], WordsFor(l0));
        prevLen[1] = WordLength(prev[1], WordsFor(l1));
        Swap();
    }
    // the same for a quotient of lenQ limbs; product has room for the
    // product of q and c1
    void RunStep(const Limb* q, uint32_t lenQ, Limb* product) {
        const uint32_t lenC1 = LimbLength(cur[1], curLen[1]), lenC0 = LimbLength(cur[0], curLen[0]);
        const Limb* c1 = reinterpret_cast<const Limb*>(cur[1]);
        if (lenQ >= lenC1)
            LimbsMulBasecase(q, c1, product, lenQ, lenC1);
        else
            LimbsMulBasecase(c1, q, product, lenC1, lenQ);
        const uint32_t lenP = LimbsUsed(product, lenQ + lenC1);
        Limb* sum = reinterpret_cast<Limb*>(prev[1]);
        const Limb* c0 = reinterpret_cast<const Limb*>(cur[0]);
        uint32_t lenSum;
        if (lenP >= lenC0)
            lenSum = lenP + (LimbsAdd(product, c0, sum, lenP, lenC0) ? 1 : 0);
        else
            lenSum = lenC0 + (LimbsAdd(c0, product, sum, lenC0, lenP) ? 1 : 0);
        sum[lenSum] = 0;  // the spare half of the top word
        prevLen[1] = WordLength(prev[1], WordsFor(lenSum));
        WordsCopy(prev[0], cur[1], curLen[1]);
        prevLen[0] = curLen[1];
        Swap();
    }
};

// What LimbsGcdExt tracks besides the members.
struct CofactorTrack {
    CofactorRuns kind[2];
    Word rowS, rowT;  // the last step's row for the member before its result pair
    bool moved;
    bool halved;      // the last move was the half-gcd's, which has no such row
    int lo, hi;       // the kinds tracked: kind[lo .. hi - 1]
    // For a kind derived at the end (LimbsGcdExtTuned): the walk also
    // leaves m(k - 1) and kind lo's cofactor of it.
    bool derive;
    LimbsCofactorRun predecessor, previous;
    Limb predecessorWord[2];
    Limb* product;
    Limb* divide;     // the walk's division scratch, free when it ends

    void HalfSteps(const LimbsGcdMatrix& m, Limb* scratch, uint32_t len, Limb* kept) {
        for (int i = lo; i < hi; ++i) kind[i].Runs(m, scratch, len, kept);
        moved = true;
        halved = true;
    }

    void Matrix(const Word m[6]) {
        for (int i = lo; i < hi; ++i) kind[i].Matrix(m[0], m[1], m[2], m[3]);
        rowS = m[4];
        rowT = m[5];
        moved = true;
        halved = false;
    }
    void WordStep(Word q) {
        for (int i = lo; i < hi; ++i) kind[i].WordStep(q);
        rowS = 1;
        rowT = 0;
        moved = true;
        halved = false;
    }
    void RunStep(const Limb* q, uint32_t lenQ) {
        if (lenQ <= kLimbsPerWord) return WordStep(lenQ == 1 ? Word(q[0]) : LimbsAsWords(q)[0]);
        for (int i = lo; i < hi; ++i) kind[i].RunStep(q, lenQ, product);
        rowS = 1;
        rowT = 0;
        moved = true;
        halved = false;
    }
    // The walk ended at the second member of the current pair: hand out its
    // cofactors and, after at least one step, those of the member before it.
    void Finish(LimbsGcdCofactors* out) {
        for (int i = lo; i < hi; ++i) {
            CofactorRuns& k = kind[i];
            out->last[i].limbs = reinterpret_cast<const Limb*>(k.cur[1]);
            out->last[i].length = LimbLength(k.cur[1], k.curLen[1]);
            if (halved) {
                // |c(k)| = |c(k - 2)| + q |c(k - 1)| with |c(k - 2)| < |c(k - 1)|
                // from the fifth member on (the half-gcd starts no earlier), so
                // c(k - 2) is the remainder of c(k) by c(k - 1)
                const uint32_t lenLast = LimbLength(k.cur[1], k.curLen[1]);
                const uint32_t lenBefore = LimbLength(k.cur[0], k.curLen[0]);
                Limb* r = reinterpret_cast<Limb*>(k.spare);
                memcpy(r, k.cur[1], lenLast * sizeof(Limb));
                Limb* q;
                uint32_t lenQ;
                out->beforeLast[i].limbs = r;
                out->beforeLast[i].length = RemainderInPlace(r, lenLast, reinterpret_cast<const Limb*>(k.cur[0]),
                                                             lenBefore, divide, &q, &lenQ);
            } else if (moved) {
                const size_t n = CombineAdd(k.spare, rowS, k.prev[0], k.prevLen[0], rowT, k.prev[1], k.prevLen[1]);
                out->beforeLast[i].limbs = reinterpret_cast<const Limb*>(k.spare);
                out->beforeLast[i].length = LimbLength(k.spare, n);
            } else {
                out->beforeLast[i] = out->last[i];  // not used: the walk ended at its first step
            }
        }
    }
};

// One Euclid step on a window of three cofactors c(i-2), c(i-1), c(i) of
// one kind: the window slides up by one, c(i+1) = c(i-1) + q c(i).
template <typename T>
inline void SlideCofactors(T c[3], T q) {
    c[0] = c[1];
    c[1] = c[2];
    c[2] = c[0] + q * c[1];
}

// The runs of a walk in its scratch: the pair (u, v), copied from x and y
// and zero-padded to whole words, the next pair (u2, v2), room for the
// complements of u and v, and the division's scratch after them.
struct WalkRuns {
    size_t room;
    Word* u;
    Word* v;
    Word* u2;
    Word* v2;
    Word* cu;
    Word* cv;
    Limb* divideScratch;

    WalkRuns(const Limb* x, const Limb* y, uint32_t lenX, uint32_t lenY, Limb* scratch) {
        room = WordsFor(lenX);
        Limb* bufU = scratch;
        Limb* bufV = bufU + room * kLimbsPerWord;
        u2 = LimbsAsWords(bufV + room * kLimbsPerWord);
        v2 = u2 + room;
        cu = v2 + room;
        cv = cu + room;
        divideScratch = reinterpret_cast<Limb*>(cv + room);
        memcpy(bufU, x, lenX * sizeof(Limb));
        memset(bufU + lenX, 0, (room * kLimbsPerWord - lenX) * sizeof(Limb));
        memcpy(bufV, y, lenY * sizeof(Limb));
        memset(bufV + lenY, 0, (room * kLimbsPerWord - lenY) * sizeof(Limb));
        u = LimbsAsWords(bufU);
        v = LimbsAsWords(bufV);
    }
};

// After a division step on u (in place, lenR limbs of remainder): the
// remainder becomes v, below the new u = v of nv words, and the cofactors
// follow the quotient.
void TakeDivisionStep(Word** u, Word** v, size_t* nu, size_t nv, uint32_t lenR, CofactorTrack* track, const Limb* q,
                      uint32_t lenQ) {
    if (track != nullptr) track->RunStep(q, lenQ);
    memset(reinterpret_cast<Limb*>(*u) + lenR, 0, (nv * kLimbsPerWord - lenR) * sizeof(Limb));
    Word* t = *u;
    *u = *v;
    *v = t;
    *nu = nv;
}

// Where the walk hands long pairs to the half-gcd (gcd_half.cpp): pairs of
// at least `limbs` limbs, with recursions down to `base` limbs, in scratch.
struct HalfGcdPlan {
    uint32_t limbs;
    uint32_t base;
    Limb* scratch;
    LimbsGcdMatrix* matrix;  // for the walk with cofactors (null for LimbsGcd)
    Limb* kept;              // the block for kept transforms, or null
};

// With cofactors, pairs of at least kTailPairLimbs limbs whose cofactors
// are kTailCofactorRatio times as long or longer also go to the half-gcd,
// however short: the word walk carries the long cofactors across each of
// its passes, the half-gcd's matrix carries them once, by fast products.
// Measured with bench/number_theory_bench.cpp: EGcd 7% faster at 1024 limbs,
// 4% at 4096 and 16384 (32 and 2 against the word walk to the end).
constexpr uint32_t kTailPairLimbs = 32;
constexpr size_t kTailCofactorRatio = 2;

// Whether a pair of nu words goes to the half-gcd.
bool HandsOver(const HalfGcdPlan& half, const CofactorTrack* track, size_t nu) {
    const size_t limbs = nu * kLimbsPerWord;
    if (limbs >= half.limbs) return true;
    if (track == nullptr || limbs < kTailPairLimbs) return false;
    return track->kind[track->lo].curLen[1] >= kTailCofactorRatio * nu;
}

// The walk of LimbsGcd, with the cofactors in *track when it is not null.
void Walk(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch, LimbsGcdOutcome* out,
          CofactorTrack* track, LimbsGcdCofactors* cofactors, const HalfGcdPlan* half) {
    WalkRuns runs(x, y, lenX, lenY, scratch);

    // u > v > 0, v the member of index `index`; v's words from nv to nu - 1
    // are zero, and so is the spare half of each run's top word.
    Word* u = runs.u;
    Word* v = runs.v;
    size_t nu = runs.room, nv = WordsFor(lenY);
    if (track != nullptr) track->divide = runs.divideScratch;
    uint32_t index = 1;
    while (nu > 1) {
        Word m[6];
        size_t steps;
        if (half != nullptr && HandsOver(*half, track, nu) && (track == nullptr || index >= 5)) {
            // a long pair: many steps by the half-gcd, else one division (with
            // cofactors from the fifth member on, see CofactorTrack::Finish)
            LimbsGcdMatrix* matrix = track == nullptr ? nullptr : half->matrix;
            const uint32_t taken = LimbsHalfGcd(reinterpret_cast<Limb*>(u), reinterpret_cast<Limb*>(v),
                                                LimbLength(u, nu), matrix, half->scratch, half->base, half->kept);
            if (taken != 0 && track != nullptr) track->HalfSteps(*matrix, half->scratch, lenX, half->kept);
            if (taken != 0) {
                index += taken;
                nu = WordLength(u, nu);
                nv = WordLength(v, nu);
                continue;
            }
            steps = 0;
        } else {
            steps = PairLeadingSteps<false>(u, v, nu, m, 0);
        }
        if (steps != 0) {
            MatrixStep(&u, &v, &runs.u2, &runs.v2, runs.cu, runs.cv, nu, steps, m);
            if (track != nullptr) track->Matrix(m);
            index += uint32_t(steps);
            nu = WordLength(u, nu);
            nv = WordLength(v, nu);
            continue;
        }
        // (see "A big quotient" above)
        const uint32_t lenU = LimbLength(u, nu), lenV = LimbLength(v, nv);
        Limb* limbsU = reinterpret_cast<Limb*>(u);
        Limb* q;
        uint32_t lenQ;
        if (track != nullptr && track->derive) {  // u may turn out to be m(k - 1)
            memcpy(runs.u2, limbsU, lenU * sizeof(Limb));
            track->predecessor = {reinterpret_cast<const Limb*>(runs.u2), lenU};
            track->previous = {reinterpret_cast<const Limb*>(track->kind[track->lo].cur[0]),
                               LimbLength(track->kind[track->lo].cur[0], track->kind[track->lo].curLen[0])};
        }
        const uint32_t lenR =
            RemainderInPlace(limbsU, lenU, reinterpret_cast<Limb*>(v), lenV, runs.divideScratch, &q, &lenQ);
        if (lenR == 1 && limbsU[0] == 0) {
            memcpy(g, v, lenV * sizeof(Limb));
            out->steps = index;
            out->length = lenV;
            out->predecessorLength = lenU;
            if (track != nullptr) track->Finish(cofactors);
            return;
        }
        TakeDivisionStep(&u, &v, &nu, nv, lenR, track, q, lenQ);
        nv = WordsFor(lenR);
        ++index;
    }
    uint64_t last;
    if (track == nullptr) {
        FinishOnWords(uint64_t(u[0]), uint64_t(v[0]), index, out, &last);
    } else {
        // One word each: the same steps, the cofactors carried as one
        // matrix for the whole run, rows A(j), B(j) of the members j - 2,
        // j - 1, j counted from this pair (its entries stay below the pair's
        // first member, a word), applied once at the end.
        Word a = u[0], b = v[0];
        Word ra[3] = {0, 1, 0}, rb[3] = {0, 0, 1};
        uint32_t run = 1;
        for (;;) {
            const Word q = a / b, r = a - q * b;
            if (r == 0) break;
            SlideCofactors(ra, q);
            SlideCofactors(rb, q);
            a = b;
            b = r;
            ++run;
        }
        index += run - 1;
        last = uint64_t(b);
        RecordWordEnd(uint64_t(a), last, index, out);
        track->predecessorWord[0] = Limb(a);
        track->predecessorWord[1] = Limb(uint64_t(a) >> 16 >> 16);
        track->predecessor = {track->predecessorWord, track->predecessorWord[1] != 0 ? 2u : 1u};
        if (run == 1) {
            const CofactorRuns& k = track->kind[track->lo];
            track->previous = {reinterpret_cast<const Limb*>(k.cur[0]), LimbLength(k.cur[0], k.curLen[0])};
            track->Finish(cofactors);  // the member before comes from the last step before the run
        } else {
            for (int i = track->lo; i < track->hi; ++i) {
                CofactorRuns& k = track->kind[i];
                const size_t nl = CombineAdd(k.prev[0], ra[2], k.cur[0], k.curLen[0], rb[2], k.cur[1], k.curLen[1]);
                const size_t nb = CombineAdd(k.spare, ra[0], k.cur[0], k.curLen[0], rb[0], k.cur[1], k.curLen[1]);
                cofactors->last[i].limbs = reinterpret_cast<const Limb*>(k.prev[0]);
                cofactors->last[i].length = LimbLength(k.prev[0], nl);
                cofactors->beforeLast[i].limbs = reinterpret_cast<const Limb*>(k.spare);
                cofactors->beforeLast[i].length = LimbLength(k.spare, nb);
                if (i == track->lo) {
                    const size_t np =
                        CombineAdd(k.prev[1], ra[1], k.cur[0], k.curLen[0], rb[1], k.cur[1], k.curLen[1]);
                    track->previous = {reinterpret_cast<const Limb*>(k.prev[1]), LimbLength(k.prev[1], np)};
                }
            }
        }
    }
    StoreWordMember(last, *out, g);
}

// Words of each cofactor run: every cofactor is at most x, and a step's sum
// takes two words more before it is normalised.
size_t CofactorWords(uint32_t lenX) { return WordsFor(lenX) + 3; }

// The track of both kinds from the start of a walk, sigma = 1, 0 and
// tau = 0, 1, in 11 runs of `words` words from runs on.
void StartTrack(CofactorTrack* track, Word* runs, size_t words) {
    for (int i = 0; i < 2; ++i) {
        CofactorRuns& k = track->kind[i];
        k.cur[0] = runs;
        k.cur[1] = runs + words;
        k.prev[0] = runs + 2 * words;
        k.prev[1] = runs + 3 * words;
        k.spare = runs + 4 * words;
        runs += 5 * words;
        // sigma(0), sigma(1) = 1, 0 and tau(0), tau(1) = 0, 1
        k.cur[0][0] = i == 0 ? 1 : 0;
        k.cur[1][0] = i == 0 ? 0 : 1;
        k.curLen[0] = k.curLen[1] = 1;
        k.prevLen[0] = k.prevLen[1] = 1;
    }
    track->product = reinterpret_cast<Limb*>(runs);
    track->rowS = 1;
    track->rowT = 0;
    track->moved = false;
    track->halved = false;
    track->lo = 0;
    track->hi = 2;
    track->derive = false;
}

}  // namespace

size_t LimbsGcdScratch(uint32_t lenX, uint32_t lenY) {
    return LimbsGcdTunedScratch(lenX, lenY, kLimbsHalfGcdLimbs, true);
}

void LimbsGcdDblLimb(DblLimb x, DblLimb y, LimbsGcdOutcome* out, DblLimb* g) {
    FinishOnWords(x, y, 1, out, g);
}

static_assert(kLimbsGcdDblWordLimbs == 2 * kLimbsPerWord, "two words");

namespace {

uint32_t DblWordLimbs(DblWord v) {
    uint32_t n = 1;
    for (v >>= 32; v != 0; v >>= 32) ++n;
    return n;
}

}  // namespace

// The walk of LimbsGcd on two words held in registers: the same leading
// steps, matrix steps and division steps, none of the runs' copies.
void LimbsGcdDblWord(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY,
                     LimbsGcdOutcome* out) {
    DblWord u = 0, v = 0;
    for (uint32_t i = lenX; i-- > 0;) u = u << 16 << 16 | x[i];
    for (uint32_t i = lenY; i-- > 0;) v = v << 16 << 16 | y[i];
    uint32_t index = 1;
    while ((u >> kWordBits) != 0) {
        // u > v > 0, u of two words
        const unsigned s = WordLeadingZeros(Word(u >> kWordBits));
        Word m[6];
        const size_t steps = LeadingSteps<Word>(Word(u >> (kWordBits - s)), Word(v >> (kWordBits - s)), m);
        if (steps != 0) {
            // (see "The matrix step" above), modulo 2^(2w)
            const DblWord nextU = (steps & 1) == 0 ? m[0] * u - m[1] * v : m[1] * v - m[0] * u;
            const DblWord nextV = (steps & 1) == 0 ? m[3] * v - m[2] * u : m[2] * u - m[3] * v;
            u = nextU;
            v = nextV;
            index += uint32_t(steps);
            continue;
        }
        const DblWord r = u % v;
        if (r == 0) {
            out->steps = index;
            out->length = DblWordLimbs(v);
            out->predecessorLength = DblWordLimbs(u);
            for (uint32_t i = 0; i < out->length; ++i, v = v >> 16 >> 16) g[i] = Limb(v);
            return;
        }
        u = v;
        v = r;
        ++index;
    }
    uint64_t last;
    FinishOnWords(uint64_t(u), uint64_t(v), index, out, &last);
    StoreWordMember(last, *out, g);
}

void LimbsGcdExtDblLimb(DblLimb x, DblLimb y, LimbsGcdOutcome* out, DblLimb* g, DblLimb cofactors[4]) {
    // c[0..2] of each kind: the cofactors of m(i-2), m(i-1), m(i) for the
    // pair (u, v) = (m(i-1), m(i)); no cofactor exceeds x, nor does q c(i)
    DblLimb u = x, v = y, sigma[3] = {0, 1, 0}, tau[3] = {0, 0, 1};
    uint32_t index = 1;
    for (;;) {
        const DblLimb q = (u >> 32) == 0 ? DblLimb(uint32_t(u) / uint32_t(v)) : u / v, r = u - q * v;
        if (r == 0) break;
        SlideCofactors(sigma, q);
        SlideCofactors(tau, q);
        u = v;
        v = r;
        ++index;
    }
    *g = v;
    RecordWordEnd(u, v, index, out);
    cofactors[0] = sigma[2];
    cofactors[1] = tau[2];
    cofactors[2] = sigma[0];
    cofactors[3] = tau[0];
}

void LimbsGcd(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
              LimbsGcdOutcome* out) {
    LimbsGcdTuned(x, y, g, lenX, lenY, scratch, out, kLimbsHalfGcdLimbs, kLimbsHalfGcdBase, true);
}

size_t LimbsGcdTunedScratch(uint32_t lenX, uint32_t, uint32_t halfLimbs, bool keep) {
    const size_t walk = 6 * WordsFor(lenX) * kLimbsPerWord + 2 * size_t(lenX) + 2;
    if (lenX < halfLimbs) return walk;
    return walk + LimbsHalfGcdScratch(lenX) + (keep ? LimbsHalfGcdKeptLimbs(lenX) : 0);
}

void LimbsGcdTuned(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
                   LimbsGcdOutcome* out, uint32_t halfLimbs, uint32_t baseLimbs, bool keep) {
    Limb* kept = keep ? scratch + LimbsGcdTunedScratch(lenX, lenY, halfLimbs) : nullptr;
    const HalfGcdPlan half = {halfLimbs, baseLimbs, scratch + LimbsGcdTunedScratch(lenX, lenY, UINT32_MAX), nullptr,
                              kept};
    Walk(x, y, g, lenX, lenY, scratch, out, nullptr, nullptr, lenX >= halfLimbs ? &half : nullptr);
}

// Its cofactors stay below 2^(32 (len - boundLimbs)): c11 alpha <= u.
size_t LimbsGcdReduceScratch(uint32_t len, uint32_t boundLimbs) {
    return LimbsGcdTunedScratch(len, len, UINT32_MAX) + 11 * CofactorWords(len - boundLimbs) * kLimbsPerWord;
}

// The walk above with a floor under the pair: the same leading steps, each
// also keeping v and u - v at 2^(32 boundLimbs) at least, and the same
// division steps, each kept only when its remainder does the same (else
// undone from a copy).  So it never reaches the end of the sequence.
uint32_t LimbsGcdReduce(Limb* u, Limb* v, uint32_t len, uint32_t boundLimbs, uint32_t passes,
                        LimbsGcdMatrix* matrix, Limb* scratch) {
    WalkRuns runs(u, v, len, len, scratch);
    CofactorTrack track;
    CofactorTrack* tracked = nullptr;
    if (matrix != nullptr) {
        tracked = &track;
        StartTrack(tracked, LimbsAsWords(scratch + LimbsGcdTunedScratch(len, len, UINT32_MAX)),
                   CofactorWords(len - boundLimbs));
    }
    Word* wu = runs.u;
    Word* wv = runs.v;
    size_t nu = WordLength(wu, runs.room);
    const uint64_t bound = 32 * uint64_t(boundLimbs);
    uint32_t steps = 0;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        Word m[6];
        const size_t taken = PairLeadingSteps<true>(wu, wv, nu, m, bound);
        if (taken != 0) {
            MatrixStep(&wu, &wv, &runs.u2, &runs.v2, runs.cu, runs.cv, nu, taken, m);
            if (tracked != nullptr) tracked->Matrix(m);
            steps += uint32_t(taken);
            nu = WordLength(wu, nu);
            continue;
        }
        const size_t nv = WordLength(wv, nu);
        const uint32_t lenU = LimbLength(wu, nu), lenV = LimbLength(wv, nv);
        Limb* limbsU = reinterpret_cast<Limb*>(wu);
        Limb* limbsV = reinterpret_cast<Limb*>(wv);
        Limb* saved = reinterpret_cast<Limb*>(runs.u2);
        memcpy(saved, limbsU, lenU * sizeof(Limb));
        Limb* q;
        uint32_t lenQ;
        const uint32_t lenR = RemainderInPlace(limbsU, lenU, limbsV, lenV, runs.divideScratch, &q, &lenQ);
        bool kept = lenR > boundLimbs;
        if (kept) {
            Limb* gap = reinterpret_cast<Limb*>(runs.cu);
            LimbsSub(limbsV, limbsU, gap, lenV, lenR);
            kept = LimbsUsed(gap, lenV) > boundLimbs;
        }
        if (!kept) {
            memcpy(limbsU, saved, lenU * sizeof(Limb));
            break;
        }
        TakeDivisionStep(&wu, &wv, &nu, nv, lenR, tracked, q, lenQ);
        ++steps;
    }
    // out: the pair, zero-padded to len limbs (the runs hold stale words above nu)
    const uint32_t held = uint32_t(nu) * kLimbsPerWord < len ? uint32_t(nu) * kLimbsPerWord : len;
    memcpy(u, wu, held * sizeof(Limb));
    memcpy(v, wv, held * sizeof(Limb));
    memset(u + held, 0, (len - held) * sizeof(Limb));
    memset(v + held, 0, (len - held) * sizeof(Limb));
    if (tracked != nullptr) {
        for (int row = 0; row < 2; ++row) {
            for (int kind = 0; kind < 2; ++kind) {
                const CofactorRuns& k = track.kind[kind];
                const uint32_t n = LimbLength(k.cur[row], k.curLen[row]);
                memcpy(matrix->entry[2 * row + kind], k.cur[row], n * sizeof(Limb));
                matrix->length[2 * row + kind] = n;
            }
        }
    }
    return steps;
}

size_t LimbsGcdExtScratch(uint32_t lenX, uint32_t lenY) {
    return LimbsGcdExtTunedScratch(lenX, lenY, kLimbsHalfGcdExtLimbs, kLimbsGcdDeriveLimbs, true);
}

void LimbsGcdExt(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
                 LimbsGcdOutcome* out, LimbsGcdCofactors* cofactors) {
    LimbsGcdExtTuned(x, y, g, lenX, lenY, scratch, out, cofactors, kLimbsHalfGcdExtLimbs, kLimbsHalfGcdBase, -1,
                     kLimbsGcdDeriveLimbs, true);
}

namespace {

// The divisions of DeriveCofactors get their fast scratch up to this much.
size_t DeriveDivisionScratch(uint32_t lenX, uint32_t lenY) {
    const size_t a = LimbsDivRemScratch(2 * lenX + 2, lenY), b = LimbsDivRemScratch(lenX + lenX / 2 + 2, lenY);
    const size_t c = LimbsDivRemScratch(lenX + 2, lenY), most = a > b ? a : b;
    return most > c ? most : c;
}

size_t DeriveScratch(uint32_t lenX, uint32_t lenY) {
    // the products' scratch as in gcd_half.cpp: 4 len + the balanced + the transform's
    return 16 * (size_t(lenX) + 4) + DeriveDivisionScratch(lenX, lenY) + LimbsMulScratch(lenX + 2, lenX + 2) +
           LimbsMulNttScratch(lenX + 2, lenX + 2);
}

// The half-gcd's part of the walk with cofactors: its matrix, then its
// scratch, which also serves the carries of the cofactors and the
// derivation of the second kind.
size_t HalfGcdExtScratch(uint32_t lenX, uint32_t lenY, bool derives) {
    const size_t half = LimbsHalfGcdScratch(lenX), carry = LimbsGcdMatrixCarryScratch(lenX + 2);
    const size_t derive = derives ? DeriveScratch(lenX, lenY) : 0, most = half > carry ? half : carry;
    return 4 * (size_t(lenX) + 2) + (most > derive ? most : derive);
}

// a / d, known to be exact, a of lenA >= lenD limbs, both normalised: dest
// gets the quotient, its significant limbs returned.  work holds lenA +
// lenD + 1 limbs, then the division's scratch of up to `room` limbs.
uint32_t ExactQuotient(const Limb* a, uint32_t lenA, const Limb* d, uint32_t lenD, Limb* dest, Limb* work,
                       size_t room) {
    if (lenD == 1) {
        LimbsDivLimbFast(a, dest, lenA, d[0]);
        return LimbsUsed(dest, lenA);
    }
    const uint32_t shift = uint32_t(__builtin_clz(d[lenD - 1]));
    Limb* dn = work;
    Limb* an = dn + lenD;
    Limb* divide = an + lenA + 1;
    LimbsShl(d, dn, lenD, shift);
    an[lenA] = 0;
    LimbsShl(a, an, lenA, shift);
    const bool fits = LimbsDivRemScratch(lenA + 1, lenD) <= room;
    LimbsDivRemFast(an, dn, dest, lenA + 1, lenD, fits ? divide : nullptr);
    return LimbsUsed(dest, lenA + 1 - lenD);
}

// dest = a b for runs of any order.
void ProductOf(const LimbsCofactorRun& a, const LimbsCofactorRun& b, Limb* dest, Limb* scratch) {
    if (a.length >= b.length) {
        LimbsMulFast(a.limbs, b.limbs, dest, a.length, b.length, scratch);
    } else {
        LimbsMulFast(b.limbs, a.limbs, dest, b.length, a.length, scratch);
    }
}

// |tau(j)| from |sigma(j)| and m(j), by m(j) = +-(|sigma(j)| x - |tau(j)| y)
// (the upper sign for even j): |tau(j)| y = |sigma(j)| x -+ m(j).
uint32_t OtherCofactor(const LimbsCofactorRun& sigma, const LimbsCofactorRun& member, bool odd,
                       const LimbsCofactorRun& x, const LimbsCofactorRun& y, Limb* dest, Limb* work, size_t room,
                       Limb* mul) {
    Limb* p = work;
    Limb* t = p + x.length + sigma.length + 2;
    ProductOf(sigma, x, p, mul);
    uint32_t lp = LimbsUsed(p, sigma.length + x.length);
    if (odd) {
        p[lp] = 0;
        LimbsAddInPlace(p, member.limbs, lp + 1, member.length);
        lp = LimbsUsed(p, lp + 1);
    } else {
        LimbsSub(p, member.limbs, t, lp, member.length);
        memcpy(p, t, lp * sizeof(Limb));
        lp = LimbsUsed(p, lp);
    }
    return ExactQuotient(p, lp, y.limbs, y.length, dest, t, room);
}

// The cofactors of y for the walk that carried those of x alone, as the
// walk with both would have left them, from the identity of each member
// (see OtherCofactor): tau(k) from m(k) = g, tau(k - 1) from m(k - 1), and
// tau(k - 2) = tau(k) - q tau(k - 1), the last quotient q from the
// cofactors of x, sigma(k) - sigma(k - 2) = q sigma(k - 1), for k >= 3
// (sigma(1) = 0).
void DeriveCofactors(const LimbsCofactorRun& x, const LimbsCofactorRun& y, const LimbsCofactorRun& g, uint32_t k,
                     const CofactorTrack& track, LimbsGcdCofactors* cofactors, Limb* scratch, uint32_t lenX,
                     uint32_t lenY) {
    const size_t run = size_t(lenX) + 4;
    Limb* tk = scratch;
    Limb* tk1 = tk + run;
    Limb* tk2 = tk1 + run;
    Limb* q = tk2 + run;
    Limb* product = q + run;          // 2 runs
    Limb* work = product + 2 * run;   // 6 runs, then the division's scratch
    const size_t room = DeriveDivisionScratch(lenX, lenY);
    Limb* mul = work + 6 * run + room;
    const LimbsCofactorRun& sk = cofactors->last[0];
    const LimbsCofactorRun& sk2 = cofactors->beforeLast[0];
    const LimbsCofactorRun& sk1 = track.previous;
    LimbsSub(sk.limbs, sk2.limbs, product, sk.length, sk2.length);
    const uint32_t lenQ = ExactQuotient(product, LimbsUsed(product, sk.length), sk1.limbs, sk1.length, q, work, room);
    const uint32_t lk = OtherCofactor(sk, g, (k & 1) != 0, x, y, tk, work, room, mul);
    const uint32_t lk1 = OtherCofactor(sk1, track.predecessor, (k & 1) == 0, x, y, tk1, work, room, mul);
    ProductOf({q, lenQ}, {tk1, lk1}, product, mul);
    LimbsSub(tk, product, tk2, lk, LimbsUsed(product, lenQ + lk1));
    cofactors->last[1] = {tk, lk};
    cofactors->beforeLast[1] = {tk2, LimbsUsed(tk2, lk)};
}

}  // namespace

size_t LimbsGcdExtTunedScratch(uint32_t lenX, uint32_t lenY, uint32_t halfLimbs, uint32_t deriveLimbs, bool keep) {
    const size_t walk = LimbsGcdTunedScratch(lenX, lenY, UINT32_MAX) + 11 * CofactorWords(lenX) * kLimbsPerWord;
    if (lenX < halfLimbs) return walk;
    return walk + HalfGcdExtScratch(lenX, lenY, lenX >= deriveLimbs) + (keep ? LimbsHalfGcdKeptLimbs(lenX) : 0);
}

void LimbsGcdExtTuned(const Limb* x, const Limb* y, Limb* g, uint32_t lenX, uint32_t lenY, Limb* scratch,
                      LimbsGcdOutcome* out, LimbsGcdCofactors* cofactors, uint32_t halfLimbs, uint32_t baseLimbs,
                      int onlyKind, uint32_t deriveLimbs, bool keep) {
    CofactorTrack track;
    StartTrack(&track, LimbsAsWords(scratch + LimbsGcdTunedScratch(lenX, lenY, UINT32_MAX)), CofactorWords(lenX));
    if (onlyKind >= 0) {
        track.lo = onlyKind;
        track.hi = onlyKind + 1;
    }
    LimbsGcdMatrix matrix;
    Limb* at = scratch + LimbsGcdExtTunedScratch(lenX, lenY, UINT32_MAX);
    for (int i = 0; i < 4; ++i, at += lenX + 2) matrix.entry[i] = at;
    Limb* kept = keep ? scratch + LimbsGcdExtTunedScratch(lenX, lenY, halfLimbs, deriveLimbs) : nullptr;
    const HalfGcdPlan half = {halfLimbs, baseLimbs, at, &matrix, kept};
    // Long walks with both kinds carry the cofactors of x alone and derive
    // those of y at the end (the smaller kind, half the carrying).
    const bool derive = onlyKind < 0 && lenX >= halfLimbs && lenX >= deriveLimbs;
    if (derive) {
        track.hi = 1;
        track.derive = true;
    }
    Walk(x, y, g, lenX, lenY, scratch, out, &track, cofactors, lenX >= halfLimbs ? &half : nullptr);
    if (!derive) return;
    if (out->steps < 3) {  // sigma(k - 1) = sigma(1) = 0 gives no last quotient: walk again with both
        StartTrack(&track, LimbsAsWords(scratch + LimbsGcdTunedScratch(lenX, lenY, UINT32_MAX)),
                   CofactorWords(lenX));
        Walk(x, y, g, lenX, lenY, scratch, out, &track, cofactors, &half);
        return;
    }
    DeriveCofactors({x, lenX}, {y, lenY}, {g, out->length}, out->steps, track, cofactors, at, lenX, lenY);
}

}  // namespace ostrevan
