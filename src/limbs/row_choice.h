// SPDX-License-Identifier: MIT
// Which rows the products, the Montgomery reduction and the long division
// run on this processor.
//
// An x86-64 build carries two copies of the routines whose rows have
// mulx/adcx/adox assembly (words.h says how they are compiled): the
// BMI2/ADX copy, which dies with an illegal instruction on processors
// without those extensions (before Broadwell and Zen), and the portable
// copy.  The choice between them is made once, while the library loads,
// from cpuid, and never changes afterwards: the names words.h and limbs.h
// declare for these routines call the chosen copy through tables written
// by that choice.  OSTREVAN_CPU=portable in the environment at load forces
// the portable copy (the tests run both that way).  Builds with one copy
// (i386, or x86-64 configured with OSTREVAN_X86_64_ADX=OFF) define the
// routines directly and choose nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ostrevan.h"

namespace ostrevan {

enum class Rows { kPortable, kBmi2Adx };

// The rows this process runs; for the kernel tests.
Rows ChosenRows();

}  // namespace ostrevan
