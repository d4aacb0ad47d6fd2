// SPDX-License-Identifier: MIT
// The square root across the lengths where the recursive root takes over
// and beyond, beside GMP's mpz_sqrt:
//
//   SqrtOfLimbs/n   an n-limb radicand (odd n too: the scaling pads it), a
//                   root of about n / 2 limbs
//
// As in number_theory_bench.cpp, the result goes back into the same slot,
// so every iteration also allocates and releases a result.
#include "bench.h"

namespace {

std::vector<uint32_t> Sizes() {
    std::vector<uint32_t> sizes = {2, 3, 4, 6, 8, 12, 16, 20, 24, 32, 48, 63};
    for (uint32_t n = 64; n <= 262144; n *= 2) sizes.push_back(n);
    return sizes;
}

void OursSqrt(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 7));
    BigNumber* root = nullptr;
    for (auto _ : state) {
        if (a->Methods->Sqrt(a, &root) != S_OK) state.SkipWithError("Sqrt failed");
        benchmark::DoNotOptimize(root);
    }
    bench::Drop(root);
    bench::Drop(a);
}

void GmpSqrt(benchmark::State& state, uint32_t n) {
    mpz_t a, root;
    mpz_inits(a, root, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 7), a);
    for (auto _ : state) {
        mpz_sqrt(root, a);
        benchmark::DoNotOptimize(root);
    }
    mpz_clears(a, root, nullptr);
}

const bool registered = [] {
    bench::RegisterPair("SqrtOfLimbs", Sizes(), OursSqrt, GmpSqrt);
    return true;
}();

}  // namespace
