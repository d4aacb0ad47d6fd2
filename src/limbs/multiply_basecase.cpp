// SPDX-License-Identifier: MIT
// Schoolbook products on word runs: the rows every faster product ends in.
//
// A row adds a w into the destination: word i gets lo(a[i] w), the high
// half of the previous word's product and the destination word itself.
// With 64-bit words on x86-64 built for BMI2 and ADX, the row runs four
// words per step in inline assembly: mulx forms a product without touching
// the flags, and two independent carry chains (adox for the high halves,
// adcx for the destination words) run side by side.  The loop counter is
// stepped with lea and tested with jrcxz, which leave both flags alone.
// 32-bit x86 takes the mul/adc rows of rows_x86_32.h.  Everywhere else the
// same row is plain C++ on a double-width intermediate:
// (2^w - 1)^2 + 2 (2^w - 1) = 2^2w - 1 never overflows it.
//
// Squaring forms each cross product a[i] a[j], i < j, once: the triangle of
// rows is summed, doubled with a one-bit shift and the squares a[i]^2 added
// on the diagonal, which costs about half the rows of a full product.
//
// The shortest products and squares are summed by columns instead, in
// straight-line code for each length (see "Short squares by columns" and
// "Short products by columns" below); on x86-64 with ADX, products of 4 by 4
// and 8 by 8 words run the rows unrolled, with the running sum in registers
// (Mul4By4, Mul8By8), and squares of 8 words their triangle the same way
// (Sqr8).
#include <utility>

#include "limbs/rows_x86_32.h"
#include "limbs/words.h"

namespace OSTREVAN_ROWS {

Word WordsMulWordPortable(Word* r, const Word* a, size_t n, Word w) {
    Word carry = 0;
    for (size_t i = 0; i < n; ++i) {
        DblWord t = DblWord(a[i]) * w + carry;
        r[i] = Word(t);
        carry = Word(t >> kWordBits);
    }
    return carry;
}

Word WordsAddMulWordPortable(Word* r, const Word* a, size_t n, Word w) {
    Word carry = 0;
    for (size_t i = 0; i < n; ++i) {
        DblWord t = DblWord(a[i]) * w + r[i] + carry;
        r[i] = Word(t);
        carry = Word(t >> kWordBits);
    }
    return carry;
}

#if defined(OSTREVAN_ADX_ROWS)

// The first n % 4 words in C++, the rest four at a time; carry is the
// incoming high word.  The loop tops are aligned, so that the rows' speed
// does not shift with the length of the code before them (products of 16
// words took 4% longer or shorter as the column table grew).
static inline Word MulRow(Word* r, const Word* a, size_t n, Word w) {
    size_t head = n & 3;
    Word carry = 0;
    for (size_t i = 0; i < head; ++i) {
        DblWord t = DblWord(a[i]) * w + carry;
        r[i] = Word(t);
        carry = Word(t >> 64);
    }
    size_t blocks = n >> 2;
    if (blocks == 0) return carry;
    r += head;
    a += head;
    uint64_t lo, hi, zero;
    __asm__ volatile(
        "xor %k[zero], %k[zero]\n\t"
        ".p2align 5\n\t"
        "1:\n\t"
        "mulx (%[a]), %[lo], %[hi]\n\t"
        "adcx %[carry], %[lo]\n\t"
        "mov %[lo], (%[r])\n\t"
        "mulx 8(%[a]), %[lo], %[carry]\n\t"
        "adcx %[hi], %[lo]\n\t"
        "mov %[lo], 8(%[r])\n\t"
        "mulx 16(%[a]), %[lo], %[hi]\n\t"
        "adcx %[carry], %[lo]\n\t"
        "mov %[lo], 16(%[r])\n\t"
        "mulx 24(%[a]), %[lo], %[carry]\n\t"
        "adcx %[hi], %[lo]\n\t"
        "mov %[lo], 24(%[r])\n\t"
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "adcx %[zero], %[carry]\n\t"
        : [r] "+r"(r), [a] "+r"(a), [n] "+c"(blocks), [carry] "+r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi),
          [zero] "=&r"(zero)
        : "d"(uint64_t(w))
        : "cc", "memory");
    return carry;
}

static inline Word AddMulRow(Word* r, const Word* a, size_t n, Word w) {
    size_t head = n & 3;
    Word carry = 0;
    for (size_t i = 0; i < head; ++i) {
        DblWord t = DblWord(a[i]) * w + r[i] + carry;
        r[i] = Word(t);
        carry = Word(t >> 64);
    }
    size_t blocks = n >> 2;
    if (blocks == 0) return carry;
    r += head;
    a += head;
    uint64_t lo, hi, zero;
    __asm__ volatile(
        "xor %k[zero], %k[zero]\n\t"
        ".p2align 5\n\t"
        "1:\n\t"
        "mulx (%[a]), %[lo], %[hi]\n\t"
        "adox %[carry], %[lo]\n\t"
        "adcx (%[r]), %[lo]\n\t"
        "mov %[lo], (%[r])\n\t"
        "mulx 8(%[a]), %[lo], %[carry]\n\t"
        "adox %[hi], %[lo]\n\t"
        "adcx 8(%[r]), %[lo]\n\t"
        "mov %[lo], 8(%[r])\n\t"
        "mulx 16(%[a]), %[lo], %[hi]\n\t"
        "adox %[carry], %[lo]\n\t"
        "adcx 16(%[r]), %[lo]\n\t"
        "mov %[lo], 16(%[r])\n\t"
        "mulx 24(%[a]), %[lo], %[carry]\n\t"
        "adox %[hi], %[lo]\n\t"
        "adcx 24(%[r]), %[lo]\n\t"
        "mov %[lo], 24(%[r])\n\t"
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "lea -1(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "adox %[zero], %[carry]\n\t"
        "adcx %[zero], %[carry]\n\t"
        : [r] "+r"(r), [a] "+r"(a), [n] "+c"(blocks), [carry] "+r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi),
          [zero] "=&r"(zero)
        : "d"(uint64_t(w))
        : "cc", "memory");
    return carry;
}

// The assembly text of the straight products below, built from a row's
// steps.  One step: a[i] times the row's multiplier (in rdx), the low half
// into window word S on the adcx chain, the high half into the next word T
// on the adox chain.
#define OSTREVAN_ROW_STEP(I8, S, T)         \
    "mulx " #I8 "(%[a]), %[lo], %[hi]\n\t" \
    "adcx %[lo], %[" #S "]\n\t"            \
    "adox %[hi], %[" #T "]\n\t"
// The last step of a row: its high half and both carries become the new top
// word T, in the register of a word that has left for r.
#define OSTREVAN_ROW_LAST(I8, S, T)         \
    "mulx " #I8 "(%[a]), %[lo], %[hi]\n\t" \
    "adcx %[lo], %[" #S "]\n\t"            \
    "mov %[hi], %[" #T "]\n\t"             \
    "mov $0, %k[lo]\n\t"                   \
    "adcx %[lo], %[" #T "]\n\t"            \
    "adox %[lo], %[" #T "]\n\t"
// Both chains cleared and the multiplier M loaded.
#define OSTREVAN_ROW_BEGIN(M) \
    "xor %k[lo], %k[lo]\n\t"  \
    "mov " M ", %%rdx\n\t"
#define OSTREVAN_STORE(S, K8) "mov %[" #S "], " #K8 "(%[r])\n\t"
// A step of a first row, which has no window to add into: the low half
// becomes word S and takes the high half IN of the step before (adcx
// chain); the high half goes to OUT.
#define OSTREVAN_FIRST_STEP(I8, S, IN, OUT)           \
    "mulx " #I8 "(%[a]), %[" #S "], %[" #OUT "]\n\t" \
    "adcx %[" #IN "], %[" #S "]\n\t"
// The first product of a first row, a[i] times the multiplier M: its low
// half is word i of r.
#define OSTREVAN_FIRST_PRODUCT(M, I8)        \
    OSTREVAN_ROW_BEGIN(M)                   \
    "mulx " #I8 "(%[a]), %[lo], %[hi]\n\t" \
    "mov %[lo], " #I8 "(%[r])\n\t"
#define OSTREVAN_FIRST_TOP(S, IN) \
    "mov $0, %[" #S "]\n\t"       \
    "adcx %[" #IN "], %[" #S "]\n\t"
// Row j of the product, J8 = 8 j, W0 the register of word j.
#define OSTREVAN_MUL8_ROW(J8, W0, W1, W2, W3, W4, W5, W6, W7)                                 \
    OSTREVAN_ROW_BEGIN(#J8 "(%[b])")                                                          \
    OSTREVAN_ROW_STEP(0, W0, W1) OSTREVAN_STORE(W0, J8) OSTREVAN_ROW_STEP(8, W1, W2)          \
    OSTREVAN_ROW_STEP(16, W2, W3) OSTREVAN_ROW_STEP(24, W3, W4) OSTREVAN_ROW_STEP(32, W4, W5) \
    OSTREVAN_ROW_STEP(40, W5, W6) OSTREVAN_ROW_STEP(48, W6, W7) OSTREVAN_ROW_LAST(56, W7, W0)
#define OSTREVAN_WINDOW_OPERANDS                                                                    \
    [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3), [w4] "=&r"(w4), [w5] "=&r"(w5), \
        [w6] "=&r"(w6), [w7] "=&r"(w7), [lo] "=&r"(lo), [hi] "=&r"(hi)

// Products of 8 by 8 words (16 limbs) in straight code, the rows' scheme
// without the rows' loops: the eight words of the running sum that a row
// still adds into stay in registers, word j + i gets lo(a[i] b[j]) on the
// adcx chain and word j + i + 1 the high half on the adox chain, and the
// lowest word is stored as soon as it is final, which frees its register for
// the row's new top word (hi(a[7] b[j]) and both carries; the sum of a row
// fits nine words, so neither carry leaves it).  Every word of r is stored
// once.  Measured with bench/multiply_bench.cpp, Mul at 16 limbs: 48 ns a call
// against 60 ns by the rows (0.91 of GMP's time against 1.13), for 1.4 KB of code.
// Column products to 8 by 8 words in C++ were no faster than the rows there,
// for 12 KB more code.
static void Mul8By8(Word* r, const Word* a, const Word* b) {
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi;
    __asm__ volatile(
        OSTREVAN_FIRST_PRODUCT("(%[b])", 0)
        OSTREVAN_FIRST_STEP(8, w1, hi, lo) OSTREVAN_FIRST_STEP(16, w2, lo, hi) OSTREVAN_FIRST_STEP(24, w3, hi, lo)
        OSTREVAN_FIRST_STEP(32, w4, lo, hi) OSTREVAN_FIRST_STEP(40, w5, hi, lo) OSTREVAN_FIRST_STEP(48, w6, lo, hi)
        OSTREVAN_FIRST_STEP(56, w7, hi, lo) OSTREVAN_FIRST_TOP(w0, lo)
        OSTREVAN_MUL8_ROW(8, w1, w2, w3, w4, w5, w6, w7, w0)
        OSTREVAN_MUL8_ROW(16, w2, w3, w4, w5, w6, w7, w0, w1)
        OSTREVAN_MUL8_ROW(24, w3, w4, w5, w6, w7, w0, w1, w2)
        OSTREVAN_MUL8_ROW(32, w4, w5, w6, w7, w0, w1, w2, w3)
        OSTREVAN_MUL8_ROW(40, w5, w6, w7, w0, w1, w2, w3, w4)
        OSTREVAN_MUL8_ROW(48, w6, w7, w0, w1, w2, w3, w4, w5)
        OSTREVAN_MUL8_ROW(56, w7, w0, w1, w2, w3, w4, w5, w6)
        OSTREVAN_STORE(w0, 64) OSTREVAN_STORE(w1, 72) OSTREVAN_STORE(w2, 80) OSTREVAN_STORE(w3, 88)
        OSTREVAN_STORE(w4, 96) OSTREVAN_STORE(w5, 104) OSTREVAN_STORE(w6, 112) OSTREVAN_STORE(w7, 120)
        : OSTREVAN_WINDOW_OPERANDS
        : [r] "r"(r), [a] "r"(a), [b] "r"(b)
        : "rdx", "cc", "memory");
}

// Products of 4 by 4 words (8 limbs) the same way, with a window of four
// words.  Measured as above, Mul at 8 limbs: 24.7 ns a call against 26.5 ns
// by the columns (1.41 of GMP's time against 1.53).
static void Mul4By4(Word* r, const Word* a, const Word* b) {
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi;
    __asm__ volatile(
        OSTREVAN_FIRST_PRODUCT("(%[b])", 0)
        OSTREVAN_FIRST_STEP(8, w1, hi, lo) OSTREVAN_FIRST_STEP(16, w2, lo, hi) OSTREVAN_FIRST_STEP(24, w3, hi, lo)
        OSTREVAN_FIRST_TOP(w0, lo)
        OSTREVAN_ROW_BEGIN("8(%[b])") OSTREVAN_ROW_STEP(0, w1, w2) OSTREVAN_STORE(w1, 8)
        OSTREVAN_ROW_STEP(8, w2, w3) OSTREVAN_ROW_STEP(16, w3, w0) OSTREVAN_ROW_LAST(24, w0, w1)
        OSTREVAN_ROW_BEGIN("16(%[b])") OSTREVAN_ROW_STEP(0, w2, w3) OSTREVAN_STORE(w2, 16)
        OSTREVAN_ROW_STEP(8, w3, w0) OSTREVAN_ROW_STEP(16, w0, w1) OSTREVAN_ROW_LAST(24, w1, w2)
        OSTREVAN_ROW_BEGIN("24(%[b])") OSTREVAN_ROW_STEP(0, w3, w0) OSTREVAN_STORE(w3, 24)
        OSTREVAN_ROW_STEP(8, w0, w1) OSTREVAN_ROW_STEP(16, w1, w2) OSTREVAN_ROW_LAST(24, w2, w3)
        OSTREVAN_STORE(w0, 32) OSTREVAN_STORE(w1, 40) OSTREVAN_STORE(w2, 48) OSTREVAN_STORE(w3, 56)
        : OSTREVAN_WINDOW_OPERANDS
        : [r] "r"(r), [a] "r"(a), [b] "r"(b)
        : "rdx", "cc", "memory");
}
#elif defined(OSTREVAN_ROWS32)

// 32-bit x86: the mul/adc rows of rows_x86_32.h, the adding row at 1.8
// times the speed of the compiler's loop (256 limbs: 101 ns against 179 ns).
static inline Word MulRow(Word* r, const Word* a, size_t n, Word w) { return Rows32MulRow(r, a, n, w); }
static inline Word AddMulRow(Word* r, const Word* a, size_t n, Word w) { return Rows32AddMulRow(r, a, n, w); }

#else

static inline Word MulRow(Word* r, const Word* a, size_t n, Word w) { return WordsMulWordPortable(r, a, n, w); }
static inline Word AddMulRow(Word* r, const Word* a, size_t n, Word w) {
    return WordsAddMulWordPortable(r, a, n, w);
}

#endif

Word WordsMulWord(Word* r, const Word* a, size_t n, Word w) { return MulRow(r, a, n, w); }
Word WordsAddMulWord(Word* r, const Word* a, size_t n, Word w) { return AddMulRow(r, a, n, w); }

// r = 2 r + the squares of a on the diagonal, over 2n words; the doubled
// triangle plus the diagonal is exactly a^2, so no carry leaves the top.
static void DoubleAndAddSquares(Word* r, const Word* a, size_t n) {
    Word shiftedOut = 0;
#if defined(__x86_64__)
    unsigned char c = 0;
    for (size_t i = 0; i < n; ++i) {
        DblWord sq = DblWord(a[i]) * a[i];
        Word x0 = r[2 * i], x1 = r[2 * i + 1];
        Word d0 = (x0 << 1) | shiftedOut;
        Word d1 = (x1 << 1) | (x0 >> 63);
        shiftedOut = x1 >> 63;
        unsigned long long s0, s1;
        c = __builtin_ia32_addcarryx_u64(c, d0, Word(sq), &s0);
        c = __builtin_ia32_addcarryx_u64(c, d1, Word(sq >> 64), &s1);
        r[2 * i] = s0;
        r[2 * i + 1] = s1;
    }
#else
    Word c = 0;
    for (size_t i = 0; i < n; ++i) {
        DblWord sq = DblWord(a[i]) * a[i];
        Word x0 = r[2 * i], x1 = r[2 * i + 1];
        Word d0 = (x0 << 1) | shiftedOut;
        Word d1 = (x1 << 1) | (x0 >> (kWordBits - 1));
        shiftedOut = x1 >> (kWordBits - 1);
        DblWord s0 = DblWord(d0) + Word(sq) + c;
        DblWord s1 = DblWord(d1) + Word(sq >> kWordBits) + Word(s0 >> kWordBits);
        r[2 * i] = Word(s0);
        r[2 * i + 1] = Word(s1);
        c = Word(s1 >> kWordBits);
    }
#endif
}

#if defined(OSTREVAN_ADX_ROWS)
// Squares of 8 words in straight code: the triangle of cross products as in
// Mul8By8, row i adding a[i] a[i + 1..7] from word 2i + 1 with the words it
// still adds into in registers; words 2i + 1 and 2i + 2 are final after row
// i and are stored then.  The doubling and the diagonal follow.  Measured
// with bench/multiply_bench.cpp, Square at 16 limbs: 42-43 ns a call against
// 47 ns by the columns (1.13-1.17 of GMP's time against 1.27), for 1.4 KB of
// code.
static void Sqr8(Word* r, const Word* a) {
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi;
    __asm__ volatile(
        OSTREVAN_FIRST_PRODUCT("(%[a])", 8)
        OSTREVAN_FIRST_STEP(16, w2, hi, lo) OSTREVAN_FIRST_STEP(24, w3, lo, hi) OSTREVAN_FIRST_STEP(32, w4, hi, lo)
        OSTREVAN_FIRST_STEP(40, w5, lo, hi) OSTREVAN_FIRST_STEP(48, w6, hi, lo) OSTREVAN_FIRST_STEP(56, w7, lo, hi)
        OSTREVAN_FIRST_TOP(w0, hi) OSTREVAN_STORE(w2, 16)
        OSTREVAN_ROW_BEGIN("8(%[a])") OSTREVAN_ROW_STEP(16, w3, w4) OSTREVAN_STORE(w3, 24)
        OSTREVAN_ROW_STEP(24, w4, w5) OSTREVAN_ROW_STEP(32, w5, w6) OSTREVAN_ROW_STEP(40, w6, w7)
        OSTREVAN_ROW_STEP(48, w7, w0) OSTREVAN_ROW_LAST(56, w0, w1) OSTREVAN_STORE(w4, 32)
        OSTREVAN_ROW_BEGIN("16(%[a])") OSTREVAN_ROW_STEP(24, w5, w6) OSTREVAN_STORE(w5, 40)
        OSTREVAN_ROW_STEP(32, w6, w7) OSTREVAN_ROW_STEP(40, w7, w0) OSTREVAN_ROW_STEP(48, w0, w1)
        OSTREVAN_ROW_LAST(56, w1, w2) OSTREVAN_STORE(w6, 48)
        OSTREVAN_ROW_BEGIN("24(%[a])") OSTREVAN_ROW_STEP(32, w7, w0) OSTREVAN_STORE(w7, 56)
        OSTREVAN_ROW_STEP(40, w0, w1) OSTREVAN_ROW_STEP(48, w1, w2) OSTREVAN_ROW_LAST(56, w2, w3)
        OSTREVAN_STORE(w0, 64)
        OSTREVAN_ROW_BEGIN("32(%[a])") OSTREVAN_ROW_STEP(40, w1, w2) OSTREVAN_STORE(w1, 72)
        OSTREVAN_ROW_STEP(48, w2, w3) OSTREVAN_ROW_LAST(56, w3, w4) OSTREVAN_STORE(w2, 80)
        OSTREVAN_ROW_BEGIN("40(%[a])") OSTREVAN_ROW_STEP(48, w3, w4) OSTREVAN_STORE(w3, 88)
        OSTREVAN_ROW_LAST(56, w4, w5) OSTREVAN_STORE(w4, 96)
        OSTREVAN_ROW_BEGIN("48(%[a])") OSTREVAN_ROW_LAST(56, w5, w6) OSTREVAN_STORE(w5, 104) OSTREVAN_STORE(w6, 112)
        : OSTREVAN_WINDOW_OPERANDS
        : [r] "r"(r), [a] "r"(a)
        : "rdx", "cc", "memory");
    r[0] = 0;
    r[15] = 0;
    DoubleAndAddSquares(r, a, 8);
}

// Word pair S, T of the doubling with the square a[i]^2 added, I8 = 8 i:
// the doubling runs on the adcx chain, the square's halves on the adox chain.
#define OSTREVAN_DOUBLE_ADD_SQUARE(I8, S, T) \
    "mov " #I8 "(%[a]), %%rdx\n\t"        \
    "mulx %%rdx, %[lo], %[hi]\n\t"        \
    "adcx %[" #S "], %[" #S "]\n\t"       \
    "adox %[lo], %[" #S "]\n\t"           \
    "adcx %[" #T "], %[" #T "]\n\t"       \
    "adox %[hi], %[" #T "]\n\t"

// Squares of 4 words with every word in registers: the six cross products
// a[i] a[j] (i < j) in three rows into words 1..6, then the doubling and the
// four diagonal squares in one pass, each word of r stored once at the end.
// Measured with bench/multiply_bench.cpp, Square at 8 limbs: 23.7-24.1 ns a
// call against 25.0 ns by Mul4By4(r, a, a) (1.71-1.73 of GMP's time against
// 1.78-1.82), of which malloc and free take about 13 ns.
static void Sqr4(Word* r, const Word* a) {
    uint64_t w0, w1, w2, w3, w4, w5, w6, w7, lo, hi;
    __asm__ volatile(
        OSTREVAN_ROW_BEGIN("(%[a])")
        "mulx 8(%[a]), %[w1], %[hi]\n\t"
        OSTREVAN_FIRST_STEP(16, w2, hi, lo) OSTREVAN_FIRST_STEP(24, w3, lo, hi) OSTREVAN_FIRST_TOP(w4, hi)
        OSTREVAN_ROW_BEGIN("8(%[a])") OSTREVAN_ROW_STEP(16, w3, w4) OSTREVAN_ROW_LAST(24, w4, w5)
        OSTREVAN_ROW_BEGIN("16(%[a])") OSTREVAN_ROW_LAST(24, w5, w6)
        "xor %k[w7], %k[w7]\n\t"
        "mov (%[a]), %%rdx\n\t"
        "mulx %%rdx, %[w0], %[hi]\n\t"
        "adcx %[w1], %[w1]\n\t"
        "adox %[hi], %[w1]\n\t"
        OSTREVAN_DOUBLE_ADD_SQUARE(8, w2, w3)
        OSTREVAN_DOUBLE_ADD_SQUARE(16, w4, w5) OSTREVAN_DOUBLE_ADD_SQUARE(24, w6, w7)
        OSTREVAN_STORE(w0, 0) OSTREVAN_STORE(w1, 8) OSTREVAN_STORE(w2, 16) OSTREVAN_STORE(w3, 24)
        OSTREVAN_STORE(w4, 32) OSTREVAN_STORE(w5, 40) OSTREVAN_STORE(w6, 48) OSTREVAN_STORE(w7, 56)
        : OSTREVAN_WINDOW_OPERANDS
        : [r] "r"(r), [a] "r"(a)
        : "rdx", "cc", "memory");
}
#endif

// Short squares by columns: word k of a^2 is the sum of the cross products
// a[i] a[k - i], i < k - i, doubled, plus a[k / 2]^2 when k is even, plus
// the carry of the column below.  A column fits a three-word accumulator
// (its sum is below (2n + 1) 2^(2w)), so every word of r is stored once and
// no row reads back what the previous one wrote; with the length fixed at
// compile time the loops unroll into straight code.  Measured with
// bench/multiply_bench.cpp (Square) and the kernel alone beside the rows and
// GMP's mpn_sqr: 1.35x faster than the rows at 8 words, 1.4x at 16, still
// ahead at 28.  On x86-64 they go to 28 words, where they still beat
// Karatsuba's half squares by 4-12% (words.h); each length costs its own
// straight code, 8.5 KB at 24 words and 11.5 KB at 28, so the table to 28
// words is about 118 KB against 77 KB to 24 (173 KB to 32).  The four
// lengths past 24 make squares of 50-57 limbs 5-12% faster and those of
// 100-116 limbs (halves of 25-29 words) 7%, for about 1% more time at 4096
// and 8192 limbs, whose leaves then run more distinct code; the 12-15 KB
// more per length from 29 to 32 buy at most 5% at those lengths and lose 4%
// at 128 limbs.  Elsewhere 24 words keeps the code to about 80 KB.
#if defined(__x86_64__)
constexpr size_t kSqrColumnsMax = 28;
#else
constexpr size_t kSqrColumnsMax = 24;
#endif

// A column's sum: two words in a double-width integer and the third above.
struct Column {
    DblWord low = 0;
    Word high = 0;

    void Add(DblWord x) {
        low += x;
        high += low < x;
    }
    void Double() {
        high = (high << 1) | Word(low >> (2 * kWordBits - 1));
        low <<= 1;
    }
};

// Each length starts on a 64-byte line, so that its speed does not shift
// with the code placed before it: the straight products above moved squares
// of 32 limbs from 0.98 of GMP's time to 1.02, and aligned they are at 0.99
// again, for about 1 KB of padding.
template <size_t N>
[[gnu::aligned(64)]] static void SqrColumns(Word* r, const Word* a) {
    DblWord carry = 0;  // the column below, shifted down one word
#pragma GCC unroll 64
    for (size_t k = 0; k + 1 < 2 * N; ++k) {
        Column col;
        const size_t first = k >= N ? k - N + 1 : 0;
#pragma GCC unroll 16
        for (size_t i = first; 2 * i < k; ++i) col.Add(DblWord(a[i]) * a[k - i]);
        col.Double();
        if (k % 2 == 0) col.Add(DblWord(a[k / 2]) * a[k / 2]);
        col.Add(carry);
        r[k] = Word(col.low);
        carry = (col.low >> kWordBits) | (DblWord(col.high) << kWordBits);
    }
    r[2 * N - 1] = Word(carry);  // the square has 2N words: nothing is left above
}

// Short products by columns, as the squares above: word k of a b is the sum
// of a[i] b[k - i] over the pairs that exist, plus the carry of the column
// below; a column of up to kMulColumnsMax products fits the three-word
// accumulator.  Every word of r is stored once, and with both lengths fixed
// at compile time the code is straight.  The rows pay for their loop set-up
// and their carry word per row, which is most of the work when a row is a
// few words.  Measured with the kernel alone beside the rows and GMP's
// mpn_mul_n (and bench/multiply_bench.cpp for the whole Mul): balanced
// products by columns take a quarter of the rows' time at 2 words, half at
// 4, 10% less at 6; at 8 words the rows are 10% ahead.
constexpr size_t kMulColumnsMax = 6;

template <size_t NA, size_t NB>
static void MulColumns(Word* r, const Word* a, const Word* b) {
    DblWord carry = 0;  // the column below, shifted down one word
#pragma GCC unroll 16
    for (size_t k = 0; k + 1 < NA + NB; ++k) {
        Column col;
        col.Add(carry);
        const size_t first = k >= NB ? k - NB + 1 : 0;
        const size_t last = k < NA ? k : NA - 1;
#pragma GCC unroll 8
        for (size_t i = first; i <= last; ++i) col.Add(DblWord(a[i]) * b[k - i]);
        r[k] = Word(col.low);
        carry = (col.low >> kWordBits) | (DblWord(col.high) << kWordBits);
    }
    r[NA + NB - 1] = Word(carry);  // the product has NA + NB words: nothing is left above
}

// The column products by shape, na >= nb, one jump instead of a ladder of
// compares: the shapes in order (1, 1), (2, 1), (2, 2), (3, 1), ..., so that
// na by nb sits at na (na - 1) / 2 + nb - 1.
constexpr size_t ShapeLonger(size_t k) {
    size_t na = 1;
    for (; k >= na; ++na) k -= na;
    return na;
}
constexpr size_t ShapeShorter(size_t k) { return k - ShapeLonger(k) * (ShapeLonger(k) - 1) / 2 + 1; }
static_assert(ShapeLonger(3) == 3 && ShapeShorter(3) == 1 && ShapeLonger(5) == 3 && ShapeShorter(5) == 3);

using MulColumnsFn = void (*)(Word*, const Word*, const Word*);
template <size_t... Ks>
static constexpr MulColumnsFn kMulColumnsByShape[] = {MulColumns<ShapeLonger(Ks), ShapeShorter(Ks)>...};
template <size_t... Ks>
static constexpr const MulColumnsFn* MulColumnsTable(std::index_sequence<Ks...>) {
    return kMulColumnsByShape<Ks...>;
}
constexpr size_t kMulColumnsShapes = kMulColumnsMax * (kMulColumnsMax + 1) / 2;

// One row per word of b over the longer a; the first row stores, the others
// add.  Out of line, so that the short products below reach their columns
// without saving the registers the rows need.
[[gnu::noinline]] static void MulRows(Word* r, const Word* a, size_t na, const Word* b, size_t nb) {
    r[na] = MulRow(r, a, na, b[0]);
    for (size_t j = 1; j < nb; ++j) r[na + j] = AddMulRow(r + j, a, na, b[j]);
}

void WordsMulBasecase(Word* r, const Word* a, size_t na, const Word* b, size_t nb) {
#if defined(OSTREVAN_ADX_ROWS)
    if (na == 4 && nb == 4) return Mul4By4(r, a, b);
#endif
    if (na <= kMulColumnsMax) {
        return MulColumnsTable(std::make_index_sequence<kMulColumnsShapes>())[na * (na - 1) / 2 + nb - 1](r, a, b);
    }
#if defined(OSTREVAN_ADX_ROWS)
    if (na == 8 && nb == 8) return Mul8By8(r, a, b);
#endif
    MulRows(r, a, na, b, nb);
}

// The column squares by length, one jump instead of a ladder of compares.
using SqrColumnsFn = void (*)(Word*, const Word*);
template <size_t... Ns>
static constexpr SqrColumnsFn kSqrColumnsByLength[] = {SqrColumns<Ns + 1>...};
template <size_t... Ns>
static constexpr const SqrColumnsFn* SqrColumnsTable(std::index_sequence<Ns...>) {
    return kSqrColumnsByLength<Ns...>;
}

// The triangle: row i adds a[i] a[i + 1..n - 1] from word 2i + 1 up; then
// the doubling and the diagonal.  n >= 2; out of line like MulRows.
[[gnu::noinline]] static void SqrRows(Word* r, const Word* a, size_t n) {
    r[0] = 0;
    r[n] = MulRow(r + 1, a + 1, n - 1, a[0]);
    for (size_t i = 1; i + 1 < n; ++i) r[n + i] = AddMulRow(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    r[2 * n - 1] = 0;
    DoubleAndAddSquares(r, a, n);
}

void WordsSqrBasecase(Word* r, const Word* a, size_t n) {
#if defined(OSTREVAN_ADX_ROWS)
    if (n == 8) return Sqr8(r, a);
    if (n == 4) return Sqr4(r, a);
#endif
    if (n <= kSqrColumnsMax) return SqrColumnsTable(std::make_index_sequence<kSqrColumnsMax>())[n - 1](r, a);
    SqrRows(r, a, n);
}

}  // namespace OSTREVAN_ROWS
