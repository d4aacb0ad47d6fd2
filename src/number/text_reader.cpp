// Numbers from decimal and hexadecimal text: not built yet.
#include "number/number.h"

extern "C" HRESULT OSTREVAN_CALL BigNumberFromPChar(BigNumber**, const void*, int32_t, int32_t, OstrevanFlag,
                                                    OstrevanFlag) noexcept {
    return E_INVALIDARG;
}
