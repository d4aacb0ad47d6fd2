// SPDX-License-Identifier: MIT
// Mul of two n-limb numbers, and squaring (Mul of a number with itself),
// beside GMP's mpz_mul on the same operands (GMP squares when both operands
// are one).  Our product goes into one slot for the whole run, so every
// iteration also pays for allocating the product and releasing the previous
// one.  Sizes run up to a million limbs; the largest run a fixed handful of
// iterations so that a default run stays short.
#include <algorithm>
#include <string>
#include <vector>

#include "bench.h"

namespace {

// Registers "op/ostrevan/n" and "op/gmp/n" (the names the ratio table pairs),
// with the iteration count capped for the largest sizes.
void RegisterProductPair(const char* op, bench::Body ours, bench::Body gmp) {
    std::vector<uint32_t> sizes = bench::PowersOfTwo(1 << 20);
    // between the powers where the Toom products hand over to each other
    for (uint32_t n : {1536u, 3072u, 6144u}) sizes.push_back(n);
    for (uint32_t n : sizes) {
        for (auto [who, body] : {std::pair{"ostrevan", ours}, std::pair{"gmp", gmp}}) {
            std::string name = std::string(op) + "/" + who + "/" + std::to_string(n);
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [body, n](benchmark::State& s) { body(s, n); });
            if (n >= 65536) b->Iterations(std::max<int64_t>(2, (int64_t(1) << 22) / n));
        }
    }
}

void OursMul(benchmark::State& state, uint32_t n, bool square) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 1));
    BigNumber* b = square ? a : bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* product = nullptr;
    for (auto _ : state) {
        if (a->Methods->Mul(a, b, &product) != S_OK) state.SkipWithError("Mul failed");
        benchmark::DoNotOptimize(product);
    }
    bench::Drop(product);
    if (!square) bench::Drop(b);
    bench::Drop(a);
}

void GmpMul(benchmark::State& state, uint32_t n, bool square) {
    mpz_t a, b, product;
    mpz_inits(a, b, product, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 1), a);
    bench::FromLimbs(bench::RandomLimbs(n, 2), b);
    for (auto _ : state) {
        mpz_mul(product, a, square ? a : b);
        benchmark::DoNotOptimize(product);
    }
    mpz_clears(a, b, product, nullptr);
}

const bool registered = [] {
    RegisterProductPair(
        "Mul", [](benchmark::State& s, uint32_t n) { OursMul(s, n, false); },
        [](benchmark::State& s, uint32_t n) { GmpMul(s, n, false); });
    RegisterProductPair(
        "Square", [](benchmark::State& s, uint32_t n) { OursMul(s, n, true); },
        [](benchmark::State& s, uint32_t n) { GmpMul(s, n, true); });
    return true;
}();

}  // namespace
