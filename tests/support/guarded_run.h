// SPDX-License-Identifier: MIT
// A destination run for kernel tests with guard limbs on both sides, filled
// with a marker, so that a routine writing one limb too many (or too few) is
// caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan.h"

namespace kernel {

constexpr Limb kGuard = 0xDEADBEEFu;
constexpr size_t kGuardLimbs = 4;

class GuardedRun {
public:
    // size limbs of room, each holding the marker until written.
    explicit GuardedRun(size_t size) : limbs_(size + 2 * kGuardLimbs, kGuard), size_(size) {}
    GuardedRun(std::vector<Limb> initial) : GuardedRun(initial.size()) {
        for (size_t i = 0; i < initial.size(); ++i) data()[i] = initial[i];
    }
    Limb* data() { return limbs_.data() + kGuardLimbs; }
    Limb operator[](size_t i) const { return limbs_[kGuardLimbs + i]; }
    size_t size() const { return size_; }
    std::vector<Limb> Prefix(size_t n) const {
        return std::vector<Limb>(limbs_.begin() + kGuardLimbs, limbs_.begin() + kGuardLimbs + n);
    }
    // The guards are intact and limbs from `written` on still hold the marker.
    ::testing::AssertionResult WroteOnly(size_t written) const {
        for (size_t i = 0; i < limbs_.size(); ++i) {
            bool inside = i >= kGuardLimbs && i < kGuardLimbs + written;
            if (!inside && limbs_[i] != kGuard) {
                return ::testing::AssertionFailure()
                       << "limb " << (long(i) - long(kGuardLimbs)) << " written outside the first " << written;
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::vector<Limb> limbs_;
    size_t size_;
};

}  // namespace kernel
