// SPDX-License-Identifier: MIT
// Decimal text both ways: ToDec and the decimal reader beside GMP's
// mpz_get_str and mpz_set_str, for numbers of 1 to 262144 limbs.  Both of
// ours work nine digits per step and divide and conquer above a few dozen
// limbs.  ToDec's size query (a null buffer) beside mpz_sizeinbase, which
// may be one too high: on random numbers, which the bit length decides, and
// on 10^k - 1 of about as many limbs, which takes a power of ten and, for
// GMP, mpz_sizeinbase put right by a comparison with that power.  ToDec
// with a buffer of 16 characters, too short, which gets the low-order
// digits, beside mpz_fdiv_ui by 10^16.
#include <string>
#include <vector>

#include "bench.h"

namespace {

// Times decimal conversion in both directions, pairing each of our routines with its GMP
// counterpart on the same numbers, since both sides draw their limbs with the same count and seed.
// The readers' input text is made by GMP before the loop starts, so neither reader is charged for
// producing it. Registration happens while the program's static objects are initialised.
std::string GmpDecimal(const std::vector<Limb>& limbs) {
    mpz_t v;
    mpz_init(v);
    bench::FromLimbs(limbs, v);
    std::string text(mpz_sizeinbase(v, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, v);
    // mpz_sizeinbase can be one digit too high in base 10, so the string is cut at the terminator.
    text.resize(text.find('\0'));
    mpz_clear(v);
    return text;
}

void OursToDec(benchmark::State& state, uint32_t n) {
    BigNumber* number = bench::Make(bench::RandomLimbs(n, 44));
    int32_t size = 0;
    // Without a buffer this call serves only to obtain the size.
    number->Methods->ToDec(number, nullptr, &size);
    std::string buffer(size_t(size), '\0');
    for (auto _ : state) {
        // ToDec takes the length by pointer, so each round passes a fresh copy and leaves size
        // intact.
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

void OursSizeQuery(benchmark::State& state, BigNumber* number) {
    for (auto _ : state) {
        int32_t length = 0;
        if (number->Methods->ToDec(number, nullptr, &length) != E_INVALIDARG) state.SkipWithError("ToDec failed");
        benchmark::DoNotOptimize(length);
    }
    bench::Drop(number);
}

// 10^k - 1 for the largest k whose power fits n limbs.
void NinesOfLimbs(uint32_t n, mpz_t v) {
    const unsigned long k = (unsigned long)(32.0 * n * 0.30102999566398120);
    mpz_ui_pow_ui(v, 10, k);
    while (mpz_sizeinbase(v, 2) > 32 * size_t(n)) mpz_divexact_ui(v, v, 10);
    mpz_sub_ui(v, v, 1);
}

BigNumber* MakeOf(mpz_srcptr v) {
    std::vector<Limb> limbs((mpz_sizeinbase(v, 2) + 31) / 32);
    mpz_export(limbs.data(), nullptr, -1, sizeof(Limb), 0, 0, v);
    return bench::Make(limbs);
}

void OursSizeOfRandom(benchmark::State& state, uint32_t n) { OursSizeQuery(state, bench::Make(bench::RandomLimbs(n, 44))); }

void GmpSizeOfRandom(benchmark::State& state, uint32_t n) {
    mpz_t v;
    mpz_init(v);
    bench::FromLimbs(bench::RandomLimbs(n, 44), v);
    for (auto _ : state) benchmark::DoNotOptimize(mpz_sizeinbase(v, 10));
    mpz_clear(v);
}

void OursSizeOfNines(benchmark::State& state, uint32_t n) {
    mpz_t v;
    mpz_init(v);
    NinesOfLimbs(n, v);
    BigNumber* number = MakeOf(v);
    mpz_clear(v);
    OursSizeQuery(state, number);
}

void GmpSizeOfNines(benchmark::State& state, uint32_t n) {
    mpz_t v, power;
    mpz_inits(v, power, nullptr);
    NinesOfLimbs(n, v);
    for (auto _ : state) {
        size_t digits = mpz_sizeinbase(v, 10);
        mpz_ui_pow_ui(power, 10, digits - 1);
        if (mpz_cmp(v, power) < 0) --digits;
        benchmark::DoNotOptimize(digits);
    }
    mpz_clears(v, power, nullptr);
}

void OursShortBuffer(benchmark::State& state, uint32_t n) {
    BigNumber* number = bench::Make(bench::RandomLimbs(n, 44));
    char buffer[16];
    for (auto _ : state) {
        int32_t length = int32_t(sizeof buffer);
        HRESULT hr = number->Methods->ToDec(number, buffer, &length);
        // a number of one or two limbs fits
        if (hr != E_INVALIDARG && !(hr == S_OK && n <= 2)) state.SkipWithError("ToDec failed");
        benchmark::DoNotOptimize(buffer);
    }
    bench::Drop(number);
}

// GMP's counterpart of the short-buffer refusal: one division by a power of
// ten that fits its unsigned long (10^16 on LP64, 10^9 on 32-bit builds).
constexpr unsigned long kShortBufferDivisor = sizeof(unsigned long) >= 8 ? (unsigned long)10000000000000000ull : 1000000000ul;

void GmpShortBuffer(benchmark::State& state, uint32_t n) {
    mpz_t v;
    mpz_init(v);
    bench::FromLimbs(bench::RandomLimbs(n, 44), v);
    for (auto _ : state) benchmark::DoNotOptimize(mpz_fdiv_ui(v, kShortBufferDivisor));
    mpz_clear(v);
}

void OursFromDec(benchmark::State& state, uint32_t n) {
    std::string text = GmpDecimal(bench::RandomLimbs(n, 44));
    for (auto _ : state) {
        BigNumber* number = nullptr;
        if (bench::Lib().BigNumberFromPChar(&number, text.data(), int32_t(text.size()), 1, 0, 0) != S_OK)
            state.SkipWithError("BigNumberFromPChar failed");
        benchmark::DoNotOptimize(number);
        // Creating and releasing the number are both inside the timing, whereas the GMP loop
        // refills one mpz_t.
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
    bench::RegisterPair("ToDecSize", sizes, OursSizeOfRandom, GmpSizeOfRandom);
    bench::RegisterPair("ToDecSizeOfNines", sizes, OursSizeOfNines, GmpSizeOfNines);
    bench::RegisterPair("ToDecShortBuffer", sizes, OursShortBuffer, GmpShortBuffer);
    return true;
}();

}  // namespace
