// SPDX-License-Identifier: MIT
// Modular powers for odd moduli by Montgomery multiplication.
//
// Montgomery form: with R = 2^(w n) for an n-word modulus m (w the word
// size), x is held as x R mod m.  The product of two such values is t = a b
// (2n words, by the fast products; the walk's squares by WalkSqr, which on
// x86-64 has a square of its own for 16 words, Sqr16, and takes Karatsuba
// down onto it), and Reduce(t) = t / R mod m: each of n
// rows adds the multiple q m that clears the lowest remaining word (q = that
// word times -1/m mod 2^w), after which the top n words hold t / R + (at most)
// m; one conditional subtraction brings the value below m.  No division is
// made after the setup, which needs R^2 mod m once.  The row carries are
// parked in the words they cleared and added to the top half at the end.
//
// The reduction's rows are the whole cost beside the products: n rows of n
// word products each, more than a square's n (n + 1) / 2.  On x86-64 with
// BMI2 and ADX they run in inline assembly: in groups of eight rows that
// keep their window of t in registers when n is a multiple of eight
// (ReduceEightRows), else one row after another in a single loop when n is
// a multiple of four (ReduceRows).  Other lengths, and every other build,
// take the rows one by one through WordsAddMulWord.  Long moduli, given the
// scratch for it, reduce by products instead (montgomery_fast.cpp).
//
// The exponent is walked by windows from the low bit up (window_walk.h).
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/montgomery_fast.h"
#include "limbs/window_walk.h"
#include "limbs/words.h"

namespace OSTREVAN_ROWS {

namespace {

size_t WordsFor(uint32_t lenM) { return (size_t(lenM) + kLimbsPerWord - 1) / kLimbsPerWord; }

// The walk's squares take Karatsuba where WordsSqr does, its halves by
// WalkSqr again, so that every level reaches Sqr16 on x86-64.  Lengths of
// 16 2^j words keep Karatsuba into WordsSqr's Toom-3 range: every level of
// theirs adds its middle coefficient in two passes (AddMiddleOfSquare)
// where the generic square's take five, and ends on Sqr16.  Measured by the
// walk (256 exponent bits) with the BMI2/ADX rows against Toom-3 from 200
// words: 1.06x faster at 256, 512 and 1024 words, 1.03x at 2048 (from 4096
// words WordsSqr takes the transform); other lengths (200, 300, 400, 600,
// 750 words), whose halves miss Sqr16, level or 1-2% slower, so they stay
// with WordsSqr.
#if defined(OSTREVAN_ADX_ROWS)
constexpr size_t kWalkSqrToom3Words = 4096;

bool HalvesEndOnSqr16(size_t n) {
    while (n > 16 && n % 2 == 0) n /= 2;
    return n == 16;
}
#endif

bool SquareByKaratsuba(size_t n) {
    if (n < kSqrKaratsubaThreshold) return false;
    if (n < kSqrToom3Threshold) return true;
#if defined(OSTREVAN_ADX_ROWS)
    return n < kWalkSqrToom3Words && HalvesEndOnSqr16(n);
#else
    return false;
#endif
}

size_t Larger(size_t a, size_t b) { return a > b ? a : b; }

// WalkSqr's scratch: WordsSqrKaratsubaBy's 3h words and its halves', or
// WordsSqr's (Sqr16 takes none).
size_t WalkSqrScratch(size_t n) {
    if (!SquareByKaratsuba(n)) return WordsSqrScratch(n);
    const size_t h = (n + 1) / 2;
    return 3 * h + WalkSqrScratch(h);
}

size_t ProductScratch(size_t n) { return Larger(WordsMulScratch(n, n), WalkSqrScratch(n)); }

// The scratch words in front of the buckets: the modulus, the 2n-word
// product and its own scratch, x, the two running products of the buckets,
// a plain operand and R^2 mod m.
size_t FixedWords(size_t n) { return 8 * n + ProductScratch(n); }

// -1/m0 mod 2^w by Newton's iteration: each step doubles the correct low bits,
// starting from 3 bits (m0 m0 = 1 mod 8 for odd m0).
Word NegatedInverse(Word m0) {
    Word inv = m0;
    for (int i = 0; i < 6; ++i) inv *= 2 - m0 * inv;
    return Word(0) - inv;
}

struct Montgomery {
    const Word* m;     // n words, zero-padded
    size_t n;
    Word minv;         // -1/m mod 2^w
    Word* product;     // 2n words
    Word* scratch;     // for WordsMul / WordsSqr
    // for the reduction by products: -1/m mod R and its scratch; null for the rows
    const Word* inverse;
    Word* reduceScratch;
};

#if defined(OSTREVAN_ADX_ROWS)
// The zero the rows add their last carries from: a memory operand, as no
// register is left, whose load takes no ALU slot (against a mov $0 into a
// register before the two additions: ModPow 2 to 3.5% faster).
constexpr Word kZeroWord = 0;

// The n rows of Reduce for n a multiple of 4: row i adds q m to t[i..i + n),
// q = t[i] minv, which clears t[i]; the row's carry word is parked there.
// Each row is one adox chain (the high halves into the next low halves) and
// one adcx chain (into t), as in the schoolbook product's rows; the counters
// move by lea and are tested by jrcxz and dec only between the chains.
// Measured on Reduce alone: 1.05 to 1.2x faster than the rows called one by
// one through WordsAddMulWord.
void ReduceRows(Word* t, const Word* m, size_t n, Word minv) {
    size_t rows = n;
    // every register operand is early-clobbered: tp and mp must not share
    // the registers of the inputs t and m
    uint64_t mp, tp, lo, hi, carry;
    __asm__ volatile(
        "1:\n\t"
        "mov (%[t]), %%rdx\n\t"
        "imul %[minv], %%rdx\n\t"
        "mov %[m], %[mp]\n\t"
        "mov %[t], %[tp]\n\t"
        "mov %[blocks], %%rcx\n\t"
        "xor %k[carry], %k[carry]\n\t"  // also clears CF and OF
        "2:\n\t"
        "mulx (%[mp]), %[lo], %[hi]\n\t"
        "adox %[carry], %[lo]\n\t"
        "adcx (%[tp]), %[lo]\n\t"
        "mov %[lo], (%[tp])\n\t"
        "mulx 8(%[mp]), %[lo], %[carry]\n\t"
        "adox %[hi], %[lo]\n\t"
        "adcx 8(%[tp]), %[lo]\n\t"
        "mov %[lo], 8(%[tp])\n\t"
        "mulx 16(%[mp]), %[lo], %[hi]\n\t"
        "adox %[carry], %[lo]\n\t"
        "adcx 16(%[tp]), %[lo]\n\t"
        "mov %[lo], 16(%[tp])\n\t"
        "mulx 24(%[mp]), %[lo], %[carry]\n\t"
        "adox %[hi], %[lo]\n\t"
        "adcx 24(%[tp]), %[lo]\n\t"
        "mov %[lo], 24(%[tp])\n\t"
        "lea 32(%[mp]), %[mp]\n\t"
        "lea 32(%[tp]), %[tp]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 3f\n\t"
        "jmp 2b\n\t"
        "3:\n\t"
        "mov $0, %k[hi]\n\t"  // mov leaves the flags alone
        "adox %[hi], %[carry]\n\t"
        "adcx %[hi], %[carry]\n\t"
        "mov %[carry], (%[t])\n\t"
        "lea 8(%[t]), %[t]\n\t"
        "dec %[rows]\n\t"
        "jnz 1b\n\t"
        : [t] "+&r"(t), [rows] "+&r"(rows), [mp] "=&r"(mp), [tp] "=&r"(tp), [lo] "=&r"(lo), [hi] "=&r"(hi),
          [carry] "=&r"(carry)
        : [m] "r"(m), [minv] "r"(minv), [blocks] "r"(n / 4)
        : "rdx", "rcx", "cc", "memory");
}
#endif

#if defined(OSTREVAN_ADX_ROWS)
// The assembly text, built from a row's steps; the eight rows of a piece
// differ only in which registers hold the window words (ReduceEightRows
// below says what they do).
//
// One word of a row: the product q m[j] (q in rdx), its low half into the
// window word a (adox chain), its high half into the next word b (adcx chain).
#define OSTREVAN_REDC_STEP(J8, A, B)        \
    "mulx " #J8 "(%[mp]), %[lo], %[hi]\n\t" \
    "adox %[lo], %[" #A "]\n\t"             \
    "adcx %[hi], %[" #B "]\n\t"
// Words 1 to 6 of a row and the last: its high half becomes the new top
// word (in the register of W0, which has left), then both chains' carries.
#define OSTREVAN_REDC_REST(W0, W1, W2, W3, W4, W5, W6, W7)                                       \
    OSTREVAN_REDC_STEP(8, W1, W2) OSTREVAN_REDC_STEP(16, W2, W3) OSTREVAN_REDC_STEP(24, W3, W4)  \
    OSTREVAN_REDC_STEP(32, W4, W5) OSTREVAN_REDC_STEP(40, W5, W6) OSTREVAN_REDC_STEP(48, W6, W7) \
    "mulx 56(%[mp]), %[lo], %[" #W0 "]\n\t"                                                      \
    "adox %[lo], %[" #W7 "]\n\t"                                                                 \
    "adox %[z], %[" #W0 "]\n\t"                                                                 \
    "adcx %[z], %[" #W0 "]\n\t"
// Row k of the first piece (K8 = 8 k): q_k from the lowest window word,
// kept on the stack; the lowest word becomes 0 and is not stored.
#define OSTREVAN_REDC_FIRST_ROW(K8, W0, W1, W2, W3, W4, W5, W6, W7) \
    "mov %[" #W0 "], %%rdx\n\t"                                     \
    "imul %[minv], %%rdx\n\t"                                       \
    "mov %%rdx, " #K8 "+%[q]\n\t"                                   \
    "xor %k[lo], %k[lo]\n\t"                                        \
    "mulx 0(%[mp]), %[lo], %[hi]\n\t"                               \
    "adox %[lo], %[" #W0 "]\n\t"                                    \
    "adcx %[hi], %[" #W1 "]\n\t"                                    \
    OSTREVAN_REDC_REST(W0, W1, W2, W3, W4, W5, W6, W7)
// Row k of a later piece, its multiplier loaded by LOAD(K8): the lowest
// window word is complete after its first addition and leaves for t.
#define OSTREVAN_REDC_LATER_ROW(LOAD, K8, W0, W1, W2, W3, W4, W5, W6, W7) \
    "xor %k[lo], %k[lo]\n\t"                                              \
    LOAD(K8)                                                              \
    "mulx 0(%[mp]), %[lo], %[hi]\n\t"                                     \
    "adox %[lo], %[" #W0 "]\n\t"                                          \
    "mov %[" #W0 "], " #K8 "(%[tp])\n\t"                                  \
    "adcx %[hi], %[" #W1 "]\n\t"                                          \
    OSTREVAN_REDC_REST(W0, W1, W2, W3, W4, W5, W6, W7)
#define OSTREVAN_REDC_Q(K8) "mov " #K8 "+%[q], %%rdx\n\t"
#define OSTREVAN_REDC_ROW(K8, W0, W1, W2, W3, W4, W5, W6, W7) \
    OSTREVAN_REDC_LATER_ROW(OSTREVAN_REDC_Q, K8, W0, W1, W2, W3, W4, W5, W6, W7)
// Adds t's eight words above the window, in a later piece with the carry
// of the previous such addition (which neg has put back into CF), and moves
// on to the next piece of m.
#define OSTREVAN_REDC_ADD_T(FIRST) \
    FIRST " 64(%[tp]), %[w0]\n\t"  \
    "adc 72(%[tp]), %[w1]\n\t"     \
    "adc 80(%[tp]), %[w2]\n\t"     \
    "adc 88(%[tp]), %[w3]\n\t"     \
    "adc 96(%[tp]), %[w4]\n\t"     \
    "adc 104(%[tp]), %[w5]\n\t"    \
    "adc 112(%[tp]), %[w6]\n\t"    \
    "adc 120(%[tp]), %[w7]\n\t"    \
    "sbb %[lo], %[lo]\n\t"         \
    "mov %[lo], %[c]\n\t"          \
    "lea 64(%[mp]), %[mp]\n\t"     \
    "lea 64(%[tp]), %[tp]\n\t"     \
    "cmp %[mend], %[mp]\n\t"
#define OSTREVAN_REDC_ROWS(ROW)             \
    ROW(0, w0, w1, w2, w3, w4, w5, w6, w7)  \
    ROW(8, w1, w2, w3, w4, w5, w6, w7, w0)  \
    ROW(16, w2, w3, w4, w5, w6, w7, w0, w1) \
    ROW(24, w3, w4, w5, w6, w7, w0, w1, w2) \
    ROW(32, w4, w5, w6, w7, w0, w1, w2, w3) \
    ROW(40, w5, w6, w7, w0, w1, w2, w3, w4) \
    ROW(48, w6, w7, w0, w1, w2, w3, w4, w5) \
    ROW(56, w7, w0, w1, w2, w3, w4, w5, w6)
#define OSTREVAN_REDC_BODY                      \
    OSTREVAN_REDC_ROWS(OSTREVAN_REDC_FIRST_ROW) \
    OSTREVAN_REDC_ADD_T("add")                  \
    "je 2f\n\t"                                 \
    "1:\n\t"                                    \
    OSTREVAN_REDC_ROWS(OSTREVAN_REDC_ROW)       \
    "mov %[c], %[lo]\n\t"                       \
    "neg %[lo]\n\t"                             \
    OSTREVAN_REDC_ADD_T("adc")                  \
    "jne 1b\n\t"                                \
    "2:\n\t"                                    \
    "mov %[w0], 0(%[tp])\n\t"                   \
    "mov %[w1], 8(%[tp])\n\t"                   \
    "mov %[w2], 16(%[tp])\n\t"                  \
    "mov %[w3], 24(%[tp])\n\t"                  \
    "mov %[w4], 32(%[tp])\n\t"                  \
    "mov %[w5], 40(%[tp])\n\t"                  \
    "mov %[w6], 48(%[tp])\n\t"                  \
    "mov %[w7], 56(%[tp])\n\t"

// The window's first eight words, from t.
#define OSTREVAN_REDC_LOAD_WINDOW \
    "mov 0(%[tp]), %[w0]\n\t"    \
    "mov 8(%[tp]), %[w1]\n\t"    \
    "mov 16(%[tp]), %[w2]\n\t"   \
    "mov 24(%[tp]), %[w3]\n\t"   \
    "mov 32(%[tp]), %[w4]\n\t"   \
    "mov 40(%[tp]), %[w5]\n\t"   \
    "mov 48(%[tp]), %[w6]\n\t"   \
    "mov 56(%[tp]), %[w7]\n\t"

// The n rows of Reduce for n a multiple of 8, eight at once: rows i .. i + 7
// add q_k m at word i + k.  The rows walk m eight words at
// a time, and for each such piece the window of t it works on stays in eight
// registers through all eight rows, so t is read and written once per eight
// rows instead of once per row.
//
// Row k of the piece at m[j .. j + 8) adds q_k m[j .. j + 8) to the window
// of words j + k .. j + k + 7 (relative to i): one adox chain takes the low
// halves, one adcx chain the high halves, and the register of the lowest
// word, complete after the row's first addition, leaves for memory and comes
// back as the window's new top word, which takes the last high half and both
// chains' carries.  Nine words of window plus a row are below 2^576, so that
// top word cannot overflow and both flags end every row clear; each row
// still begins with a xor that clears them, which frees its chains from
// waiting on the previous row's (measured 1.04 to 1.09x faster).  Only the
// words of t do not enter that way: the piece's last row leaves the window
// on words j + 8 .. j + 15, and those eight words of t are added there in
// one adc chain, whose carry belongs to word j + 16, where the next piece's
// chain starts (kept in c as 0 or -1, and turned back into the carry flag by
// neg).  In the first piece the window starts as t's own words 0 .. 7, and
// row k forms q_k from its lowest word, which the row then clears; the
// eight q_k wait on the stack for the later pieces.
//
// The group's carry out of word i + n + 7 then ripples into the words from
// i + n + 8 up, and the next group starts; a carry past word 2n - 1 is the
// top bit of the sum, returned.  Measured on Reduce alone against ReduceRows
// above: 1.15x faster at 16 words, 1.1x at 32 and 64; the groups in one
// loop of assembly rather than one call each, ModPow 2% faster at 2048 and
// 4096 bits.
Word ReduceEightRows(Word* t, const Word* m, size_t n, Word minv) {
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi, c;
    Word q[8];
    Word* tp;
    const Word* mp;
    Word* group = t;
    Word* const lastGroup = t + n;
    Word* const tEnd = t + 2 * n;
    const Word* mEnd = m + n;
    Word top = 0;
    // a group: its first window, the rows, then its carry
    __asm__ volatile(
        "0:\n\t"
        "mov %[group], %[tp]\n\t"
        "mov %[m], %[mp]\n\t"
        "movq $0, %[c]\n\t"
        OSTREVAN_REDC_LOAD_WINDOW
        OSTREVAN_REDC_BODY
        "mov %[c], %[lo]\n\t"
        "neg %[lo]\n\t"
        "lea 64(%[tp]), %[hi]\n\t"
        "3:\n\t"
        "jnc 4f\n\t"
        "cmp %[tend], %[hi]\n\t"
        "je 5f\n\t"
        "addq $1, (%[hi])\n\t"
        "lea 8(%[hi]), %[hi]\n\t"
        "jmp 3b\n\t"
        "5:\n\t"
        "movq $1, %[top]\n\t"
        "4:\n\t"
        "addq $64, %[group]\n\t"
        "mov %[group], %[lo]\n\t"
        "cmp %[last], %[lo]\n\t"
        "jne 0b\n\t"
        : [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3), [w4] "=&r"(w4), [w5] "=&r"(w5),
          [w6] "=&r"(w6), [w7] "=&r"(w7), [lo] "=&r"(lo), [hi] "=&r"(hi), [tp] "=&r"(tp), [mp] "=&r"(mp),
          [c] "=m"(c), [q] "=m"(q), [group] "+m"(group), [top] "+m"(top)
        : [m] "m"(m), [mend] "m"(mEnd), [minv] "m"(minv), [z] "m"(kZeroWord), [last] "m"(lastGroup), [tend] "m"(tEnd)
        : "rdx", "cc", "memory");
    return top;
}

// The square of 16 words, for the walk: the 120 cross products a[i] a[j],
// i < j, in three blocks of the halves A0 = a[0..8) and A1 = a[8..16) that
// each keep their words in eight registers, then the doubling and the 16
// squares a[i]^2 in one pass.  The triangle of A0 (28 products) goes to
// r[0..16), that of A1 to r[16..32), and A0 A1 (64) is added from word 8
// by the rows of a later piece of ReduceEightRows, with A1 as the
// multipliers and A0 in the place of m; r[16..24) then enters as t does
// there, and the carry ripples to the top.  Both triangles are below
// 2^(15 w) and the cross sum below 2^(31 w), so words 0, 15 and 31 are 0,
// and the doubled sum with the squares fits the 32 words.
//
// A triangle row i adds a[i] a[i + 1..8) at word 2 i + 1, word p living
// in register w(p mod 8): a row spans at most eight words, and after row i
// words 2 i + 1 and 2 i + 2 are complete and leave.  Row 0 only stores,
// in one add chain; the others take the two chains of a reduction row,
// their last high half starting the new top word i + 8.  The triangle's
// partial sums stay below 2^(w (i + 9)), so that word takes both carries.
//
// Measured on the square alone beside WordsSqr (columns): 1.29x faster;
// the Karatsuba squares of 32 and 64 words take it for their halves, and
// ModPow runs 6.5% faster at 1024 and 2048 bits, 6% at 4096.
#define OSTREVAN_SQR_ROW(I8, STEPS, WTOP, WNEW, S1, WS1, S2, WS2) \
    "mov " #I8 "(%[mp]), %%rdx\n\t"                              \
    "xor %k[lo], %k[lo]\n\t"                                     \
    STEPS                                                        \
    "mulx 56(%[mp]), %[lo], %[" #WNEW "]\n\t"                    \
    "adox %[lo], %[" #WTOP "]\n\t"                               \
    "adox %[z], %[" #WNEW "]\n\t"                               \
    "adcx %[z], %[" #WNEW "]\n\t"                               \
    "mov %[" #WS1 "], " #S1 "(%[tp])\n\t"                        \
    "mov %[" #WS2 "], " #S2 "(%[tp])\n\t"
#define OSTREVAN_SQR_TRIANGLE                                                                                  \
    "mov 0(%[mp]), %%rdx\n\t"                                                                                  \
    "mulx 8(%[mp]), %[w1], %[w2]\n\t"                                                                          \
    "mulx 16(%[mp]), %[lo], %[w3]\n\t"                                                                         \
    "add %[lo], %[w2]\n\t"                                                                                     \
    "mulx 24(%[mp]), %[lo], %[w4]\n\t"                                                                         \
    "adc %[lo], %[w3]\n\t"                                                                                     \
    "mulx 32(%[mp]), %[lo], %[w5]\n\t"                                                                         \
    "adc %[lo], %[w4]\n\t"                                                                                     \
    "mulx 40(%[mp]), %[lo], %[w6]\n\t"                                                                         \
    "adc %[lo], %[w5]\n\t"                                                                                     \
    "mulx 48(%[mp]), %[lo], %[w7]\n\t"                                                                         \
    "adc %[lo], %[w6]\n\t"                                                                                     \
    "mulx 56(%[mp]), %[lo], %[w0]\n\t"                                                                         \
    "adc %[lo], %[w7]\n\t"                                                                                     \
    "adc $0, %[w0]\n\t"                                                                                        \
    "movq $0, 0(%[tp])\n\t"                                                                                    \
    "mov %[w1], 8(%[tp])\n\t"                                                                                  \
    "mov %[w2], 16(%[tp])\n\t"                                                                                 \
    OSTREVAN_SQR_ROW(8,                                                                                        \
                     OSTREVAN_REDC_STEP(16, w3, w4) OSTREVAN_REDC_STEP(24, w4, w5) OSTREVAN_REDC_STEP(32, w5, w6) \
                         OSTREVAN_REDC_STEP(40, w6, w7) OSTREVAN_REDC_STEP(48, w7, w0),                        \
                     w0, w1, 24, w3, 32, w4)                                                                   \
    OSTREVAN_SQR_ROW(16,                                                                                       \
                     OSTREVAN_REDC_STEP(24, w5, w6) OSTREVAN_REDC_STEP(32, w6, w7) OSTREVAN_REDC_STEP(40, w7, w0) \
                         OSTREVAN_REDC_STEP(48, w0, w1),                                                       \
                     w1, w2, 40, w5, 48, w6)                                                                   \
    OSTREVAN_SQR_ROW(24, OSTREVAN_REDC_STEP(32, w7, w0) OSTREVAN_REDC_STEP(40, w0, w1) OSTREVAN_REDC_STEP(48, w1, w2), \
                     w2, w3, 56, w7, 64, w0)                                                                   \
    OSTREVAN_SQR_ROW(32, OSTREVAN_REDC_STEP(40, w1, w2) OSTREVAN_REDC_STEP(48, w2, w3), w3, w4, 72, w1, 80, w2) \
    OSTREVAN_SQR_ROW(40, OSTREVAN_REDC_STEP(48, w3, w4), w4, w5, 88, w3, 96, w4)                               \
    OSTREVAN_SQR_ROW(48, "", w5, w6, 104, w5, 112, w6)                                                         \
    "movq $0, 120(%[tp])\n\t"
// The multipliers of the cross rows: A1, 64 bytes above A0.
#define OSTREVAN_SQR_Q(K8) "mov 64+" #K8 "(%[mp]), %%rdx\n\t"
#define OSTREVAN_SQR_CROSS_ROW(K8, W0, W1, W2, W3, W4, W5, W6, W7) \
    OSTREVAN_REDC_LATER_ROW(OSTREVAN_SQR_Q, K8, W0, W1, W2, W3, W4, W5, W6, W7)
// Words 2 i and 2 i + 1 doubled (adcx chain) with a[i]^2 added (adox chain).
#define OSTREVAN_SQR_DIAGONAL(I8, X, Y)              \
    "mov " #I8 "(%[mp]), %%rdx\n\t"                   \
    "mulx %%rdx, %[lo], %[hi]\n\t"                    \
    "mov 2*" #I8 "(%[tp]), %[" #X "]\n\t"             \
    "mov 2*" #I8 "+8(%[tp]), %[" #Y "]\n\t"           \
    "adcx %[" #X "], %[" #X "]\n\t"                   \
    "adcx %[" #Y "], %[" #Y "]\n\t"                   \
    "adox %[lo], %[" #X "]\n\t"                       \
    "adox %[hi], %[" #Y "]\n\t"                       \
    "mov %[" #X "], 2*" #I8 "(%[tp])\n\t"             \
    "mov %[" #Y "], 2*" #I8 "+8(%[tp])\n\t"

void Sqr16(Word* r, const Word* a) {
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi;
    Word* tp = r;
    const Word* mp = a;
    __asm__ volatile(
        OSTREVAN_SQR_TRIANGLE
        "lea 64(%[mp]), %[mp]\n\t"
        "lea 128(%[tp]), %[tp]\n\t"
        OSTREVAN_SQR_TRIANGLE
        "lea -64(%[mp]), %[mp]\n\t"
        "lea -64(%[tp]), %[tp]\n\t"
        OSTREVAN_REDC_LOAD_WINDOW
        OSTREVAN_REDC_ROWS(OSTREVAN_SQR_CROSS_ROW)
        "add 64(%[tp]), %[w0]\n\t"
        "adc 72(%[tp]), %[w1]\n\t"
        "adc 80(%[tp]), %[w2]\n\t"
        "adc 88(%[tp]), %[w3]\n\t"
        "adc 96(%[tp]), %[w4]\n\t"
        "adc 104(%[tp]), %[w5]\n\t"
        "adc 112(%[tp]), %[w6]\n\t"
        "adc 120(%[tp]), %[w7]\n\t"
        "mov %[w0], 64(%[tp])\n\t"
        "mov %[w1], 72(%[tp])\n\t"
        "mov %[w2], 80(%[tp])\n\t"
        "mov %[w3], 88(%[tp])\n\t"
        "mov %[w4], 96(%[tp])\n\t"
        "mov %[w5], 104(%[tp])\n\t"
        "mov %[w6], 112(%[tp])\n\t"
        "mov %[w7], 120(%[tp])\n\t"
        "adcq $0, 128(%[tp])\n\t"
        "adcq $0, 136(%[tp])\n\t"
        "adcq $0, 144(%[tp])\n\t"
        "adcq $0, 152(%[tp])\n\t"
        "adcq $0, 160(%[tp])\n\t"
        "adcq $0, 168(%[tp])\n\t"
        "adcq $0, 176(%[tp])\n\t"
        "adcq $0, 184(%[tp])\n\t"
        "lea -64(%[tp]), %[tp]\n\t"
        "xor %k[lo], %k[lo]\n\t"
        OSTREVAN_SQR_DIAGONAL(0, w0, w1) OSTREVAN_SQR_DIAGONAL(8, w2, w3)
        OSTREVAN_SQR_DIAGONAL(16, w4, w5) OSTREVAN_SQR_DIAGONAL(24, w6, w7)
        OSTREVAN_SQR_DIAGONAL(32, w0, w1) OSTREVAN_SQR_DIAGONAL(40, w2, w3)
        OSTREVAN_SQR_DIAGONAL(48, w4, w5) OSTREVAN_SQR_DIAGONAL(56, w6, w7)
        OSTREVAN_SQR_DIAGONAL(64, w0, w1) OSTREVAN_SQR_DIAGONAL(72, w2, w3)
        OSTREVAN_SQR_DIAGONAL(80, w4, w5) OSTREVAN_SQR_DIAGONAL(88, w6, w7)
        OSTREVAN_SQR_DIAGONAL(96, w0, w1) OSTREVAN_SQR_DIAGONAL(104, w2, w3)
        OSTREVAN_SQR_DIAGONAL(112, w4, w5) OSTREVAN_SQR_DIAGONAL(120, w6, w7)
        : [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3), [w4] "=&r"(w4), [w5] "=&r"(w5),
          [w6] "=&r"(w6), [w7] "=&r"(w7), [lo] "=&r"(lo), [hi] "=&r"(hi), [tp] "+&r"(tp), [mp] "+&r"(mp)
        : [z] "m"(kZeroWord)
        : "rdx", "cc", "memory");
}
#undef OSTREVAN_SQR_DIAGONAL
#undef OSTREVAN_SQR_CROSS_ROW
#undef OSTREVAN_SQR_Q
#undef OSTREVAN_SQR_TRIANGLE
#undef OSTREVAN_SQR_ROW
#undef OSTREVAN_REDC_BODY
#undef OSTREVAN_REDC_LOAD_WINDOW
#undef OSTREVAN_REDC_ROWS
#undef OSTREVAN_REDC_ADD_T
#undef OSTREVAN_REDC_ROW
#undef OSTREVAN_REDC_Q
#undef OSTREVAN_REDC_LATER_ROW
#undef OSTREVAN_REDC_FIRST_ROW
#undef OSTREVAN_REDC_REST
#undef OSTREVAN_REDC_STEP
#endif

#if defined(OSTREVAN_ADX_ROWS)
// r[h..4h) += lo + hi - t for the Karatsuba square of 2h words, h a
// multiple of 2: lo = r[0..2h), hi = r[2h..4h).  The middle coefficient
// lo + hi - t = 2 a0 a1 is formed in t by one pass (an adcx chain for
// lo + ~t + 1, an adox chain adding hi), then added in one more, where
// AddMiddle takes five.  Measured: the walk's square 1.03x faster at 32
// words, 1.04x at 64, and ModPow 2% faster at 2048 and 4096 bits.
void AddMiddleOfSquare(Word* r, Word* t, size_t h) {
    const Word* lo = r;
    const Word* hi = r + 2 * h;
    Word* tp = t;
    size_t blocks = h / 2;
    uint64_t x;
    unsigned char low, high;
    __asm__ volatile(
        "xor %k[x], %k[x]\n\t"
        "stc\n\t"
        "1:\n\t"
        "mov 0(%[tp]), %[x]\n\t"
        "not %[x]\n\t"
        "adcx 0(%[lo]), %[x]\n\t"
        "adox 0(%[hi]), %[x]\n\t"
        "mov %[x], 0(%[tp])\n\t"
        "mov 8(%[tp]), %[x]\n\t"
        "not %[x]\n\t"
        "adcx 8(%[lo]), %[x]\n\t"
        "adox 8(%[hi]), %[x]\n\t"
        "mov %[x], 8(%[tp])\n\t"
        "mov 16(%[tp]), %[x]\n\t"
        "not %[x]\n\t"
        "adcx 16(%[lo]), %[x]\n\t"
        "adox 16(%[hi]), %[x]\n\t"
        "mov %[x], 16(%[tp])\n\t"
        "mov 24(%[tp]), %[x]\n\t"
        "not %[x]\n\t"
        "adcx 24(%[lo]), %[x]\n\t"
        "adox 24(%[hi]), %[x]\n\t"
        "mov %[x], 24(%[tp])\n\t"
        "lea 32(%[lo]), %[lo]\n\t"
        "lea 32(%[hi]), %[hi]\n\t"
        "lea 32(%[tp]), %[tp]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "setc %[low]\n\t"
        "seto %[high]\n\t"
        : [lo] "+r"(lo), [hi] "+r"(hi), [tp] "+r"(tp), [n] "+c"(blocks), [x] "=&r"(x), [low] "=q"(low),
          [high] "=q"(high)
        :
        : "cc", "memory");
    // lo + ~t + 1 carries out unless lo < t, and 2 a0 a1 < 2^(w 2h + 1):
    // its top word is low + high - 1, 0 or 1
    const Word top = Word(low) + Word(high) - 1 + WordsAddN(r + h, r + h, t, 2 * h);
    WordsAddWordInPlace(r + 3 * h, h, top);
}
#endif

void WalkSqr(Word* r, const Word* a, size_t n, Word* scratch) {
#if defined(OSTREVAN_ADX_ROWS)
    if (n == 16) return Sqr16(r, a);
    const WordsSqrMiddleFn middle = n % 4 == 0 ? AddMiddleOfSquare : nullptr;
#else
    const WordsSqrMiddleFn middle = nullptr;
#endif
    if (SquareByKaratsuba(n)) {
        WordsSqrKaratsubaBy(r, a, n, scratch, WalkSqr, middle);
    } else {
        WordsSqr(r, a, n, scratch);
    }
}

// r = t / R mod m for t < m R (2n words, overwritten); r may not overlap t.
void Reduce(const Montgomery& ctx, Word* t, Word* r) {
    const size_t n = ctx.n;
    if (ctx.inverse != nullptr) return WordsReduceByProducts(r, t, ctx.m, ctx.inverse, n, ctx.reduceScratch);
#if defined(OSTREVAN_ADX_ROWS)
    if (n % 8 == 0) {
        const Word top = ReduceEightRows(t, ctx.m, n, ctx.minv);
        if (top != 0 || WordsCompare(t + n, ctx.m, n) >= 0) {
            WordsSubN(r, t + n, ctx.m, n);
        } else {
            WordsCopy(r, t + n, n);
        }
        return;
    }
    if (n % 4 == 0) {
        ReduceRows(t, ctx.m, n, ctx.minv);
    } else
#endif
    {
        for (size_t i = 0; i < n; ++i) {
            Word q = t[i] * ctx.minv;
            t[i] = WordsAddMulWord(t + i, ctx.m, n, q);  // t[i] itself becomes 0: keep the carry there
        }
    }
    // t / R + m > r >= t / R: the top half plus the parked carries, less m at most once
    Word carry = WordsAddN(r, t + n, t, n);
    if (carry != 0 || WordsCompare(r, ctx.m, n) >= 0) WordsSubN(r, r, ctx.m, n);
}

void MontMul(const Montgomery& ctx, Word* r, const Word* a, const Word* b) {
    WordsMul(ctx.product, a, ctx.n, b, ctx.n, ctx.scratch);
    Reduce(ctx, ctx.product, r);
}

void MontSqr(const Montgomery& ctx, Word* r, const Word* a) {
    WalkSqr(ctx.product, a, ctx.n, ctx.scratch);
    Reduce(ctx, ctx.product, r);
}

// The walk's arithmetic: residues in Montgomery form.
struct MontgomeryRing {
    const Montgomery& ctx;
    size_t n;
    void Mul(Word* r, const Word* a, const Word* b) const { MontMul(ctx, r, a, b); }
    void Sqr(Word* r) const { MontSqr(ctx, r, r); }
};

// r = a / R mod m: out of Montgomery form (or, for a plain a, a times 1/R).
void FromMontgomery(const Montgomery& ctx, Word* r, const Word* a) {
    WordsCopy(ctx.product, a, ctx.n);
    WordsZero(ctx.product + ctx.n, ctx.n);
    Reduce(ctx, ctx.product, r);
}

// dest[0..lenM) = 2^(32 twiceLimbs) mod m, m with a non-zero top limb, by one
// long division; work holds 2 (twiceLimbs + 1) + lenM limbs.
void PowerOfTwoModulo(uint32_t twiceLimbs, const Limb* m, uint32_t lenM, Limb* dest, Limb* work) {
    const uint32_t lenU = twiceLimbs + 1;
    Limb* u = work;
    Limb* q = work + lenU;
    memset(u, 0, size_t(lenU) * sizeof(Limb));
    if (lenM == 1) {
        u[twiceLimbs] = 1;
        dest[0] = LimbsDivLimb(u, q, lenU, m[0]);
        return;
    }
    Limb* v = q + lenU;
    const uint32_t shift = uint32_t(__builtin_clz(m[lenM - 1]));
    LimbsShl(m, v, lenM, shift);
    u[twiceLimbs] = Limb(1) << shift;  // below v's top limb, or equal with lower limbs of v non-zero
    LimbsDivRem(u, v, q, lenU, lenM);
    LimbsShr(u, dest, lenM, shift);
    // LimbsShr leaves a zero top limb unwritten
    if (shift != 0 && (u[lenM - 1] >> shift) == 0) dest[lenM - 1] = 0;
}

}  // namespace

size_t LimbsModPowOddScratch(uint32_t lenM, uint32_t bits) {
    const size_t n = WordsFor(lenM);
    const size_t bucketWords = WindowBucketWords(bits, n);
    // the setup's long division works where the buckets go later
    const size_t setupLimbs = 2 * (2 * n * kLimbsPerWord + 1) + lenM;
    const size_t setupWords = (setupLimbs + kLimbsPerWord - 1) / kLimbsPerWord;
    return (FixedWords(n) + (bucketWords > setupWords ? bucketWords : setupWords)) * kLimbsPerWord;
}

void LimbsModPowOddReducing(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                            const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch,
                            Limb* byProducts) {
    const size_t n = WordsFor(lenM);
    const size_t nl = n * kLimbsPerWord;
    const size_t mulScratch = ProductScratch(n);

    Word* words = reinterpret_cast<Word*>(scratch);
    Word* mw = words;
    Word* prod = mw + n;
    Word* mulWork = prod + 2 * n;
    Word* x = mulWork + mulScratch;
    Word* acc = x + n;
    Word* total = acc + n;
    Word* plain = total + n;   // 2n: a plain operand, then R^2 mod m
    Word* buckets = plain + 2 * n;

    // the modulus and R^2 mod m, zero-padded to whole words; the division's
    // work space overlaps the buckets, which are not yet in use
    memset(mw, 0, n * sizeof(Word));
    memcpy(mw, m, size_t(lenM) * sizeof(Limb));
    Word* rSquared = plain + n;
    memset(rSquared, 0, n * sizeof(Word));
    PowerOfTwoModulo(uint32_t(2 * nl), m, lenM, reinterpret_cast<Limb*>(rSquared), reinterpret_cast<Limb*>(buckets));

    const Word minv = NegatedInverse(mw[0]);
    Word* inverse = nullptr;
    Word* reduceScratch = nullptr;
    if (byProducts != nullptr) {
        inverse = reinterpret_cast<Word*>(byProducts);
        reduceScratch = inverse + n;
        WordsNegatedInverse(inverse, mw, n, minv, reduceScratch);
    }
    const Montgomery ctx{mw, n, minv, prod, mulWork, inverse, reduceScratch};

    // x = p R mod m
    memset(plain, 0, n * sizeof(Word));
    memcpy(plain, p, size_t(lenM) * sizeof(Limb));
    MontMul(ctx, x, plain, rSquared);

    const bool haveTotal = WalkByWindows(MontgomeryRing{ctx, n}, e, firstBit, count, x, buckets, acc, total);

    // out of Montgomery form: the plain r0 times total R, reduced, is r0 total
    Word* out = acc;
    memset(plain, 0, n * sizeof(Word));
    memcpy(plain, r0, size_t(lenM) * sizeof(Limb));
    if (haveTotal) {
        MontMul(ctx, out, total, plain);
    } else {
        WordsCopy(out, plain, n);
    }
    memcpy(product, out, size_t(lenM) * sizeof(Limb));
    FromMontgomery(ctx, out, x);
    memcpy(power, out, size_t(lenM) * sizeof(Limb));
}

}  // namespace OSTREVAN_ROWS
