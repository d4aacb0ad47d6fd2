// SPDX-License-Identifier: MIT
// Integer square root of a non-negative number.
#include <string.h>

#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {
namespace {

// Radicands of at least this many limbs take the recursive root; shorter
// ones the word roots, which need no scratch (those of five to eight words
// the eight-word root: half the time of the recursive root there).
constexpr uint32_t kRecursiveSqrtLimbs = kSqrtWordsLimbs + 1;

// The recursive root's working block sits on the stack while it fits in
// this many limbs (4 KiB: radicands up to about 290 limbs), on the heap
// above.  Measured with bench/sqrt_bench.cpp, a heap block at every length
// costs 2 to 8% of the whole root from 12 to 256 limbs.
constexpr size_t kStackBlockLimbs = 1024;

// Limbs of the recursive root's working block for an n-limb radicand.
size_t BlockLimbs(uint32_t n) {
    const uint32_t m = n + (n & 1), k = m / 2;
    return size_t(m) + k + LimbsSqrtScratch(k);
}

/*
 * The recursive root wants a normalised radicand of even length, as
 * LimbsSqrt's own scaling makes it: a shifted left by an even 2e bits into
 * X of m = 2k limbs with X's top limb at least 2^30 (the leading zeros of
 * a's top limb rounded down to even, and a whole zero limb below when a's
 * length is odd, e gaining 16).  Then floor(sqrt(a)) = floor(sqrt(X)) / 2^e,
 * taken by one right shift of the k-limb root.  Returns the root's
 * significant limbs; block holds BlockLimbs(n) limbs.
 */
uint32_t RecursiveRoot(const Limb* a, Limb* dest, uint32_t n, Limb* block) {
    const bool odd = (n & 1) != 0;
    const uint32_t m = odd ? n + 1 : n, k = m / 2;
    Limb* x = block;
    Limb* root = x + m;
    Limb* scratch = root + k;

    const uint32_t shift = (32 - LimbBitLength(a[n - 1])) & 0xFE;
    if (odd) x[0] = 0;
    LimbsShl(a, x + (odd ? 1 : 0), n, shift);  // no bits leave the top
    LimbsSqrtRecursive(x, root, k, scratch);
    const uint32_t unscale = shift / 2 + (odd ? 16 : 0);
    return LimbsUsed(dest, LimbsShr(root, dest, k, unscale));
}

// The root into dest, or 0 when a working block was wanted and could not be
// had.
uint32_t Root(const Limb* a, Limb* dest, uint32_t n) {
    if (n < kRecursiveSqrtLimbs) return LimbsSqrtWords(a, dest, n);
    if (n <= 2 * kSqrtWordsLimbs) return LimbsSqrtEightWords(a, dest, n);
    const size_t limbs = BlockLimbs(n);
    if (limbs <= kStackBlockLimbs) {
        Limb block[kStackBlockLimbs];
        return RecursiveRoot(a, dest, n, block);
    }
    auto* block = static_cast<Limb*>(HeapAllocate(limbs * sizeof(Limb)));
    if (block == nullptr) return 0;
    const uint32_t used = RecursiveRoot(a, dest, n, block);
    HeapRelease(block);
    return used;
}

}  // namespace

// The root of an n-limb number has at most ceil(n / 2) limbs, and the kernel
// returns its exact length, so the result is allocated once at that bound
// and needs no normalising.  Short radicands need no heap beyond the
// result, and a root that needs none cannot fail, so it may take over the
// slot's old occupant (the heap's two calls cost half of a one-limb root);
// without the recursive root's heap block the Newton iteration runs, and
// only its own failure is reported.
HRESULT OSTREVAN_CALL Sqrt(BigNumber* self, BigNumber** result) {
    if (self->Sign < 0) return E_INVALIDARG;
    BigNumber* root = nullptr;
    const uint32_t n = uint32_t(self->Used);
    const bool needsNoHeap = n < kRecursiveSqrtLimbs || BlockLimbs(n) <= kStackBlockLimbs;
    HRESULT hr = needsNoHeap ? AllocResultNumber(&root, result, (n + 1) / 2, self, self)
                             : AllocNumber(&root, (n + 1) / 2);
    if (hr != S_OK) return hr;
    uint32_t used = Root(self->Limbs, root->Limbs, n);
    if (used == 0) used = LimbsSqrt(self->Limbs, root->Limbs, n);
    if (used == 0) {  // the kernel could not get its scratch block
        Release(root);
        return E_OUTOFMEMORY;
    }
    root->Used = int32_t(used);
    StoreResult(result, root);
    return S_OK;
}

}  // namespace ostrevan
