// SPDX-License-Identifier: MIT
// Boost.Multiprecision cpp_int (its own header-only backend, not GMP's),
// written as its users write it: expressions assigned to a reused variable.
#include <boost/multiprecision/cpp_int.hpp>
#include <boost/multiprecision/integer.hpp>
#include <boost/version.hpp>

#include "library.h"

namespace suite {

namespace {

using boost::multiprecision::cpp_int;

// Shared between the timed call and the result reader of one Case through a shared_ptr, so it
// lives until both are gone. The out numbers keep their storage from call to call.
struct BoostNumbers {
    cpp_int in[3], out[2];
    std::string text, decimal;
};

// The reversed range hands import_bits the most significant limb first, which is the order it
// expects by default. For example {1, 2} becomes 2 * 2^32 + 1.
cpp_int FromMagnitude(const Magnitude& limbs) {
    cpp_int z;
    boost::multiprecision::import_bits(z, limbs.rbegin(), limbs.rend(), 32);
    return z;
}

// Returns the absolute value only, so a caller that needs the sign must read it from z itself, as
// Numbers does.
Magnitude ToMagnitude(const cpp_int& z) {
    Magnitude limbs;
    cpp_int magnitude = abs(z);
    boost::multiprecision::export_bits(magnitude, std::back_inserter(limbs), 32);
    std::reverse(limbs.begin(), limbs.end());  // export_bits writes the most significant limb first
    if (limbs.empty()) limbs.push_back(0);
    return Normalised(limbs);
}

// The order of the list matters, because outcomes are compared with GMP's element by element.
Outcome Numbers(std::initializer_list<const cpp_int*> numbers) {
    Outcome o;
    for (const cpp_int* z : numbers) o.Add(ToMagnitude(*z), *z < 0);
    return o;
}

class Boost final : public Library {
public:
    std::string Key() const override { return "boost"; }
    std::string Version() const override {
        // BOOST_VERSION packs major * 100000 + minor * 100 + patch, so 108300 gives 1, then 1083 %
        // 1000 = 83, then 0: "1.83.0".
        return std::to_string(BOOST_VERSION / 100000) + "." + std::to_string(BOOST_VERSION / 100 % 1000) + "." +
               std::to_string(BOOST_VERSION % 100);
    }

    // Must agree with the two operations for which Prepare returns null.
    bool Offers(Op op) const override { return op != Op::EGcd && op != Op::ModInverse; }

    std::unique_ptr<Case> Prepare(Op op, const Operands& operands) override {
        auto b = std::make_shared<BoostNumbers>();
        // Operands beyond the third are ignored, and slots without an operand stay zero.
        for (size_t i = 0; i < operands.numbers.size() && i < 3; ++i) b->in[i] = FromMagnitude(operands.numbers[i]);
        b->text = operands.text;
        auto one = [b] { return Numbers({&b->out[0]}); };
        switch (op) {
        case Op::Mul: return MakeCase([b] { b->out[0] = b->in[0] * b->in[1]; return true; }, one);
        case Op::Sqr: return MakeCase([b] { b->out[0] = b->in[0] * b->in[0]; return true; }, one);
        case Op::Add: return MakeCase([b] { b->out[0] = b->in[0] + b->in[1]; return true; }, one);
        case Op::DivRem:
            // Quotient first, remainder second, the same order as in the GMP case.
            return MakeCase([b] { divide_qr(b->in[0], b->in[1], b->out[0], b->out[1]); return true; },
                            [b] { return Numbers({&b->out[0], &b->out[1]}); });
        case Op::ToDec:
            return MakeCase([b] { b->decimal = b->in[0].str(); return true; },
                            [b] {
                                Outcome o;
                                o.text = b->decimal;
                                return o;
                            });
        // The text must not begin with 0, since assign takes its base from the prefix and would
        // read such digits as octal.
        case Op::FromDec: return MakeCase([b] { b->out[0].assign(b->text); return true; }, one);
        case Op::Sqrt: return MakeCase([b] { b->out[0] = sqrt(b->in[0]); return true; }, one);
        case Op::Gcd: return MakeCase([b] { b->out[0] = gcd(b->in[0], b->in[1]); return true; }, one);
        case Op::EGcd:
        case Op::ModInverse: return nullptr;
        case Op::ModPow:
        case Op::ModPowEven: return MakeCase([b] { b->out[0] = powm(b->in[0], b->in[1], b->in[2]); return true; }, one);
        }
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<Library> MakeBoost() { return std::make_unique<Boost>(); }

}  // namespace suite
