// SPDX-License-Identifier: MIT
// Square root, gcd, powers and modular powers beside GMP's mpz_sqrt,
// mpz_gcd, mpz_pow_ui and mpz_powm on the same operands.  Ours stores each
// result into the same slot, so every iteration also pays for allocating the
// new result and releasing the previous one.
//
//   Sqrt/n     a 2n-limb radicand, an n-limb root
//   Gcd/n      two n-limb operands
//   EGcd/n     the same, with both cofactors
//   ModInverse/n  an n-limb number modulo an odd n-limb modulus
//   Pow/bits   a 64-bit base to the power bits / 64, a result of about bits
//   PowOfThree/e 3 to the power e
//   ModPow/bits  base, exponent and odd modulus of bits bits each
//   ModPowEven/bits  the same with an even modulus
//   ModPowTwos{Odd,Even}Base/bits  a modulus 3 2^(bits - 2), mostly a
//                power of two, a 256-bit exponent, an odd or an even base
#include "bench.h"

namespace {

// A modulus of exactly `bits` bits (a multiple of 32), odd as in RSA.
std::vector<Limb> Modulus(uint32_t bits, uint64_t salt) {
    std::vector<Limb> limbs = bench::RandomLimbs(bits / 32, salt);
    limbs.back() |= 0x80000000u;
    limbs.front() |= 1;
    return limbs;
}

// A base below the modulus: one bit shorter.
std::vector<Limb> BaseBelow(uint32_t bits, uint64_t salt) {
    std::vector<Limb> limbs = bench::RandomLimbs(bits / 32, salt);
    limbs.back() = (limbs.back() >> 1) | 0x40000000u;
    return limbs;
}

const std::vector<uint32_t> kModulusBits = {1024, 2048, 4096};
// the moduli of the modular powers, odd and even, also on both sides of
// the reduction by products
const std::vector<uint32_t> kPowerModulusBits = {1024, 2048, 4096, 8192, 16384, 32768, 65536};

void OursSqrt(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(2 * n, 1));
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
    bench::FromLimbs(bench::RandomLimbs(2 * n, 1), a);
    for (auto _ : state) {
        mpz_sqrt(root, a);
        benchmark::DoNotOptimize(root);
    }
    mpz_clears(a, root, nullptr);
}

void OursGcd(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* b = bench::Make(bench::RandomLimbs(n, 3));
    BigNumber* g = nullptr;
    for (auto _ : state) {
        if (a->Methods->Gcd(a, b, &g) != S_OK) state.SkipWithError("Gcd failed");
        benchmark::DoNotOptimize(g);
    }
    bench::Drop(g);
    bench::Drop(a);
    bench::Drop(b);
}

void GmpGcd(benchmark::State& state, uint32_t n) {
    mpz_t a, b, g;
    mpz_inits(a, b, g, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 2), a);
    bench::FromLimbs(bench::RandomLimbs(n, 3), b);
    for (auto _ : state) {
        mpz_gcd(g, a, b);
        benchmark::DoNotOptimize(g);
    }
    mpz_clears(a, b, g, nullptr);
}

void OursEGcd(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* b = bench::Make(bench::RandomLimbs(n, 3));
    BigNumber *g = nullptr, *x = nullptr, *y = nullptr;
    for (auto _ : state) {
        if (a->Methods->EGcd(a, b, &g, &x, &y) != S_OK) state.SkipWithError("EGcd failed");
        benchmark::DoNotOptimize(g);
    }
    bench::Drop(g);
    bench::Drop(x);
    bench::Drop(y);
    bench::Drop(a);
    bench::Drop(b);
}

void GmpEGcd(benchmark::State& state, uint32_t n) {
    mpz_t a, b, g, x, y;
    mpz_inits(a, b, g, x, y, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 2), a);
    bench::FromLimbs(bench::RandomLimbs(n, 3), b);
    for (auto _ : state) {
        mpz_gcdext(g, x, y, a, b);
        benchmark::DoNotOptimize(g);
    }
    mpz_clears(a, b, g, x, y, nullptr);
}

void OursModInverse(benchmark::State& state, uint32_t n) {
    BigNumber* a = bench::Make(bench::RandomLimbs(n, 2));
    BigNumber* m = bench::Make(Modulus(32 * n, 3));
    BigNumber* r = nullptr;
    for (auto _ : state) {
        HRESULT hr = a->Methods->ModInverse(a, m, &r);
        if (hr != S_OK && hr != E_INVALIDARG) state.SkipWithError("ModInverse failed");
        benchmark::DoNotOptimize(r);
    }
    bench::Drop(r);
    bench::Drop(a);
    bench::Drop(m);
}

void GmpModInverse(benchmark::State& state, uint32_t n) {
    mpz_t a, m, r;
    mpz_inits(a, m, r, nullptr);
    bench::FromLimbs(bench::RandomLimbs(n, 2), a);
    bench::FromLimbs(Modulus(32 * n, 3), m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mpz_invert(r, a, m));
    }
    mpz_clears(a, m, r, nullptr);
}

void OursPow(benchmark::State& state, uint32_t bits) {
    BigNumber* a = bench::Make(bench::RandomLimbs(2, 4));
    BigNumber* power = nullptr;
    for (auto _ : state) {
        if (a->Methods->Pow(a, bits / 64, &power) != S_OK) state.SkipWithError("Pow failed");
        benchmark::DoNotOptimize(power);
    }
    bench::Drop(power);
    bench::Drop(a);
}

void GmpPow(benchmark::State& state, uint32_t bits) {
    mpz_t a, power;
    mpz_inits(a, power, nullptr);
    bench::FromLimbs(bench::RandomLimbs(2, 4), a);
    for (auto _ : state) {
        mpz_pow_ui(power, a, bits / 64);
        benchmark::DoNotOptimize(power);
    }
    mpz_clears(a, power, nullptr);
}

void OursPowOfThree(benchmark::State& state, uint32_t e) {
    BigNumber* a = bench::Make(std::vector<Limb>{3});
    BigNumber* power = nullptr;
    for (auto _ : state) {
        if (a->Methods->Pow(a, e, &power) != S_OK) state.SkipWithError("Pow failed");
        benchmark::DoNotOptimize(power);
    }
    bench::Drop(power);
    bench::Drop(a);
}

void GmpPowOfThree(benchmark::State& state, uint32_t e) {
    mpz_t a, power;
    mpz_inits(a, power, nullptr);
    mpz_set_ui(a, 3);
    for (auto _ : state) {
        mpz_pow_ui(power, a, e);
        benchmark::DoNotOptimize(power);
    }
    mpz_clears(a, power, nullptr);
}

std::vector<Limb> EvenModulus(uint32_t bits, uint64_t salt) {
    std::vector<Limb> limbs = Modulus(bits, salt);
    limbs.front() &= ~Limb(1);
    return limbs;
}

// a^e mod m, ours and GMP's.
void OursModPowOf(benchmark::State& state, const std::vector<Limb>& base, const std::vector<Limb>& exponent,
                  const std::vector<Limb>& modulus) {
    BigNumber* a = bench::Make(base);
    BigNumber* e = bench::Make(exponent);
    BigNumber* m = bench::Make(modulus);
    BigNumber* result = nullptr;
    for (auto _ : state) {
        if (a->Methods->ModPow(a, e, m, &result) != S_OK) state.SkipWithError("ModPow failed");
        benchmark::DoNotOptimize(result);
    }
    bench::Drop(result);
    bench::Drop(a);
    bench::Drop(e);
    bench::Drop(m);
}

void GmpModPowOf(benchmark::State& state, const std::vector<Limb>& base, const std::vector<Limb>& exponent,
                 const std::vector<Limb>& modulus) {
    mpz_t a, e, m, result;
    mpz_inits(a, e, m, result, nullptr);
    bench::FromLimbs(base, a);
    bench::FromLimbs(exponent, e);
    bench::FromLimbs(modulus, m);
    for (auto _ : state) {
        mpz_powm(result, a, e, m);
        benchmark::DoNotOptimize(result);
    }
    mpz_clears(a, e, m, result, nullptr);
}

// a^e mod m with a below m and a full-size exponent; the modulus is odd or
// even as the caller builds it.
void OursModPowBy(benchmark::State& state, uint32_t bits, const std::vector<Limb>& modulus) {
    OursModPowOf(state, BaseBelow(bits, 5), bench::RandomLimbs(bits / 32, 6), modulus);
}

void GmpModPowBy(benchmark::State& state, uint32_t bits, const std::vector<Limb>& modulus) {
    GmpModPowOf(state, BaseBelow(bits, 5), bench::RandomLimbs(bits / 32, 6), modulus);
}

// 3 2^(bits - 2) and a 256-bit exponent: the walk modulo the power of two
// is nearly all of it, and with an even base it ends at zero within a few
// squarings, leaving the recombination.
void ModPowTwos(benchmark::State& state, uint32_t bits, Limb lowBit, bool gmp) {
    std::vector<Limb> m(bits / 32, 0);
    m.back() = 0xC0000000u;
    std::vector<Limb> base = BaseBelow(bits, 5);
    base.front() = (base.front() & ~Limb(1)) | lowBit;
    const std::vector<Limb> exponent = bench::RandomLimbs(8, 6);
    if (gmp) return GmpModPowOf(state, base, exponent, m);
    OursModPowOf(state, base, exponent, m);
}
void OursModPowTwosOddBase(benchmark::State& state, uint32_t bits) { ModPowTwos(state, bits, 1, false); }
void GmpModPowTwosOddBase(benchmark::State& state, uint32_t bits) { ModPowTwos(state, bits, 1, true); }
void OursModPowTwosEvenBase(benchmark::State& state, uint32_t bits) { ModPowTwos(state, bits, 0, false); }
void GmpModPowTwosEvenBase(benchmark::State& state, uint32_t bits) { ModPowTwos(state, bits, 0, true); }

void OursModPow(benchmark::State& state, uint32_t bits) { OursModPowBy(state, bits, Modulus(bits, 7)); }
void GmpModPow(benchmark::State& state, uint32_t bits) { GmpModPowBy(state, bits, Modulus(bits, 7)); }
void OursModPowEven(benchmark::State& state, uint32_t bits) { OursModPowBy(state, bits, EvenModulus(bits, 7)); }
void GmpModPowEven(benchmark::State& state, uint32_t bits) { GmpModPowBy(state, bits, EvenModulus(bits, 7)); }

const bool registered = [] {
    bench::RegisterPair("Sqrt", bench::PowersOfTwo(1024), OursSqrt, GmpSqrt);
    bench::RegisterPair("Gcd", bench::PowersOfTwo(65536), OursGcd, GmpGcd);
    bench::RegisterPair("EGcd", bench::PowersOfTwo(65536), OursEGcd, GmpEGcd);
    bench::RegisterPair("ModInverse", bench::PowersOfTwo(65536), OursModInverse, GmpModInverse);
    bench::RegisterPair("Pow", kModulusBits, OursPow, GmpPow);
    bench::RegisterPair("PowOfThree", {10000, 100000, 1000000}, OursPowOfThree, GmpPowOfThree);
    bench::RegisterPair("ModPow", kPowerModulusBits, OursModPow, GmpModPow);
    bench::RegisterPair("ModPowEven", kPowerModulusBits, OursModPowEven, GmpModPowEven);
    bench::RegisterPair("ModPowTwosOddBase", {4096, 65536}, OursModPowTwosOddBase, GmpModPowTwosOddBase);
    bench::RegisterPair("ModPowTwosEvenBase", {4096, 65536}, OursModPowTwosEvenBase, GmpModPowTwosEvenBase);
    return true;
}();

}  // namespace
