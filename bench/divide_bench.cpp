// SPDX-License-Identifier: MIT
// DivMod of a 2n-limb number by an n-limb number, beside GMP's mpz_tdiv_qr
// on the same operands.  Our quotient and remainder go into two slots for the
// whole run, so every iteration also pays for allocating both (and, above a
// few hundred limbs, the block of the normalised copies and the fast
// division's scratch) and releasing the previous pair.  Sizes run up to a million-limb divisor; the largest run a
// fixed handful of iterations so that a default run stays short.
#include <algorithm>
#include <string>

#include "bench.h"

namespace {

// Registers "op/ostrevan/n" and "op/gmp/n" (the names the ratio table pairs),
// with the iteration count capped for the largest sizes.
void RegisterDivisionPair(const char* op, bench::Body ours, bench::Body gmp) {
    for (uint32_t n : bench::PowersOfTwo(1 << 20)) {
        for (auto [who, body] : {std::pair{"ostrevan", ours}, std::pair{"gmp", gmp}}) {
            std::string name = std::string(op) + "/" + who + "/" + std::to_string(n);
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [body, n](benchmark::State& s) { body(s, n); });
            if (n >= 65536) b->Iterations(std::max<int64_t>(1, (int64_t(1) << 20) / n));
        }
    }
}

void OursDivMod(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(2 * n, 1));
    BigNumber* b = bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    for (auto _ : state) {
        if (a->Methods->DivMod(a, b, &quotient, &remainder) != S_OK) state.SkipWithError("DivMod failed");
        benchmark::DoNotOptimize(quotient);
        benchmark::DoNotOptimize(remainder);
    }
    bench::Drop(quotient);
    bench::Drop(remainder);
    bench::Drop(a);
    bench::Drop(b);
}

void GmpDivMod(benchmark::State& state, uint32_t n) {
    mpz_t a, b, quotient, remainder;
    mpz_inits(a, b, quotient, remainder, nullptr);
    bench::FromLimbs(bench::RandomLimbs(2 * n, 1), a);
    bench::FromLimbs(bench::RandomLimbs(n, 2), b);
    for (auto _ : state) {
        mpz_tdiv_qr(quotient, remainder, a, b);
        benchmark::DoNotOptimize(quotient);
        benchmark::DoNotOptimize(remainder);
    }
    mpz_clears(a, b, quotient, remainder, nullptr);
}

const bool registered = [] {
    RegisterDivisionPair("DivMod", OursDivMod, GmpDivMod);
    return true;
}();

}  // namespace
