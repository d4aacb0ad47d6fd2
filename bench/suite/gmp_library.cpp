// SPDX-License-Identifier: MIT
// GMP, the reference: mpz_* calls into destinations made once and reused,
// as GMP's users write them.
#include <gmp.h>

#include "library.h"

namespace suite {

namespace {

// Owns its mpz_t values, so it is held by shared_ptr and not copied: a member-wise copy would
// share the limb pointers and clear them twice.
struct GmpNumbers {
    mpz_t in[3], out[3];
    std::string text;
    std::vector<char> buffer;

    GmpNumbers() {
        for (auto& z : in) mpz_init(z);
        for (auto& z : out) mpz_init(z);
    }
    ~GmpNumbers() {
        for (auto& z : in) mpz_clear(z);
        for (auto& z : out) mpz_clear(z);
    }
};

// Drops the sign, because mpz_export ignores it. The buffer may be one limb too long: 64 bits give
// 64 / 32 + 1 = 3 limbs where 2 are enough, and count then tells how many were written.
Magnitude ToMagnitude(const mpz_t z) {
    Magnitude limbs(mpz_sizeinbase(z, 2) / 32 + 1);
    size_t count = 0;
    mpz_export(limbs.data(), &count, -1, sizeof(uint32_t), 0, 0, z);
    // For zero mpz_export writes nothing and count is 0. Keeping one limb of the zero-filled
    // buffer gives {0}.
    limbs.resize(count == 0 ? 1 : count);
    return Normalised(limbs);
}

class Gmp final : public Library {
public:
    std::string Key() const override { return "gmp"; }
    std::string Version() const override { return gmp_version; }

    std::unique_ptr<Case> Prepare(Op op, const Operands& operands) override {
        auto g = std::make_shared<GmpNumbers>();
        // Order -1 puts the least significant limb first, as Magnitude stores it, and endian 0
        // means the host's own byte order within a limb.
        for (size_t i = 0; i < operands.numbers.size() && i < 3; ++i)
            mpz_import(g->in[i], operands.numbers[i].size(), -1, sizeof(uint32_t), 0, 0, operands.numbers[i].data());
        g->text = operands.text;
        auto one = [g] {
            Outcome o;
            o.Add(ToMagnitude(g->out[0]), mpz_sgn(g->out[0]) < 0);
            return o;
        };
        switch (op) {
        case Op::Mul: return MakeCase([g] { mpz_mul(g->out[0], g->in[0], g->in[1]); return true; }, one);
        case Op::Sqr: return MakeCase([g] { mpz_mul(g->out[0], g->in[0], g->in[0]); return true; }, one);
        case Op::Add: return MakeCase([g] { mpz_add(g->out[0], g->in[0], g->in[1]); return true; }, one);
        case Op::DivRem:
            // Truncating division of non-negative operands leaves no negative result, so the
            // reader passes no signs.
            return MakeCase([g] { mpz_tdiv_qr(g->out[0], g->out[1], g->in[0], g->in[1]); return true; },
                            [g] {
                                Outcome o;
                                o.Add(ToMagnitude(g->out[0]));
                                o.Add(ToMagnitude(g->out[1]));
                                return o;
                            });
        case Op::ToDec:
            // mpz_sizeinbase gives the digit count or one more, and the 2 extra bytes cover a
            // minus sign and the terminator. Sizing it here keeps the allocation out of the timed
            // call.
            g->buffer.resize(mpz_sizeinbase(g->in[0], 10) + 2);
            return MakeCase([g] { mpz_get_str(g->buffer.data(), 10, g->in[0]); return true; },
                            [g] {
                                Outcome o;
                                // Copies up to the terminator, so an overestimated buffer adds
                                // nothing to the text.
                                o.text = g->buffer.data();
                                return o;
                            });
        case Op::FromDec:
            return MakeCase([g] { return mpz_set_str(g->out[0], g->text.c_str(), 10) == 0; }, one);
        case Op::Sqrt: return MakeCase([g] { mpz_sqrt(g->out[0], g->in[0]); return true; }, one);
        case Op::Gcd: return MakeCase([g] { mpz_gcd(g->out[0], g->in[0], g->in[1]); return true; }, one);
        case Op::EGcd:
            // Stores g, s and t with g = a * s + b * t. The cofactors can be negative, so the
            // reader passes each sign on.
            return MakeCase([g] { mpz_gcdext(g->out[0], g->out[1], g->out[2], g->in[0], g->in[1]); return true; },
                            [g] {
                                Outcome o;
                                for (auto& z : g->out) o.Add(ToMagnitude(z), mpz_sgn(z) < 0);
                                return o;
                            });
        case Op::ModInverse:
            // mpz_invert returns 0 when no inverse exists, which makes the call count as refused.
            return MakeCase([g] { return mpz_invert(g->out[0], g->in[0], g->in[1]) != 0; }, one);
        case Op::ModPow:
        case Op::ModPowEven:
            // Base, exponent, modulus. Both operations make the same call and differ only in the
            // operands they are given.
            return MakeCase([g] { mpz_powm(g->out[0], g->in[0], g->in[1], g->in[2]); return true; }, one);
        }
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<Library> MakeGmp() { return std::make_unique<Gmp>(); }

}  // namespace suite
