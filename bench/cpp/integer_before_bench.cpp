// SPDX-License-Identifier: MIT
// The operations with the C++ interface as it was before its Integers
// counted their own owners: that header, taken from git by CMake, lives in a
// namespace of its own here so that both interfaces share one binary.
#define ostrevan ostrevan_before
#include "ostrevan_before.hpp"
#undef ostrevan

#include "operations.h"

namespace cpp_bench {
void RegisterBefore(void (*add)(const char*, const char*, void (*)(benchmark::State&, uint32_t))) {
    using Ops = Operations<ostrevan_before::Integer>;
    add("Add", "before", Ops::Add);
    add("Mul", "before", Ops::Mul);
    add("Mod", "before", Ops::Mod);
    add("ModSmaller", "before", Ops::ModSmaller);
    add("Shift", "before", Ops::Shift);
    add("Accumulate", "before", Ops::Accumulate);
    add("Copy", "before", Ops::Copy);
    add("ToBase10", "before", Ops::ToText<10>);
    add("ToBase36", "before", Ops::ToText<36>);
    add("FromBase10", "before", Ops::FromText<10>);
    add("FromBase36", "before", Ops::FromText<36>);
    add("FromBase2", "before", Ops::FromText<2>);
    add("FromBase16", "before", Ops::FromText<16>);
}
}  // namespace cpp_bench
