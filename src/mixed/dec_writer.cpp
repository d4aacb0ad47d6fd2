// Decimal text output of the magnitude, without sign or terminator.
//
// A working copy of the limbs is divided by 10 in place, one digit per pass,
// least significant digit first; the run shrinks by a limb whenever its top
// limb drops to zero, and the copy is spent when a pass on a single limb
// leaves 0.  The digits go into the buffer as they come while there is room,
// and are reversed once the count is known to fit.
#include <string.h>

#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static void Reverse(char* text, int32_t count) {
    for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

HRESULT OSTREVAN_CALL ToDec(BigNumber *self, char *buffer, int32_t *length) {
    if (length == nullptr) return E_INVALIDARG;
    uint32_t used = uint32_t(self->Used);
    BigNumber* work;
    HRESULT hr = AllocNumber(&work, used);
    if (hr != S_OK) return hr;  // the count is left as it was
    memcpy(work->Limbs, self->Limbs, used * sizeof(Limb));

    int32_t capacity = *length;  // signed: a negative capacity stores nothing
    int32_t count = 0;
    uint32_t m = used;
    for (;;) {
        Limb r = LimbsDivLimbInPlace(work->Limbs, m, 10);
        if (buffer != nullptr && count < capacity) buffer[count] = char('0' + r);
        ++count;
        if (work->Limbs[m - 1] != 0) continue;
        if (m == 1) break;  // the quotient is 0
        --m;
    }
    Release(work);

    *length = count;
    if (buffer == nullptr || capacity < count) return E_INVALIDARG;
    Reverse(buffer, count);
    return S_OK;
}

}  // namespace ostrevan
