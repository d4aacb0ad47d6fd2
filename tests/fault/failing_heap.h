// SPDX-License-Identifier: MIT
// A heap for the allocation-failure tests: it stands in for the library's
// own heap (HeapAllocate/HeapRelease), keeps every live block in a set, and
// can be told to fail one allocation, counted from the moment it is armed,
// or to refuse the scratch blocks above a size.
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

// From now on every scratch block (HeapAllocateScratch) of more than
// `bytes` bytes is refused, as a host under a memory limit refuses the large
// ones; 0 refuses every scratch block, SIZE_MAX none (the start).  Numbers
// are not affected.  Refusals do not count as injected faults.
void RefuseScratchAbove(size_t bytes);
// Scratch blocks refused since the process started.
uint64_t ScratchRefusals();
// The largest scratch block asked for (granted or not) since the last
// RefuseScratchAbove.
size_t LargestScratchAsked();

size_t LiveBlocks();
bool IsLive(const void* block);
// Releases of a block this heap never handed out, or handed out and already
// took back: a double release, or a release of a shared constant.
uint64_t ForeignReleases();

}  // namespace fault
