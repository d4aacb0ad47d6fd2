// SPDX-License-Identifier: MIT
// The rows chosen at load: the BMI2/ADX copy exactly where the build carries
// it, the processor has both extensions and OSTREVAN_CPU=portable is not set.
// The test command runs every test both ways, so that each copy is checked.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "limbs/row_choice.h"

namespace ostrevan {
namespace {

TEST(RowChoice, FollowsTheProcessorAndTheEnvironment) {
    const char* cpu = getenv("OSTREVAN_CPU");
    const bool forcedPortable = cpu != nullptr && strcmp(cpu, "portable") == 0;
#if defined(OSTREVAN_CHOOSE_ROWS)
    const bool processorHasThem = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("adx");
    const Rows expected = processorHasThem && !forcedPortable ? Rows::kBmi2Adx : Rows::kPortable;
#else
    const Rows expected = Rows::kPortable;
#endif
    EXPECT_EQ(ChosenRows(), expected) << "OSTREVAN_CPU=" << (cpu ? cpu : "(unset)");
}

}  // namespace
}  // namespace ostrevan
