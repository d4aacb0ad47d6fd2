// SPDX-License-Identifier: MIT
// The even-modulus power walk against GMP: both of its outputs, for moduli
// 2^k o with k at and around limb boundaries, a one-limb odd part, an odd
// part shorter than the power of two, an odd part of 1 (m a power of two),
// all-ones odd parts and odd parts reducing by products; walks of 0, 1 and
// many bits from anywhere, and long ones with wide windows; the top bit's
// step on the residues, by both kinds of lift.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "limbs/limbs.h"
#include "limbs/quotient_low.h"
#include "modpow_walk.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

// odd (lenO limbs) times 2^twos.
std::vector<Limb> EvenModulus(std::vector<Limb> odd, uint32_t twos) {
    odd[0] |= 1;
    mpz_t x;
    mpz_init(x);
    ToMpz(odd, x);
    mpz_mul_2exp(x, x, twos);
    std::vector<Limb> m = FromMpz(x, (mpz_sizeinbase(x, 2) + 31) / 32);
    mpz_clear(x);
    return m;
}

TEST(LimbsModPowEven, AgreesWithGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenO, twos;
    } shapes[] = {{8, 1}, {8, 31}, {8, 32}, {8, 33}, {1, 300}, {3, 100}, {1, 1}, {2, 64}, {32, 1}, {64, 5},
                  {130, 1}, {20, 700}, {1, 257}};
    for (const auto& shape : shapes) {
        for (int round = 0; round < 3 && !::testing::Test::HasFailure(); ++round) {
            std::vector<Limb> odd = src.Magnitude(shape.lenO);
            if (round == 1) odd.assign(shape.lenO, 0xFFFFFFFF);
            if (round != 1) odd[0] = src.AnyLimb();  // a low limb that is not its own inverse
            if (odd.back() == 0) odd.back() = 1;
            std::vector<Limb> m = EvenModulus(odd, shape.twos);
            std::vector<Limb> p = Below(src, m), r0 = Below(src, m);
            std::vector<Limb> e = src.Magnitude(2 + src.Below(3));  // more bits than firstBit
            const uint32_t eBits = uint32_t(e.size()) * 32;
            const uint32_t firstBit = src.Below(40);
            const uint32_t count = round == 0 ? eBits - firstBit : src.Below(eBits - firstBit + 1);
            SCOPED_TRACE("odd part of " + std::to_string(shape.lenO) + " limbs, 2^" + std::to_string(shape.twos));
            ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, p, r0, e, firstBit, count);
        }
    }
}

// Odd parts long enough to reduce by products, of even and odd word
// lengths, beside one or many twos; short walks keep it quick.
TEST(LimbsModPowEven, LongOddPartsReduceByProducts) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    uint32_t above = 1;
    while (!LimbsModPowOddReducesByProducts(above)) above *= 2;
    const struct {
        uint32_t lenO, twos;
    } shapes[] = {{above, 1}, {above + 2, 33}, {above + 1, 1}, {2 * above + 7, 70}};
    for (const auto& shape : shapes) {
        std::vector<Limb> odd = src.Magnitude(shape.lenO);
        odd.back() |= 0x80000000u;
        std::vector<Limb> m = EvenModulus(odd, shape.twos);
        const std::vector<Limb> e = src.Magnitude(3);
        for (uint32_t count : {1u, 70u}) {
            SCOPED_TRACE("odd part of " + std::to_string(shape.lenO) + " limbs, 2^" + std::to_string(shape.twos));
            ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, Below(src, m), Below(src, m), e, 5, count);
        }
    }
}

// Long walks, whose windows are wide on both sides: many twos beside a
// short odd part and the reverse, with odd bases and even ones (whose
// power modulo 2^k reaches zero after a few squarings and stays there).
TEST(LimbsModPowEven, LongWalksTakeWideWindowsModuloThePowerOfTwo) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenO, twos, count;
    } shapes[] = {{2, 3000, 3000}, {1, 700, 9300}, {40, 40, 1400}, {3, 95, 4000}};
    for (const auto& shape : shapes) {
        std::vector<Limb> m = EvenModulus(src.Magnitude(shape.lenO), shape.twos);
        const std::vector<Limb> e = src.Magnitude(shape.count / 32 + 2);
        for (Limb lowBit : {0u, 1u}) {
            std::vector<Limb> p = Below(src, m);
            p[0] = (p[0] & ~Limb(1)) | lowBit;
            SCOPED_TRACE("odd part of " + std::to_string(shape.lenO) + " limbs, 2^" + std::to_string(shape.twos));
            ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, p, Below(src, m), e, 9, shape.count);
        }
    }
}

TEST(LimbsModPowEven, PowersOfTwoAndEdgeBases) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const std::vector<Limb> e = {0xFFFFFFFF, 0x12345678, 0x80000001};
    for (uint32_t twos : {1u, 32u, 95u, 300u}) {
        std::vector<Limb> m = EvenModulus({1}, twos);  // 2^twos itself
        const size_t len = m.size();
        std::vector<Limb> zero(len, 0), one(len, 0), minusOne = m, odd = Below(src, m);
        one[0] = 1;
        for (size_t i = 0; i < len; ++i) {  // m - 1
            if (minusOne[i]-- != 0) break;
        }
        odd[0] |= 1;
        for (const auto& p : {zero, one, minusOne, odd, Below(src, m)}) {
            for (uint32_t count : {0u, 1u, 2u, 65u}) ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, p, one, e, 30, count);
        }
    }
    std::vector<Limb> m = EvenModulus(src.Magnitude(9), 1);
    std::vector<Limb> zero(m.size(), 0), minusOne = m;
    minusOne[0] -= 1;  // m is even: no borrow
    for (const auto& p : {zero, minusOne}) ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, p, Below(src, m), e, 3, 60);
}

// Runs the walk with the top bit's step and checks last = power product
// mod m against GMP (power and product themselves are ExpectWalk's).
void ExpectTopStep(const std::vector<Limb>& m, const std::vector<Limb>& p, const std::vector<Limb>& r0,
                   const std::vector<Limb>& e, uint32_t firstBit, uint32_t count) {
    const uint32_t lenM = uint32_t(m.size());
    std::vector<Limb> scratch(LimbsModPowEvenScratch(m.data(), lenM, count) + 1, 0xDEADBEEF);
    std::vector<Limb> power(lenM), product(lenM), last(lenM + 1, 0xA5A5A5A5);
    LimbsModPowEvenWithTop(p.data(), r0.data(), e.data(), firstBit, count, m.data(), lenM, power.data(),
                           product.data(), last.data(), scratch.data());
    EXPECT_EQ(scratch.back(), 0xDEADBEEF) << "wrote past its scratch";
    EXPECT_EQ(last.back(), 0xA5A5A5A5u);
    mpz_t mm, pp, rr, ee, want, got;
    mpz_inits(mm, pp, rr, ee, want, got, nullptr);
    WalkOperands(m, p, r0, e, firstBit, count, mm, pp, rr, ee);
    mpz_setbit(ee, count);  // the top bit, just above the walk's
    mpz_powm(want, pp, ee, mm);
    mpz_mul(want, want, rr);
    mpz_mod(want, want, mm);
    ToMpz(std::vector<Limb>(last.begin(), last.end() - 1), got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << "m = " << Hex(mm) << ", p = " << Hex(pp) << ", r0 = " << Hex(rr)
                                     << ", count " << count << ": got " << Hex(got) << ", want " << Hex(want);
    mpz_clears(mm, pp, rr, ee, want, got, nullptr);
}

// The top bit's step, and the lifts behind all three outputs: odd parts
// short (lifts by rows) and long beside many twos (lifts by the inverse of
// the odd part), on both sides of the length where the lifts change, with
// odd and even bases and bases 0 and 1.
TEST(LimbsModPowEven, TheTopStepAndTheLiftsOnBothSides) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    // the shortest power of two (in words) beside which long odd parts
    // lift by the inverse, and the longest odd part (rowsUpTo limbs) that
    // still lifts by rows there
    const uint32_t wordLimbs = sizeof(Word) / sizeof(Limb);
    size_t lowWords = 64;
    while (WordsDivideLowByRows(lowWords, lowWords)) lowWords *= 2;
    uint32_t rowsUpTo = wordLimbs;
    while (WordsDivideLowByRows(rowsUpTo / wordLimbs + 1, lowWords)) rowsUpTo += wordLimbs;
    const uint32_t twos = uint32_t(lowWords) * 32 * wordLimbs;
    const struct {
        uint32_t lenO, twos;
    } shapes[] = {{1, 1}, {1, 2048}, {2, 8191}, {rowsUpTo, twos}, {rowsUpTo + wordLimbs, twos},
                  {rowsUpTo + wordLimbs + 1, twos + 31}, {40, 33}, {5, 4000}};
    for (const auto& shape : shapes) {
        std::vector<Limb> odd = src.Magnitude(shape.lenO);
        odd.back() |= 0x80000000u;
        std::vector<Limb> m = EvenModulus(odd, shape.twos);
        const std::vector<Limb> e = src.Magnitude(3);
        std::vector<Limb> zero(m.size(), 0), one(m.size(), 0);
        one[0] = 1;
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<Limb> p = kind == 2 ? zero : kind == 3 ? one : Below(src, m);
            if (kind < 2) p[0] = (p[0] & ~Limb(1)) | Limb(kind);
            SCOPED_TRACE("odd part of " + std::to_string(shape.lenO) + " limbs, 2^" + std::to_string(shape.twos) +
                         ", base kind " + std::to_string(kind));
            ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, p, Below(src, m), e, 7, 40);
            ExpectTopStep(m, p, Below(src, m), e, 7, 40);
        }
    }
}

// An even base 2^j p' vanishes modulo 2^k from E >= 2^t on with j 2^t >= k,
// where the walk modulo 2^k is skipped; just below, E = 2^t - 1 leaves
// 2^(j E) beside the odd part, while the power p^(2^count) may vanish
// (then the walk stops at E's top bit).  Exponents from 2^t - 1 to 2^t + 1.
TEST(LimbsModPowEven, EvenBasesVanishModuloThePowerOfTwo) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t twos, j, t;
    } cases[] = {{64, 1, 6}, {96, 3, 5}, {100, 3, 6}, {200, 40, 3}, {65, 65, 0}, {64, 65, 0}};
    for (const auto& c : cases) {
        const std::vector<Limb> m = EvenModulus({0x12345677, 3}, c.twos);
        mpz_t x, mm;
        mpz_inits(x, mm, nullptr);
        ToMpz(Below(src, m), x);
        mpz_setbit(x, 0);
        mpz_mul_2exp(x, x, c.j);
        ToMpz(m, mm);
        mpz_mod(x, x, mm);
        const std::vector<Limb> p = FromMpz(x, m.size());
        mpz_clears(x, mm, nullptr);
        for (uint32_t exponent = (1u << c.t) - 1; exponent <= (1u << c.t) + 1; ++exponent) {
            if (exponent == 0) continue;
            SCOPED_TRACE("2^" + std::to_string(c.twos) + ", j " + std::to_string(c.j) + ", E " +
                         std::to_string(exponent));
            const std::vector<Limb> e = {exponent << 3, 0};
            for (uint32_t count : {c.t + 2, c.t + 9}) {  // the power vanishes in more of the walk's bits
                ExpectWalk(LimbsModPowEven, EvenWalkScratch, m, p, Below(src, m), e, 3, count);
                ExpectTopStep(m, p, Below(src, m), e, 3, count);
            }
        }
    }
}

}  // namespace
}  // namespace ostrevan
