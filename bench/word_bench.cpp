// SPDX-License-Identifier: MIT
// Multiplication and division by a 32-bit word, beside GMP's mpz_mul_ui and
// mpz_tdiv_qr_ui on the same operands.  Each of our calls builds new result
// numbers and releases the previous ones, as a host's loop would; GMP reuses
// its destinations.
#include "bench.h"

namespace {

constexpr Limb kWord = 0xFFFFFFF1u;  // a large odd word: no shortcut in either library

void OursMulLimb(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 1));
    BigNumber* product = nullptr;
    for (auto _ : state) {
        a->Methods->MulLimb(a, kWord, &product);
        benchmark::DoNotOptimize(product);
    }
    bench::Drop(product);
    bench::Drop(a);
}

void GmpMulUi(benchmark::State& state, uint32_t n) {
    mpz_t a, product;
    mpz_inits(a, product, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 1), a);
    for (auto _ : state) {
        mpz_mul_ui(product, a, kWord);
        benchmark::DoNotOptimize(product);
    }
    mpz_clears(a, product, nullptr);
}

void OursDivModLimb(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    for (auto _ : state) {
        a->Methods->DivModLimb(a, kWord, &quotient, &remainder);
        benchmark::DoNotOptimize(quotient);
    }
    bench::Drop(quotient);
    bench::Drop(remainder);
    bench::Drop(a);
}

void GmpTdivQrUi(benchmark::State& state, uint32_t n) {
    mpz_t a, quotient, remainder;
    mpz_inits(a, quotient, remainder, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 2), a);
    for (auto _ : state) {
        mpz_tdiv_qr_ui(quotient, remainder, a, kWord);
        benchmark::DoNotOptimize(quotient);
    }
    mpz_clears(a, quotient, remainder, nullptr);
}

const bool kRegistered = [] {
    std::vector<uint32_t> sizes = bench::PowersOfTwo(65536);
    bench::RegisterPair("MulLimb", sizes, OursMulLimb, GmpMulUi);
    bench::RegisterPair("DivModLimb", sizes, OursDivModLimb, GmpTdivQrUi);
    return true;
}();

}  // namespace
