// SPDX-License-Identifier: MIT
// Word runs: the machine word the fast products compute in.
//
// The limb is 32 bits in both builds, but on x86-64 the products work on
// 64-bit words: two adjacent limbs, little-endian, read as one word.  A run
// of 2k limbs is then a run of k words in the same memory.  Words may sit at
// any 4-byte boundary (a limb run can start at an odd limb), and the memory
// is also read and written as limbs elsewhere, so the word type is declared
// with 4-byte alignment and as aliasing anything.  On i386 the word is the
// limb itself.
//
// These routines follow the kernel's conventions on word runs: the pointer
// to the least significant word plus a count, the caller sizing every
// destination.  Unlike the limb kernel they accept destinations equal to a
// source where a routine says so (the recursions add in place).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ostrevan.h"

#if defined(__x86_64__)
#  include <immintrin.h>  // _addcarry_u64, _subborrow_u64: gcc and clang alike
#endif
#include "limbs/rows_x86_32.h"

namespace ostrevan {

#if defined(__x86_64__)
typedef uint64_t __attribute__((__may_alias__, __aligned__(4))) Word;
typedef unsigned __int128 DblWord;
#else
typedef uint32_t __attribute__((__may_alias__)) Word;
typedef uint64_t DblWord;
#endif
constexpr unsigned kWordBits = sizeof(Word) * 8;

// The rows in mulx/adcx/adox assembly.  An x86-64 build that chooses its
// rows as the library loads (OSTREVAN_CHOOSE_ROWS, row_choice.h) compiles the
// sources that hold them (multiply_basecase.cpp, montgomery.cpp,
// divide_basecase.cpp) twice: with BMI2 and ADX into ostrevan::rows_adx,
// and for the baseline processor into ostrevan::rows_portable.  Every other
// build compiles them once, portable, straight into ostrevan.  OSTREVAN_ROWS
// is the namespace a row source defines its routines in.
#if defined(OSTREVAN_CHOOSE_ROWS) && defined(OSTREVAN_ROWS_ADX)
#  if !defined(__x86_64__) || !defined(__BMI2__) || !defined(__ADX__)
#    error "the BMI2/ADX rows are compiled with -mbmi2 -madx for x86-64"
#  endif
#  define OSTREVAN_ADX_ROWS 1
#  define OSTREVAN_ROWS ostrevan::rows_adx
#elif defined(OSTREVAN_CHOOSE_ROWS)
#  define OSTREVAN_ROWS ostrevan::rows_portable
#else
#  define OSTREVAN_ROWS ostrevan
#endif

#if defined(__x86_64__)
// floor((hi 2^64 + lo) / d) by the processor's 128-by-64-bit division, the
// remainder in *rem; hi < d, so the quotient fits one word.  Short divisions
// take it where a reciprocal would cost this same division and more.
inline uint64_t DivideWordPair(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* rem) {
    uint64_t q, r;
    __asm__("divq %[d]" : "=a"(q), "=d"(r) : [d] "rm"(d), "a"(lo), "d"(hi) : "cc");
    *rem = r;
    return q;
}
#endif
constexpr uint32_t kLimbsPerWord = uint32_t(sizeof(Word) / sizeof(Limb));

// --- thresholds, in words ------------------------------------------------------
// Measured with bench/multiply_bench.cpp and by timing each algorithm's top
// level against the next one down (both on the same recursion beneath),
// several runs on one core; each algorithm's file says more.  The ladder is
// jagged, since the time of a level depends on whether its pieces land just
// below or just above a threshold further down: each value is where the
// upper algorithm stops losing, not a single crossing.
#if defined(__x86_64__)
// Karatsuba products: the rows are 2% ahead at 25 words, Karatsuba 2-4%
// ahead at 26 and 27 and ahead from there on
constexpr size_t kKaratsubaThreshold = 26;
// the column squares go to 28 words: at 25-28 words they take 0.90-0.93x
// mpn_sqr's time where Karatsuba's half squares take 0.96-1.05x; at 29-31
// they are still level or up to 5% ahead, for 12-15 KB of code per length,
// and at 32 (and as the halves of 64) Karatsuba leads by 3-5%
constexpr size_t kSqrKaratsubaThreshold = 29;
// with the Toom passes in assembly: products of 120 to 2000 words timed
// at fifteen lengths with the threshold at 130, 140, 150, 165 and 180,
// twice each; 150 best (the geometric mean of the ratios to mpn_mul_n 1.5%
// below 180's, 6% at 172, 600 and 700 words, where the pieces of the
// Toom-4 product land on Toom-3; before, Karatsuba led up to 175)
constexpr size_t kToom3Threshold = 150;
// Karatsuba ahead up to 190 words (15% at 180), level to 350, Toom-3 ahead
// from 400
constexpr size_t kSqrToom3Threshold = 200;
// Toom-4 and Toom-3 within 2% of each other from 200 to 450 words (both
// jagged by a few percent as their pieces cross the thresholds below),
// Toom-4 ahead by 4-8% at 512, 1024 and 2000 words and behind by 4% at
// 600-700: products of 180 to 2000 words timed at sixteen lengths with the
// threshold at 200, 250, 350 and 800, the geometric mean of the ratios to
// mpn_mul_n best at 250
constexpr size_t kToom4Threshold = 250;
// the same for squares at eleven lengths from 600 to 3072 words with the
// threshold at 600, 800 and 1000 (and before at 500 and 3000): best at 600
// and 800, 5-7% ahead of 1000 at 800 and 900 words, level above 1024
constexpr size_t kSqrToom4Threshold = 600;
#else
// i386, each algorithm's top level timed against the next one down on the
// same operands (best of five, ratios to GMP's 32-bit mpn_mul_n and mpn_sqr
// in the same run).  Karatsuba products, on the rows in pairs of limbs: the
// rows 4-6% ahead at 23 to 25 words, Karatsuba 4% ahead at 26, level at 27
// and 28 and ahead from 30; 25, since the squares' threshold may not lie
// below this one and the column squares end at 24
constexpr size_t kKaratsubaThreshold = 25;
// the column squares end at 24 words here; the portable rows above them
// lose to the half squares by 20% at 25 words and 30% at 32
constexpr size_t kSqrKaratsubaThreshold = 25;
// Karatsuba level with Toom-3 from 120 to 160 words, Toom-3 6% ahead at 180
// and 3-7% to 400
constexpr size_t kToom3Threshold = 170;
// the squares are jagged: Toom-3 6% behind at 180, 10% ahead at 200, 8%
// behind at 300 and 5% ahead at 400
constexpr size_t kSqrToom3Threshold = 200;
// Toom-3 ahead by 3-5% from 500 to 720 words, Toom-4 3% ahead at 800 and
// 5-7% at 1200 and 1500
constexpr size_t kToom4Threshold = 800;
// Toom-3 squares ahead at 1500 words by 8%, Toom-4 6% ahead from 2000 to 3000
constexpr size_t kSqrToom4Threshold = 1800;
#endif
// The transform product (multiply_fast.cpp says when it pays), in limbs of
// the product: always above this, never at a quarter of it or below.
constexpr size_t kNttAlwaysLimbs = size_t(1) << 15;
// ... and an unbalanced product goes to it whole up to this length ratio.
constexpr size_t kNttUnbalance = 4;

// --- linear helpers (inline: the recursions call them on short runs) -----------

#if defined(__x86_64__)
// Four words per step with one adc (or sbb) chain; dec leaves the carry
// flag alone, so the loop needs no flag juggling.  The first n % 4 words go
// through the compiler's carry intrinsics.
#define OSTREVAN_WORDS_CARRY_LOOP(op)                                                                    \
    __asm__ volatile(                                                                                    \
        "bt $0, %k[c]\n\t"                                                                                \
        "1:\n\t"                                                                                          \
        "mov (%[a]), %[t0]\n\t"                                                                           \
        "mov 8(%[a]), %[t1]\n\t" op " (%[b]), %[t0]\n\t" op " 8(%[b]), %[t1]\n\t"                          \
        "mov %[t0], (%[r])\n\t"                                                                           \
        "mov %[t1], 8(%[r])\n\t"                                                                          \
        "mov 16(%[a]), %[t0]\n\t"                                                                         \
        "mov 24(%[a]), %[t1]\n\t" op " 16(%[b]), %[t0]\n\t" op " 24(%[b]), %[t1]\n\t"                      \
        "mov %[t0], 16(%[r])\n\t"                                                                         \
        "mov %[t1], 24(%[r])\n\t"                                                                         \
        "lea 32(%[a]), %[a]\n\t"                                                                          \
        "lea 32(%[b]), %[b]\n\t"                                                                          \
        "lea 32(%[r]), %[r]\n\t"                                                                          \
        "dec %[n]\n\t"                                                                                    \
        "jnz 1b\n\t"                                                                                      \
        "setc %b[c]\n\t"                                                                                  \
        : [r] "+r"(r), [a] "+r"(a), [b] "+r"(b), [n] "+r"(blocks), [c] "+q"(c), [t0] "=&r"(t0), [t1] "=&r"(t1) \
        :                                                                                                \
        : "cc", "memory")
#endif

// r = a + b + carryIn over n words (n may be 0); returns the carry out.  r
// may be a or b.
inline Word WordsAddN(Word* r, const Word* a, const Word* b, size_t n, Word carry = 0) {
#if defined(__x86_64__)
    unsigned char c = (unsigned char)carry;
    size_t head = n & 3;
    for (size_t i = 0; i < head; ++i) {
        unsigned long long s;
        c = _addcarry_u64(c, a[i], b[i], &s);
        r[i] = s;
    }
    size_t blocks = n >> 2;
    if (blocks == 0) return c;
    r += head;
    a += head;
    b += head;
    uint64_t t0, t1;
    OSTREVAN_WORDS_CARRY_LOOP("adc");
    return c;
#elif defined(OSTREVAN_ROWS32)
    return Rows32AddN(r, a, b, n, carry);
#else
    for (size_t i = 0; i < n; ++i) {
        DblWord s = DblWord(a[i]) + b[i] + carry;
        r[i] = Word(s);
        carry = Word(s >> kWordBits);
    }
    return carry;
#endif
}

// r = a - b - borrowIn over n words; returns the borrow out.  r may be a or b.
inline Word WordsSubN(Word* r, const Word* a, const Word* b, size_t n, Word borrow = 0) {
#if defined(__x86_64__)
    unsigned char c = (unsigned char)borrow;
    size_t head = n & 3;
    for (size_t i = 0; i < head; ++i) {
        unsigned long long d;
        c = _subborrow_u64(c, a[i], b[i], &d);
        r[i] = d;
    }
    size_t blocks = n >> 2;
    if (blocks == 0) return c;
    r += head;
    a += head;
    b += head;
    uint64_t t0, t1;
    OSTREVAN_WORDS_CARRY_LOOP("sbb");
    return c;
#elif defined(OSTREVAN_ROWS32)
    return Rows32SubN(r, a, b, n, borrow);
#else
    for (size_t i = 0; i < n; ++i) {
        DblWord d = DblWord(a[i]) - b[i] - borrow;
        r[i] = Word(d);
        borrow = Word(d >> kWordBits) & 1;
    }
    return borrow;
#endif
}

// r[0..n) += w, rippling while the carry lives; returns the carry out of r[n - 1].
inline Word WordsAddWordInPlace(Word* r, size_t n, Word w) {
    for (size_t i = 0; i < n && w; ++i) {
        Word s = r[i] + w;
        r[i] = s;
        w = s < w;
    }
    return w;
}

// r[0..n) -= w, rippling while the borrow lives; returns the borrow out.
inline Word WordsSubWordInPlace(Word* r, size_t n, Word w) {
    for (size_t i = 0; i < n && w; ++i) {
        Word x = r[i];
        r[i] = x - w;
        w = x < w;
    }
    return w;
}

// r[0..n) += a[0..m), m <= n, the carry rippling up to r[n - 1]; returns the carry out.
inline Word WordsAddInPlace(Word* r, size_t n, const Word* a, size_t m) {
    Word c = WordsAddN(r, r, a, m);
    return WordsAddWordInPlace(r + m, n - m, c);
}

// r[0..n) -= a[0..m), m <= n; returns the borrow out.
inline Word WordsSubInPlace(Word* r, size_t n, const Word* a, size_t m) {
    Word c = WordsSubN(r, r, a, m);
    return WordsSubWordInPlace(r + m, n - m, c);
}

// -1, 0 or 1 as a is below, equal to or above b (n words each).
inline int WordsCompare(const Word* a, const Word* b, size_t n) {
    while (n-- > 0) {
        if (a[n] != b[n]) return a[n] < b[n] ? -1 : 1;
    }
    return 0;
}

// d[0..na) = |a - b| for a of na words and b of nb <= na words; returns
// whether a < b.
inline bool WordsAbsDiff(Word* d, const Word* a, size_t na, const Word* b, size_t nb) {
    bool aTopZero = true;
    for (size_t i = nb; i < na; ++i) {
        if (a[i] != 0) {
            aTopZero = false;
            break;
        }
    }
    if (aTopZero && WordsCompare(a, b, nb) < 0) {
        WordsSubN(d, b, a, nb);
        if (na > nb) memset(d + nb, 0, (na - nb) * sizeof(Word));
        return true;
    }
    Word borrow = WordsSubN(d, a, b, nb);
    for (size_t i = nb; i < na; ++i) {
        Word x = a[i];
        d[i] = x - borrow;
        borrow = x < borrow;
    }
    return false;
}

// A limb run seen as a word run from the same first limb: word k covers
// limbs kLimbsPerWord k and up.  A run of odd length leaves its top limb
// outside the words; the linear kernels handle it as a limb.
inline Word* LimbsAsWords(Limb* p) { return reinterpret_cast<Word*>(p); }
inline const Word* LimbsAsWords(const Limb* p) { return reinterpret_cast<const Word*>(p); }

// Whether limb n - 1 of a run that the word routines have just written, as
// whole words from its first limb, is zero.  For an even n the top limb is
// the high half of the last word stored, and reading it as that word lets
// the store forward to the load; a limb load from the upper half of a word
// store still in flight waits for the store to retire (about 2 ns on the
// processors measured).  An odd top limb was stored as a limb.
inline bool WordRunTopLimbIsZero(const Limb* run, uint32_t n) {
#if defined(__x86_64__)
    if ((n & 1) == 0) {
        Word top = LimbsAsWords(run + n - 2)[0];
        __asm__("" : "+r"(top));  // keeps the load a word wide: the compiler would narrow it
        return (top >> 32) == 0;
    }
#endif
    return run[n - 1] == 0;
}

// The same for a product of lenA by lenB limbs: the word product writes
// whole words only when both runs are whole words; otherwise the odd top
// limbs are stored as limbs.
inline bool ProductTopLimbIsZero(const Limb* dest, uint32_t lenA, uint32_t lenB) {
    if (((lenA | lenB) & 1) == 0) return WordRunTopLimbIsZero(dest, lenA + lenB);
    return dest[lenA + lenB - 1] == 0;
}

inline void WordsCopy(Word* r, const Word* a, size_t n) { memcpy(r, a, n * sizeof(Word)); }
inline void WordsZero(Word* r, size_t n) { memset(r, 0, n * sizeof(Word)); }

// --- products on word runs -------------------------------------------------------

// r[0..n) = a w; returns the carry word.
Word WordsMulWord(Word* r, const Word* a, size_t n, Word w);
// r[0..n) += a w; returns the carry word.
Word WordsAddMulWord(Word* r, const Word* a, size_t n, Word w);
// The same two in plain C++, whatever the build selects above (tests compare them).
Word WordsMulWordPortable(Word* r, const Word* a, size_t n, Word w);
Word WordsAddMulWordPortable(Word* r, const Word* a, size_t n, Word w);

// r[0..na + nb) = a b, na >= nb >= 1, schoolbook; r overlaps neither source.
void WordsMulBasecase(Word* r, const Word* a, size_t na, const Word* b, size_t nb);
// r[0..2n) = a^2, schoolbook with each cross product formed once.
void WordsSqrBasecase(Word* r, const Word* a, size_t n);

#if defined(OSTREVAN_CHOOSE_ROWS)
// Where the build chooses its rows at load (row_choice.h), each copy of the
// rows defines the four routines above in its own namespace, and these names
// call the chosen copy through a table written once while the library
// loads: one indirect call each, the products' leaves included.
struct WordRowRoutines {
    Word (*mulWord)(Word* r, const Word* a, size_t n, Word w);
    Word (*addMulWord)(Word* r, const Word* a, size_t n, Word w);
    void (*mulBasecase)(Word* r, const Word* a, size_t na, const Word* b, size_t nb);
    void (*sqrBasecase)(Word* r, const Word* a, size_t n);
};
extern WordRowRoutines chosenWordRows;

inline Word WordsMulWord(Word* r, const Word* a, size_t n, Word w) { return chosenWordRows.mulWord(r, a, n, w); }
inline Word WordsAddMulWord(Word* r, const Word* a, size_t n, Word w) {
    return chosenWordRows.addMulWord(r, a, n, w);
}
inline void WordsMulBasecase(Word* r, const Word* a, size_t na, const Word* b, size_t nb) {
    chosenWordRows.mulBasecase(r, a, na, b, nb);
}
inline void WordsSqrBasecase(Word* r, const Word* a, size_t n) { chosenWordRows.sqrBasecase(r, a, n); }
#endif

// r[0..2n) = a b, n >= 2, by Karatsuba's three half-size products;
// scratch holds WordsMulScratch(n, n) words.
void WordsMulKaratsuba(Word* r, const Word* a, const Word* b, size_t n, Word* scratch);
void WordsSqrKaratsuba(Word* r, const Word* a, size_t n, Word* scratch);
// The square with the three half squares made by `half`, which takes the
// scratch left after t and the difference (3 ceil(n / 2) words), and for
// an even n the middle coefficient added by `middle` when one is given:
// r[h..4h) += r[0..2h) + r[2h..4h) - t, h = n / 2, t (2h words) its to
// overwrite.
using WordsSqrFn = void (*)(Word* r, const Word* a, size_t n, Word* scratch);
using WordsSqrMiddleFn = void (*)(Word* r, Word* t, size_t h);
void WordsSqrKaratsubaBy(Word* r, const Word* a, size_t n, Word* scratch, WordsSqrFn half,
                         WordsSqrMiddleFn middle = nullptr);
// r[0..2n) = a b, n >= 7, by Toom-3's five third-size products.
void WordsMulToom3(Word* r, const Word* a, const Word* b, size_t n, Word* scratch);
void WordsSqrToom3(Word* r, const Word* a, size_t n, Word* scratch);
// r[0..2n) = a b, n >= 13, by Toom-4's seven quarter-size products.
void WordsMulToom4(Word* r, const Word* a, const Word* b, size_t n, Word* scratch);
void WordsSqrToom4(Word* r, const Word* a, size_t n, Word* scratch);

// r[0..na + nb) = a b, na >= nb >= 1, by the fastest algorithm for the
// lengths; scratch holds WordsMulScratch(na, nb) words.
void WordsMul(Word* r, const Word* a, size_t na, const Word* b, size_t nb, Word* scratch);
// r[0..2n) = a^2; scratch holds WordsSqrScratch(n) words.
void WordsSqr(Word* r, const Word* a, size_t n, Word* scratch);
// Scratch words of WordsMul and WordsSqr: 0 for the basecase lengths.
size_t WordsMulScratch(size_t na, size_t nb);
size_t WordsSqrScratch(size_t n);

}  // namespace ostrevan
