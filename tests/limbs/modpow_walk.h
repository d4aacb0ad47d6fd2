// SPDX-License-Identifier: MIT
// What the tests of the two modular-power walks (odd and even moduli) share:
// runs to and from GMP, and one check of a walk's two outputs against GMP
// with guards after its scratch and outputs.
#pragma once

#include <gmp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "limbs/limbs.h"
#include "random_operands.h"

namespace ostrevan {

inline void ToMpz(const std::vector<Limb>& run, mpz_t x) { mpz_import(x, run.size(), -1, sizeof(Limb), 0, 0, run.data()); }

inline std::vector<Limb> FromMpz(const mpz_t x, size_t len) {
    std::vector<Limb> run(len, 0);
    size_t count = 0;
    mpz_export(run.data(), &count, -1, sizeof(Limb), 0, 0, x);
    return run;
}

inline std::string Hex(const mpz_t x) {
    char* s = mpz_get_str(nullptr, 16, x);
    std::string text(s);
    free(s);
    return text;
}

// The two walks share one contract; only their scratch sizes differ.
using Walk = void (*)(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count, const Limb* m,
                      uint32_t lenM, Limb* power, Limb* product, Limb* scratch);
inline size_t OddWalkScratch(const std::vector<Limb>& m, uint32_t count) {
    return LimbsModPowOddScratch(uint32_t(m.size()), count);
}
inline size_t EvenWalkScratch(const std::vector<Limb>& m, uint32_t count) {
    return LimbsModPowEvenScratch(m.data(), uint32_t(m.size()), count);
}

// m, p and r0 into mm, pp and rr, and into ee the count bits of e from firstBit.
inline void WalkOperands(const std::vector<Limb>& m, const std::vector<Limb>& p, const std::vector<Limb>& r0,
                         const std::vector<Limb>& e, uint32_t firstBit, uint32_t count, mpz_t mm, mpz_t pp, mpz_t rr,
                         mpz_t ee) {
    ToMpz(m, mm);
    ToMpz(p, pp);
    ToMpz(r0, rr);
    ToMpz(e, ee);
    mpz_fdiv_q_2exp(ee, ee, firstBit);
    mpz_fdiv_r_2exp(ee, ee, count);
}

// Runs the walk and checks power = p^(2^count) and product = r0 p^E mod m.
inline void ExpectWalk(Walk walk, size_t (*scratchFor)(const std::vector<Limb>&, uint32_t), const std::vector<Limb>& m,
                       const std::vector<Limb>& p, const std::vector<Limb>& r0, const std::vector<Limb>& e,
                       uint32_t firstBit, uint32_t count) {
    const uint32_t lenM = uint32_t(m.size());
    std::vector<Limb> scratch(scratchFor(m, count) + 1, 0xDEADBEEF);
    std::vector<Limb> power(lenM + 1, 0xA5A5A5A5), product(lenM + 1, 0x5A5A5A5A);
    walk(p.data(), r0.data(), e.data(), firstBit, count, m.data(), lenM, power.data(), product.data(), scratch.data());
    EXPECT_EQ(scratch.back(), 0xDEADBEEF) << "wrote past its scratch";
    EXPECT_EQ(power.back(), 0xA5A5A5A5u);
    EXPECT_EQ(product.back(), 0x5A5A5A5Au);

    mpz_t mm, pp, rr, ee, bits, want, got;
    mpz_inits(mm, pp, rr, ee, bits, want, got, nullptr);
    WalkOperands(m, p, r0, e, firstBit, count, mm, pp, rr, ee);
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
inline std::vector<Limb> Below(host::OperandSource& src, const std::vector<Limb>& m) {
    mpz_t x, mm;
    mpz_inits(x, mm, nullptr);
    ToMpz(src.Magnitude(uint32_t(m.size())), x);
    ToMpz(m, mm);
    mpz_mod(x, x, mm);
    std::vector<Limb> run = FromMpz(x, m.size());
    mpz_clears(x, mm, nullptr);
    return run;
}

}  // namespace ostrevan
