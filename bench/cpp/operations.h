// SPDX-License-Identifier: MIT
// The operations the C++ interface's benchmark times, written once for any
// Integer type with the interface's operators; each file that includes this
// instantiates them for its own header's Integer.
#pragma once

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

namespace cpp_bench {

// n limbs of a fixed pattern as hexadecimal text, with a non-zero top limb.
inline std::string HexLimbs(uint32_t n, uint64_t salt) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // The salt sets the start of the sequence, so equal salts give equal leading digits whatever
    // the length: the text for n limbs is a prefix of the text for 2n.
    uint64_t state = salt * 0x9E3779B97F4A7C15ull + 1;
    // Eight hexadecimal digits make one 32-bit limb, so n = 2 gives 16 digits after the prefix.
    for (uint32_t i = 0; i < n * 8; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top four bits, a value from 0 to 15; the low bits of such a generator repeat
        // with short periods.
        char digit = digits[state >> 60];
        // Only the leading digit is forced away from zero, which is enough to make the number
        // exactly n limbs long.
        text.push_back(i == 0 && digit == '0' ? '1' : digit);
    }
    return text;
}

// The bodies are static so that they can be registered as plain function pointers. Operands are
// built before the loop; where a result is declared inside it, its destruction is part of the
// measured time.
template <class Integer>
struct Operations {
    static void Add(benchmark::State& state, uint32_t n) {
        const Integer a(HexLimbs(n, 1)), b(HexLimbs(n, 2));
        for (auto _ : state) {
            Integer r = a + b;
            benchmark::DoNotOptimize(r);
        }
    }
    static void Mul(benchmark::State& state, uint32_t n) {
        const Integer a(HexLimbs(n, 1)), b(HexLimbs(n, 2));
        for (auto _ : state) {
            Integer r = a * b;
            benchmark::DoNotOptimize(r);
        }
    }
    static void Mod(benchmark::State& state, uint32_t n) {  // 2n limbs by n
        const Integer a(HexLimbs(2 * n, 1)), b(HexLimbs(n, 2));
        for (auto _ : state) {
            Integer r = a % b;
            benchmark::DoNotOptimize(r);
        }
    }
    static void ModSmaller(benchmark::State& state, uint32_t n) {  // the dividend handed back
        // The divisor has one limb more, so the dividend is always smaller and is itself the
        // remainder: for n = 4, 4 limbs are divided by 5.
        const Integer a(HexLimbs(n, 2)), b(HexLimbs(n + 1, 1));
        for (auto _ : state) {
            Integer r = a % b;
            benchmark::DoNotOptimize(r);
        }
    }
    static void Shift(benchmark::State& state, uint32_t n) {
        const Integer a(HexLimbs(n, 1));
        for (auto _ : state) {
            // Seven is not a multiple of 32, so bits have to move across limb boundaries.
            Integer r = a >> 7;
            benchmark::DoNotOptimize(r);
        }
    }
    static void Accumulate(benchmark::State& state, uint32_t n) {
        const Integer a(HexLimbs(n, 1));
        // sum lives across iterations, unlike the results above, so the loop times += on a total
        // that slowly grows.
        Integer sum = a;
        for (auto _ : state) {
            sum += a;
            benchmark::DoNotOptimize(sum);
        }
    }
    template <int base>
    static void ToText(benchmark::State& state, uint32_t n) {
        const Integer a(HexLimbs(n, 1));
        for (auto _ : state) {
            std::string text = a.to_string(base);
            benchmark::DoNotOptimize(text);
        }
    }
    template <int base>
    static void FromText(benchmark::State& state, uint32_t n) {
        // The text is produced in the target base before timing starts, so only parsing and the
        // result's destruction are measured.
        const std::string text = Integer(HexLimbs(n, 1)).to_string(base);
        for (auto _ : state) {
            Integer r(text, base);
            benchmark::DoNotOptimize(r);
        }
    }
    static void Copy(benchmark::State& state, uint32_t n) {
        const Integer a(HexLimbs(n, 1));
        for (auto _ : state) {
            Integer r = a;
            benchmark::DoNotOptimize(r);
        }
    }
};

}  // namespace cpp_bench
