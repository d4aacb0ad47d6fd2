// SPDX-License-Identifier: MIT
// What ostrevan::Integer costs: each operation timed through the interface
// ("now"), through the interface as it was before its Integers counted their
// own owners ("before", when CMake found that header in git), as the bare C
// calls with a Release for each result ("c"), and with GMP's mpz_t into a
// reused destination ("gmp").  After the usual table, one line per operation
// and size gives the ratios of now to the others.
#include <gmp.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ostrevan.hpp"
#include "operations.h"
#include "variant_times.h"

namespace cpp_bench {

#if defined(OSTREVAN_CPP_BENCH_BEFORE)
// The definition sits in a separate source file, where the older header is included under a
// renamed namespace. Register is passed in as a callback because its unnamed namespace hides it
// from that file.
void RegisterBefore(void (*add)(const char*, const char*, void (*)(benchmark::State&, uint32_t)));
#endif

namespace {

const std::vector<uint32_t> kSizes = {1, 2, 4, 16, 64, 256};
const std::vector<uint32_t> kTextSizes = {64, 1024, 32768};  // up to a million bits

// rfind with position 0 is a prefix test: "ToBase10" and "FromBase2" get the text sizes, "Mod" the
// ordinary ones. Variants of an operation thus share their sizes and can be compared row by row.
void Register(const char* op, const char* variant, void (*body)(benchmark::State&, uint32_t)) {
    bool text = std::string(op).rfind("To", 0) == 0 || std::string(op).rfind("From", 0) == 0;
    for (uint32_t n : text ? kTextSizes : kSizes)
        benchmark::RegisterBenchmark((std::string(op) + "/" + variant + "/" + std::to_string(n)).c_str(),
                                     [body, n](benchmark::State& s) { body(s, n); });
}

// The bare C calls: operands built by the interface, results released at once.
using Call = HRESULT (*)(BigNumber*, BigNumber*, BigNumber**);
// kind picks the operation: 0 adds, 1 multiplies, 2 divides 2n limbs by n, 3 divides by a longer
// number, and anything else shifts right by 7. It is a template constant, so the compiler can drop
// the untaken branches from the timed loop.
template <int kind>
void Bare(benchmark::State& state, uint32_t n) {
    bool division = kind == 2 || kind == 3;
    // Lengths and salts must match those in Operations, or the variants would time different
    // numbers. For n = 4, kind 2 divides 8 limbs (salt 1) by 4 (salt 2), and kind 3 divides 4
    // limbs (salt 2) by 5 (salt 1).
    ostrevan::Integer a(HexLimbs(kind == 2 ? 2 * n : n, kind == 3 ? 2 : 1)), b(HexLimbs(kind == 3 ? n + 1 : n, kind == 3 ? 1 : 2));
    const BigNumberMethods& m = a.methods();
    for (auto _ : state) {
        // Both slots start null in each iteration, so a call finds no earlier result to replace
        // and the explicit Release below is the one paid for.
        BigNumber* r = nullptr;
        BigNumber* q = nullptr;
        if (kind == 0) m.Add(a.get(), b.get(), &r);
        else if (kind == 1) m.Mul(a.get(), b.get(), &r);
        else if (division) m.DivMod(a.get(), b.get(), &q, &r);
        else m.Shr(a.get(), 7, &r);
        benchmark::DoNotOptimize(r);
        m.Release(r);
        // Only DivMod fills q; for the other kinds it is still null here.
        if (division) m.Release(q);
    }
}

// The bare counterpart of copying and destroying an Integer: one AddRef and one Release on the
// same number. The creating reference is held throughout, so the count cannot reach zero inside
// the loop.
void BareCopy(benchmark::State& state, uint32_t n) {
    BigNumber* a = nullptr;
    std::string text = HexLimbs(n, 1);
    BigNumberFromPChar(&a, text.data(), int32_t(text.size()), 1, 1, 0);
    for (auto _ : state) {
        a->Methods->AddRef(a);
        benchmark::DoNotOptimize(a);
        a->Methods->Release(a);
    }
    a->Methods->Release(a);
}

void BareAccumulate(benchmark::State& state, uint32_t n) {
    ostrevan::Integer a(HexLimbs(n, 1));
    BigNumber* sum = nullptr;
    a.methods().Add(a.get(), a.get(), &sum);
    for (auto _ : state) {
        // sum is both operand and destination, so each call replaces the previous total. The value
        // grows by a each time, though a million additions lengthen it by only about 20 bits.
        a.methods().Add(sum, a.get(), &sum);
        benchmark::DoNotOptimize(sum);
    }
    a.methods().Release(sum);
}

// Skips the "0x" that HexLimbs writes, since GMP accepts that prefix only when the base is given
// as 0. It also initialises v, which must therefore not be initialised beforehand.
void MpzFrom(mpz_t v, const std::string& hex) { mpz_init_set_str(v, hex.c_str() + 2, 16); }

// Kinds 0 to 4 mirror Bare; 5 accumulates and the rest copy. mpz_set copies the limbs, so the copy
// row sets a full copy beside a reference count change.
template <int kind>
void Gmp(benchmark::State& state, uint32_t n) {
    mpz_t a, b, r;
    MpzFrom(a, HexLimbs(kind == 2 ? 2 * n : n, kind == 3 ? 2 : 1));
    MpzFrom(b, HexLimbs(kind == 3 ? n + 1 : n, kind == 3 ? 1 : 2));
    // Accumulation needs r to start at a. For the other kinds the starting value is overwritten.
    mpz_init_set(r, a);
    for (auto _ : state) {
        if (kind == 0) mpz_add(r, a, b);
        else if (kind == 1) mpz_mul(r, a, b);
        else if (kind == 2 || kind == 3) mpz_tdiv_r(r, a, b);
        else if (kind == 4) mpz_fdiv_q_2exp(r, a, 7);
        else if (kind == 5) mpz_add(r, r, a);
        else mpz_set(r, a);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(a, b, r, nullptr);
}

template <int base>
void GmpToText(benchmark::State& state, uint32_t n) {
    mpz_t a;
    MpzFrom(a, HexLimbs(n, 1));
    // mpz_get_str needs two bytes beyond the digits, for a possible minus sign and the terminating
    // null. The buffer is reused, so the loop does not allocate a string per call.
    std::string text(mpz_sizeinbase(a, base) + 2, '\0');
    for (auto _ : state) {
        mpz_get_str(&text[0], base, a);
        benchmark::DoNotOptimize(text);
    }
    mpz_clear(a);
}

template <int base>
void GmpFromText(benchmark::State& state, uint32_t n) {
    mpz_t a;
    MpzFrom(a, HexLimbs(n, 1));
    // Given a null buffer, mpz_get_str allocates one, by default with malloc, hence the free
    // below. The text is separate from a, so the loop can parse back into a.
    char* text = mpz_get_str(nullptr, base, a);
    for (auto _ : state) {
        mpz_set_str(a, text, base);
        benchmark::DoNotOptimize(a);
    }
    free(text);
    mpz_clear(a);
}

class RatioReporter : public bench::VariantTimes {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-20s %10s %10s %10s %10s %11s %8s %8s\n", "operation/limbs", "now ns", "before ns", "c ns",
                    "gmp ns", "now/before", "now/c", "now/gmp");
        for (auto& [key, times] : Rows()) {
            Times& t = *times;
            auto ratio = [&](const char* other) { return t.count(other) ? t["now"] / t[other] : 0.0; };
            // A ratio above 1 means the interface is slower than the other variant: 60 ns now
            // against 50 ns for c prints 1.20.
            std::printf("%-20s %10.1f %10.1f %10.1f %10.1f %11.2f %8.2f %8.2f\n", key.c_str(), t["now"], t["before"],
                        t["c"], t["gmp"], ratio("before"), ratio("c"), ratio("gmp"));
        }
    }
};

}  // namespace
}  // namespace cpp_bench

int main(int argc, char** argv) {
    using namespace cpp_bench;
    using Ops = Operations<ostrevan::Integer>;
    // Each row ties together the bodies for one operation, so the template number has to agree
    // with the operation: Mod goes with kind 2, ModSmaller with kind 3. A null c marks a text
    // conversion, which has no bare C body here.
    const struct {
        const char* op;
        void (*now)(benchmark::State&, uint32_t);
        void (*c)(benchmark::State&, uint32_t);
        void (*gmp)(benchmark::State&, uint32_t);
    } operations[] = {
        {"Add", Ops::Add, Bare<0>, Gmp<0>},           {"Mul", Ops::Mul, Bare<1>, Gmp<1>},
        {"Mod", Ops::Mod, Bare<2>, Gmp<2>},           {"ModSmaller", Ops::ModSmaller, Bare<3>, Gmp<3>},
        {"Shift", Ops::Shift, Bare<4>, Gmp<4>},       {"Accumulate", Ops::Accumulate, BareAccumulate, Gmp<5>},
        {"Copy", Ops::Copy, BareCopy, Gmp<6>},
        {"ToBase10", Ops::ToText<10>, nullptr, GmpToText<10>},
        {"ToBase36", Ops::ToText<36>, nullptr, GmpToText<36>},
        {"FromBase10", Ops::FromText<10>, nullptr, GmpFromText<10>},
        {"FromBase36", Ops::FromText<36>, nullptr, GmpFromText<36>},
        {"FromBase2", Ops::FromText<2>, nullptr, GmpFromText<2>},
        {"FromBase16", Ops::FromText<16>, nullptr, GmpFromText<16>},
    };
    for (const auto& o : operations) {
        Register(o.op, "now", o.now);
        if (o.c != nullptr) Register(o.op, "c", o.c);
        Register(o.op, "gmp", o.gmp);
    }
#if defined(OSTREVAN_CPP_BENCH_BEFORE)
    // Must stay ahead of RunSpecifiedBenchmarks, like the registrations above, or the older
    // interface would not be timed.
    RegisterBefore(Register);
#endif
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
