// SPDX-License-Identifier: MIT
// The dispatcher of the fast products: chooses the algorithm by length.
//
// Balanced products (both runs n words) go to the schoolbook basecase below
// the Karatsuba threshold, to Karatsuba below the Toom-3 threshold, to
// Toom-3 below the Toom-4 threshold and to Toom-4 above it; each recursion
// comes back here for its smaller products.
// An unbalanced product a b with na > nb is cut into pieces of a of nb
// words: each piece times b is a balanced product added into place, and the
// last, shorter piece is itself an unbalanced product (with the roles
// swapped).  The basecase takes every product whose shorter run is below the
// Karatsuba threshold, however long the other.
//
// On x86-64 the limb runs are read as 64-bit words.  An odd run a has a top
// limb at beyond its words aw: a = aw + at 2^(32 (lenA - 1)), where
// 32 (lenA - 1) is a whole number of words, so
//
//     a b = aw bw + at bw 2^(64 ka) + bt aw 2^(64 kb) + at bt 2^(64 (ka + kb)),
//
// the product of the word runs followed by one row per odd top limb and a
// last word that takes the carries; nothing is copied.
//
// The number-theoretic transform takes over where it beats the Toom
// products.  Its cost is a step function of the transform length, the power
// of two at or above the product's length, while the Toom products grow
// smoothly; so whether it pays depends on how full the transform is (see
// NttPays).  It is tried wherever a balanced product or a square is formed,
// so the pieces of an unbalanced product use it too, and an unbalanced
// product not more than kNttUnbalance times longer than wide goes to it
// whole, which beats cutting it into pieces there.
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

static size_t Max(size_t x, size_t y) { return x > y ? x : y; }

// --- the transform ---------------------------------------------------------------

// Whether the transform beats the Toom products for a product of this many
// limbs (lenA + lenB).  Measured on x86-64 by timing the word products of
// n by n words (two limbs each) both ways, interleaved in one run beside
// mpn_mul_n, medians of nine.
//
// A transform of 2^k limbs costs the same from half full to three quarters
// full (it is then cut to three quarters of its length) and again up to
// full, while the Toom products grow smoothly and jump where their pieces
// cross a threshold below.  Since the Toom products' linear passes went to
// assembly the transform of 2^13 limbs no longer pays even when full (at
// n = 2048 words the Toom product takes 215 microseconds to its 223), and that
// of 2^14 only from 29/32 full: at n = 3072 and 3584 the Toom product is
// 2% ahead (360 and 465 microseconds to 368 and 472), at 3700 the two are
// level (477 to 475), and from 3840 the transform leads by 5-10% (477 to
// 504 there, 480 to 525 at 4000).  Products above 2^15 limbs always take
// it.  Squares reuse the one operand's forward transform but so do the
// Toom squares their evaluations, and they gain less: they take the
// transform of 2^14 only from 31/32 full (at n = 3584 the Toom square
// takes 324 microseconds to its 374, at 3800 355 to 375, at 4000 374 to
// 364), and that of 2^15 from 21/32 full (at n = 5200 and 5400 the Toom
// square is 2-6% ahead, 564 and 570 microseconds to 574 and 580, at 5632
// the transform by 3%), where products take it from 5/8.  The 32-bit builds have a
// transform of their own (multiply_ntt32.cpp), placed below.
#if !defined(__x86_64__)
// The 32-bit transform against the Toom products on i386 (build/i386
// Release, on the rows in pairs of limbs; both timed on the same operands,
// best of three).  The transform's time over the Toom product's (Toom-4 from
// its threshold, else Toom-3) for n by n limbs, the product 2n limbs filling
// f / 64 of a transform of 2^L (from 66/64 on it wraps around 2^L):
//
//     f          34    38    42    46    50    54    58    62    64    66    70
//     L = 12     1.31  1.52  1.34  1.21  1.36  1.22  1.12  1.03  0.95  1.00  1.04
//     L = 13     1.02  1.24  1.06  0.97  1.05  0.94  0.87  0.80  0.76  0.79  0.78
//     L = 14     0.78  0.90  0.81  0.73  0.83  0.75  0.65  0.61  0.60  0.60  0.60
//     squares
//     L = 12     1.45  1.79  1.58  1.44  1.25  1.37  1.25  1.20  1.13  1.04  1.16
//     L = 13     1.10  1.34  1.18  1.09  1.04  1.01  0.88  0.83  0.79  0.83  0.85
//     L = 14     0.83  1.03  0.91  0.83  0.74  0.80  0.74  0.70  0.66  0.61  0.69
//
// and below 0.8 everywhere for 2^15.  As on x86-64 the time steps with the
// power of two (here one limb per coefficient), flat from half full to three
// quarters and again up to full, while the Toom products jump where their
// pieces cross a threshold; so the transform pays from a fill that falls
// with its length: products from 63/64 of 2^12 limbs, 52/64 of 2^13 and
// any fill above, squares from 56/64 of 2^13, 40/64 of 2^14 and any fill
// of 2^15, up to the longest product its primes allow.  kNtt32Fill holds
// those fills by the log of the transform's length from 12 (65: never).
// A product up to 1/8 past a power of two wraps around it (multiply_ntt32.cpp)
// at about the cost of the full transform plus an eighth, and pays where
// that transform pays from 7/8 full or sooner.
struct TransformFill {
    uint8_t product, square;
};
constexpr uint32_t kNtt32FirstLog = 12;
constexpr TransformFill kNtt32Fill[] = {{63, 65}, {52, 56}, {33, 40}, {33, 33}};
constexpr uint32_t kNtt32WrapFill = 56;

static bool Ntt32Pays(size_t productLimbs, bool square) {
    if (productLimbs > kNtt32MaxProductLimbs) return false;
    uint32_t log = 1;
    while ((size_t(1) << log) < productLimbs) ++log;
    // Up to 1/8 past the power of two below, a balanced product wraps
    // around that transform.
    const size_t below = size_t(1) << (log - 1);
    const bool wraps = (productLimbs - 1 - below) * 8 <= below;
    const uint32_t transformLog = wraps ? log - 1 : log;
    if (transformLog < kNtt32FirstLog) return false;
    if (transformLog - kNtt32FirstLog >= sizeof kNtt32Fill / sizeof kNtt32Fill[0]) return true;
    const TransformFill& fill = kNtt32Fill[transformLog - kNtt32FirstLog];
    const uint32_t needed = square ? fill.square : fill.product;
    if (wraps) return needed <= kNtt32WrapFill;
    return productLimbs * 64 >= size_t(needed) << log;
}
#endif

static bool NttPays(size_t productLimbs, bool square) {
#if defined(__x86_64__)
    if (productLimbs > kNttAlwaysLimbs) return true;
    if (productLimbs > kNttAlwaysLimbs / 2) return productLimbs * 32 >= kNttAlwaysLimbs * (square ? 21 : 20);
    if (productLimbs > kNttAlwaysLimbs / 4) {
        return productLimbs * 32 >= kNttAlwaysLimbs / 2 * (square ? 31 : 29);
    }
    return false;
#else
    return Ntt32Pays(productLimbs, square);
#endif
}

static const Limb* AsLimbs(const Word* run) { return reinterpret_cast<const Limb*>(run); }
static Limb* AsLimbs(Word* run) { return reinterpret_cast<Limb*>(run); }

// Words of scratch the transform needs for na by nb words.
#if defined(__x86_64__)
static size_t NttScratchWords(size_t na, size_t nb) {
    size_t limbs = LimbsMulNttScratch(uint32_t(na * kLimbsPerWord), uint32_t(nb * kLimbsPerWord));
    return (limbs + kLimbsPerWord - 1) / kLimbsPerWord;
}

static void MulNtt(Word* r, const Word* a, size_t na, const Word* b, size_t nb, Word* scratch) {
    LimbsMulNtt(AsLimbs(a), AsLimbs(b), AsLimbs(r), uint32_t(na * kLimbsPerWord), uint32_t(nb * kLimbsPerWord),
                AsLimbs(scratch));
}
#else  // the word is the limb
static size_t NttScratchWords(size_t na, size_t nb) { return LimbsMulNtt32Scratch(uint32_t(na), uint32_t(nb)); }

static void MulNtt(Word* r, const Word* a, size_t na, const Word* b, size_t nb, Word* scratch) {
    LimbsMulNtt32(AsLimbs(a), AsLimbs(b), AsLimbs(r), uint32_t(na), uint32_t(nb), AsLimbs(scratch));
}
#endif

static bool NttTakesWhole(size_t na, size_t nb) {
    return na <= kNttUnbalance * nb && NttPays((na + nb) * kLimbsPerWord, false);
}

// --- word runs ---------------------------------------------------------------------

static size_t MulBalancedScratch(size_t n) {
    if (n < kKaratsubaThreshold) return 0;
    if (NttPays(2 * n * kLimbsPerWord, false)) return NttScratchWords(n, n);
    if (n < kToom3Threshold) {
        size_t h = (n + 1) / 2;
        return 4 * h + Max(MulBalancedScratch(h), MulBalancedScratch(n - h));
    }
    if (n >= kToom4Threshold) {
        size_t k = (n + 3) / 4;
        return 10 * (k + 1) +
               Max(MulBalancedScratch(k + 1), Max(MulBalancedScratch(k), MulBalancedScratch(n - 3 * k)));
    }
    size_t k = (n + 2) / 3;
    return 12 * (k + 1) + Max(MulBalancedScratch(k + 1), Max(MulBalancedScratch(k), MulBalancedScratch(n - 2 * k)));
}

size_t WordsSqrScratch(size_t n) {
    if (n < kSqrKaratsubaThreshold) return 0;
    if (NttPays(2 * n * kLimbsPerWord, true)) return NttScratchWords(n, n);
    if (n < kSqrToom3Threshold) {
        size_t h = (n + 1) / 2;
        return 3 * h + Max(WordsSqrScratch(h), WordsSqrScratch(n - h));
    }
    if (n >= kSqrToom4Threshold) {
        size_t k = (n + 3) / 4;
        return 12 * (k + 1) + Max(WordsSqrScratch(k + 1), Max(WordsSqrScratch(k), WordsSqrScratch(n - 3 * k)));
    }
    size_t k = (n + 2) / 3;
    return 9 * (k + 1) + Max(WordsSqrScratch(k + 1), Max(WordsSqrScratch(k), WordsSqrScratch(n - 2 * k)));
}

size_t WordsMulScratch(size_t na, size_t nb) {
    if (nb < kKaratsubaThreshold) return 0;
    if (na == nb) return MulBalancedScratch(nb);
    if (NttTakesWhole(na, nb)) return NttScratchWords(na, nb);
    size_t rem = na % nb;
    return 2 * nb + Max(MulBalancedScratch(nb), rem ? WordsMulScratch(nb, rem) : 0);
}

static void MulBalanced(Word* r, const Word* a, const Word* b, size_t n, Word* scratch) {
    if (n < kKaratsubaThreshold) {
        WordsMulBasecase(r, a, n, b, n);
    } else if (NttPays(2 * n * kLimbsPerWord, false)) {
        MulNtt(r, a, n, b, n, scratch);
    } else if (n < kToom3Threshold) {
        WordsMulKaratsuba(r, a, b, n, scratch);
    } else if (n < kToom4Threshold) {
        WordsMulToom3(r, a, b, n, scratch);
    } else {
        WordsMulToom4(r, a, b, n, scratch);
    }
}

// r[at..at + nb + len) gets the piece product p (nb + len words) added: its
// low nb words over what the previous piece left there, the rest copied.
static void AddPieceProduct(Word* r, const Word* p, size_t nb, size_t len) {
    Word carry = WordsAddN(r, r, p, nb);
    WordsCopy(r + nb, p + nb, len);
    WordsAddWordInPlace(r + nb, len, carry);
}

static void MulUnbalanced(Word* r, const Word* a, size_t na, const Word* b, size_t nb, Word* scratch) {
    Word* piece = scratch;
    Word* rest = scratch + 2 * nb;
    MulBalanced(r, a, b, nb, scratch);
    size_t done = nb;
    for (; na - done >= nb; done += nb) {
        MulBalanced(piece, a + done, b, nb, rest);
        AddPieceProduct(r + done, piece, nb, nb);
    }
    size_t rem = na - done;
    if (rem == 0) return;
    WordsMul(piece, b, nb, a + done, rem, rest);
    AddPieceProduct(r + done, piece, nb, rem);
}

void WordsMul(Word* r, const Word* a, size_t na, const Word* b, size_t nb, Word* scratch) {
    if (nb < kKaratsubaThreshold) {
        WordsMulBasecase(r, a, na, b, nb);
    } else if (na == nb) {
        MulBalanced(r, a, b, nb, scratch);
    } else if (NttTakesWhole(na, nb)) {
        MulNtt(r, a, na, b, nb, scratch);
    } else {
        MulUnbalanced(r, a, na, b, nb, scratch);
    }
}

void WordsSqr(Word* r, const Word* a, size_t n, Word* scratch) {
    if (n < kSqrKaratsubaThreshold) {
        WordsSqrBasecase(r, a, n);
    } else if (NttPays(2 * n * kLimbsPerWord, true)) {
        MulNtt(r, a, n, a, n, scratch);
    } else if (n < kSqrToom3Threshold) {
        WordsSqrKaratsuba(r, a, n, scratch);
    } else if (n < kSqrToom4Threshold) {
        WordsSqrToom3(r, a, n, scratch);
    } else {
        WordsSqrToom4(r, a, n, scratch);
    }
}

// --- limb runs ---------------------------------------------------------------------

static const Word* AsWords(const Limb* run) { return reinterpret_cast<const Word*>(run); }
static Word* AsWords(Limb* run) { return reinterpret_cast<Word*>(run); }

// The word product and square, by the schoolbook rows alone when
// basecaseOnly (no scratch), else by the fastest algorithm.
static void MulWords(Word* r, const Word* a, size_t na, const Word* b, size_t nb, Limb* scratch, bool basecaseOnly) {
    if (basecaseOnly) {
        WordsMulBasecase(r, a, na, b, nb);
    } else {
        WordsMul(r, a, na, b, nb, AsWords(scratch));
    }
}

static void SqrWords(Word* r, const Word* a, size_t n, Limb* scratch, bool basecaseOnly) {
    if (basecaseOnly) {
        WordsSqrBasecase(r, a, n);
    } else {
        WordsSqr(r, a, n, AsWords(scratch));
    }
}

#if defined(__x86_64__)

// dest = a b through the word runs, the odd top limbs by the rows of the
// comment above; at least one of the lengths is odd.  Out of line, so that
// runs of whole words (every short even product) reach the word product
// without this set-up.
[[gnu::noinline]] static void MulWithTopLimbs(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB,
                                              Limb* scratch, bool basecaseOnly) {
    const size_t ka = lenA / 2, kb = lenB / 2;
    const Word* aw = AsWords(a);
    const Word* bw = AsWords(b);
    Word* dw = AsWords(dest);
    const Word at = (lenA & 1) ? a[lenA - 1] : 0;
    const Word bt = (lenB & 1) ? b[lenB - 1] : 0;
    Word top;
    if (kb == 0) {  // lenB = 1, b = bt
        top = at * bt;
        if (ka) top += WordsMulWord(dw, aw, ka, bt);
    } else {
        MulWords(dw, aw, ka, bw, kb, scratch, basecaseOnly);
        top = at ? WordsAddMulWord(dw + ka, bw, kb, at) : 0;
        if (bt) top += WordsAddMulWord(dw + kb, aw, ka, bt) + at * bt;
    }
    Limb* tail = dest + 2 * (ka + kb);
    switch ((lenA & 1) + (lenB & 1)) {
        case 2:
            tail[1] = Limb(top >> 32);
            [[fallthrough]];
        case 1:
            tail[0] = Limb(top);
            break;
        default:
            break;
    }
}

static void MulLimbsAsWords(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch,
                            bool basecaseOnly) {
    if (((lenA | lenB) & 1) == 0) {
        return MulWords(AsWords(dest), AsWords(a), lenA / 2, AsWords(b), lenB / 2, scratch, basecaseOnly);
    }
    MulWithTopLimbs(a, b, dest, lenA, lenB, scratch, basecaseOnly);
}

// The square of an odd length: the word square and one row for the top limb.
[[gnu::noinline]] static void SqrWithTopLimb(const Limb* a, Limb* dest, uint32_t len, Limb* scratch,
                                             bool basecaseOnly) {
    const size_t k = len / 2;
    const Word* aw = AsWords(a);
    Word* dw = AsWords(dest);
    if (k) SqrWords(dw, aw, k, scratch, basecaseOnly);
    const Word at = a[len - 1];
    Word top = at * at;
    if (at && k) top += WordsAddMulWord(dw + k, aw, k, 2 * at);
    dest[4 * k] = Limb(top);
    dest[4 * k + 1] = Limb(top >> 32);
}

static void SqrLimbsAsWords(const Limb* a, Limb* dest, uint32_t len, Limb* scratch, bool basecaseOnly) {
    if ((len & 1) == 0) return SqrWords(AsWords(dest), AsWords(a), len / 2, scratch, basecaseOnly);
    SqrWithTopLimb(a, dest, len, scratch, basecaseOnly);
}

static size_t ScratchLimbs(uint32_t lenA, uint32_t lenB) {
    const size_t ka = lenA / 2, kb = lenB / 2;
    if (kb == 0) return 0;
    size_t words = WordsMulScratch(ka, kb);
    if (ka == kb) words = Max(words, WordsSqrScratch(ka));
    return words * kLimbsPerWord;
}

#else  // the word is the limb

static void MulLimbsAsWords(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch,
                            bool basecaseOnly) {
    MulWords(AsWords(dest), AsWords(a), lenA, AsWords(b), lenB, scratch, basecaseOnly);
}

static void SqrLimbsAsWords(const Limb* a, Limb* dest, uint32_t len, Limb* scratch, bool basecaseOnly) {
    SqrWords(AsWords(dest), AsWords(a), len, scratch, basecaseOnly);
}

static size_t ScratchLimbs(uint32_t lenA, uint32_t lenB) {
    size_t words = WordsMulScratch(lenA, lenB);
    if (lenA == lenB) words = Max(words, WordsSqrScratch(lenA));
    return words;
}

#endif

// Products and squares below both Karatsuba thresholds are the schoolbook
// rows and need nothing: answered before the recursion's sizes are walked,
// since the methods ask on every product.
static_assert(kKaratsubaThreshold <= kSqrKaratsubaThreshold);

size_t LimbsMulScratch(uint32_t lenA, uint32_t lenB) {
    if (lenB < kKaratsubaThreshold * kLimbsPerWord) return 0;
    return ScratchLimbs(lenA, lenB);
}

size_t LimbsSqrScratch(uint32_t len) { return WordsSqrScratch(len / kLimbsPerWord) * kLimbsPerWord; }

void LimbsMulFast(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, Limb* scratch) {
    if (a == b && lenA == lenB) {
        SqrLimbsAsWords(a, dest, lenA, scratch, false);
    } else {
        MulLimbsAsWords(a, b, dest, lenA, lenB, scratch, false);
    }
}

void LimbsSqrFast(const Limb* a, Limb* dest, uint32_t len, Limb* scratch) {
    SqrLimbsAsWords(a, dest, len, scratch, false);
}

void LimbsMulBasecase(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    MulLimbsAsWords(a, b, dest, lenA, lenB, nullptr, true);
}

void LimbsSqrBasecase(const Limb* a, Limb* dest, uint32_t len) { SqrLimbsAsWords(a, dest, len, nullptr, true); }

/*
 * Products in slices
 * ==================
 *
 * The scratch of the fast products grows with the product: the transform
 * takes about three and a half times the product's size, the Toom products
 * a few times it.  When that much cannot be had, the product is formed from
 * slices: a = sum a_i B^(i s), b = sum b_j B^(j s) with slices of s limbs
 * (the last ones shorter), and a b = sum a_i b_j B^((i + j) s).  Each piece
 * a_i b_j is a product of at most s by s limbs into a buffer of 2 s limbs,
 * added into place; all pieces reuse the buffer and the pieces' scratch, so
 * the block shrinks with s.  A square takes each a_i^2 once and each
 * a_i a_j (i < j) twice, so that it keeps the advantage of the squares.
 *
 * Cost: with k slices of each operand, k^2 products of s = n / k limbs,
 * about k times the whole product for the transform and fewer for the Toom
 * products, whose cost grows faster than the length; plus 2 n k limbs of
 * additions.  The methods cut into two or four slices, at most.
 */

namespace {

// dest[at..] += piece[0..len - 1]; the carry runs up into dest, which holds
// the whole product and so never overflows.
void AddPieceAt(Limb* dest, const Limb* piece, uint32_t len) {
    DblLimb carry = 0;
    for (uint32_t i = 0; i < len; ++i) {
        carry += DblLimb(dest[i]) + piece[i];
        dest[i] = Limb(carry);
        carry >>= 32;
    }
    for (uint32_t i = len; carry != 0; ++i) carry = ++dest[i] == 0;
}

// The lengths of the slices of a run: full slices of s limbs, and a last one.
uint32_t SliceLength(uint32_t len, uint32_t at, uint32_t slice) { return len - at < slice ? len - at : slice; }

}  // namespace

size_t LimbsMulSlicedScratch(uint32_t lenA, uint32_t lenB, uint32_t slice) {
    const uint32_t lastA = lenA % slice ? lenA % slice : slice, lastB = lenB % slice ? lenB % slice : slice;
    const uint32_t shortA = lenA < slice ? lenA : slice, shortB = lenB < slice ? lenB : slice;
    const uint32_t sides[2][2] = {{shortA, lastA}, {shortB, lastB}};
    size_t need = 0;
    for (uint32_t x : sides[0]) {
        for (uint32_t y : sides[1]) {
            size_t s = x >= y ? LimbsMulScratch(x, y) : LimbsMulScratch(y, x);
            if (x == y) s = Max(s, LimbsSqrScratch(x));
            need = Max(need, s);
        }
    }
    return 2 * size_t(slice) + need;
}

void LimbsMulSliced(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB, uint32_t slice,
                    Limb* scratch) {
    const bool square = a == b && lenA == lenB;
    Limb* piece = scratch;
    Limb* rest = scratch + 2 * size_t(slice);
    memset(dest, 0, (size_t(lenA) + lenB) * sizeof(Limb));
    for (uint32_t i = 0; i < lenA; i += slice) {
        const uint32_t la = SliceLength(lenA, i, slice);
        for (uint32_t j = square ? i : 0; j < lenB; j += slice) {
            const uint32_t lb = SliceLength(lenB, j, slice);
            if (square && i == j) {
                LimbsSqrFast(a + i, piece, la, rest);
            } else if (la >= lb) {
                LimbsMulFast(a + i, b + j, piece, la, lb, rest);
            } else {
                LimbsMulFast(b + j, a + i, piece, lb, la, rest);
            }
            AddPieceAt(dest + i + j, piece, la + lb);
            if (square && i != j) AddPieceAt(dest + i + j, piece, la + lb);
        }
    }
}

}  // namespace ostrevan
