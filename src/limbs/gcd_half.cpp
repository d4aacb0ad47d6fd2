// SPDX-License-Identifier: MIT
// The half-gcd: many exact steps of Euclid's remainder sequence at once.
/*
 * Halving a pair by its top half
 * ==============================
 *
 * Gcd and EGcd answer with members of the remainder sequence
 *     m0 = x, m1 = y, m(i+1) = m(i-1) mod m(i)
 * and with facts about where it ends (limbs/gcd.cpp), so a fast walk must
 * take exactly that sequence's steps, only faster.  Here a piece of it is
 * taken on the top half of the pair and carried to the whole pair by fast
 * products, which makes the time grow like M(n) log n instead of n^2.
 *
 * Matrices.  n steps from the pair (u, v), u > v, with quotients q1 .. qn
 * reach (alpha, beta) with
 *     alpha = +-(c00 u - c01 v),  beta = -+(c10 u - c11 v)
 * (upper signs for even n), c's the magnitudes of the cofactors, which
 * alternate in sign along the sequence; as a matrix C = Q(qn) ... Q(q1),
 * Q(q) = [[0, 1], [1, q]], so the matrix of two runs of steps is the
 * product of theirs, magnitudes multiplying without cancellation.  The
 * largest entry is c10 or c11, and c11 alpha <= u (the same bound the word
 * walk's cofactors obey).
 *
 * When are they Euclid's?  Conversely, let q1 .. qn >= 1 be any numbers and
 * (alpha, beta) what C maps (u, v) to.  If alpha > beta >= 0, then q1 .. qn
 * are the first n quotients of the sequence from (u, v) and (alpha, beta)
 * two consecutive members: going back, (q alpha + beta, alpha) has first
 * member above the second, and a pair (q b + r, b) with 0 <= r < b has
 * quotient q and remainder r, step by step up to (u, v).  So a matrix can
 * be checked on its result alone.
 *
 * The floor.  Every pair this file produces keeps, besides being exact,
 *     beta >= 2^(32 t)  and  alpha - beta >= 2^(32 t)        (F)
 * for a floor t in limbs: the walk of a level stops at the last pair that
 * has (F).  The word walk does the same with its margins (LimbsGcdReduce):
 * a step is accepted only when the leading words prove (F) for the true
 * members, a division step only when its exact remainder has (F).
 *
 * The top half.  Let u have nc limbs, split both at limb k:
 *     u = uh 2^(32k) + ul,  v = vh 2^(32k) + vl,   uh of L = nc - k limbs.
 * The half-gcd of (uh, vh) with its own floor t' = L/2 + 1 gives a matrix C
 * that is exact for (uh, vh), with (alpha', beta') having (F) at t'.  Its
 * entries are at most uh / alpha' < 2^(32 (L - t')), call the bound E.
 * Applied to (u, v):
 *     alpha = alpha' 2^(32k) + e,  beta = beta' 2^(32k) + f,
 * where e, f are the entries times ul, vl with alternating signs, so
 * |f| < E 2^(32k) and |e - f| < 2E 2^(32k).  Since L - t' <= t' - 1, 2E is
 * at most 2^(32 t' - 31), and
 *     beta > (2^(32 t') - E) 2^(32k) >= 2^(32 (t' + k) - 1),
 *     alpha - beta > (2^(32 t') - 2E) 2^(32k) >= 2^(32 (t' + k) - 1).
 * Both are positive, so by the check above every quotient of C is Euclid's
 * for (u, v) too: no backtracking is ever needed.  And the whole pair has
 * (F) at its own floor t as long as t' + k >= t + 1, which holds for
 * L <= 2 (nc - t).
 *
 * A level (Reduce) with floor t first checks (F) for its pair (else no step
 * keeps it: every later member is smaller than v and than u - v).  Then,
 * while nc - t = d > 0 limbs remain above the floor, it takes the top
 * L = min(2d, ceil(n/2)) limbs, reduces them recursively and applies the
 * matrix to the whole pair.  For the natural floor t = n/2 + 1 the first
 * piece takes the pair to about 3n/4 limbs, the second (2d, about n/2
 * limbs) to within a limb or two of the floor, where the word walk takes
 * the rest.  A piece that takes no step (a quotient too big for the top
 * half) is followed by one pass of the word walk on the whole pair, which
 * is one exact division step if need be; if even that breaks (F), the
 * level ends.  Pieces shorter than the base go to the word walk whole.
 *
 * How it ends.  A level returns a pair of consecutive members of the
 * sequence from its input, with (F), hence never the end of the sequence
 * (beta > 0).  The caller, the word walk of LimbsGcd, goes on from that
 * pair with its own steps and finds the end itself, with every fact it
 * reports (the index, the lengths) counted over exact steps.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

namespace {

inline size_t Larger(size_t a, size_t b) { return a > b ? a : b; }

// Scratch for the products of a level of len limbs: the longer factor of
// up to len + 2 limbs, the shorter of up to len / 2 + 2 (a matrix entry,
// at most the distance from the level's length to its floor).  The
// balanced product of the shorter's length, the unbalanced one's pieces
// (a few len more) or the transform's, whichever it takes (checked over
// all such lengths up to 2^21).
size_t ProductScratch(uint32_t len) {
    const uint32_t shorter = len / 2 + 2;
    return 4 * size_t(len) + LimbsMulScratch(shorter, shorter) + LimbsMulNttScratch(len + 2, shorter);
}

// dest[0..la + lb) = a b, whichever is longer.
void Product(const Limb* a, uint32_t la, const Limb* b, uint32_t lb, Limb* dest, Limb* scratch) {
    if (la >= lb) {
        LimbsMulFast(a, b, dest, la, lb, scratch);
    } else {
        LimbsMulFast(b, a, dest, lb, la, scratch);
    }
}

/*
 * Kept transforms
 * ---------------
 * Applying a matrix multiplies each low part of the pair by two entries
 * (ul by c00 and c10, vl by c01 and c11), and carrying a pair of
 * cofactors multiplies each cofactor by two.  Where such products go to
 * the transform whole, the run met twice is transformed once
 * (LimbsNttKeep) and each of its two products transforms only the entry:
 * ten transforms for the four products instead of twelve.  The kept
 * transform has a block of its own beside the scratch (KeptLimbs), which
 * the caller may leave out when it cannot be had: then the plain products
 * run, to the same results.  The 32-bit builds' transform has no kept mode.
 */
#if defined(__x86_64__)
constexpr bool kTransformKeeps = true;
#else
constexpr bool kTransformKeeps = false;
#endif

// The kept block: room for the transform of a run met twice and where it
// lives, null when the caller gave none.
struct KeptRoom {
    Limb* limbs;
    size_t capacity;
};

// Limbs of a kept block for products of up to `len` limbs.
size_t KeptLimbs(uint32_t len) { return kTransformKeeps ? LimbsNttKeptLimbs(len + 4, 2, 0) : 0; }

// Whether the products of a run of lenRun limbs with entries of up to
// lenEntry limbs take a kept transform: where LimbsMulFast would take the
// transform whole, and the room holds it.
bool KeepPays(const KeptRoom& room, uint32_t lenRun, uint32_t lenEntry) {
    if (!kTransformKeeps || room.limbs == nullptr) return false;
    const size_t longer = Larger(lenRun, lenEntry), shorter = size_t(lenRun) + lenEntry - longer;
    if (longer + shorter <= kNttAlwaysLimbs || longer > kNttUnbalance * shorter) return false;
    return LimbsNttKeptLimbs(lenRun, lenEntry, 0) <= room.capacity;
}

// p = e1 x and q = e2 x, x transformed once when that pays; p and q hold
// lx plus the longer entry's limbs.
void ProductsOfOneRun(const Limb* x, uint32_t lx, const Limb* e1, uint32_t l1, const Limb* e2, uint32_t l2, Limb* p,
                      Limb* q, Limb* mul, const KeptRoom& room) {
    const uint32_t longer = l1 > l2 ? l1 : l2;
    if (!KeepPays(room, lx, longer)) {
        Product(e1, l1, x, lx, p, mul);
        Product(e2, l2, x, lx, q, mul);
        return;
    }
    LimbsNttKeep(x, lx, longer, 0, room.limbs, mul);
    LimbsMulNttKept(room.limbs, lx, longer, 0, e1, l1, p, mul);
    LimbsMulNttKept(room.limbs, lx, longer, 0, e2, l2, q, mul);
}

// *dest = |p - q| for p of lp limbs and q of lq (not normalised), its
// significant limbs in *length; returns whether p - q is negative.
bool Difference(const Limb* p, uint32_t lp, const Limb* q, uint32_t lq, Limb* dest, uint32_t* length) {
    lp = LimbsUsed(p, lp);
    lq = LimbsUsed(q, lq);
    const bool negative = lp < lq || (lp == lq && LimbsCompare(p, q, lp) < 0);
    if (negative) {
        LimbsSub(q, p, dest, lq, lp);
        *length = LimbsUsed(dest, lq);
    } else {
        LimbsSub(p, q, dest, lp, lq);
        *length = LimbsUsed(dest, lp);
    }
    return negative;
}

// dest[0..n) = high 2^(32k) + d, or - d when down (the result known to lie
// in [0, 2^(32 n))); high has n - k limbs, d ld; work holds n limbs.
void Combine(Limb* dest, const Limb* high, uint32_t n, uint32_t k, const Limb* d, uint32_t ld, bool down,
             Limb* work) {
    Limb* shifted = down ? work : dest;
    memset(shifted, 0, k * sizeof(Limb));
    memcpy(shifted + k, high, (n - k) * sizeof(Limb));
    if (!down) {
        LimbsAddInPlace(dest, d, n, ld);
    } else {
        LimbsSub(shifted, d, dest, n, ld);
    }
}

// The work area of a level of n limbs: the products, the new pair, the
// composed entries (or the seven-product composition's runs, the same
// room), then the products' scratch.
struct Work {
    Limb* area;
    Limb* p;
    Limb* q;
    Limb* alpha;
    Limb* beta;
    Limb* fresh[2];
    Limb* mul;
    KeptRoom kept;

    Work(Limb* at, uint32_t n, const KeptRoom& room) : kept(room) {
        area = at;
        p = at;
        q = p + 2 * size_t(n) + 4;
        alpha = q + 2 * size_t(n) + 4;
        beta = alpha + n;
        for (int i = 0; i < 2; ++i) fresh[i] = beta + n + size_t(i) * (n + 2);
        mul = at + AreaLimbs(n);
    }
    // 8 n + 12 for the products and entries, 8 n + 48 for the composition
    static size_t AreaLimbs(uint32_t n) { return 8 * size_t(n) + 48; }
    static size_t Limbs(uint32_t n) { return AreaLimbs(n) + ProductScratch(n); }
};

// (u, v) = what the steps of c take it to, on nc limbs each (see
// "Matrices"), c the matrix of the top pieces uh, vh from limb k up, which
// the steps took to (alpha', beta') in place.  Then
//     alpha = alpha' 2^(32k) +- (c00 ul - c01 vl),
//     beta = beta' 2^(32k) -+ (c10 ul - c11 vl),
// so only the low parts ul, vl meet the entries.
// ul's products are formed first, then vl's (each run transformed once
// where that pays), so all four wait in p, q and the two fresh runs (each at most nc limbs:
// an entry of a piece of L limbs is below 2^(32 (L - t')), and
// k + L - t' < nc).
void Apply(const LimbsGcdMatrix& c, uint32_t steps, Limb* u, Limb* v, uint32_t nc, uint32_t k, const Limb* uh,
           const Limb* vh, Work& w) {
    const uint32_t lu = LimbsUsed(u, k), lv = LimbsUsed(v, k);
    const bool odd = (steps & 1) != 0;
    uint32_t la, lb;
    Limb* const* products = w.fresh;
    ProductsOfOneRun(u, lu, c.entry[0], c.length[0], c.entry[2], c.length[2], w.p, w.q, w.mul, w.kept);
    ProductsOfOneRun(v, lv, c.entry[1], c.length[1], c.entry[3], c.length[3], products[0], products[1], w.mul,
                     w.kept);
    const bool alphaDown = Difference(w.p, lu + c.length[0], products[0], lv + c.length[1], w.alpha, &la) != odd;
    const bool betaDown = Difference(products[1], lv + c.length[3], w.q, lu + c.length[2], w.beta, &lb) != odd;
    Combine(u, uh, nc, k, w.alpha, la, alphaDown, w.p);
    Combine(v, vh, nc, k, w.beta, lb, betaDown, w.p);
}

// dest = a b + c d; returns its significant limbs.  p and q hold the
// products, mul their scratch.
uint32_t SumOfProducts(const Limb* a, uint32_t la, const Limb* b, uint32_t lb, const Limb* c, uint32_t lc,
                       const Limb* d, uint32_t ld, Limb* dest, Limb* p, Limb* q, Limb* mul) {
    Product(a, la, b, lb, p, mul);
    Product(c, lc, d, ld, q, mul);
    const uint32_t lp = LimbsUsed(p, la + lb), lq = LimbsUsed(q, lc + ld);
    if (lp >= lq) {
        LimbsAdd(p, q, dest, lp, lq);
        return LimbsUsed(dest, lp + 1);
    }
    LimbsAdd(q, p, dest, lq, lp);
    return LimbsUsed(dest, lq + 1);
}

// dest[0..*length) += a[0..la), *length growing with it; dest has room
// for the sum.
void Accumulate(Limb* dest, uint32_t* length, const Limb* a, uint32_t la) {
    la = LimbsUsed(a, la);
    if (la > *length) {
        memset(dest + *length, 0, (la - *length) * sizeof(Limb));
        *length = la;
    }
    if (LimbsAddInPlace(dest, a, *length, la)) ++*length;
}

// The carry of LimbsGcdMatrixCarry with the products in p and q: by c0's
// products, then c1's, where a kept transform pays, else by rows.
void Carry(const LimbsGcdMatrix& m, const Limb* c0, uint32_t l0, const Limb* c1, uint32_t l1, Limb* d0,
           uint32_t* ld0, Limb* d1, uint32_t* ld1, Limb* p, Limb* q, Limb* mul, const KeptRoom& kept) {
    const uint32_t longest = Larger(Larger(m.length[0], m.length[1]), Larger(m.length[2], m.length[3]));
    if (KeepPays(kept, Larger(l0, l1), longest)) {
        ProductsOfOneRun(c0, l0, m.entry[0], m.length[0], m.entry[2], m.length[2], p, q, mul, kept);
        *ld0 = LimbsUsed(p, l0 + m.length[0]);
        *ld1 = LimbsUsed(q, l0 + m.length[2]);
        memcpy(d0, p, *ld0 * sizeof(Limb));
        memcpy(d1, q, *ld1 * sizeof(Limb));
        ProductsOfOneRun(c1, l1, m.entry[1], m.length[1], m.entry[3], m.length[3], p, q, mul, kept);
        Accumulate(d0, ld0, p, l1 + m.length[1]);
        Accumulate(d1, ld1, q, l1 + m.length[3]);
        return;
    }
    *ld0 = SumOfProducts(m.entry[0], m.length[0], c0, l0, m.entry[1], m.length[1], c1, l1, d0, p, q, mul);
    *ld1 = SumOfProducts(m.entry[2], m.length[2], c0, l0, m.entry[3], m.length[3], c1, l1, d1, p, q, mul);
}

// m = s m by the eight products of the columns: each column of m is a pair
// of cofactors carried across s.
void ComposeByColumns(LimbsGcdMatrix* m, const LimbsGcdMatrix& s, Work& w) {
    for (int col = 0; col < 2; ++col) {
        uint32_t l0, l1;
        Carry(s, m->entry[col], m->length[col], m->entry[2 + col], m->length[2 + col], w.fresh[0], &l0, w.fresh[1],
              &l1, w.p, w.q, w.mul, w.kept);
        memcpy(m->entry[col], w.fresh[0], l0 * sizeof(Limb));
        memcpy(m->entry[2 + col], w.fresh[1], l1 * sizeof(Limb));
        m->length[col] = l0;
        m->length[2 + col] = l1;
    }
}

// A signed run for the seven-product composition: magnitude and sign.
struct Signed {
    const Limb* limbs;
    uint32_t length;
    bool negative;
};

Signed Entry(const LimbsGcdMatrix& m, int i) { return {m.entry[i], m.length[i], false}; }

// dest = x + y, or x - y when subtract; dest has room for one limb more than
// the longer, and may be the storage of x or of y.
Signed SignedSum(const Signed& x, const Signed& y, bool subtract, Limb* dest) {
    const bool yNegative = y.negative != subtract;
    if (x.negative == yNegative) {
        const Signed& longer = x.length >= y.length ? x : y;
        const Signed& shorter = x.length >= y.length ? y : x;
        LimbsAdd(longer.limbs, shorter.limbs, dest, longer.length, shorter.length);
        return {dest, LimbsUsed(dest, longer.length + 1), x.negative};
    }
    const int order = x.length != y.length ? (x.length > y.length ? 1 : -1) : LimbsCompare(x.limbs, y.limbs, x.length);
    const Signed& larger = order >= 0 ? x : y;
    const Signed& smaller = order >= 0 ? y : x;
    LimbsSub(larger.limbs, smaller.limbs, dest, larger.length, smaller.length);
    const uint32_t length = LimbsUsed(dest, larger.length);
    const bool zero = length == 1 && dest[0] == 0;
    return {dest, length, !zero && (order >= 0 ? x.negative : yNegative)};
}

Signed SignedProduct(const Signed& x, const Signed& y, Limb* dest, Limb* mul) {
    Product(x.limbs, x.length, y.limbs, y.length, dest, mul);
    const uint32_t length = LimbsUsed(dest, x.length + y.length);
    const bool zero = length == 1 && dest[0] == 0;
    return {dest, length, !zero && x.negative != y.negative};
}

void SetEntry(LimbsGcdMatrix* m, int i, const Signed& value) {
    memmove(m->entry[i], value.limbs, value.length * sizeof(Limb));
    m->length[i] = value.length;
}

/*
 * Seven products for two matrices
 * -------------------------------
 * The product A B of two 2x2 matrices takes seven products of entries
 * instead of eight when sums and differences of entries are formed first
 * (Winograd's form of Strassen's scheme):
 *     s1 = a10 + a11, s2 = s1 - a00, s3 = a00 - a10, s4 = a01 - s2,
 *     t1 = b01 - b00, t2 = b11 - t1, t3 = b11 - b01, t4 = t2 - b10,
 *     p1 = a00 b00, p2 = a01 b10, p3 = s4 b11, p4 = a11 t4,
 *     p5 = s1 t1, p6 = s2 t2, p7 = s3 t3,
 *     u2 = p1 + p6, u3 = u2 + p7, u4 = u2 + p5,
 *     c00 = p1 + p2, c01 = u4 + p3, c10 = u3 - p4, c11 = u3 + p5.
 * The differences have signs; the entries of A B do not.  Every s is at
 * most twice the largest entry of A (every t the same for B), so with all
 * entries at most n/2 limbs on a level of n (c11 alpha <= u, alpha above
 * the floor) each s or t fits n/2 + 3 limbs and each product or u n + 6.
 * The saving is one product in eight for fifteen additions, which pays
 * only when both matrices' entries are long (kSevenProductLimbs).
 */
constexpr uint32_t kSevenProductLimbs = 32;

void ComposeBySevenProducts(LimbsGcdMatrix* m, const LimbsGcdMatrix& a, Work& w, uint32_t n) {
    const size_t small = size_t(n) / 2 + 3, big = size_t(n) + 6;
    Limb* at = w.area;
    Limb* run[8];
    for (int i = 0; i < 8; ++i, at += small) run[i] = at;
    Limb* x = at;
    Limb* y = x + big;
    Limb* z = y + big;
    Limb* v = z + big;
    const LimbsGcdMatrix& b = *m;
    const Signed s1 = SignedSum(Entry(a, 2), Entry(a, 3), false, run[0]);
    const Signed s2 = SignedSum(s1, Entry(a, 0), true, run[1]);
    const Signed s3 = SignedSum(Entry(a, 0), Entry(a, 2), true, run[2]);
    const Signed s4 = SignedSum(Entry(a, 1), s2, true, run[3]);
    const Signed t1 = SignedSum(Entry(b, 1), Entry(b, 0), true, run[4]);
    const Signed t2 = SignedSum(Entry(b, 3), t1, true, run[5]);
    const Signed t3 = SignedSum(Entry(b, 3), Entry(b, 1), true, run[6]);
    const Signed t4 = SignedSum(t2, Entry(b, 2), true, run[7]);
    // the entries of b serve no product after p3: the results take their places
    const Signed p1 = SignedProduct(Entry(a, 0), Entry(b, 0), x, w.mul);
    const Signed p2 = SignedProduct(Entry(a, 1), Entry(b, 2), y, w.mul);
    const Signed p3 = SignedProduct(s4, Entry(b, 3), v, w.mul);
    SetEntry(m, 0, SignedSum(p1, p2, false, z));
    const Signed p6 = SignedProduct(s2, t2, y, w.mul);
    const Signed u2 = SignedSum(p1, p6, false, x);
    const Signed p7 = SignedProduct(s3, t3, y, w.mul);
    const Signed u3 = SignedSum(u2, p7, false, z);
    const Signed p5 = SignedProduct(s1, t1, y, w.mul);
    const Signed u4 = SignedSum(u2, p5, false, x);
    SetEntry(m, 1, SignedSum(u4, p3, false, v));
    SetEntry(m, 3, SignedSum(u3, p5, false, x));
    const Signed p4 = SignedProduct(Entry(a, 3), t4, y, w.mul);
    SetEntry(m, 2, SignedSum(u3, p4, true, z));
}

// m = s m: the steps of m, then those of s.
void Compose(LimbsGcdMatrix* m, const LimbsGcdMatrix& s, Work& w, uint32_t n) {
    uint32_t shortest = UINT32_MAX;
    for (int i = 0; i < 4; ++i) {
        if (m->length[i] < shortest) shortest = m->length[i];
        if (s.length[i] < shortest) shortest = s.length[i];
    }
    if (shortest >= kSevenProductLimbs) {
        ComposeBySevenProducts(m, s, w, n);
    } else {
        ComposeByColumns(m, s, w);
    }
}

void SetIdentity(LimbsGcdMatrix* m) {
    for (int i = 0; i < 4; ++i) {
        m->entry[i][0] = i == 0 || i == 3 ? 1 : 0;
        m->length[i] = 1;
    }
}

// Whether (u, v) has (F) at floor t; gap holds n limbs.
bool KeepsFloor(const Limb* u, const Limb* v, uint32_t n, uint32_t t, Limb* gap) {
    if (LimbsUsed(v, n) <= t) return false;
    LimbsSub(u, v, gap, n, n);
    return LimbsUsed(gap, n) > t;
}

size_t LevelScratch(uint32_t n) {
    const size_t own = 4 * size_t(n + 2) + 2 * size_t(n);
    size_t work = Larger(Work::Limbs(n), LimbsGcdReduceScratch(n, n / 2 + 1));
    if (n >= 4) work = Larger(work, LevelScratch(n - n / 2));
    return own + work;
}

// A level of the essay: u > v of n limbs each (u normalised, v zero-padded),
// floor t; m, when not null, gets the matrix (entries with room n + 2).
uint32_t Reduce(Limb* u, Limb* v, uint32_t n, uint32_t t, LimbsGcdMatrix* m, Limb* scratch, uint32_t base,
                const KeptRoom& kept) {
    if (m != nullptr) SetIdentity(m);
    LimbsGcdMatrix step;
    Limb* at = scratch;
    for (int i = 0; i < 4; ++i, at += n + 2) step.entry[i] = at;
    Limb* uh = at;
    Limb* vh = uh + n;
    Limb* rest = vh + n;
    if (!KeepsFloor(u, v, n, t, rest)) return 0;
    uint32_t total = 0;
    for (;;) {
        const uint32_t nc = LimbsUsed(u, n);
        const uint32_t d = nc - t;  // (F) keeps u above the floor
        const uint32_t half = n - n / 2;
        const uint32_t piece = 2 * d < half ? 2 * d : half;
        // the first run of steps may write m directly
        LimbsGcdMatrix* first = m != nullptr && total == 0 ? m : &step;
        if (piece < base || nc < base) {
            const uint32_t taken = LimbsGcdReduce(u, v, nc, t, UINT32_MAX, m == nullptr ? nullptr : first, rest);
            if (taken != 0 && m != nullptr && first == &step) {
                Work w(rest, n, kept);
                Compose(m, step, w, n);
            }
            return total + taken;
        }
        const uint32_t k = nc - piece;
        memcpy(uh, u + k, piece * sizeof(Limb));
        memcpy(vh, v + k, piece * sizeof(Limb));
        uint32_t taken = Reduce(uh, vh, piece, piece / 2 + 1, first, rest, base, kept);
        Work w(rest, n, kept);
        if (taken != 0) {
            Apply(*first, taken, u, v, nc, k, uh, vh, w);
        } else {
            taken = LimbsGcdReduce(u, v, nc, t, 1, m == nullptr ? nullptr : first, rest);
            if (taken == 0) return total;
        }
        if (m != nullptr && first == &step) Compose(m, step, w, n);
        total += taken;
    }
}

}  // namespace

size_t LimbsHalfGcdScratch(uint32_t len) { return LevelScratch(len); }

size_t LimbsHalfGcdKeptLimbs(uint32_t len) { return KeptLimbs(len + 2); }

size_t LimbsGcdMatrixCarryScratch(uint32_t len) { return 2 * (2 * size_t(len) + 4) + ProductScratch(len + 2); }

void LimbsGcdMatrixCarry(const LimbsGcdMatrix& m, const Limb* c0, uint32_t l0, const Limb* c1, uint32_t l1, Limb* d0,
                         uint32_t* ld0, Limb* d1, uint32_t* ld1, Limb* scratch, uint32_t len, Limb* kept) {
    Limb* p = scratch;
    Limb* q = p + 2 * size_t(len) + 4;
    Carry(m, c0, l0, c1, l1, d0, ld0, d1, ld1, p, q, q + 2 * size_t(len) + 4, {kept, KeptLimbs(len + 2)});
}

uint32_t LimbsHalfGcd(Limb* u, Limb* v, uint32_t len, LimbsGcdMatrix* matrix, Limb* scratch, uint32_t baseLimbs,
                      Limb* kept) {
    return Reduce(u, v, len, len / 2 + 1, matrix, scratch, baseLimbs, {kept, KeptLimbs(len + 2)});
}

}  // namespace ostrevan
