// SPDX-License-Identifier: MIT
// The one interface every library of the comparison is driven through.
//
// A library turns the operands of a case (little-endian 32-bit limbs, the
// same for every library) into its own numbers once, outside the timing, and
// hands back a Case: one operation on those operands, ready to be called again
// and again into the same destination, as that library's users write it.
// After the calls the case reports what the last call produced, in the same
// neutral form, so that every result is compared with GMP's before its time
// counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace suite {

enum class Op { Mul, Sqr, Add, DivRem, ToDec, FromDec, Sqrt, Gcd, EGcd, ModInverse, ModPow, ModPowEven };

using Magnitude = std::vector<uint32_t>;

struct Operands {
    std::vector<Magnitude> numbers;  // a, b, ... (all non-negative)
    std::string text;                // the decimal text of the decimal reader
};

// A result: numbers as normalised magnitude and sign (zero is {0}, never
// negative), or text.
struct Outcome {
    std::vector<Magnitude> numbers;
    std::vector<bool> negative;
    std::string text;

    void Add(Magnitude magnitude, bool isNegative = false);
    bool operator==(const Outcome&) const = default;
};

// Little-endian 32-bit limbs from any run of little-endian bytes, normalised.
Magnitude MagnitudeFromBytes(const uint8_t* bytes, size_t count);
Magnitude Normalised(Magnitude limbs);

class Case {
public:
    virtual ~Case() = default;
    // One call; false when the library refused it.
    virtual bool Run() = 0;
    // The timed loop: the same call, inlined, once per iteration.
    virtual void Time(benchmark::State& state) = 0;
    virtual Outcome Result() = 0;
};

class Library {
public:
    virtual ~Library() = default;
    virtual std::string Key() const = 0;      // "gmp", "ostrevan", ...
    virtual std::string Version() const = 0;  // as the library reports it
    virtual bool Offers(Op) const { return true; }
    // Null when the library cannot take part (for example a slot that fails).
    virtual std::unique_ptr<Case> Prepare(Op op, const Operands& operands) = 0;
};

// Wraps a call and a result reader into a Case; the call is inlined into the
// timed loop so that no indirection is measured.
template <class Call, class Read>
class CallCase final : public Case {
public:
    CallCase(Call call, Read read) : call_(std::move(call)), read_(std::move(read)) {}
    bool Run() override { return call_(); }
    void Time(benchmark::State& state) override {
        for (auto _ : state) {
            if (!call_()) {
                state.SkipWithError("call failed");
                break;
            }
        }
    }
    Outcome Result() override { return read_(); }

private:
    Call call_;
    Read read_;
};

template <class Call, class Read>
std::unique_ptr<Case> MakeCase(Call call, Read read) {
    return std::make_unique<CallCase<Call, Read>>(std::move(call), std::move(read));
}

std::unique_ptr<Library> MakeGmp();
std::unique_ptr<Library> MakeOstrevan();
std::unique_ptr<Library> MakeTommath();
std::unique_ptr<Library> MakeBoost();
std::unique_ptr<Library> MakeOpenssl();

}  // namespace suite
