// SPDX-License-Identifier: MIT
// The shared constants: static, never counted, never freed, never written.
#include "number/number.h"

namespace ostrevan {

const BigNumber ZeroNumber = {&BigNumberMethods, -1, 0, 0, 1, {0}};
const BigNumber OneNumber = {&BigNumberMethods, -1, 0, 0, 1, {1}};
const BigNumber MinusOneNumber = {&BigNumberMethods, -1, 0, -1, 1, {1}};

}  // namespace ostrevan
