// SPDX-License-Identifier: MIT
// The heap's block calls, declared at the kernel's level: the kernels that
// take scratch of their own (the square root) get it here, without reaching
// up to the number records.  src/number/heap.cpp defines them, and the one
// heap stands behind every block the library takes (numbers, the square
// root's scratch block, the decimal writer's working copy).
#pragma once

#include <stddef.h>

namespace ostrevan {

void* HeapAllocate(size_t bytes);
void HeapRelease(void* block);
// A working block that lives for one call (the fast kernels' scratch), from
// the same heap and given back with HeapRelease.  A method whose block is
// refused takes a variant that needs less, or fails with E_OUTOFMEMORY.
void* HeapAllocateScratch(size_t bytes);

}  // namespace ostrevan
