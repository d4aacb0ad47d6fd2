// SPDX-License-Identifier: MIT
// Seeded operands for randomised checks against the GMP oracle.  The limbs
// are carry-hostile: long runs of all-ones and all-zero bits, as GMP's own
// tests make them, so carries and borrows ripple all the way.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ostrevan.h"

namespace host {

// The seed comes from OSTREVAN_SEED when set, else from a fixed default.
uint64_t TestSeed();

class OperandSource {
public:
    explicit OperandSource(uint64_t seed = TestSeed()) : seed_(seed), rng_(seed) {}
    uint64_t seed() const { return seed_; }
    // A trace line for failure messages: the seed to replay with.
    std::string Replay() const { return "OSTREVAN_SEED=" + std::to_string(seed_); }

    uint32_t Below(uint32_t bound) { return uint32_t(rng_() % bound); }
    bool Coin() { return (rng_() & 1) != 0; }
    Limb AnyLimb() { return Limb(rng_()); }
    // A limb of one of the shapes that break carries: 0, all ones, 1, the top
    // bit alone, runs of bits, or plain random.
    Limb HostileLimb();
    // A run of ones between two random bit positions.
    Limb HostileLimbRun();
    // n limbs, top limb non-zero: mixtures of runs of 0 and 0xFFFFFFFF limbs,
    // bit runs and random limbs, with top limbs of 1 and 0xFFFFFFFF favoured.
    std::vector<Limb> Magnitude(uint32_t n);
    // A word operand of every shape in both readings: 0, 1, all ones, the
    // extremes of the signed reading, `near` and its neighbours and its
    // negation (quotients of 1 and 0, differences of 0), carry-hostile and
    // random words.
    Limb WordNear(Limb near);
    // A length from 1 to maxLimbs, short lengths favoured.
    uint32_t Length(uint32_t maxLimbs);

private:
    uint64_t seed_;
    std::mt19937_64 rng_;
};

}  // namespace host
