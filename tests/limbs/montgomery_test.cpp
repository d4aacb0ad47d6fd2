// The odd-modulus power walk against GMP: both of its outputs, moduli from one
// limb up past the lengths where the products change algorithm, moduli just
// below a whole number of words (where Montgomery's final subtraction and the
// carry out of the reduction matter), bases 0, 1 and m - 1, and walks of 0,
// 1 and many bits starting anywhere in the exponent.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "limbs/limbs.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

void ToMpz(const std::vector<Limb>& run, mpz_t x) { mpz_import(x, run.size(), -1, sizeof(Limb), 0, 0, run.data()); }

std::vector<Limb> FromMpz(const mpz_t x, size_t len) {
    std::vector<Limb> run(len, 0);
    size_t count = 0;
    mpz_export(run.data(), &count, -1, sizeof(Limb), 0, 0, x);
    return run;
}

std::string Hex(const mpz_t x) {
    char* s = mpz_get_str(nullptr, 16, x);
    std::string text(s);
    free(s);
    return text;
}

// Runs the walk and checks power = p^(2^count) and product = r0 p^E mod m.
void ExpectWalk(const std::vector<Limb>& m, const std::vector<Limb>& p, const std::vector<Limb>& r0,
                const std::vector<Limb>& e, uint32_t firstBit, uint32_t count) {
    const uint32_t lenM = uint32_t(m.size());
    std::vector<Limb> scratch(LimbsModPowOddScratch(lenM, count) + 1, 0xDEADBEEF);
    std::vector<Limb> power(lenM + 1, 0xA5A5A5A5), product(lenM + 1, 0x5A5A5A5A);
    LimbsModPowOdd(p.data(), r0.data(), e.data(), firstBit, count, m.data(), lenM, power.data(), product.data(),
                   scratch.data());
    EXPECT_EQ(scratch.back(), 0xDEADBEEF) << "wrote past its scratch";
    EXPECT_EQ(power.back(), 0xA5A5A5A5u);
    EXPECT_EQ(product.back(), 0x5A5A5A5Au);

    mpz_t mm, pp, rr, ee, bits, want, got;
    mpz_inits(mm, pp, rr, ee, bits, want, got, nullptr);
    ToMpz(m, mm);
    ToMpz(p, pp);
    ToMpz(r0, rr);
    ToMpz(e, ee);
    mpz_fdiv_q_2exp(ee, ee, firstBit);
    mpz_fdiv_r_2exp(ee, ee, count);
    const std::string what = "m = " + Hex(mm) + ", p = " + Hex(pp) + ", r0 = " + Hex(rr) + ", E = " + Hex(ee) +
                             ", count " + std::to_string(count);
    mpz_ui_pow_ui(bits, 2, count);
    mpz_powm(want, pp, bits, mm);
    ToMpz(std::vector<Limb>(power.begin(), power.end() - 1), got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << "power: " << what << ": got " << Hex(got) << ", want " << Hex(want);
    mpz_powm(want, pp, ee, mm);
    mpz_mul(want, want, rr);
    mpz_mod(want, want, mm);
    ToMpz(std::vector<Limb>(product.begin(), product.end() - 1), got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << "product: " << what << ": got " << Hex(got) << ", want " << Hex(want);
    mpz_clears(mm, pp, rr, ee, bits, want, got, nullptr);
}

// A value below m, zero-padded to m's length.
std::vector<Limb> Below(host::OperandSource& src, const std::vector<Limb>& m) {
    mpz_t x, mm;
    mpz_inits(x, mm, nullptr);
    ToMpz(src.Magnitude(uint32_t(m.size())), x);
    ToMpz(m, mm);
    mpz_mod(x, x, mm);
    std::vector<Limb> run = FromMpz(x, m.size());
    mpz_clears(x, mm, nullptr);
    return run;
}

TEST(LimbsModPowOdd, AgreesWithGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenM : {1u, 2u, 3u, 5u, 8u, 17u, 32u, 57u, 64u, 121u, 130u}) {
        for (int round = 0; round < 4 && !::testing::Test::HasFailure(); ++round) {
            std::vector<Limb> m = src.Magnitude(lenM);
            if (round == 1) m.assign(lenM, 0xFFFFFFFF);  // m near R: the reduction carries out
            m[0] |= 1;
            if (lenM == 1 && m[0] == 1) m[0] = 3;
            std::vector<Limb> p = Below(src, m), r0 = Below(src, m);
            // at least two limbs of exponent, so that the walk can start anywhere
            // in its first 40 bits
            std::vector<Limb> e = src.Magnitude(2 + src.Below(lenM < 16 ? 7 : 2));
            const uint32_t eBits = uint32_t(e.size()) * 32;
            const uint32_t firstBit = src.Below(40);
            const uint32_t count = round == 0 ? eBits - firstBit : src.Below(eBits - firstBit + 1);
            ExpectWalk(m, p, r0, e, firstBit, count);
        }
    }
}

TEST(LimbsModPowOdd, ShortWalksAndEdgeBases) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    std::vector<Limb> m = src.Magnitude(9);
    m[0] |= 1;
    std::vector<Limb> zero(9, 0), one(9, 0), minusOne = m;
    one[0] = 1;
    minusOne[0] -= 1;
    const std::vector<Limb> e = {0xFFFFFFFF, 0x12345678, 0x80000001};
    for (const auto& p : {zero, one, minusOne, Below(src, m)}) {
        for (const auto& r0 : {zero, one, Below(src, m)}) {
            for (uint32_t count : {0u, 1u, 2u, 31u, 65u}) ExpectWalk(m, p, r0, e, 30, count);
        }
    }
}

}  // namespace
}  // namespace ostrevan
