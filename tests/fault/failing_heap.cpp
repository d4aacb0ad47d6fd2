// SPDX-License-Identifier: MIT
// The library's heap, replaced for the allocation-failure tests: the test
// build links every object of the library but its heap, and this file.
#include "failing_heap.h"

#include <stdlib.h>

#include <unordered_set>

#include "number/number.h"

namespace fault {
namespace {

struct HeapState {
    std::unordered_set<const void*> live;
    uint64_t failAt = 0;
    uint64_t attempts = 0;
    uint64_t faults = 0;
    uint64_t foreignReleases = 0;
    size_t scratchLimit = SIZE_MAX;
    uint64_t scratchRefusals = 0;
    size_t largestScratch = 0;
};

HeapState& State() {
    static HeapState state;
    return state;
}

}  // namespace

void FailAllocation(uint64_t k) {
    State().failAt = k;
    State().attempts = 0;
}

void RefuseScratchAbove(size_t bytes) {
    State().scratchLimit = bytes;
    State().largestScratch = 0;
}
size_t LargestScratchAsked() { return State().largestScratch; }
uint64_t ScratchRefusals() { return State().scratchRefusals; }

uint64_t AllocationsSinceArmed() { return State().attempts; }
uint64_t FaultsInjected() { return State().faults; }
size_t LiveBlocks() { return State().live.size(); }
bool IsLive(const void* block) { return State().live.count(block) != 0; }
uint64_t ForeignReleases() { return State().foreignReleases; }

}  // namespace fault

namespace ostrevan {

void* HeapAllocate(size_t bytes) {
    fault::HeapState& state = fault::State();
    if (++state.attempts == state.failAt) {
        ++state.faults;
        return nullptr;
    }
    void* block = malloc(bytes);
    if (block != nullptr) state.live.insert(block);
    return block;
}

void* HeapAllocateScratch(size_t bytes) {
    fault::HeapState& state = fault::State();
    if (bytes > state.largestScratch) state.largestScratch = bytes;
    if (bytes > state.scratchLimit) {
        ++state.scratchRefusals;
        return nullptr;
    }
    return HeapAllocate(bytes);
}

void HeapRelease(void* block) {
    fault::HeapState& state = fault::State();
    if (state.live.erase(block) == 0) {
        ++state.foreignReleases;
        return;  // never handed out here: leave it alone rather than corrupt the C heap
    }
    free(block);
}

}  // namespace ostrevan
