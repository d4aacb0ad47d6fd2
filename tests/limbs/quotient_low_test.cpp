// SPDX-License-Identifier: MIT
// Quotients by an odd number modulo B^n against GMP: o q = a mod B^n for
// the rows with divisors shorter than, as long as and longer than n, and
// the Newton inverse below and above its hand-over to the rows (24 words)
// and at odd lengths, where the halves are unequal; divisors 1, B - 1 and
// all ones, and dividends 0 and all ones, meet the carries' edges.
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

constexpr size_t kWordLimbs = sizeof(Word) / sizeof(Limb);

// Expects o q = a mod B^n; o and a as runs of limbs, q of n words.
void ExpectQuotient(const std::vector<Limb>& o, const std::vector<Limb>& a, const std::vector<Limb>& q, size_t n,
                    const std::string& what) {
    mpz_t x, y, z;
    mpz_inits(x, y, z, nullptr);
    ToMpz(o, x);
    ToMpz(q, y);
    ToMpz(a, z);
    const std::string operands = "o = " + Hex(x) + ", a = " + Hex(z);
    mpz_mul(x, x, y);
    mpz_fdiv_r_2exp(x, x, 32 * n * kWordLimbs);
    mpz_fdiv_r_2exp(z, z, 32 * n * kWordLimbs);
    EXPECT_EQ(mpz_cmp(x, z), 0) << what << ", " << n << " words: " << operands << ": q = " << Hex(y);
    mpz_clears(x, y, z, nullptr);
}

std::vector<Limb> OddDivisor(host::OperandSource& src, size_t words, int kind) {
    std::vector<Limb> o = src.Magnitude(uint32_t(words * kWordLimbs));
    if (kind == 1) o.assign(o.size(), 0xFFFFFFFF);
    if (kind == 2) {
        o.assign(o.size(), 0);
        o[0] = 1;
    }
    if (kind == 3) o[0] = 0xFFFFFFFF;  // B - 1 at the low word on i386
    o[0] |= 1;
    return o;
}

TEST(WordsDivideLow, MultipliesBackToTheDividend) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        size_t lenO, n;
    } shapes[] = {{1, 1}, {1, 40}, {2, 7}, {7, 7}, {3, 2}, {20, 65}, {65, 64}};
    for (const auto& shape : shapes) {
        for (int kind = 0; kind < 4; ++kind) {
            const std::vector<Limb> o = OddDivisor(src, shape.lenO, kind);
            std::vector<Limb> a = src.Magnitude(uint32_t(shape.n * kWordLimbs));
            if (kind == 1) a.assign(a.size(), 0xFFFFFFFF);
            if (kind == 2) a.assign(a.size(), 0);
            std::vector<Limb> q(shape.n * kWordLimbs + 1, 0xA5A5A5A5), work(shape.n * kWordLimbs + 1, 0xDEADBEEF);
            WordsDivideLow(LimbsAsWords(q.data()), LimbsAsWords(a.data()), LimbsAsWords(o.data()), shape.lenO, shape.n,
                           LimbsAsWords(work.data()));
            EXPECT_EQ(q.back(), 0xA5A5A5A5u);
            EXPECT_EQ(work.back(), 0xDEADBEEFu);
            q.pop_back();
            ExpectQuotient(o, a, q, shape.n, "rows, o of " + std::to_string(shape.lenO) + " words");
        }
    }
}

TEST(WordsInverseLow, IsTheInverseModuloBn) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (size_t n : {1u, 24u, 25u, 26u, 49u, 64u, 333u}) {
        for (int kind = 0; kind < 4; ++kind) {
            const std::vector<Limb> o = OddDivisor(src, n, kind);
            std::vector<Limb> y(n * kWordLimbs + 1, 0xA5A5A5A5);
            std::vector<Limb> scratch(WordsInverseLowScratch(n) * kWordLimbs + 1, 0xDEADBEEF);
            WordsInverseLow(LimbsAsWords(y.data()), LimbsAsWords(o.data()), n, LimbsAsWords(scratch.data()));
            EXPECT_EQ(y.back(), 0xA5A5A5A5u);
            EXPECT_EQ(scratch.back(), 0xDEADBEEFu);
            y.pop_back();
            ExpectQuotient(o, {1}, y, n, "inverse");
        }
    }
}

}  // namespace
}  // namespace ostrevan
