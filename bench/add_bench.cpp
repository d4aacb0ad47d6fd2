// SPDX-License-Identifier: MIT
// Add of two n-limb numbers, beside GMP's mpz_add into a reused destination.
// Ours stores each sum into the same slot, so every iteration also pays for
// allocating the new sum and releasing the previous one.
#include "bench.h"

namespace {

void OursAdd(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 1));
    BigNumber* b = bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* sum = nullptr;
    for (auto _ : state) {
        if (a->Methods->Add(a, b, &sum) != S_OK) state.SkipWithError("Add failed");
        benchmark::DoNotOptimize(sum);
    }
    bench::Drop(sum);
    bench::Drop(a);
    bench::Drop(b);
}

void GmpAdd(benchmark::State& state, uint32_t n) {
    mpz_t a, b, sum;
    mpz_inits(a, b, sum, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 1), a);
    bench::FromLimbs(bench::RandomLimbs(n, 2), b);
    for (auto _ : state) {
        mpz_add(sum, a, b);
        benchmark::DoNotOptimize(sum);
    }
    mpz_clears(a, b, sum, nullptr);
}

const bool registered = [] {
    bench::RegisterPair("Add", bench::PowersOfTwo(65536), OursAdd, GmpAdd);
    return true;
}();

}  // namespace
