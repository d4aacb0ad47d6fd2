// SPDX-License-Identifier: MIT
// Shared pieces of the benchmarks: the library loaded by path as a host
// loads it, operands from a fixed seed, and paired registration so that every
// operation is timed for ostrevan and for GMP on the same operands.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include "ostrevan.h"

namespace bench {

struct Exports {
    decltype(&::BigNumberAlloc) BigNumberAlloc;
    decltype(&::BigNumberFromPChar) BigNumberFromPChar;
    decltype(&::BigNumberFromLimb) BigNumberFromLimb;
};
const Exports& Lib();

// A number with this magnitude and sign, built from an empty number's record.
BigNumber* Make(const std::vector<Limb>& limbs, bool negative = false);
void Drop(BigNumber* number);
void ToMpz(const BigNumber* number, mpz_t value);
void FromLimbs(const std::vector<Limb>& limbs, mpz_t value);

// n random limbs with a non-zero top limb; the same salt gives the same limbs.
std::vector<Limb> RandomLimbs(uint32_t n, uint64_t salt);

// 1, 2, 4, ... up to and including max.
std::vector<uint32_t> PowersOfTwo(uint32_t max);

using Body = std::function<void(benchmark::State&, uint32_t n)>;
// Registers "op/ostrevan/n" and "op/gmp/n" for every n; the ratio of the two
// is printed after the run.
void RegisterPair(const char* op, const std::vector<uint32_t>& sizes, Body ours, Body gmp);

}  // namespace bench
