// SPDX-License-Identifier: MIT
// The heap behind every block of the library: the C library's allocator.
#include <stdlib.h>

#include "number/number.h"

namespace ostrevan {

void* HeapAllocate(size_t bytes) { return malloc(bytes); }

void HeapRelease(void* block) { free(block); }

void* HeapAllocateScratch(size_t bytes) { return malloc(bytes); }

}  // namespace ostrevan
