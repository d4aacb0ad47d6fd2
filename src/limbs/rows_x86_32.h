// SPDX-License-Identifier: MIT
// The rows of 32-bit x86 (Linux i386, Windows x86) in inline assembly.
/*
 * Rows on eight registers
 * =======================
 *
 * On 32-bit x86 the word is the 32-bit limb, and the rows that every
 * product, division and reduction ends in are mul (edx:eax = eax times a
 * 32-bit operand) and add/adc chains.  They need nothing beyond the i386
 * instruction set, so every 32-bit build takes them without a choice at
 * load (no SSE2, which Linux i386 does not guarantee).
 *
 * Registers.  Of the eight, esp is the stack, mul takes eax and edx, and a
 * build that keeps a frame pointer loses ebp: four are left for pointers,
 * counters and the carry.  The product rows address their two runs from one
 * moving pointer p into the source and the fixed distance d from the source
 * to the destination, (p) and (p,d), and stop when p reaches the end held in
 * memory; the multiplier is a memory operand too where the compiler runs
 * out of registers.
 *
 * The carry.  Limb by limb, r += a w forms a[i] w in edx:eax, adds r[i]
 * and the incoming carry word c, and keeps edx as the next c: two additions
 * (add, adc) lie between one c and the next, two cycles a limb however fast
 * the products come.  The rows take the limbs in pairs instead: both
 * products are added into r first, off the chain, each high half taking
 * the carry of its own low half (h0, h1, neither overflows: a w + r <
 * 2^64), and then one adc chain adds c to r[i], h0 to r[i + 1] and the
 * last carry to h1, which becomes the next c.  Three additions per two
 * limbs: 256 limbs of r += a w take 101 ns against 127 ns limb by limb and
 * 148 ns by GMP's i386 mpn_addmul_1 on the same machine.  The plain row
 * (r = a w) and the division's subtracting row (w -= v q, sub and sbb) are
 * paired the same way.
 *
 * Unrolling.  Two pairs per loop pass; the first n % 4 limbs go through
 * the compiler's mul/adc in C++, so a row of any length runs the assembly
 * on a whole number of blocks.
 *
 * The carry chains of addition and subtraction keep their carry in the
 * flag from limb to limb (adc, sbb), the three runs addressed from one
 * moving pointer as the rows address theirs (lea moves it and dec counts,
 * neither touching the carry flag; jecxz tests the count without flags).
 * Five registers.
 *
 * Every register operand the assembly writes is early-clobbered, in-out
 * ones too: the compiler may otherwise give an input of the same value the
 * same register (a distance of 0 beside a count of 0, for a destination
 * that is its source), which the loop then changes under it.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

// OSTREVAN_ROWS32: the rows are built.  A build with AddressSanitizer keeps
// the portable C++ rows instead: the sanitizer takes a register for itself
// and addresses its stack through another, which leaves the product rows
// too few, and it checks C++ accesses where it would not see the assembly's.
#if defined(__i386__) && !defined(__SANITIZE_ADDRESS__)
#  if defined(__has_feature)
#    if !__has_feature(address_sanitizer)
#      define OSTREVAN_ROWS32 1
#    endif
#  else
#    define OSTREVAN_ROWS32 1
#  endif
#endif

#if defined(OSTREVAN_ROWS32)

namespace ostrevan {

// The distance in bytes from a source run to another run, which the rows
// address as (p,d) from the source pointer p.  The other run reaches the
// assembly only as that number, so it is first shown to the compiler as a
// pointer that the assembly may read and write through: otherwise a run in
// a local array could be kept in registers across the rows, or its stores
// dropped, as nothing else would let the assembly see it.
inline ptrdiff_t Rows32Distance(const uint32_t* source, const uint32_t* other) {
    __asm__ volatile("" : : "r"(other) : "memory");
    return reinterpret_cast<const char*>(other) - reinterpret_cast<const char*>(source);
}

// The loop of a product row: FOUR, the steps over four limbs, until p
// reaches the end.
#define OSTREVAN_ROWS32_BLOCKS(FOUR) \
    ".p2align 4\n\t"                \
    "1:\n\t" FOUR                   \
    "addl $16, %[p]\n\t"            \
    "cmpl %[end], %[p]\n\t"         \
    "jne 1b\n\t"

// Two limbs of r = a w, K4 and J4 their byte offsets: lo0 is stored and
// takes c in place, then hi0 and the carry go into lo1 and the carry into
// hi1, the next c: three additions in the chain per pair.
#define OSTREVAN_ROWS32_MUL_PAIR(K4, J4)   \
    "movl " #K4 "(%[p]), %%eax\n\t"        \
    "mull %[w]\n\t"                        \
    "movl %%eax, " #K4 "(%[p],%[d])\n\t"   \
    "movl %%edx, %[t]\n\t"                 \
    "movl " #J4 "(%[p]), %%eax\n\t"        \
    "mull %[w]\n\t"                        \
    "addl %[c], " #K4 "(%[p],%[d])\n\t"    \
    "adcl %[t], %%eax\n\t"                 \
    "adcl $0, %%edx\n\t"                   \
    "movl %%eax, " #J4 "(%[p],%[d])\n\t"   \
    "movl %%edx, %[c]\n\t"
#define OSTREVAN_ROWS32_MUL_FOUR OSTREVAN_ROWS32_MUL_PAIR(0, 4) OSTREVAN_ROWS32_MUL_PAIR(8, 12)
// Two limbs of r += a w, K4 and J4 their byte offsets: both products are
// added into r first, each high half taking its carry (h0 in t, h1 in
// edx), and only then c, h0 and the carries between them, in one adc
// chain: the carry c passes from one pair to the next through three
// additions, where limb by limb it would pass through two per limb.
#define OSTREVAN_ROWS32_ADDMUL_PAIR(K4, J4) \
    "movl " #K4 "(%[p]), %%eax\n\t"         \
    "mull %[w]\n\t"                         \
    "addl %%eax, " #K4 "(%[p],%[d])\n\t"    \
    "adcl $0, %%edx\n\t"                    \
    "movl %%edx, %[t]\n\t"                  \
    "movl " #J4 "(%[p]), %%eax\n\t"         \
    "mull %[w]\n\t"                         \
    "addl %%eax, " #J4 "(%[p],%[d])\n\t"    \
    "adcl $0, %%edx\n\t"                    \
    "addl %[c], " #K4 "(%[p],%[d])\n\t"     \
    "adcl %[t], " #J4 "(%[p],%[d])\n\t"     \
    "adcl $0, %%edx\n\t"                    \
    "movl %%edx, %[c]\n\t"
#define OSTREVAN_ROWS32_ADDMUL_FOUR OSTREVAN_ROWS32_ADDMUL_PAIR(0, 4) OSTREVAN_ROWS32_ADDMUL_PAIR(8, 12)
#define OSTREVAN_ROWS32_PRODUCT_ROW(FOUR)                                                \
    __asm__ volatile(OSTREVAN_ROWS32_BLOCKS(FOUR)                                        \
                     : [p] "+&r"(a), [c] "+&r"(carry), "=&a"(lo), "=&d"(hi), [t] "=&r"(t) \
                     : [d] "r"(d), [w] "m"(w), [end] "m"(end)                          \
                     : "cc", "memory")

template <bool kAdds>
inline uint32_t Rows32ProductRow(uint32_t* r, const uint32_t* a, size_t n, uint32_t w, uint32_t carry) {
    const size_t head = n & 3;
    for (size_t i = 0; i < head; ++i) {
        const uint64_t t = uint64_t(a[i]) * w + (kAdds ? r[i] : 0) + carry;
        r[i] = uint32_t(t);
        carry = uint32_t(t >> 32);
    }
    if (n == head) return carry;
    a += head;
    const uint32_t* const end = a + (n - head);
    const ptrdiff_t d = Rows32Distance(a, r + head);
    uint32_t lo, hi, t;
    if constexpr (kAdds) {
        OSTREVAN_ROWS32_PRODUCT_ROW(OSTREVAN_ROWS32_ADDMUL_FOUR);
    } else {
        OSTREVAN_ROWS32_PRODUCT_ROW(OSTREVAN_ROWS32_MUL_FOUR);
    }
    return carry;
}
#undef OSTREVAN_ROWS32_PRODUCT_ROW
#undef OSTREVAN_ROWS32_ADDMUL_FOUR
#undef OSTREVAN_ROWS32_ADDMUL_PAIR
#undef OSTREVAN_ROWS32_MUL_FOUR
#undef OSTREVAN_ROWS32_MUL_PAIR

// r[0..n) = a[0..n) w + carryIn; returns the carry limb.  r may be a.
inline uint32_t Rows32MulRow(uint32_t* r, const uint32_t* a, size_t n, uint32_t w, uint32_t carryIn = 0) {
    return Rows32ProductRow<false>(r, a, n, w, carryIn);
}

// r[0..n) += a[0..n) w; returns the carry limb.
inline uint32_t Rows32AddMulRow(uint32_t* r, const uint32_t* a, size_t n, uint32_t w) {
    return Rows32ProductRow<true>(r, a, n, w, 0);
}

// w[0..n) -= v[0..n) q; returns the borrow limb.
inline uint32_t Rows32SubMulRow(uint32_t* w, const uint32_t* v, size_t n, uint32_t q) {
    uint32_t borrow = 0;
    const size_t head = n & 3;
    for (size_t i = 0; i < head; ++i) {
        const uint64_t t = uint64_t(v[i]) * q + borrow;
        const uint32_t low = uint32_t(t);
        borrow = uint32_t(t >> 32) + (w[i] < low);
        w[i] -= low;
    }
    if (n == head) return borrow;
    v += head;
    const uint32_t* const end = v + (n - head);
    const ptrdiff_t d = Rows32Distance(v, w + head);
    uint32_t lo, hi, t;
// Two limbs of w -= v q, as the adding row's pairs: both products taken
// from w first, then c, h0 and the borrows between them in one chain.
#define OSTREVAN_ROWS32_SUBMUL_PAIR(K4, J4) \
    "movl " #K4 "(%[p]), %%eax\n\t"         \
    "mull %[q]\n\t"                         \
    "subl %%eax, " #K4 "(%[p],%[d])\n\t"    \
    "adcl $0, %%edx\n\t"                    \
    "movl %%edx, %[t]\n\t"                  \
    "movl " #J4 "(%[p]), %%eax\n\t"         \
    "mull %[q]\n\t"                         \
    "subl %%eax, " #J4 "(%[p],%[d])\n\t"    \
    "adcl $0, %%edx\n\t"                    \
    "subl %[c], " #K4 "(%[p],%[d])\n\t"     \
    "sbbl %[t], " #J4 "(%[p],%[d])\n\t"     \
    "adcl $0, %%edx\n\t"                    \
    "movl %%edx, %[c]\n\t"
    __asm__ volatile(
        OSTREVAN_ROWS32_BLOCKS(OSTREVAN_ROWS32_SUBMUL_PAIR(0, 4) OSTREVAN_ROWS32_SUBMUL_PAIR(8, 12))
        : [p] "+&r"(v), [c] "+&r"(borrow), "=&a"(lo), "=&d"(hi), [t] "=&r"(t)
        : [d] "r"(d), [q] "m"(q), [end] "m"(end)
        : "cc", "memory");
#undef OSTREVAN_ROWS32_SUBMUL_PAIR
    return borrow;
}

// floor((hi 2^32 + lo) / d) by divl, the remainder in *rem; hi < d, so the
// quotient fits a limb.  The compiler divides a 64-bit value by a 32-bit one
// through its general 64-by-64-bit routine instead, as it cannot know that
// the quotient fits: twice the time.
inline uint32_t Rows32DivideLimbPair(uint32_t hi, uint32_t lo, uint32_t d, uint32_t* rem) {
    uint32_t q;
    __asm__("divl %[d]" : "=a"(q), "+&d"(hi) : [d] "rm"(d), "a"(lo) : "cc");
    *rem = hi;
    return q;
}

// dest[0..n) = source[0..n) / d from the top limb down, the running
// remainder below d; returns the remainder.  dest may be source.  16 limbs
// by 10^9: 21 ns against 42 ns by the compiler's division (mpn_divrem_1 22
// ns).
inline uint32_t Rows32DivRow(const uint32_t* source, uint32_t* dest, size_t n, uint32_t d) {
    uint32_t r = 0;
    for (size_t i = n; i-- > 0;) dest[i] = Rows32DivideLimbPair(r, source[i], d, &r);
    return r;
}

// r = a op b + carryIn (op "adcl" or "sbbl") over n limbs, carryIn 0 or 1;
// leaves the carry out in `carry`.  r may be a or b.
#define OSTREVAN_ROWS32_CARRY_CHAIN(op)                                                     \
    size_t head = n & 3;                                                                    \
    const size_t blocks = n >> 2;                                                           \
    const ptrdiff_t db = Rows32Distance(a, b), dr = Rows32Distance(a, r);                   \
    uint32_t t;                                                                             \
    __asm__ volatile(                                                                       \
        "btl $0, %[cin]\n\t"                                                                \
        "jecxz 2f\n\t"                                                                      \
        "1:\n\t"                                                                            \
        "movl (%[p]), %[t]\n\t" op " (%[p],%[db]), %[t]\n\t"                                \
        "movl %[t], (%[p],%[dr])\n\t"                                                       \
        "leal 4(%[p]), %[p]\n\t"                                                            \
        "decl %%ecx\n\t"                                                                    \
        "jnz 1b\n\t"                                                                        \
        "2:\n\t"                                                                            \
        "movl %[blocks], %%ecx\n\t"                                                         \
        "jecxz 4f\n\t"                                                                      \
        "3:\n\t"                                                                            \
        "movl (%[p]), %[t]\n\t" op " (%[p],%[db]), %[t]\n\t"                                \
        "movl %[t], (%[p],%[dr])\n\t"                                                       \
        "movl 4(%[p]), %[t]\n\t" op " 4(%[p],%[db]), %[t]\n\t"                              \
        "movl %[t], 4(%[p],%[dr])\n\t"                                                      \
        "movl 8(%[p]), %[t]\n\t" op " 8(%[p],%[db]), %[t]\n\t"                              \
        "movl %[t], 8(%[p],%[dr])\n\t"                                                      \
        "movl 12(%[p]), %[t]\n\t" op " 12(%[p],%[db]), %[t]\n\t"                            \
        "movl %[t], 12(%[p],%[dr])\n\t"                                                     \
        "leal 16(%[p]), %[p]\n\t"                                                           \
        "decl %%ecx\n\t"                                                                    \
        "jnz 3b\n\t"                                                                        \
        "4:\n\t"                                                                            \
        "movl $0, %[t]\n\t"                                                                 \
        "adcl $0, %[t]\n\t"                                                                 \
        : [p] "+&r"(a), [t] "=&r"(t), "+&c"(head)                                          \
        : [db] "r"(db), [dr] "r"(dr), [blocks] "m"(blocks), [cin] "m"(carry)                \
        : "cc", "memory");                                                                  \
    carry = t

// r[0..n) = a + b + carry (0 or 1); returns the carry out.  r may be a or b.
inline uint32_t Rows32AddN(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n, uint32_t carry) {
    OSTREVAN_ROWS32_CARRY_CHAIN("adcl");
    return carry;
}

// r[0..n) = a - b - borrow (0 or 1); returns the borrow out.  r may be a or b.
inline uint32_t Rows32SubN(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n, uint32_t borrow) {
    uint32_t carry = borrow;
    OSTREVAN_ROWS32_CARRY_CHAIN("sbbl");
    return carry;
}
#undef OSTREVAN_ROWS32_CARRY_CHAIN
#undef OSTREVAN_ROWS32_BLOCKS

}  // namespace ostrevan

#endif
