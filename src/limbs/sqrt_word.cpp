// SPDX-License-Identifier: MIT
// Square roots of radicands of up to eight machine words: the floating-point
// root for one limb of root, one division step on limbs or words for each
// doubling above it.
/*
 * The word root
 * =============
 *
 * A radicand x < 2^(2w), w the word's bits (64 on x86-64, 32 on i386), has a
 * root below 2^w, which takes no scratch and no loop of divisions.
 *
 * One limb of root.  A radicand x below 2^64 (one word on x86-64, every
 * radicand of a word on i386) is converted to a double, a relative error of
 * a few 2^-53, and its double square root is within 2^-20 of sqrt(x), so
 * the truncated root r is the root or one either side of it.  Held below
 * 2^32, r^2 fits 64 bits; while r^2 > x, r is too large, and while the gap
 * x - r^2 exceeds 2 r, (r + 1)^2 <= x and r is too small.
 *
 * Two limbs of root.  A radicand of two 64-bit words takes one step of the
 * recursive root's split (sqrt_recursive.cpp explains it) with limbs: shifted
 * by an even 2e bits so that its top word hi is at least 2^62, the root of
 * one limb gives s' (top bit set) and r' = hi - s'^2 <= 2 s'; the half of
 * r' 2^32 + a1 (a1 and a0 the low word's two limbs) over s' gives q and,
 * doubled with the halved-away bit, the remainder u of the division by
 * 2 s', in one 64-bit division.  The root of the shifted radicand is
 * s' 2^32 + q, less one when u 2^32 + a0 < q^2 (never when u reaches 2^32,
 * as q^2 < 2^64), and s' 2^32 + 2^32 - 1 when q reaches its bound 2^32; the
 * root of x is that shifted down by e.  No double-word product and no
 * conversion of a double above 2^32 is needed, and the floating point
 * stays one square root of a double, near enough whatever precision an x87
 * control word sets.
 *
 * Example, w = 4 for once: x = 0xE1 = 225; an estimate of 14.9999 truncates
 * to 14, and 15^2 = 225 <= x moves it to 15, with remainder 0.
 *
 * Two words of root.  A radicand of four words x3 x2 x1 x0, x3 >= B / 4
 * (B = 2^w), takes one step of the recursive root's split (sqrt_recursive.cpp
 * explains it) with words for limbs: the word root gives S' and R' <= 2 S'
 * of x3 B + x2, S' with its top bit set; (R' B + x1) / (2 S') gives Q and U,
 * taken as the half of the dividend over S', so that one 2w-by-w hardware
 * division does it (the half's top word R' / 2 is below S' unless R' = 2 S',
 * the quotient's bound, where Q = B - 1 and U = x1 + 2 S'); then S = S' B + Q
 * and R = U B + x0 - Q^2 over three words, with at most one correction when
 * R < 0: S - 1 and R + 2 (S - 1) + 1.  Any shorter radicand above two words
 * is first shifted by an even 2e bits to x3 >= B / 4, and its root shifted
 * back by e.
 *
 * Four words of root.  A radicand of eight words x7 .. x0, x7 >= B / 4,
 * takes the same step once more: the two-word root gives S' (two words, top
 * bit set) and R' <= 2 S' (three words, the top one at most 1) of x7 .. x4;
 * Q = (R' B^2 + x3 B + x2) / (2 S') is again taken as the half of the
 * dividend over S', now by two divisions of three words by the two of S'
 * (each estimated by one hardware division by S's top word, at most two
 * too large, and corrected); when the half's top two words reach S', Q
 * would be B^2 and the root is S' B^2 + B^2 - 1 (the bound of the recursive
 * root).  The root is S' B^2 + Q, less one when U B^2 + x1 B + x0 < Q^2,
 * U the division's remainder doubled plus the halved-away bit.  Only the
 * sign of that remainder is needed, so it is one comparison of four words
 * (five when U reaches B^2).  Radicands of five to seven words are shifted
 * up first, as above.  For a root of 128 to 256 bits this needs no scratch,
 * no shifts of limb runs and no long division, and takes about half the
 * time of the recursive root at that size.
 */
#include <math.h>
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

static_assert(kSqrtWordsLimbs == 4 * kLimbsPerWord, "the word roots take up to four words");

namespace {

constexpr Word kWordMax = ~Word(0);

// floor(sqrt(x)) for x < 2^64.  See "One limb of root" above.
Limb DblLimbSqrt(DblLimb x) {
    const double estimate = sqrt(double(x));
    Limb root = estimate >= 4294967295.0 ? 0xFFFFFFFFu : Limb(int64_t(estimate));
    while (DblLimb(root) * root > x) --root;
    while (x - DblLimb(root) * root > 2 * DblLimb(root)) ++root;  // (root + 1)^2 <= x
    return root;
}

#if defined(__x86_64__)
// floor(sqrt(hi 2^64 + lo)) for hi != 0.  See "Two limbs of root" above.
uint64_t QuadLimbSqrt(uint64_t hi, uint64_t lo) {
    const uint32_t zeros = uint32_t(__builtin_clzll(hi)) & ~1u;
    if (zeros != 0) {
        hi = (hi << zeros) | (lo >> (64 - zeros));
        lo <<= zeros;
    }
    const Limb high = DblLimbSqrt(hi);  // top bit set
    const uint64_t rest = hi - uint64_t(high) * high;  // at most 2 high
    const Limb a1 = Limb(lo >> 32), a0 = Limb(lo);
    const uint64_t half = (rest << 31) | (a1 >> 1);
    const uint64_t q = half / high;
    if ((q >> 32) != 0) return ((uint64_t(high) << 32) | 0xFFFFFFFFu) >> (zeros / 2);  // the bound
    const uint64_t u = 2 * (half % high) + (a1 & 1);
    uint64_t root = (uint64_t(high) << 32) | q;
    if ((u >> 32) == 0 && ((u << 32) | a0) < q * q) --root;
    return root >> (zeros / 2);
}
#endif

// floor(sqrt(x)) of x = hi 2^w + lo; *rest = x - root^2 (at most 2 root).
Word WordSqrtRem(Word hi, Word lo, DblWord* rest) {
    const DblWord x = (DblWord(hi) << kWordBits) | lo;
#if defined(__x86_64__)
    const Word root = hi == 0 ? DblLimbSqrt(lo) : QuadLimbSqrt(hi, lo);
#else
    const Word root = DblLimbSqrt(x);
#endif
    *rest = x - DblWord(root) * root;
    return root;
}

// floor((hi B + lo) / d) for hi < d, and the remainder.
Word DivWord(Word hi, Word lo, Word d, Word* rem) {
#if defined(__x86_64__)
    uint64_t r;
    const Word q = DivideWordPair(hi, lo, d, &r);
    *rem = r;
    return q;
#elif defined(OSTREVAN_ROWS32)
    return Rows32DivideLimbPair(hi, lo, d, rem);
#else
    const DblWord x = (DblWord(hi) << kWordBits) | lo;
    *rem = Word(x % d);
    return Word(x / d);
#endif
}

// The two-word root of x[0..3], x[3] >= B / 4: the root s[0..1] and, with
// rest, the remainder rest[0..2] (rest[2] at most 1).  See "Two words of
// root" above.
void TwoWordSqrtRem(const Word* x, Word* s, Word* rest) {
    DblWord topRest;
    const Word high = WordSqrtRem(x[3], x[2], &topRest);  // top bit set
    // (topRest B + x[1]) / (2 high) as (its half) / high
    const Word halfHi = Word(topRest >> 1);
    const Word halfLo = (Word(topRest) << (kWordBits - 1)) | (x[1] >> 1);
    Word q;
    DblWord u;  // below 3B
    if (halfHi >= high) {  // topRest = 2 high: the quotient's bound
        q = kWordMax;
        u = DblWord(x[1]) + 2 * DblWord(high);
    } else {
        Word rem;
        q = DivWord(halfHi, halfLo, high, &rem);
        u = 2 * DblWord(rem) + (x[1] & 1);
    }
    // R = u B + x[0] - q^2 over three words
    const DblWord square = DblWord(q) * q;
    Word v[3] = {x[0], Word(u), Word(u >> kWordBits)};
    const Word t[3] = {Word(square), Word(square >> kWordBits), 0};
    const bool negative = WordsSubN(v, v, t, 3) != 0;
    DblWord root = (DblWord(high) << kWordBits) | q;
    if (negative) {
        --root;  // one too large: R += 2 root + 1, the carry cancelling the borrow
        const Word twice[3] = {(Word(root) << 1) | 1, (Word(root >> kWordBits) << 1) | (Word(root) >> (kWordBits - 1)),
                               Word(root >> (2 * kWordBits - 1))};
        WordsAddN(v, v, twice, 3);
    }
    s[0] = Word(root);
    s[1] = Word(root >> kWordBits);
    if (rest != nullptr) memcpy(rest, v, sizeof(v));
}

// The radicand's limbs read as `count` words, zeros above a[n - 1]; limb by
// limb, as a copy through memory would stall the wider loads after it.
void ReadWords(const Limb* a, uint32_t n, Word* words, uint32_t count = 4) {
    for (uint32_t i = 0; i < count; ++i) words[i] = 0;
    for (uint32_t i = 0; i < n; ++i) words[i / kLimbsPerWord] |= Word(a[i]) << (32 * (i % kLimbsPerWord));
}

// Leading zero bits of a non-zero word.
uint32_t WordLeadingZeros(Word w) { return uint32_t(__builtin_clzll(w)) - (64 - kWordBits); }

// x[0..count) shifted up by `bits` (below count words) into shifted.
void ShiftWordsUp(const Word* x, Word* shifted, uint32_t count, uint32_t bits) {
    const uint32_t words = bits / kWordBits, rest = bits % kWordBits;
    for (uint32_t i = 0; i < count; ++i) {
        const Word here = i >= words ? x[i - words] : 0;
        const Word below = i >= words + 1 ? x[i - words - 1] : 0;
        shifted[i] = rest == 0 ? here : (here << rest) | (below >> (kWordBits - rest));
    }
}

// x[0..count) shifted down by `bits` (below count words), in place.
void ShiftWordsDown(Word* x, uint32_t count, uint32_t bits) {
    const uint32_t words = bits / kWordBits, rest = bits % kWordBits;
    for (uint32_t i = 0; i < count; ++i) {
        const Word here = i + words < count ? x[i + words] : 0;
        const Word above = i + words + 1 < count ? x[i + words + 1] : 0;
        x[i] = rest == 0 ? here : (here >> rest) | (above << (kWordBits - rest));
    }
}

// floor((n2 B^2 + n1 B + n0) / (d1 B + d0)) for n2 B + n1 < d1 B + d0 and
// d1's top bit set, the remainder in rest[0..1].  The estimate from n2 B + n1
// over d1 alone is at most two too large.
Word DivThreeByTwo(Word n2, Word n1, Word n0, Word d1, Word d0, Word* rest) {
    Word q = kWordMax, unused;
    if (n2 < d1) q = DivWord(n2, n1, d1, &unused);
    const DblWord low = DblWord(q) * d0;
    const DblWord high = DblWord(q) * d1 + Word(low >> kWordBits);  // below B^2
    Word r[3] = {n0, n1, n2};
    const Word product[3] = {Word(low), Word(high), Word(high >> kWordBits)};
    bool negative = WordsSubN(r, r, product, 3) != 0;
    const Word d[3] = {d0, d1, 0};
    while (negative) {
        --q;
        negative = WordsAddN(r, r, d, 3) == 0;  // the carry out cancels the borrow
    }
    rest[0] = r[0];
    rest[1] = r[1];
    return q;
}

// The four-word root of x[0..7], x[7] >= B / 4, into s[0..3].  See "Four
// words of root" above.
void FourWordSqrt(const Word* x, Word* s) {
    Word high[2], r[3];
    TwoWordSqrtRem(x + 4, high, r);
    // the half of R' B^2 + x3 B + x2, R'[2] at most 1
    const Word half[4] = {(x[2] >> 1) | (x[3] << (kWordBits - 1)), (x[3] >> 1) | (r[0] << (kWordBits - 1)),
                          (r[0] >> 1) | (r[1] << (kWordBits - 1)), (r[1] >> 1) | (r[2] << (kWordBits - 1))};
    s[2] = high[0];
    s[3] = high[1];
    if (half[3] > high[1] || (half[3] == high[1] && half[2] >= high[0])) {  // Q = B^2: its bound
        s[0] = s[1] = kWordMax;
        return;
    }
    Word rest[2], u[2];
    s[1] = DivThreeByTwo(half[3], half[2], half[1], high[1], high[0], rest);
    s[0] = DivThreeByTwo(rest[1], rest[0], half[0], high[1], high[0], u);
    // U B^2 + x1 B + x0 against Q^2, U = 2 u + (x2 & 1)
    const Word v[4] = {x[0], x[1], (u[0] << 1) | (x[2] & 1), (u[1] << 1) | (u[0] >> (kWordBits - 1))};
    const bool vReachesB4 = (u[1] >> (kWordBits - 1)) != 0;
    const DblWord p00 = DblWord(s[0]) * s[0], p01 = DblWord(s[0]) * s[1], p11 = DblWord(s[1]) * s[1];
    Word square[4];
    square[0] = Word(p00);
    DblWord t = (p00 >> kWordBits) + 2 * DblWord(Word(p01));
    square[1] = Word(t);
    t = (t >> kWordBits) + 2 * (p01 >> kWordBits) + Word(p11);
    square[2] = Word(t);
    square[3] = Word(p11 >> kWordBits) + Word(t >> kWordBits);
    if (!vReachesB4 && WordsCompare(v, square, 4) < 0) {
        const Word one[4] = {1, 0, 0, 0};
        WordsSubN(s, s, one, 4);  // S one too large
    }
}

// The low n limbs of words into dest.
void WriteLimbs(const Word* words, Limb* dest, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dest[i] = Limb(words[i / kLimbsPerWord] >> (32 * (i % kLimbsPerWord)));
}

}  // namespace

uint32_t LimbsSqrtWords(const Limb* a, Limb* dest, uint32_t n) {
    if (n <= 2) {
        dest[0] = DblLimbSqrt(n == 1 ? a[0] : (DblLimb(a[1]) << 32) | a[0]);
        return 1;
    }
    Word x[4];
    ReadWords(a, n, x);
    Word root[2] = {};
    if (x[3] == 0 && x[2] == 0) {
        DblWord rest;
        root[0] = WordSqrtRem(x[1], x[0], &rest);
    } else {
        // shift by an even 2e bits to x[3] >= B / 4, then halve the root's e
        Word shifted[4];
        uint32_t zeros = x[3] != 0 ? uint32_t(__builtin_clzll(x[3])) - (64 - kWordBits)
                                   : kWordBits + uint32_t(__builtin_clzll(x[2])) - (64 - kWordBits);
        zeros &= ~1u;
        const uint32_t words = zeros / kWordBits, bits = zeros % kWordBits;
        for (uint32_t i = 0; i < 4; ++i) {
            const Word here = i >= words ? x[i - words] : 0;
            const Word below = i >= words + 1 ? x[i - words - 1] : 0;
            shifted[i] = bits == 0 ? here : (here << bits) | (below >> (kWordBits - bits));
        }
        Word s[2];
        TwoWordSqrtRem(shifted, s, nullptr);
        const uint32_t e = zeros / 2;  // below one word
        root[0] = e == 0 ? s[0] : (s[0] >> e) | (s[1] << (kWordBits - e));
        root[1] = s[1] >> e;
    }
    const uint32_t len = (n + 1) / 2;  // the root's limbs at most
    WriteLimbs(root, dest, len);
    return LimbsUsed(dest, len);
}

uint32_t LimbsSqrtEightWords(const Limb* a, Limb* dest, uint32_t n) {
    Word x[8];
    ReadWords(a, n, x, 8);
    uint32_t top = 7;
    while (x[top] == 0) --top;  // at least word 4: a[n - 1] is not 0
    const uint32_t zeros = ((7 - top) * kWordBits + WordLeadingZeros(x[top])) & ~1u;
    Word shifted[8], root[4];
    ShiftWordsUp(x, shifted, 8, zeros);
    FourWordSqrt(shifted, root);
    ShiftWordsDown(root, 4, zeros / 2);
    const uint32_t len = (n + 1) / 2;
    WriteLimbs(root, dest, len);
    return LimbsUsed(dest, len);
}

void LimbsSqrtRemWords(const Limb* a, Limb* s, Limb* r, uint32_t n) {
    Word x[4];
    ReadWords(a, 2 * n, x);
    Word root[2] = {}, rest[3] = {};
    if (2 * n <= 2 * kLimbsPerWord) {
        DblWord twoWords;
        root[0] = WordSqrtRem(x[1], x[0], &twoWords);
        rest[0] = Word(twoWords);
        rest[1] = Word(twoWords >> kWordBits);
    } else {
        TwoWordSqrtRem(x, root, rest);
    }
    // a root of n limbs leaves a remainder of n + 1 limbs: the bits above are 0
    WriteLimbs(root, s, n);
    WriteLimbs(rest, r, n + 1);
}

}  // namespace ostrevan
