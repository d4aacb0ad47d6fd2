// SPDX-License-Identifier: MIT
// The exact divisions of the Toom interpolations against GMP: every length
// from one word to past two blocks of the x86-64 assembly (four words a
// block, the rest after them), then longer runs, with quotients whose words
// break borrows (all ones, zero, the top bit) and random ones.
#include <gmp.h>

#include <vector>

#include <gtest/gtest.h>

#include "limb_runs.h"
#include "limbs/toom_passes.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

using kernel::Hex;
using kernel::LimbRun;
using kernel::Mpz;
using kernel::RunOf;

// The dividend d q formed by GMP, divided in place; q < B^n / 8, so d q
// fits the n words.
template <Word d>
void CheckDivision(const LimbRun& quotient) {
    const size_t words = quotient.size() / kLimbsPerWord;
    Mpz q(quotient), dividend;
    mpz_mul_ui(dividend, q, unsigned(d));
    LimbRun run = RunOf(dividend, quotient.size());
    ASSERT_EQ(run.size(), quotient.size());
    toom::DivideExactlyInPlace<d>(reinterpret_cast<Word*>(run.data()), words);
    EXPECT_EQ(Hex(run), Hex(quotient)) << "divided by " << d << ", " << words << " words";
}

TEST(ToomPasses, ExactDivisionsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 13; ++n) lengths.push_back(n);
    for (size_t n : {64, 130, 131}) lengths.push_back(n);
    for (size_t words : lengths) {
        const uint32_t limbs = uint32_t(words * kLimbsPerWord);
        for (int round = 0; round < 8; ++round) {
            // below B^n / 8: all-ones words under a short top one, a zero top
            LimbRun quotient = round == 0 ? LimbRun(limbs, 0xFFFFFFFFu) : src.Magnitude(limbs);
            quotient.back() = round == 1 ? 0 : quotient.back() >> 3;
            CheckDivision<3>(quotient);
            CheckDivision<5>(quotient);
        }
    }
}

}  // namespace
}  // namespace ostrevan
