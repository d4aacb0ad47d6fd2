// SPDX-License-Identifier: MIT
// Addition and subtraction of limb runs.
//
// Both run in three phases from the least significant limb up: over the
// shorter operand's limbs the two limbs and the carry (or borrow) combine;
// then the carry ripples into the longer operand only while it lives; then
// the rest of the longer operand is copied as a block.
//
// The phases step a word (two limbs on x86-64) at a time: the common limbs
// through one carry chain, the ripple a word per step.  An odd limb left at
// the top of either phase is done as a limb, so no phase reads or writes past
// its own limbs.  Every word is read before the word of the same index in the
// destination is written, so a destination may be the longer source itself.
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
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

// Whether a run of n limbs has a limb above its last whole word.
static inline bool HasOddLimb(uint32_t n) { return n % kLimbsPerWord != 0; }

// Adds 1 to a[from..len - 1] into dest while the carry lives, then copies the
// rest; returns the carry out of the top.
static bool RippleCarry(const Limb* a, Limb* dest, uint32_t from, uint32_t len, bool carry) {
    uint32_t i = from;
    for (; carry && i + kLimbsPerWord <= len; i += kLimbsPerWord) {
        Word s = LimbsAsWords(a + i)[0] + 1;
        LimbsAsWords(dest + i)[0] = s;
        carry = s == 0;
    }
    if (carry && i < len) {
        Limb s = a[i] + 1;
        dest[i] = s;
        carry = s == 0;
        ++i;
    }
    if (i < len && dest != a) memmove(dest + i, a + i, (len - i) * sizeof(Limb));
    return carry;
}

static bool RippleBorrow(const Limb* a, Limb* dest, uint32_t from, uint32_t len, bool borrow) {
    uint32_t i = from;
    for (; borrow && i + kLimbsPerWord <= len; i += kLimbsPerWord) {
        Word x = LimbsAsWords(a + i)[0];
        LimbsAsWords(dest + i)[0] = x - 1;
        borrow = x == 0;
    }
    if (borrow && i < len) {
        borrow = a[i] == 0;
        dest[i] = a[i] - 1;
        ++i;
    }
    if (i < len && dest != a) memmove(dest + i, a + i, (len - i) * sizeof(Limb));
    return borrow;
}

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

static inline bool AddWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    OSTREVAN_WORD_RUN_CARRY_CHAIN("adc");
}

static inline bool SubWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    OSTREVAN_WORD_RUN_CARRY_CHAIN("sbb");
}
#else
static inline bool AddWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    return WordsAddN(r, a, b, words) != 0;
}

static inline bool SubWordRuns(Word* r, const Word* a, const Word* b, size_t words) {
    return WordsSubN(r, a, b, words) != 0;
}
#endif

// dest[0..lenB - 1] = a + b over the common limbs; returns the carry.
static bool AddCommon(const Limb* a, const Limb* b, Limb* dest, uint32_t lenB) {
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

static bool SubCommon(const Limb* a, const Limb* b, Limb* dest, uint32_t lenB) {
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

bool LimbsAdd(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    bool carry = AddCommon(a, b, dest, lenB);
    // equal lengths leave nothing to ripple into: short sums skip the call
    if (lenA != lenB) carry = RippleCarry(a, dest, lenB, lenA, carry);
    dest[lenA] = carry;
    return carry;
}

bool LimbsAddLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    Limb s = a[0] + w;
    dest[0] = s;
    bool carry = RippleCarry(a, dest, 1, len, s < w);
    dest[len] = carry;
    return carry;
}

bool LimbsAddLimbInPlace(Limb* a, Limb w, uint32_t len) {
    Limb s = a[0] + w;
    a[0] = s;
    bool carry = RippleCarry(a, a, 1, len, s < w);
    if (carry) a[len] = 1;
    return carry;
}

bool LimbsAddInPlace(Limb* a, const Limb* b, uint32_t lenA, uint32_t lenB) {
    bool carry = AddCommon(a, b, a, lenB);
    carry = RippleCarry(a, a, lenB, lenA, carry);
    if (carry) a[lenA] = 1;
    return carry;
}

bool LimbsSub(const Limb* a, const Limb* b, Limb* dest, uint32_t lenA, uint32_t lenB) {
    bool borrow = SubCommon(a, b, dest, lenB);
    if (lenA == lenB) return borrow;
    return RippleBorrow(a, dest, lenB, lenA, borrow);
}

bool LimbsSubLimb(const Limb* a, Limb w, Limb* dest, uint32_t len) {
    Limb d = a[0] - w;
    dest[0] = d;
    return RippleBorrow(a, dest, 1, len, a[0] < w);
}

// Doubling is source + source through the adder's carry chain.
uint32_t LimbsShlOne(const Limb* source, Limb* dest, uint32_t len) {
    if (!AddCommon(source, source, dest, len)) return len;
    dest[len] = 1;
    return len + 1;
}

}  // namespace ostrevan
