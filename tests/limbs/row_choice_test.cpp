// SPDX-License-Identifier: MIT
// The rows chosen at load: the BMI2/ADX copy exactly where the build carries
// it, the processor has both extensions and OSTREVAN_CPU=portable is not set.
// The test command runs every test both ways, so that each copy is checked.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#if defined(__x86_64__)
#  include <cpuid.h>
#endif

#include "limbs/row_choice.h"

namespace ostrevan {
namespace {

#if defined(__x86_64__)
// cpuid leaf 7: EBX bit 8 BMI2, bit 19 ADX.
bool ProcessorHasBmi2AndAdx() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx >> 8 & 1) && (ebx >> 19 & 1);
}
#endif

TEST(RowChoice, FollowsTheProcessorAndTheEnvironment) {
    const char* cpu = getenv("OSTREVAN_CPU");
    const bool forcedPortable = cpu != nullptr && strcmp(cpu, "portable") == 0;
#if defined(OSTREVAN_CHOOSE_ROWS)
    const Rows expected = ProcessorHasBmi2AndAdx() && !forcedPortable ? Rows::kBmi2Adx : Rows::kPortable;
#else
    const Rows expected = Rows::kPortable;
#endif
    EXPECT_EQ(ChosenRows(), expected) << "OSTREVAN_CPU=" << (cpu ? cpu : "(unset)");
}

}  // namespace
}  // namespace ostrevan
