// Numbers from little-endian two's-complement byte strings: not built yet.
#include "number/number.h"

extern "C" HRESULT OSTREVAN_CALL BigNumberFromPByte(BigNumber**, const uint8_t*, int32_t, OstrevanFlag) noexcept {
    return E_INVALIDARG;
}
