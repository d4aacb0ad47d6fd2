// SPDX-License-Identifier: MIT
// Quotients by an odd number modulo B^n (B = 2^w), on word runs
// (quotient_low.cpp): the division the even moduli's walk lifts its
// residues with.
#pragma once

#include "limbs/words.h"

namespace ostrevan {

// q[0..n) = a / o mod B^n for an odd o of lenO >= 1 words (only the low
// min(lenO, n) are read), by rows: one word product per word of q and of
// o, n min(lenO, n) at most.  a (n words) is left alone; work holds n words
// and overlaps nothing else, nor does q.
void WordsDivideLow(Word* q, const Word* a, const Word* o, size_t lenO, size_t n, Word* work);

// y[0..n) = 1 / o mod B^n for an odd o of n words, by Newton's iteration on
// the low half-products, about three half-products of n words; y overlaps
// nothing.  scratch holds WordsInverseLowScratch(n) words.
void WordsInverseLow(Word* y, const Word* o, size_t n, Word* scratch);
size_t WordsInverseLowScratch(size_t n);

// Whether a / o mod B^n for a few a (lenO words of o) is cheaper by the
// rows of WordsDivideLow than by the inverse and a half-product each.
bool WordsDivideLowByRows(size_t lenO, size_t n);

}  // namespace ostrevan
