// Integer square root of a non-negative number.
#include <string.h>

#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {
namespace {

// Radicands of at least this many limbs take the recursive root; a single
// limb LimbsSqrt's one double square root.  Measured with
// bench/sqrt_bench.cpp: the recursive root beats the Newton iteration at
// every length from 2 limbs (2x at 2 to 4 limbs, 6x at 32, 13x at 63).
constexpr uint32_t kRecursiveSqrtLimbs = 2;

/*
 * The recursive root wants a normalised radicand of even length, as
 * LimbsSqrt's own scaling makes it: a shifted left by an even 2e bits into
 * X of m = 2k limbs with X's top limb at least 2^30 (the leading zeros of
 * a's top limb rounded down to even, and a whole zero limb below when a's
 * length is odd, e gaining 16).  Then floor(sqrt(a)) = floor(sqrt(X)) / 2^e,
 * taken by one right shift of the k-limb root.  Returns the root's
 * significant limbs, or 0 when the working block cannot be had.
 */
uint32_t RecursiveRoot(const Limb* a, Limb* dest, uint32_t n) {
    const bool odd = (n & 1) != 0;
    const uint32_t m = odd ? n + 1 : n, k = m / 2;
    const size_t limbs = size_t(m) + k + LimbsSqrtScratch(k);
    auto* block = static_cast<Limb*>(HeapAllocate(limbs * sizeof(Limb)));
    if (block == nullptr) return 0;
    Limb* x = block;
    Limb* root = x + m;
    Limb* scratch = root + k;

    const uint32_t shift = (32 - LimbBitLength(a[n - 1])) & 0xFE;
    if (odd) x[0] = 0;
    LimbsShl(a, x + (odd ? 1 : 0), n, shift);  // no bits leave the top
    LimbsSqrtRecursive(x, root, k, scratch);
    const uint32_t unscale = shift / 2 + (odd ? 16 : 0);
    const uint32_t len = LimbsUsed(dest, LimbsShr(root, dest, k, unscale));
    HeapRelease(block);
    return len;
}

}  // namespace

// The root of an n-limb number has at most ceil(n / 2) limbs, and the kernel
// returns its exact length, so the result is allocated once at that bound
// and needs no normalising.  Without the recursive root's working block the
// Newton iteration runs; only its own failure is reported.
HRESULT OSTREVAN_CALL Sqrt(BigNumber* self, BigNumber** result) {
    if (self->Sign < 0) return E_INVALIDARG;
    BigNumber* root = nullptr;
    const uint32_t n = uint32_t(self->Used);
    HRESULT hr = AllocNumber(&root, (n + 1) / 2);
    if (hr != S_OK) return hr;
    uint32_t used = 0;
    if (n >= kRecursiveSqrtLimbs) used = RecursiveRoot(self->Limbs, root->Limbs, n);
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
