// SPDX-License-Identifier: MIT
// libtommath: mp_* calls into mp_ints initialised once and reused.
#include <tommath.h>

#include "library.h"

namespace suite {

namespace {

// Runs big-number operations through libtommath behind the Library interface. Prepare loads the
// operands into a shared TomNumbers and returns a case made of two closures: one does the library
// call and reports whether it gave MP_OKAY, the other turns the out numbers into an Outcome. Both
// closures hold the same shared_ptr, so the numbers live as long as either closure does.
// FromMagnitude and ToMagnitude repack between 32-bit limbs and libtommath's digits, lowest first.
struct TomNumbers {
    mp_int in[3], out[3];
    bool ready = false;
    std::string text;
    std::vector<char> buffer;

    TomNumbers() { ready = mp_init_multi(&in[0], &in[1], &in[2], &out[0], &out[1], &out[2], nullptr) == MP_OKAY; }
    ~TomNumbers() {
        if (ready) mp_clear_multi(&in[0], &in[1], &in[2], &out[0], &out[1], &out[2], nullptr);
    }
};

// The conversions fill and read the digits directly: mp_unpack and mp_pack
// shift the whole number once per word, which takes minutes at the largest
// sizes (outside the timing, but the run has to get there).
bool FromMagnitude(const Magnitude& limbs, mp_int* z) {
    // Rounds up to whole digits: with 60-bit digits, 3 limbs are 96 bits and (96 + 59) / 60 gives
    // 2. An empty magnitude needs 0 digits and ends as zero.
    int digits = int((limbs.size() * 32 + MP_DIGIT_BIT - 1) / MP_DIGIT_BIT);
    if (mp_grow(z, digits) != MP_OKAY) return false;
    unsigned __int128 acc = 0;
    int bits = 0, k = 0;
    for (uint32_t limb : limbs) {
        // Fewer than MP_DIGIT_BIT bits are pending here, so the new limb lands above them without
        // overflowing. With 60-bit digits, two limbs make 64 bits: one digit goes out and 4 bits
        // stay for the next.
        acc |= (unsigned __int128)limb << bits;
        for (bits += 32; bits >= MP_DIGIT_BIT; bits -= MP_DIGIT_BIT, acc >>= MP_DIGIT_BIT)
            z->dp[k++] = mp_digit(acc) & MP_MASK;
    }
    if (bits > 0) z->dp[k++] = mp_digit(acc) & MP_MASK;
    // libtommath expects the digits above used to be zero.
    for (int i = k; i < z->alloc; ++i) z->dp[i] = 0;
    z->used = k;
    z->sign = MP_ZPOS;
    mp_clamp(z);
    return true;
}

Magnitude ToMagnitude(const mp_int* z) {
    Magnitude limbs;
    unsigned __int128 acc = 0;
    int bits = 0;
    for (int i = 0; i < z->used; ++i) {
        acc |= (unsigned __int128)z->dp[i] << bits;
        for (bits += MP_DIGIT_BIT; bits >= 32; bits -= 32, acc >>= 32) limbs.push_back(uint32_t(acc));
    }
    // The top digit is rarely full, so this last limb can be zero; Normalised gets the list before
    // it is returned.
    if (bits > 0) limbs.push_back(uint32_t(acc));
    return Normalised(limbs);
}

Outcome Numbers(std::initializer_list<const mp_int*> numbers) {
    Outcome o;
    for (const mp_int* z : numbers) o.Add(ToMagnitude(z), mp_isneg(z));
    return o;
}

class Tommath final : public Library {
public:
    std::string Key() const override { return "tommath"; }
    std::string Version() const override { return "libtommath"; }

    std::unique_ptr<Case> Prepare(Op op, const Operands& operands) override {
        auto t = std::make_shared<TomNumbers>();
        if (!t->ready) return nullptr;
        // Inputs beyond the operands given keep the zero from mp_init_multi.
        for (size_t i = 0; i < operands.numbers.size() && i < 3; ++i)
            if (!FromMagnitude(operands.numbers[i], &t->in[i])) return nullptr;
        t->text = operands.text;
        auto one = [t] { return Numbers({&t->out[0]}); };
        switch (op) {
        case Op::Mul: return MakeCase([t] { return mp_mul(&t->in[0], &t->in[1], &t->out[0]) == MP_OKAY; }, one);
        case Op::Sqr: return MakeCase([t] { return mp_sqr(&t->in[0], &t->out[0]) == MP_OKAY; }, one);
        case Op::Add: return MakeCase([t] { return mp_add(&t->in[0], &t->in[1], &t->out[0]) == MP_OKAY; }, one);
        case Op::DivRem:
            return MakeCase([t] { return mp_div(&t->in[0], &t->in[1], &t->out[0], &t->out[1]) == MP_OKAY; },
                            [t] { return Numbers({&t->out[0], &t->out[1]}); });
        case Op::ToDec: {
            int size = 0;
            if (mp_radix_size(&t->in[0], 10, &size) != MP_OKAY) return nullptr;
            // The size from mp_radix_size already counts the terminator, which the reader below
            // relies on to find the end of the text.
            t->buffer.resize(size_t(size) + 2);
            return MakeCase(
                [t] {
                    size_t written = 0;
                    return mp_to_radix(&t->in[0], t->buffer.data(), t->buffer.size(), &written, 10) == MP_OKAY;
                },
                [t] {
                    Outcome o;
                    o.text = t->buffer.data();
                    return o;
                });
        }
        case Op::FromDec:
            return MakeCase([t] { return mp_read_radix(&t->out[0], t->text.c_str(), 10) == MP_OKAY; }, one);
        case Op::Sqrt: return MakeCase([t] { return mp_sqrt(&t->in[0], &t->out[0]) == MP_OKAY; }, one);
        case Op::Gcd: return MakeCase([t] { return mp_gcd(&t->in[0], &t->in[1], &t->out[0]) == MP_OKAY; }, one);
        case Op::EGcd:
            // mp_exteuclid takes the two coefficients first and the gcd last, so out[0] goes last
            // and the outcome still lists the gcd first.
            return MakeCase(
                [t] { return mp_exteuclid(&t->in[0], &t->in[1], &t->out[1], &t->out[2], &t->out[0]) == MP_OKAY; },
                [t] { return Numbers({&t->out[0], &t->out[1], &t->out[2]}); });
        case Op::ModInverse:
            return MakeCase([t] { return mp_invmod(&t->in[0], &t->in[1], &t->out[0]) == MP_OKAY; }, one);
        // Odd and even moduli share one call, as mp_exptmod picks the reduction from the modulus
        // itself.
        case Op::ModPow:
        case Op::ModPowEven:
            return MakeCase([t] { return mp_exptmod(&t->in[0], &t->in[1], &t->in[2], &t->out[0]) == MP_OKAY; }, one);
        }
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<Library> MakeTommath() { return std::make_unique<Tommath>(); }

}  // namespace suite
