// Integer square root of a non-negative number.
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// The root of an n-limb number has at most ceil(n / 2) limbs, and the kernel
// returns its exact length, so the result is allocated once at that bound
// and needs no normalising.
HRESULT OSTREVAN_CALL Sqrt(BigNumber* self, BigNumber** result) {
    if (self->Sign < 0) return E_INVALIDARG;
    BigNumber* root = nullptr;
    HRESULT hr = AllocNumber(&root, (uint32_t(self->Used) + 1) / 2);
    if (hr != S_OK) return hr;
    uint32_t used = LimbsSqrt(self->Limbs, root->Limbs, uint32_t(self->Used));
    if (used == 0) {  // the kernel could not get its scratch block
        Release(root);
        return E_OUTOFMEMORY;
    }
    root->Used = int32_t(used);
    StoreResult(result, root);
    return S_OK;
}

}  // namespace ostrevan
