// SPDX-License-Identifier: MIT
// Montgomery reduction by products (montgomery_fast.cpp), on word runs.
#pragma once

#include "limbs/words.h"

namespace ostrevan {

// r[0..n) = a b mod B^n (B = 2^w), n >= 1; r overlaps neither source.
// scratch holds WordsMulLowScratch(n) words.
void WordsMulLow(Word* r, const Word* a, const Word* b, size_t n, Word* scratch);
size_t WordsMulLowScratch(size_t n);

// r[0..n) = a^2 mod B^n, n >= 1, by rows or a whole square when short, else
// by a square of the low part and a half-product; r does not overlap a.  scratch holds
// WordsSqrLowScratch(n) words.
void WordsSqrLow(Word* r, const Word* a, size_t n, Word* scratch);
size_t WordsSqrLowScratch(size_t n);

// r[0..n) = a b mod (B^n - 1), below B^n - 1, for an even n >= 2 and a, b
// of n words, from the residues modulo B^(n/2) - 1 and B^(n/2) + 1 (two
// products of n / 2 words); r overlaps nothing else.  scratch holds
// WordsMulWrappedScratch(n) words.
void WordsMulWrapped(Word* r, const Word* a, const Word* b, size_t n, Word* scratch);
size_t WordsMulWrappedScratch(size_t n);

// inverse[0..n) = -1/m mod B^n for an odd m of n words, minv = -1/m[0]
// mod 2^w; work holds n words.  By rows: n^2 / 2 word products, once per walk.
void WordsNegatedInverse(Word* inverse, const Word* m, size_t n, Word minv, Word* work);

// r[0..n) = t / B^n mod m for t < m B^n (2n words, left alone), by a
// half-product and a product, with inverse from WordsNegatedInverse; r
// overlaps neither t nor the scratch, which holds
// WordsReduceByProductsScratch(n) words.
void WordsReduceByProducts(Word* r, const Word* t, const Word* m, const Word* inverse, size_t n, Word* scratch);
size_t WordsReduceByProductsScratch(size_t n);

}  // namespace ostrevan
