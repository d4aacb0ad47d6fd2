// SPDX-License-Identifier: MIT
// A heap for the allocation-failure tests: it stands in for the library's
// own heap (HeapAllocate/HeapRelease), keeps every live block in a set, and
// can be told to fail one allocation, counted from the moment it is armed.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace fault {

// From now on, the k-th allocation (k >= 1) returns null; k = 0 disarms.
// Either way the count of allocations restarts at 0.
void FailAllocation(uint64_t k);
// Allocations asked for since the last FailAllocation, the failed one included.
uint64_t AllocationsSinceArmed();
// Allocations failed on purpose since the process started.
uint64_t FaultsInjected();

size_t LiveBlocks();
bool IsLive(const void* block);
// Releases of a block this heap never handed out, or handed out and already
// took back: a double release, or a release of a shared constant.
uint64_t ForeignReleases();

}  // namespace fault
