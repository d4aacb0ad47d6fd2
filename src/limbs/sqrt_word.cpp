// SPDX-License-Identifier: MIT
// Square roots of radicands of up to four machine words: the floating-point
// root for two, one division step on words above it for four.
/*
 * The word root
 * =============
 *
 * A radicand x < 2^(2w), w the word's bits (64 on x86-64, 32 on i386), has a
 * root below 2^w, and the floating-point square root lands within a step or
 * two of it, so the root takes no scratch, no loop of divisions, only a
 * correction of the estimate by exact integer squares.
 *
 * The estimate.  x converted to a double, a relative error of a few
 * 2^-53, gives a double root of about the same relative error.  For a root
 * below 2^32 (every radicand on i386, and those of one word on x86-64) that
 * is far less than one, so the truncated root is the root or one above it.
 * A root of up to 64 bits is off by up to about 2^13, and one Newton step on
 * the exact gap x - r^2 brings it back: r + (x - r^2) / (2 r) lies above
 * sqrt(x) by (r - sqrt(x))^2 / (2 r) < 2^27 / 2^33, the step computed in
 * doubles from the gap's bits above 2^16 is off by far less than one, and
 * the truncated result is within two of the root.  Only doubles take part: the x87's extended format
 * would round to whatever precision the host's control word sets (53 bits
 * on Windows), the correction below stretching to thousands of steps.
 *
 * The correction.  While r^2 > x, r is too large; while (r + 1)^2 <= x, too
 * small.  Both squares fit the double word, except (r + 1)^2 for r =
 * 2^w - 1, which is never needed: that r is the largest root there is.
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
 */
#include <math.h>
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

static_assert(kSqrtWordsLimbs == 4 * kLimbsPerWord, "the word roots take up to four words");

namespace {

constexpr Word kWordMax = ~Word(0);

// 2^w as a double, exact.
constexpr double kWordScale = kWordBits == 64 ? 18446744073709551616.0 : 4294967296.0;

// floor(sqrt(x)) of x = hi 2^w + lo; *rest = x - root^2 (at most 2 root).
// See "The estimate" above.
Word WordSqrtRem(Word hi, Word lo, DblWord* rest) {
    const DblWord x = (DblWord(hi) << kWordBits) | lo;
    const double radicand = double(hi) * kWordScale + double(lo);
    const double estimate = sqrt(radicand);
    Word root = estimate >= double(kWordMax) ? kWordMax : Word(estimate);
#if defined(__x86_64__)
    if (hi != 0) {
        // one Newton step, root + (x - root^2) / (2 root): the gap is below
        // 2^79 in size, so its top bits from 2^16 up make one signed double;
        // 1 / (2 root) is taken as estimate / (2 radicand), whose division
        // runs beside the square root instead of after it
        const double halfInverse = 0.5 / radicand;
        const __int128 gap = static_cast<__int128>(x - DblWord(root) * root);
        const double step = double(int64_t(gap >> 16)) * (65536.0 * (estimate * halfInverse));
        const DblWord next = DblWord(root) + DblWord(static_cast<__int128>(int64_t(step)));
        root = next > kWordMax ? kWordMax : Word(next);
    }
#endif
    while (DblWord(root) * root > x) --root;
    while (root != kWordMax && DblWord(root + 1) * (root + 1) <= x) ++root;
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

// The radicand's limbs read as four words, zeros above a[n - 1]; limb by
// limb, as a copy through memory would stall the wider loads after it.
void ReadWords(const Limb* a, uint32_t n, Word* words) {
    for (uint32_t i = 0; i < 4; ++i) words[i] = 0;
    for (uint32_t i = 0; i < n; ++i) words[i / kLimbsPerWord] |= Word(a[i]) << (32 * (i % kLimbsPerWord));
}

// The low n limbs of words into dest.
void WriteLimbs(const Word* words, Limb* dest, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dest[i] = Limb(words[i / kLimbsPerWord] >> (32 * (i % kLimbsPerWord)));
}

}  // namespace

uint32_t LimbsSqrtWords(const Limb* a, Limb* dest, uint32_t n) {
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
