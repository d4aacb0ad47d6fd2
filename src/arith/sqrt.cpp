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
size_t BlockLimbs(uint32_t n, uint32_t lean) {
    const uint32_t m = n + (n & 1), k = m / 2;
    return size_t(m) + k + LimbsSqrtScratch(k, lean);
}

/*
 * The recursive root wants a normalised radicand of even length, as
 * LimbsSqrt's own scaling makes it: a shifted left by an even 2e bits into
 * X of m = 2k limbs with X's top limb at least 2^30 (the leading zeros of
 * a's top limb rounded down to even, and a whole zero limb below when a's
 * length is odd, e gaining 16).  Then floor(sqrt(a)) = floor(sqrt(X)) / 2^e,
 * taken by one right shift of the k-limb root.  Returns the root's
 * significant limbs; block holds BlockLimbs(n, lean) limbs.
 */
uint32_t RecursiveRoot(const Limb* a, Limb* dest, uint32_t n, Limb* block, uint32_t lean) {
    const bool odd = (n & 1) != 0;
    const uint32_t m = odd ? n + 1 : n, k = m / 2;
    Limb* x = block;
    Limb* root = x + m;
    Limb* scratch = root + k;

    const uint32_t shift = (32 - LimbBitLength(a[n - 1])) & 0xFE;
    if (odd) x[0] = 0;
    LimbsShl(a, x + (odd ? 1 : 0), n, shift);  // no bits leave the top
    LimbsSqrtRecursive(x, root, k, scratch, lean);
    const uint32_t unscale = shift / 2 + (odd ? 16 : 0);
    return LimbsUsed(dest, LimbsShr(root, dest, k, unscale));
}

// The root of a radicand above the word roots into dest, or 0 when a
// working block was wanted and could not be had, not even for the lean ways
// (runs.h), which need less.  blockLimbs is BlockLimbs(n, 0), or 0 for the
// eight-word root.
uint32_t Root(const Limb* a, Limb* dest, uint32_t n, size_t blockLimbs) {
    if (n <= 2 * kSqrtWordsLimbs) return LimbsSqrtEightWords(a, dest, n);
    if (blockLimbs <= kStackBlockLimbs) {
        Limb block[kStackBlockLimbs];
        return RecursiveRoot(a, dest, n, block, 0);
    }
    for (uint32_t lean = 0; lean <= 2; ++lean) {
        auto* block = static_cast<Limb*>(HeapAllocateScratch(BlockLimbs(n, lean) * sizeof(Limb)));
        if (block == nullptr) continue;
        const uint32_t used = RecursiveRoot(a, dest, n, block, lean);
        HeapRelease(block);
        return used;
    }
    return 0;
}

}  // namespace

// The root of an n-limb number has at most ceil(n / 2) limbs, and the kernel
// returns its exact length, so the result is allocated once at that bound
// and needs no normalising.  Short radicands need no heap beyond the
// result, and a root that needs none cannot fail, so it may take over the
// slot's old occupant (the heap's two calls cost half of a one-limb root).
// When the recursive root's heap block cannot be had, its lean ways try
// with less; a radicand that gets none of them fails with E_OUTOFMEMORY:
// the Newton iteration on long divisions, which would need less still,
// takes 30 times as long at 300 limbs already and hundreds of times further
// up.
HRESULT OSTREVAN_CALL Sqrt(BigNumber* self, BigNumber** result) {
    if (self->Sign < 0) return E_INVALIDARG;
    BigNumber* root = nullptr;
    const uint32_t n = uint32_t(self->Used);
    if (n < kRecursiveSqrtLimbs) {  // the word roots, which cannot fail
        HRESULT hr = AllocResultNumber(&root, result, (n + 1) / 2, self, self);
        if (hr != S_OK) return hr;
        root->Used = int32_t(LimbsSqrtWords(self->Limbs, root->Limbs, n));
        StoreResult(result, root);
        return S_OK;
    }
    const size_t blockLimbs = n <= 2 * kSqrtWordsLimbs ? 0 : BlockLimbs(n, 0);
    const bool needsNoHeap = blockLimbs <= kStackBlockLimbs;
    HRESULT hr = needsNoHeap ? AllocResultNumber(&root, result, (n + 1) / 2, self, self)
                             : AllocNumber(&root, (n + 1) / 2);
    if (hr != S_OK) return hr;
    const uint32_t used = Root(self->Limbs, root->Limbs, n, blockLimbs);
    if (used == 0) {  // the recursive root could not get its block
        Release(root);
        return E_OUTOFMEMORY;
    }
    root->Used = int32_t(used);
    StoreResult(result, root);
    return S_OK;
}

}  // namespace ostrevan
