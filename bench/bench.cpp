// SPDX-License-Identifier: MIT
#include "bench.h"
#include "variant_times.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace bench {

namespace {

// Ends the process when the export is missing, so callers can cast the result to a function
// pointer without a null check.
void* Resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(1);
    }
    return symbol;
}

}  // namespace

// The function-local static loads the library on the first call and keeps the resolved pointers
// for later ones. Nothing here calls dlclose, so the pointers stay valid until exit.
const Exports& Lib() {
    static const Exports exports = [] {
        void* library = dlopen(OSTREVAN_LIBRARY_PATH, RTLD_NOW);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", OSTREVAN_LIBRARY_PATH, dlerror());
            std::exit(1);
        }
        Exports e;
        e.BigNumberAlloc = reinterpret_cast<decltype(e.BigNumberAlloc)>(Resolve(library, "BigNumberAlloc"));
        e.BigNumberFromPChar = reinterpret_cast<decltype(e.BigNumberFromPChar)>(Resolve(library, "BigNumberFromPChar"));
        e.BigNumberFromLimb = reinterpret_cast<decltype(e.BigNumberFromLimb)>(Resolve(library, "BigNumberFromLimb"));
        return e;
    }();
    return exports;
}

// The caller owns the returned number and hands it back through Drop. Used takes the vector's full
// length with no trimming, so zero limbs at the top would still be counted.
BigNumber* Make(const std::vector<Limb>& limbs, bool negative) {
    BigNumber* n = nullptr;
    // The size is in bytes, four per limb: three limbs ask for 12.
    if (Lib().BigNumberAlloc(&n, int32_t(4 * limbs.size())) != S_OK) std::exit(1);
    for (size_t i = 0; i < limbs.size(); ++i) n->Limbs[i] = limbs[i];
    n->Used = int32_t(limbs.size());
    n->Sign = negative ? -1 : 0;
    return n;
}

void Drop(BigNumber* number) {
    if (number != nullptr) number->Methods->Release(number);
}

void ToMpz(const BigNumber* number, mpz_t value) {
    // Order -1 reads the least significant limb first, as Limbs stores them. The import yields a
    // non-negative value, so the sign has to be applied afterwards.
    mpz_import(value, size_t(number->Used), -1, sizeof(Limb), 0, 0, number->Limbs);
    if (number->Sign < 0) mpz_neg(value, value);
}

// The mpz_t must already be initialised; its old value is replaced and the result is non-negative.
void FromLimbs(const std::vector<Limb>& limbs, mpz_t value) {
    mpz_import(value, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
}

std::vector<Limb> RandomLimbs(uint32_t n, uint64_t salt) {
    // Shifting n by 20 bits keeps it clear of small salts, so operands of one size with salts 1
    // and 2 get different seeds. n must be at least 1, because the top limb is indexed below.
    std::mt19937_64 rng(0x05742EFA11ull ^ (uint64_t(n) << 20) ^ salt);
    std::vector<Limb> limbs(n);
    for (auto& l : limbs) l = Limb(rng());
    while (limbs[n - 1] == 0) limbs[n - 1] = Limb(rng());
    return limbs;
}

std::vector<uint32_t> PowersOfTwo(uint32_t max) {
    std::vector<uint32_t> sizes;
    // A max that is not a power of two stops at the last power below it: 1000 ends the list at
    // 512.
    for (uint32_t n = 1; n <= max; n *= 2) sizes.push_back(n);
    return sizes;
}

void RegisterPair(const char* op, const std::vector<uint32_t>& sizes, Body ours, Body gmp) {
    for (uint32_t n : sizes) {
        std::string base = std::string(op);
        // The middle part of the name is the variant that RatioReporter looks up. The lambda
        // captures the body and n by value because it runs long after this loop has ended.
        benchmark::RegisterBenchmark((base + "/ostrevan/" + std::to_string(n)).c_str(),
                                     [ours, n](benchmark::State& s) { ours(s, n); });
        benchmark::RegisterBenchmark((base + "/gmp/" + std::to_string(n)).c_str(),
                                     [gmp, n](benchmark::State& s) { gmp(s, n); });
    }
}

namespace {

// Prints the usual table, then one line per operation and size with the
// ratio of ostrevan's time to GMP's.
class RatioReporter : public VariantTimes {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %14s %14s %8s\n", "operation/limbs", "ostrevan", "gmp", "ratio");
        for (auto& [key, t] : Rows()) {
            // A filtered run may have timed just one side. Skipping such rows also keeps
            // operator[] from inserting a zero time and dividing by it.
            if (!t->count("ostrevan") || !t->count("gmp")) continue;
            const double ours = (*t)["ostrevan"], gmp = (*t)["gmp"];
            std::printf("%-32s %14.1f %14.1f %8.2f\n", key.c_str(), ours, gmp, ours / gmp);
        }
    }
};

}  // namespace

}  // namespace bench

// Benchmarks registered by static initialisers, such as those calling RegisterPair, exist before
// main starts. Initialize must come before the run, since it reads the benchmark flags from the
// command line.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
