// SPDX-License-Identifier: MIT
// OpenSSL 3 BIGNUM: BN_* calls into BIGNUMs made once and reused, with one
// BN_CTX for the scratch space, as OpenSSL's users write them.  BIGNUM has
// no integer square root.
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include "library.h"

namespace suite {

namespace {

// Owns the BIGNUMs, the context and the decimal string. The call and the reader of a Case share
// one instance, and the destructor runs when the last of them goes.
struct SslNumbers {
    BIGNUM* in[3] = {};
    BIGNUM* out[2] = {};
    BN_CTX* ctx = nullptr;
    std::string text;
    char* decimal = nullptr;  // the last decimal output, freed by the next call

    SslNumbers() {
        for (auto& n : in) n = BN_new();
        for (auto& n : out) n = BN_new();
        ctx = BN_CTX_new();
    }
    ~SslNumbers() {
        for (auto n : in) BN_free(n);
        for (auto n : out) BN_free(n);
        BN_CTX_free(ctx);
        OPENSSL_free(decimal);
    }
};

// BN_num_bytes is 0 for zero, so the spare byte keeps the buffer non-empty, and the padding zeros
// are stripped afterwards. The sign is not written and has to be read separately.
Magnitude ToMagnitude(const BIGNUM* z) {
    std::vector<uint8_t> bytes(size_t(BN_num_bytes(z)) + 1, 0);
    // A failed export yields a fixed two-limb marker in place of a partly filled value.
    if (BN_bn2lebinpad(z, bytes.data(), int(bytes.size())) < 0) return {0xDEADu, 0xDEADu};
    return MagnitudeFromBytes(bytes.data(), bytes.size());
}

Outcome Numbers(std::initializer_list<const BIGNUM*> numbers) {
    Outcome o;
    for (const BIGNUM* z : numbers) o.Add(ToMagnitude(z), BN_is_negative(z));
    return o;
}

class Openssl final : public Library {
public:
    std::string Key() const override { return "openssl"; }
    std::string Version() const override { return OpenSSL_version(OPENSSL_VERSION); }
    // Must match the operations for which Prepare returns null.
    bool Offers(Op op) const override { return op != Op::Sqrt && op != Op::EGcd; }

    std::unique_ptr<Case> Prepare(Op op, const Operands& operands) override {
        auto s = std::make_shared<SslNumbers>();
        for (size_t i = 0; i < operands.numbers.size() && i < 3; ++i) {
            std::vector<uint8_t> bytes;
            // Splits each limb into bytes, lowest first, so the result does not depend on the
            // host's byte order: 0x04030201 becomes 1, 2, 3, 4.
            for (uint32_t limb : operands.numbers[i])
                for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(limb >> (8 * k)));
            // Fills the BIGNUM that already exists. On failure the null return makes the suite
            // mark the cell unavailable, and the shared_ptr releases what was built so far.
            if (BN_lebin2bn(bytes.data(), int(bytes.size()), s->in[i]) == nullptr) return nullptr;
        }
        s->text = operands.text;
        auto one = [s] { return Numbers({s->out[0]}); };
        switch (op) {
        // BN_* arithmetic returns 1 on success, and that becomes the result of Run. The one
        // context serves every call of the case.
        case Op::Mul: return MakeCase([s] { return BN_mul(s->out[0], s->in[0], s->in[1], s->ctx) == 1; }, one);
        case Op::Sqr: return MakeCase([s] { return BN_sqr(s->out[0], s->in[0], s->ctx) == 1; }, one);
        case Op::Add: return MakeCase([s] { return BN_add(s->out[0], s->in[0], s->in[1]) == 1; }, one);
        case Op::DivRem:
            return MakeCase([s] { return BN_div(s->out[0], s->out[1], s->in[0], s->in[1], s->ctx) == 1; },
                            [s] { return Numbers({s->out[0], s->out[1]}); });
        case Op::ToDec:
            return MakeCase(
                [s] {
                    // BN_bn2dec allocates a new string each time, so the previous one is freed
                    // first and that cost is part of the timing. On the first call the pointer is
                    // null and nothing is freed.
                    OPENSSL_free(s->decimal);
                    s->decimal = BN_bn2dec(s->in[0]);
                    return s->decimal != nullptr;
                },
                [s] {
                    Outcome o;
                    // The pointer is null after a failed conversion, and the text then stays
                    // empty.
                    if (s->decimal) o.text = s->decimal;
                    return o;
                });
        case Op::FromDec:
            // BN_dec2bn returns the number of characters it parsed, 0 on error. Because out[0] is
            // already set, it is reused and no new BIGNUM is made.
            return MakeCase([s] { return BN_dec2bn(&s->out[0], s->text.c_str()) > 0; }, one);
        case Op::Sqrt: return nullptr;
        case Op::EGcd: return nullptr;
        case Op::ModInverse:
            // Returns the destination itself, or null on an error such as a missing inverse, so
            // the test is on the pointer and not on 1.
            return MakeCase([s] { return BN_mod_inverse(s->out[0], s->in[0], s->in[1], s->ctx) != nullptr; }, one);
        case Op::Gcd: return MakeCase([s] { return BN_gcd(s->out[0], s->in[0], s->in[1], s->ctx) == 1; }, one);
        case Op::ModPow:
        case Op::ModPowEven:
            return MakeCase([s] { return BN_mod_exp(s->out[0], s->in[0], s->in[1], s->in[2], s->ctx) == 1; }, one);
        }
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<Library> MakeOpenssl() { return std::make_unique<Openssl>(); }

}  // namespace suite
