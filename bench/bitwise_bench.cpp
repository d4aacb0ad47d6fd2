// SPDX-License-Identifier: MIT
// Shifts and bitwise operations of n-limb numbers beside GMP: Shl by a bit
// count with a bit part and by whole limbs only, And and Xor for each
// combination of signs (GMP's mpz_and and mpz_xor read signs the same way).
// Our result goes into one slot for the whole run, so each call also
// releases the previous result, as a host's loop would.
#include <vector>

#include "bench.h"

namespace {

using Slot = decltype(&BigNumberMethods::And);
using GmpBinary = void (*)(mpz_ptr, mpz_srcptr, mpz_srcptr);

std::vector<uint32_t> Sizes() { return bench::PowersOfTwo(65536); }

void RegisterShl(const char* op, Limb count) {
    bench::RegisterPair(
        op, Sizes(),
        [count](benchmark::State& state, uint32_t n) {
            BigNumber* a = bench::Make(bench::RandomLimbs(n, 1));
            BigNumber* r = nullptr;
            for (auto _ : state) {
                a->Methods->Shl(a, count, &r);
                benchmark::DoNotOptimize(r);
            }
            bench::Drop(r);
            bench::Drop(a);
        },
        [count](benchmark::State& state, uint32_t n) {
            mpz_t a, r;
            mpz_init(a);
            mpz_init(r);
            bench::FromLimbs(bench::RandomLimbs(n, 1), a);
            for (auto _ : state) {
                mpz_mul_2exp(r, a, count);
                benchmark::DoNotOptimize(r);
            }
            mpz_clear(a);
            mpz_clear(r);
        });
}

void RegisterBinary(const char* op, Slot slot, GmpBinary gmp, bool negA, bool negB) {
    bench::RegisterPair(
        op, Sizes(),
        [=](benchmark::State& state, uint32_t n) {
            BigNumber* a = bench::Make(bench::RandomLimbs(n, 1), negA);
            BigNumber* b = bench::Make(bench::RandomLimbs(n, 2), negB);
            BigNumber* r = nullptr;
            for (auto _ : state) {
                (a->Methods->*slot)(a, b, &r);
                benchmark::DoNotOptimize(r);
            }
            bench::Drop(r);
            bench::Drop(a);
            bench::Drop(b);
        },
        [=](benchmark::State& state, uint32_t n) {
            mpz_t a, b, r;
            mpz_init(a);
            mpz_init(b);
            mpz_init(r);
            bench::FromLimbs(bench::RandomLimbs(n, 1), a);
            bench::FromLimbs(bench::RandomLimbs(n, 2), b);
            if (negA) mpz_neg(a, a);
            if (negB) mpz_neg(b, b);
            for (auto _ : state) {
                gmp(r, a, b);
                benchmark::DoNotOptimize(r);
            }
            mpz_clear(a);
            mpz_clear(b);
            mpz_clear(r);
        });
}

const bool kRegistered = [] {
    RegisterShl("Shl33", 33);
    RegisterShl("Shl64", 64);
    RegisterBinary("AndPosPos", &BigNumberMethods::And, mpz_and, false, false);
    RegisterBinary("AndPosNeg", &BigNumberMethods::And, mpz_and, false, true);
    RegisterBinary("AndNegNeg", &BigNumberMethods::And, mpz_and, true, true);
    RegisterBinary("XorPosPos", &BigNumberMethods::Xor, mpz_xor, false, false);
    RegisterBinary("XorPosNeg", &BigNumberMethods::Xor, mpz_xor, false, true);
    RegisterBinary("XorNegNeg", &BigNumberMethods::Xor, mpz_xor, true, true);
    return true;
}();

}  // namespace
