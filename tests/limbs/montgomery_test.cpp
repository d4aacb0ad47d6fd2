// SPDX-License-Identifier: MIT
// The odd-modulus power walk against GMP: both of its outputs, moduli from one
// limb up past the lengths where the products change algorithm and where the
// reduction's rows change form (on x86-64: four words and twelve by single
// rows, 16, 24 and 32 by groups of eight, the others portable; 29 and 32
// words square by Karatsuba), moduli just
// below a whole number of words (where Montgomery's final subtraction and the
// carry out of the reduction matter), bases 0, 1 and m - 1, and walks of 0,
// 1 and many bits starting anywhere in the exponent.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "limbs/limbs.h"
#include "limbs/montgomery_fast.h"
#include "modpow_walk.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

TEST(LimbsModPowOdd, AgreesWithGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenM : {1u, 2u, 3u, 5u, 8u, 17u, 24u, 32u, 48u, 57u, 64u, 121u, 130u}) {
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
            ExpectWalk(LimbsModPowOdd, OddWalkScratch, m, p, r0, e, firstBit, count);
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
            for (uint32_t count : {0u, 1u, 2u, 31u, 65u}) ExpectWalk(LimbsModPowOdd, OddWalkScratch, m, p, r0, e, 30, count);
        }
    }
}

// Walks of thousands of bits take the widest windows (seven bits from 4000
// bits, up to ten bits and 512 buckets from 56321 bits); a sparse exponent
// leaves most buckets empty, a dense one fills them all.
TEST(LimbsModPowOdd, LongWalksTakeTheWidestWindows) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenM, count;
        bool sparse;
    } cases[] = {{8, 1400, false}, {10, 3700, false}, {32, 4000, false}, {8, 4000, true}, {10, 500, true},
                 {4, 9300, false}, {3, 23100, true}, {2, 56400, false}, {2, 60000, true}};
    for (const auto& c : cases) {
        std::vector<Limb> m = src.Magnitude(c.lenM);
        m[0] |= 1;
        m[c.lenM - 1] |= 0x80000000u;
        std::vector<Limb> e = src.Magnitude(c.count / 32 + 2);
        if (c.sparse) {
            for (size_t i = 0; i < e.size(); ++i) e[i] = i % 7 == 3 ? e[i] & 0x01000001u : 0;
        }
        ExpectWalk(LimbsModPowOdd, OddWalkScratch, m, Below(src, m), Below(src, m), e, 17, c.count);
    }
}

// The lengths with a square of their own on x86-64: 16 words (31 and 32
// limbs) directly, 32 and 64 words through Karatsuba's halves, and 56
// words, whose Karatsuba square adds its middle coefficient by the route
// of even halves with halves of 28 words by columns; moduli
// all ones (the reduction's carries and the largest squares), 2^(k - 1) + 1
// (the smallest with the top bit) and random with the top bit; bases m - 1
// (the largest value every square takes first) and random; walks of 0, 1
// and many bits.
TEST(LimbsModPowOdd, TheLengthsWithTheirOwnSquare) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenM : {31u, 32u, 63u, 64u, 112u, 127u, 128u}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<Limb> m = src.Magnitude(lenM);
            if (kind == 0) m.assign(lenM, 0xFFFFFFFF);
            if (kind == 1) {
                m.assign(lenM, 0);
                m[0] = 1;
            }
            m[0] |= 1;
            m[lenM - 1] |= 0x80000000u;
            std::vector<Limb> minusOne = m;
            minusOne[0] -= 1;
            const std::vector<Limb> e = src.Magnitude(lenM);
            for (const auto& p : {minusOne, Below(src, m)}) {
                for (uint32_t count : {0u, 1u, 32 * lenM - 5}) {
                    ExpectWalk(LimbsModPowOdd, OddWalkScratch, m, p, Below(src, m), e, 5, count);
                }
            }
        }
    }
}

// The walk reducing by products at any length, its further scratch after
// the walk's own, so that short moduli take that path too.
void WalkByProducts(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count, const Limb* m,
                    uint32_t lenM, Limb* power, Limb* product, Limb* scratch) {
    LimbsModPowOddReducing(p, r0, e, firstBit, count, m, lenM, power, product, scratch,
                           scratch + LimbsModPowOddScratch(lenM, count));
}
size_t ByProductsScratch(const std::vector<Limb>& m, uint32_t count) {
    return OddWalkScratch(m, count) + LimbsReduceByProductsScratch(uint32_t(m.size()));
}

// The reduction by products on moduli from one limb up past the half-product's
// split (32 words) and the walk's own threshold on this build, up to the
// lengths whose squares keep Karatsuba beyond the products' Toom-3 (256 and
// 512 words on x86-64) and one beside them that does not (300), of even word
// lengths (q m wrapped, once or twice) and odd ones (q m whole), with the top
// bit set and not, all ones (the carry out of the sum of the high halves);
// bases 0, 1, m - 1 and random; exponents of one limb and of the modulus's
// length.  The longest modulus walks a few dozen bits only, to keep the test
// short.
TEST(LimbsModPowOdd, ReducingByProductsAgreesWithGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    uint32_t above = 1;
    while (!LimbsModPowOddReducesByProducts(above)) above *= 2;
    for (uint32_t lenM : {1u, 2u, 7u, 63u, 64u, 65u, 66u, 131u, 200u, above + 1, 512u, 600u, 1024u}) {
        for (int kind = 0; kind < 3 && !::testing::Test::HasFailure(); ++kind) {
            std::vector<Limb> m = src.Magnitude(lenM);
            if (kind == 0) m.assign(lenM, 0xFFFFFFFF);
            if (kind == 1) m[lenM - 1] |= 0x80000000u;
            if (kind == 2) m[lenM - 1] = (m[lenM - 1] >> 3) | 1;
            m[0] |= 1;
            if (lenM == 1 && m[0] == 1) m[0] = 3;
            std::vector<Limb> zero(lenM, 0), one(lenM, 0), minusOne = m;
            one[0] = 1;
            minusOne[0] -= 1;
            const uint32_t eLimbs = lenM > 200 ? 2 : lenM;
            const std::vector<Limb> e = src.Magnitude(eLimbs + 1);
            for (const auto& p : {zero, one, minusOne, Below(src, m)}) {
                for (uint32_t count : {32u, 32 * eLimbs}) {
                    ExpectWalk(WalkByProducts, ByProductsScratch, m, p, Below(src, m), e, 3, count);
                }
            }
        }
    }
}

// The low half-product and the low square against GMP's whole product,
// below and above their splits (32 words, and 88 for the square's rows
// with the BMI2/ADX rows)
// and at odd lengths, where the parts are unequal; operands all ones carry
// the most.
TEST(WordsMulLow, IsTheLowHalfOfTheProduct) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const size_t words = sizeof(Word) / sizeof(Limb);
    for (size_t n : {1u, 2u, 5u, 31u, 32u, 33u, 47u, 87u, 88u, 100u, 333u}) {
        for (int kind = 0; kind < 4; ++kind) {
            const bool ones = kind % 2 == 1, square = kind >= 2;
            std::vector<Limb> a = src.Magnitude(uint32_t(n * words)), b = src.Magnitude(uint32_t(n * words));
            if (ones) a.assign(a.size(), 0xFFFFFFFF), b.assign(b.size(), 0xFFFFFFFF);
            if (square) b = a;
            const size_t scratchWords = square ? WordsSqrLowScratch(n) : WordsMulLowScratch(n);
            std::vector<Limb> r(n * words + 1, 0xA5A5A5A5), scratch(scratchWords * words + 1, 0xDEADBEEF);
            if (square) {
                WordsSqrLow(LimbsAsWords(r.data()), LimbsAsWords(a.data()), n, LimbsAsWords(scratch.data()));
            } else {
                WordsMulLow(LimbsAsWords(r.data()), LimbsAsWords(a.data()), LimbsAsWords(b.data()), n,
                            LimbsAsWords(scratch.data()));
            }
            EXPECT_EQ(r.back(), 0xA5A5A5A5u);
            EXPECT_EQ(scratch.back(), 0xDEADBEEFu);
            mpz_t x, y, got;
            mpz_inits(x, y, got, nullptr);
            ToMpz(a, x);
            ToMpz(b, y);
            const std::string what = std::string(square ? "square, " : "") + "a = " + Hex(x) + ", b = " + Hex(y);
            mpz_mul(x, x, y);
            mpz_fdiv_r_2exp(x, x, 32 * n * words);
            ToMpz(std::vector<Limb>(r.begin(), r.end() - 1), got);
            EXPECT_EQ(mpz_cmp(got, x), 0) << n << " words: " << what;
            mpz_clears(x, y, got, nullptr);
        }
    }
}

// The product modulo B^n - 1 against GMP's, with halves that meet the edges
// of the residues: all ones (B^h - 1, zero modulo B^h - 1), and a low half
// zero under a high half one (-1 modulo B^h + 1, held as B^h).
TEST(WordsMulWrapped, IsTheProductModuloBnMinusOne) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const size_t words = sizeof(Word) / sizeof(Limb);
    for (size_t n : {2u, 4u, 10u, 64u, 130u, 400u}) {
        for (int kind = 0; kind < 4; ++kind) {
            const uint32_t limbs = uint32_t(n * words), half = limbs / 2;
            std::vector<Limb> a = src.Magnitude(limbs), b = src.Magnitude(limbs);
            if (kind == 1) a.assign(limbs, 0xFFFFFFFF), b.assign(limbs, 0xFFFFFFFF);
            if (kind >= 2) {
                a.assign(limbs, 0);
                a[half] = 1;
            }
            if (kind == 3) b = a;
            std::vector<Limb> r(limbs + 1, 0xA5A5A5A5), scratch(WordsMulWrappedScratch(n) * words + 1, 0xDEADBEEF);
            WordsMulWrapped(LimbsAsWords(r.data()), LimbsAsWords(a.data()), LimbsAsWords(b.data()), n,
                            LimbsAsWords(scratch.data()));
            EXPECT_EQ(r.back(), 0xA5A5A5A5u);
            EXPECT_EQ(scratch.back(), 0xDEADBEEFu);
            mpz_t x, y, mod, got;
            mpz_inits(x, y, mod, got, nullptr);
            ToMpz(a, x);
            ToMpz(b, y);
            const std::string what = "a = " + Hex(x) + ", b = " + Hex(y);
            mpz_ui_pow_ui(mod, 2, 32 * limbs);
            mpz_sub_ui(mod, mod, 1);
            mpz_mul(x, x, y);
            mpz_mod(x, x, mod);
            ToMpz(std::vector<Limb>(r.begin(), r.end() - 1), got);
            EXPECT_EQ(mpz_cmp(got, x), 0) << n << " words: " << what;
            mpz_clears(x, y, mod, got, nullptr);
        }
    }
}

}  // namespace
}  // namespace ostrevan
