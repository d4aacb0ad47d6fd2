// SPDX-License-Identifier: MIT
// The carry chain of the limb adders: a + b (or a - b) over the limbs two
// runs have in common, the carry entering clear.  Inline, so that a sum of
// two numbers of one length runs it straight from the method.
//
// On x86-64 the common words run through adc (or sbb) in inline assembly.
// The three runs are addressed from their ends by one index that climbs
// from -words to 0, so a step moves one register; lea moves it and dec
// counts the steps, neither touching the carry flag, and jrcxz skips an
// empty phase without a flag test.  The words % 4 words below the first
// block go one at a time, the rest four to a step; the carry enters clear
// and leaves through setc.  On a sum of 64 limbs this chain, entered
// straight from the kernel, takes 0.75 of the time of the word adder's
// general entry (which takes a carry in and sets up three pointers) and
// matches mpn_add_n from 16 limbs up.  Other builds keep the word adder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "limbs/words.h"
#include "ostrevan.h"

namespace ostrevan {

#if defined(__x86_64__)
// r = a op b over `words` words (0 allowed), the carry entering clear;
// "adc" adds, "sbb" subtracts.  Returns the carry (or borrow) out.
#define OSTREVAN_WORD_RUN_CARRY_CHAIN(op)                                                                \
    size_t head = words & 3;                                                                             \
    const size_t blocks = words >> 2;                                                                    \
    ptrdiff_t i = -ptrdiff_t(words);                                                                     \
    a += words;                                                                                          \
    b += words;                                                                                          \
    r += words;                                                                                          \
    uint64_t t;                                                                                          \
    unsigned char carry;                                                                                 \
    __asm__ volatile(                                                                                    \
        "xor %k[t], %k[t]\n\t"                                                                         \
        "jrcxz 2f\n\t"                                                                                   \
        "1:\n\t"                                                                                         \
        "mov (%[a],%[i],8), %[t]\n\t" op " (%[b],%[i],8), %[t]\n\t"                                    \
        "mov %[t], (%[r],%[i],8)\n\t"                                                                   \
        "lea 1(%[i]), %[i]\n\t"                                                                          \
        "dec %%rcx\n\t"                                                                                  \
        "jnz 1b\n\t"                                                                                     \
        "2:\n\t"                                                                                         \
        "mov %[blocks], %%rcx\n\t"                                                                       \
        "jrcxz 4f\n\t"                                                                                   \
        "3:\n\t"                                                                                         \
        "mov (%[a],%[i],8), %[t]\n\t" op " (%[b],%[i],8), %[t]\n\t"                                     \
        "mov %[t], (%[r],%[i],8)\n\t"                                                                   \
        "mov 8(%[a],%[i],8), %[t]\n\t" op " 8(%[b],%[i],8), %[t]\n\t"                                   \
        "mov %[t], 8(%[r],%[i],8)\n\t"                                                                  \
        "mov 16(%[a],%[i],8), %[t]\n\t" op " 16(%[b],%[i],8), %[t]\n\t"                                 \
        "mov %[t], 16(%[r],%[i],8)\n\t"                                                                 \
        "mov 24(%[a],%[i],8), %[t]\n\t" op " 24(%[b],%[i],8), %[t]\n\t"                                 \
        "mov %[t], 24(%[r],%[i],8)\n\t"                                                                 \
        "lea 4(%[i]), %[i]\n\t"                                                                          \
        "dec %%rcx\n\t"                                                                                  \
        "jnz 3b\n\t"                                                                                     \
        "4:\n\t"                                                                                         \
        "setc %[c]\n\t"                                                                                  \
        : [i] "+r"(i), [t] "=&r"(t), [c] "=r"(carry), "+c"(head)                       \
        : [a] "r"(a), [b] "r"(b), [r] "r"(r), [blocks] "r"(blocks)                                       \
        : "cc", "memory");                                                                               \
    return carry != 0

inline bool AddWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    OSTREVAN_WORD_RUN_CARRY_CHAIN("adc");
}

inline bool SubWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    OSTREVAN_WORD_RUN_CARRY_CHAIN("sbb");
}
#else
inline bool AddWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    return WordsAddN(r, a, b, words) != 0;
}

inline bool SubWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    return WordsSubN(r, a, b, words) != 0;
}
#endif

// Whether a run of n limbs has a limb above its last whole word.
inline bool HasOddLimb(uint32_t n) { return n % kLimbsPerWord != 0; }

// dest[0..lenB - 1] = a + b over the common limbs, an odd top limb done as
// a limb; returns the carry (or borrow).  dest may be a or b.
inline bool AddCommonLimbs(const Limb* a, const Limb* b, Limb* dest, uint32_t lenB) {
    const uint32_t words = lenB / kLimbsPerWord;
    bool carry = AddWordRuns(LimbsAsWords(dest), LimbsAsWords(a), LimbsAsWords(b), words);
    if (HasOddLimb(lenB)) {
        const uint32_t i = lenB - 1;
        DblLimb s = DblLimb(a[i]) + b[i] + carry;
        dest[i] = Limb(s);
        carry = (s >> 32) != 0;
    }
    return carry;
}

inline bool SubCommonLimbs(const Limb* a, const Limb* b, Limb* dest, uint32_t lenB) {
    const uint32_t words = lenB / kLimbsPerWord;
    bool borrow = SubWordRuns(LimbsAsWords(dest), LimbsAsWords(a), LimbsAsWords(b), words);
    if (HasOddLimb(lenB)) {
        const uint32_t i = lenB - 1;
        DblLimb d = DblLimb(a[i]) - b[i] - borrow;
        dest[i] = Limb(d);
        borrow = (d >> 32) != 0;
    }
    return borrow;
}

}  // namespace ostrevan
