// SPDX-License-Identifier: MIT
// The linear passes of the Toom products: evaluations and interpolations
// on word runs.
//
// Near the Toom thresholds these passes take a fifth to a third of the
// product's time, so their cost per word decides where the Toom products
// pay.  Measured on x86-64: the assembly addition and subtraction
// (WordsAddN, WordsSubN) take about one cycle a word, a shift without a
// carry chain, which the compiler vectorises, half of that; a carry chain
// written in C (through the double word) takes three to four cycles a
// word.  So no step here runs a carry chain of its own: a shifted sum is a
// shift into a temporary and an assembly sum, a halved difference an
// assembly difference and a shift.  The exact division by 3 or 5 keeps a
// chain of its own, in assembly on x86-64.  Every routine works modulo
// 2^(w n) over its n words (the Toom values are exact there).
#pragma once

#include "limbs/words.h"

namespace ostrevan {

namespace toom {

// t[0..n) = x << shift, 0 < shift < w; returns the bits shifted out of the
// top word.  t and x do not overlap.
inline Word ShiftLeftInto(Word* __restrict t, const Word* __restrict x, size_t n, unsigned shift) {
    t[0] = x[0] << shift;
    for (size_t i = 1; i < n; ++i) t[i] = (x[i] << shift) | (x[i - 1] >> (kWordBits - shift));
    return x[n - 1] >> (kWordBits - shift);
}

// r[0..n) = r >> shift, 0 < shift < w.
inline void ShiftRightInPlace(Word* r, size_t n, unsigned shift) {
    for (size_t i = 0; i + 1 < n; ++i) r[i] = (r[i] >> shift) | (r[i + 1] << (kWordBits - shift));
    r[n - 1] >>= shift;
}

// r[0..len) += x << shift (subtract: -=), x of xn <= len words, modulo
// 2^(w len); shift < w.  temp holds xn + 1 words.
template <bool subtract>
inline void AddShifted(Word* r, size_t len, const Word* x, size_t xn, unsigned shift, Word* temp) {
    size_t m = xn;
    if (shift != 0) {
        temp[xn] = ShiftLeftInto(temp, x, xn, shift);
        x = temp;
        m = xn < len ? xn + 1 : len;
    }
    if (subtract) {
        WordsSubInPlace(r, len, x, m);
    } else {
        WordsAddInPlace(r, len, x, m);
    }
}

// x - y - borrow with the borrow out, 0 or 1, in place of the one in: the
// processor's subtract-with-borrow on x86-64, where one chain of them
// compiles to one chain of sbb.
inline Word SubBorrow(Word x, Word y, unsigned char& borrow) {
#if defined(__x86_64__)
    unsigned long long d;
    borrow = _subborrow_u64(borrow, x, y, &d);
    return d;
#else
    DblWord t = DblWord(x) - y - borrow;
    borrow = (unsigned char)(Word(t >> kWordBits) & 1);
    return Word(t);
#endif
}

// r = r / d over n words, r a multiple of d, for a d that divides B - 1
// (B = 2^w; 3 and 5 do for both word sizes).  With m = (B - 1) / d, the
// quotient q = r / d satisfies (B - 1) q = m r, that is q = B q - m r.
// With m r_i = L_i + B H_i (the low and high words of each product), word
// i of that equation reads
//
//     q_i = q_(i-1) - H_(i-1) - L_i - (the borrows of the words below),
//
// so from the bottom each word of q is u - L_i, u = q_(i-1) - H_(i-1) being
// the word before it less the high word of its product: two subtractions a
// word on one borrow chain (each step's borrow goes into the next, up to 2
// a word in all, as the sum of three words can need), the multiplications
// off it.  Compiled, that is about four cycles a word on x86-64, where the
// textbook chain through the inverse of d modulo B waits on two
// multiplications a word and takes twice as long.
//
// On x86-64 the words go four at a time through assembly: the four
// products first (mul sets the flags, so it cannot sit inside the chain),
// then the eight subtractions of the chain back to back, the borrow kept
// in a register between the blocks: 0.6 ns a word where the compiled
// chain takes 1.0.
#if defined(__x86_64__)
inline void DivideBlocksOfFour(Word*& r, size_t blocks, Word m, Word& u, unsigned char& borrow) {
    Word c = borrow, l0, h0, l1, h1, l2, h2;
    __asm__ volatile(
        "1:\n\t"
        "mov (%[r]), %%rax\n\t"
        "mul %[m]\n\t"
        "mov %%rax, %[l0]\n\t"
        "mov %%rdx, %[h0]\n\t"
        "mov 8(%[r]), %%rax\n\t"
        "mul %[m]\n\t"
        "mov %%rax, %[l1]\n\t"
        "mov %%rdx, %[h1]\n\t"
        "mov 16(%[r]), %%rax\n\t"
        "mul %[m]\n\t"
        "mov %%rax, %[l2]\n\t"
        "mov %%rdx, %[h2]\n\t"
        "mov 24(%[r]), %%rax\n\t"
        "mul %[m]\n\t"
        "bt $0, %k[c]\n\t"
        "sbb %[l0], %[u]\n\t"
        "mov %[u], (%[r])\n\t"
        "sbb %[h0], %[u]\n\t"
        "sbb %[l1], %[u]\n\t"
        "mov %[u], 8(%[r])\n\t"
        "sbb %[h1], %[u]\n\t"
        "sbb %[l2], %[u]\n\t"
        "mov %[u], 16(%[r])\n\t"
        "sbb %[h2], %[u]\n\t"
        "sbb %%rax, %[u]\n\t"
        "mov %[u], 24(%[r])\n\t"
        "sbb %%rdx, %[u]\n\t"
        "setc %b[c]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "dec %[blocks]\n\t"
        "jnz 1b\n\t"
        : [r] "+r"(r), [blocks] "+r"(blocks), [u] "+r"(u), [c] "+q"(c), [l0] "=&r"(l0), [h0] "=&r"(h0),
          [l1] "=&r"(l1), [h1] "=&r"(h1), [l2] "=&r"(l2), [h2] "=&r"(h2)
        : [m] "r"(m)
        : "rax", "rdx", "cc", "memory");
    borrow = (unsigned char)c;
}
#endif

template <Word d>
inline void DivideExactlyInPlace(Word* r, size_t n) {
    static_assert(~Word(0) % d == 0, "d divides B - 1");
    const Word m = ~Word(0) / d;
    Word u = 0;
    unsigned char borrow = 0;
#if defined(__x86_64__)
    if (n >= 4) DivideBlocksOfFour(r, n / 4, m, u, borrow);
    n %= 4;
#endif
    for (size_t i = 0; i < n; ++i) {
        DblWord p = DblWord(r[i]) * m;
        Word q = SubBorrow(u, Word(p), borrow);
        r[i] = q;
        u = SubBorrow(q, Word(p >> kWordBits), borrow);
    }
}

// r[0..n) = x + y (subtract: x - y); r may be x or y.
template <bool subtract>
inline void Combine(Word* r, const Word* x, const Word* y, size_t n) {
    if (subtract) {
        WordsSubN(r, x, y, n);
    } else {
        WordsAddN(r, x, y, n);
    }
}

// r[0..xn) = x + y, x of xn >= yn words, y of yn; returns the carry out.
// r may be x.
inline Word AddUnequal(Word* r, const Word* x, size_t xn, const Word* y, size_t yn) {
    Word carry = WordsAddN(r, x, y, yn);
    if (r != x) WordsCopy(r + yn, x + yn, xn - yn);
    return WordsAddWordInPlace(r + yn, xn - yn, carry);
}

}  // namespace toom

}  // namespace ostrevan
