// SPDX-License-Identifier: MIT
// Decimal text both ways: ToDec and the decimal reader beside GMP's
// mpz_get_str and mpz_set_str, for numbers of 1 to 262144 limbs.  Both of
// ours work nine digits per step and divide and conquer above a few dozen
// limbs.
#include <string>
#include <vector>

#include "bench.h"

namespace {

std::string GmpDecimal(const std::vector<Limb>& limbs) {
    mpz_t v;
    mpz_init(v);
    bench::FromLimbs(limbs, v);
    std::string text(mpz_sizeinbase(v, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, v);
    text.resize(text.find('\0'));
    mpz_clear(v);
    return text;
}

void OursToDec(benchmark::State& state, uint32_t n) {
    BigNumber* number = bench::Make(bench::RandomLimbs(n, 44));
    int32_t size = 0;
    number->Methods->ToDec(number, nullptr, &size);
    std::string buffer(size_t(size), '\0');
    for (auto _ : state) {
        int32_t length = size;
        if (number->Methods->ToDec(number, buffer.data(), &length) != S_OK) state.SkipWithError("ToDec failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    bench::Drop(number);
}

void GmpToDec(benchmark::State& state, uint32_t n) {
    mpz_t v;
    mpz_init(v);
    bench::FromLimbs(bench::RandomLimbs(n, 44), v);
    std::string buffer(mpz_sizeinbase(v, 10) + 2, '\0');
    for (auto _ : state) {
        mpz_get_str(buffer.data(), 10, v);
        benchmark::DoNotOptimize(buffer.data());
    }
    mpz_clear(v);
}

void OursFromDec(benchmark::State& state, uint32_t n) {
    std::string text = GmpDecimal(bench::RandomLimbs(n, 44));
    for (auto _ : state) {
        BigNumber* number = nullptr;
        if (bench::Lib().BigNumberFromPChar(&number, text.data(), int32_t(text.size()), 1, 0, 0) != S_OK)
            state.SkipWithError("BigNumberFromPChar failed");
        benchmark::DoNotOptimize(number);
        bench::Drop(number);
    }
}

void GmpFromDec(benchmark::State& state, uint32_t n) {
    std::string text = GmpDecimal(bench::RandomLimbs(n, 44));
    mpz_t v;
    mpz_init(v);
    for (auto _ : state) {
        mpz_set_str(v, text.c_str(), 10);
        benchmark::DoNotOptimize(v);
    }
    mpz_clear(v);
}

const bool kRegistered = [] {
    std::vector<uint32_t> sizes = bench::PowersOfTwo(262144);
    bench::RegisterPair("ToDec", sizes, OursToDec, GmpToDec);
    bench::RegisterPair("FromDec", sizes, OursFromDec, GmpFromDec);
    return true;
}();

}  // namespace
