// SPDX-License-Identifier: MIT
// Times of the long methods when their scratch blocks are refused, beside
// their normal times: a markdown table on standard output (or the file named
// by the first argument).
//
// Linked like the allocation-failure test, with the failing heap.  Each case
// runs once normally, which tells the largest scratch block it asks for;
// then with every scratch block above 3/4, (3/4)^2, ... of that size
// refused, down to 1/64 of it, until the method fails with E_OUTOFMEMORY or
// no longer asks for more than it may have, and the slowest of those runs
// is the squeezed time.  Last, with
// every scratch block refused.  Each time is the best of a few runs.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "failing_heap.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {
namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A number of `limbs` pseudo-random limbs, top limb non-zero.
BigNumber* Random(uint32_t limbs, uint64_t seed) {
    BigNumber* n = nullptr;
    if (AllocNumber(&n, limbs) != S_OK) return nullptr;
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint32_t i = 0; i < limbs; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        n->Limbs[i] = Limb(x >> 16);
    }
    n->Limbs[limbs - 1] |= 1u << 31;
    n->Used = int32_t(limbs);
    return n;
}

struct Operands {
    BigNumber* a;
    BigNumber* b;
    BigNumber* c;
    std::string digits;  // for the decimal reader
};

// One call of the method under test; its results are released here.
using Call = HRESULT (*)(const Operands& o);

struct Case {
    const char* method;
    const char* shape;
    uint32_t lenA, lenB, lenC;
    Call call;
    bool decimalText;  // the reader's text: the decimal digits of a
};

HRESULT Drop(HRESULT hr, BigNumber* x, BigNumber* y = nullptr) {
    if (x != nullptr) Release(x);
    if (y != nullptr) Release(y);
    return hr;
}

HRESULT Product(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(Mul(o.a, o.b, &r), r);
}

HRESULT Square(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(Mul(o.a, o.a, &r), r);
}

HRESULT Division(const Operands& o) {
    BigNumber *q = nullptr, *r = nullptr;
    return Drop(DivMod(o.a, o.b, &q, &r), q, r);
}

HRESULT Root(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(Sqrt(o.a, &r), r);
}

// The size query and the text, as a host writes a number out.
HRESULT Decimal(const Operands& o) {
    int32_t length = 0;
    HRESULT hr = ToDec(o.a, nullptr, &length);
    if (hr != E_INVALIDARG) return hr;
    std::vector<char> text(static_cast<size_t>(length));
    return ToDec(o.a, text.data(), &length);
}

HRESULT Reader(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(BigNumberFromPChar(&r, o.digits.data(), int32_t(o.digits.size()), 1, 0, 0), r);
}

HRESULT WideReader(const Operands& o) {
    const std::vector<uint16_t> wide(o.digits.begin(), o.digits.end());
    BigNumber* r = nullptr;
    return Drop(BigNumberFromPChar(&r, wide.data(), int32_t(wide.size()), 2, 0, 0), r);
}

HRESULT PowerOfThree(const Operands&) {
    BigNumber* r = nullptr;
    BigNumber* three = nullptr;
    BigNumberFromLimb(&three, 3);
    return Drop(Pow(three, 1u << 22, &r), r, three);
}

HRESULT Power13(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(Pow(o.a, 13, &r), r);
}

HRESULT ModularPower(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(ModPow(o.a, o.b, o.c, &r), r);
}

HRESULT EvenModularPower(const Operands& o) {
    o.c->Limbs[0] &= ~Limb(1);
    HRESULT hr = ModularPower(o);
    o.c->Limbs[0] |= 1;
    return hr;
}

HRESULT GreatestCommonDivisor(const Operands& o) {
    BigNumber* r = nullptr;
    return Drop(Gcd(o.a, o.b, &r), r);
}

HRESULT ExtendedEuclid(const Operands& o) {
    BigNumber *g = nullptr, *x = nullptr, *y = nullptr;
    const HRESULT hr = EGcd(o.a, o.b, &g, &x, &y);
    Drop(hr, x, y);
    return Drop(hr, g);
}

const Case kCases[] = {
    {"Mul", "256k x 256k limbs", 262144, 262144, 0, Product, false},
    {"Mul", "400k x 300k limbs", 400000, 300000, 0, Product, false},
    {"Mul", "256k x 20k limbs", 262144, 20000, 0, Product, false},
    {"Mul", "6k x 6k limbs", 6000, 6000, 0, Product, false},
    {"Mul", "1000 x 1000 limbs", 1000, 1000, 0, Product, false},
    {"Mul", "20k x 400 limbs", 20000, 400, 0, Product, false},
    {"Mul", "600 x 600 limbs", 600, 600, 0, Product, false},
    {"Mul", "800 x 800 limbs", 800, 800, 0, Product, false},
    {"Mul", "20k x 800 limbs", 20000, 800, 0, Product, false},
    {"Mul (square)", "256k limbs", 262144, 0, 0, Square, false},
    {"Mul (square)", "6k limbs", 6000, 0, 0, Square, false},
    {"DivMod", "512k / 256k limbs", 524288, 262144, 0, Division, false},
    {"DivMod", "300k / 100k limbs", 300000, 100000, 0, Division, false},
    {"DivMod", "12k / 6k limbs", 12000, 6000, 0, Division, false},
    {"DivMod", "256k / 2k limbs", 262144, 2000, 0, Division, false},
    {"DivMod", "100k / 512 limbs", 100000, 512, 0, Division, false},
    {"DivMod", "2000 / 1000 limbs", 2000, 1000, 0, Division, false},
    {"DivMod", "100k / 1000 limbs", 100000, 1000, 0, Division, false},
    {"Sqrt", "400k limbs", 400000, 0, 0, Root, false},
    {"Sqrt", "8k limbs", 8000, 0, 0, Root, false},
    {"ToDec", "200k limbs", 200000, 0, 0, Decimal, false},
    {"ToDec", "44 limbs", 44, 0, 0, Decimal, false},
    {"BigNumberFromPChar", "200k limbs of digits", 200000, 0, 0, Reader, true},
    {"BigNumberFromPChar", "10k digits", 1038, 0, 0, Reader, true},
    {"BigNumberFromPChar", "10k digits of 16 bits", 1038, 0, 0, WideReader, true},
    {"Pow", "3^(2^22)", 0, 0, 0, PowerOfThree, false},
    {"Pow", "(20k limbs)^13", 20000, 0, 0, Power13, false},
    {"ModPow", "1k-limb odd modulus, 16-limb exponent", 1000, 16, 1000, ModularPower, false},
    {"ModPow", "1k-limb even modulus, 16-limb exponent", 1000, 16, 1000, EvenModularPower, false},
    {"Gcd", "1000 / 900 limbs", 1000, 900, 0, GreatestCommonDivisor, false},
    {"Gcd", "40k / 30k limbs", 40000, 30000, 0, GreatestCommonDivisor, false},
    {"EGcd", "300 / 280 limbs", 300, 280, 0, ExtendedEuclid, false},
    {"EGcd", "10k / 9k limbs", 10000, 9000, 0, ExtendedEuclid, false},
};

struct Timing {
    HRESULT hr;
    double seconds;
};

// The best time per call over a few runs; short calls are timed in batches
// of at least 5 ms.
Timing Time(const Case& c, const Operands& o, int runs) {
    Timing best{S_OK, 1e30};
    for (int i = 0; i < runs; ++i) {
        double t = 0;
        int calls = 0;
        for (int batch = 1; t < 5e-3; batch *= 2) {
            double t0 = Now();
            for (int j = 0; j < batch; ++j) {
                HRESULT hr = c.call(o);
                if (hr != S_OK) return {hr, Now() - t0};
            }
            t = Now() - t0;
            calls = batch;
        }
        if (t / calls < best.seconds) best.seconds = t / calls;
    }
    return best;
}

std::string Seconds(double s) {
    char text[32];
    if (s < 1e-3)
        snprintf(text, sizeof text, "%.0f us", s * 1e6);
    else if (s < 1)
        snprintf(text, sizeof text, "%.1f ms", s * 1e3);
    else
        snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

std::string Outcome(const Timing& t, double normal) {
    if (t.hr == E_OUTOFMEMORY) return "E_OUTOFMEMORY";
    if (t.hr != S_OK) return "error";
    char ratio[32];
    snprintf(ratio, sizeof ratio, " (%.2fx)", t.seconds / normal);
    return Seconds(t.seconds) + ratio;
}

std::string Bytes(size_t bytes) {
    char text[32];
    if (bytes >= (1u << 20))
        snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1u << 20));
    else
        snprintf(text, sizeof text, "%zu KiB", (bytes + 1023) / 1024);
    return text;
}

std::string DecimalDigits(uint32_t limbs) {
    // a text of about that many limbs' worth of digits: 9.63 digits a limb
    size_t count = size_t(limbs) * 963 / 100;
    std::string digits(count, '0');
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        digits[i] = char('0' + x % 10);
    }
    digits[0] = '7';
    return digits;
}

}  // namespace
}  // namespace ostrevan

int main(int argc, char** argv) {
    using namespace ostrevan;
    FILE* out = argc > 1 ? fopen(argv[1], "w") : stdout;
    if (out == nullptr) return 1;
    const char* only = argc > 2 ? argv[2] : nullptr;  // a method name, to time one
    fprintf(out,
            "Each squeezed run refuses every scratch block above a limit: 3/4 of the largest block the normal "
            "run asks for, then 3/4 of that, and so on down to 1/64, while the method still succeeds; the "
            "slowest of those runs is shown with its ratio to the normal time, and the tightest limit it "
            "met.  The last column refuses every scratch block.\n\n");
    fprintf(out,
            "| Method | Operands | Normal | Largest scratch | Squeezed (slowest way that succeeds) | "
            "Tightest limit that succeeds | No scratch at all |\n"
            "|---|---|---|---|---|---|---|\n");
    int status = 0;
    for (const Case& c : kCases) {
        if (only != nullptr && strcmp(only, c.method) != 0) continue;
        Operands o{c.lenA ? Random(c.lenA, 1) : nullptr, c.lenB ? Random(c.lenB, 2) : nullptr,
                   c.lenC ? Random(c.lenC, 3) : nullptr, c.decimalText ? DecimalDigits(c.lenA) : ""};
        if (o.c != nullptr) o.c->Limbs[0] |= 1;
        fault::RefuseScratchAbove(SIZE_MAX);
        Timing normal = Time(c, o, 3);
        const size_t largest = fault::LargestScratchAsked();
        Timing worst{S_OK, 0};
        size_t tightest = largest;
        for (size_t limit = largest / 4 * 3; limit > largest / 64; limit = limit / 4 * 3) {
            fault::RefuseScratchAbove(limit);
            Timing t = Time(c, o, 2);
            if (t.hr != S_OK) break;
            if (t.seconds > worst.seconds) worst = t;
            tightest = limit;
            if (fault::LargestScratchAsked() <= limit) break;  // nothing more to refuse
        }
        fault::RefuseScratchAbove(0);
        Timing none = largest != 0 ? Time(c, o, 1) : normal;
        fault::RefuseScratchAbove(SIZE_MAX);
        if (normal.hr != S_OK) status = 1;
        fprintf(out, "| %s | %s | %s | %s | %s | %s | %s |\n", c.method, c.shape, Seconds(normal.seconds).c_str(),
                largest ? Bytes(largest).c_str() : "none", worst.seconds > 0 ? Outcome(worst, normal.seconds).c_str() : "-",
                worst.seconds > 0 ? Bytes(tightest).c_str() : "-", Outcome(none, normal.seconds).c_str());
        fflush(out);
        if (o.a) Release(o.a);
        if (o.b) Release(o.b);
        if (o.c) Release(o.c);
    }
    if (out != stdout) fclose(out);
    return status;
}
