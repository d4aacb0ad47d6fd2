// SPDX-License-Identifier: MIT
// The digit count without a conversion, against the length of GMP's
// decimal text: at every 10^k - 1, 10^k and 10^k + 1 up to 10^420 and at a
// few far beyond, just above and below 10^k both within the reach of the
// leading bits and too close for them, powers of two and their neighbours,
// and carry-hostile runs; with guard limbs around the scratch block.
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/limbs.h"
#include "random_operands.h"

namespace ostrevan {
namespace {

using kernel::GuardedRun;
using kernel::LimbRun;
using kernel::Mpz;

LimbRun RunOf(mpz_srcptr v) {
    LimbRun run(mpz_sizeinbase(v, 2) / 32 + 1, 0);
    size_t count = 0;
    mpz_export(run.data(), &count, -1, sizeof(Limb), 0, 0, v);
    run.resize(count == 0 ? 1 : count);
    return run;
}

uint32_t GmpDigits(mpz_srcptr v) {
    std::vector<char> text(mpz_sizeinbase(v, 10) + 2);
    mpz_get_str(text.data(), 10, v);
    return uint32_t(std::string(text.data()).size());
}

// The count of v by the kernel, its scratch guarded; a failure names v.
void ExpectCount(mpz_srcptr v, const std::string& what) {
    const LimbRun a = RunOf(v);
    const size_t need = LimbsDecimalLengthScratch(a.data(), uint32_t(a.size()));
    GuardedRun scratch(need);
    const uint32_t count = LimbsDecimalLength(a.data(), uint32_t(a.size()), need != 0 ? scratch.data() : nullptr);
    EXPECT_EQ(count, GmpDigits(v)) << what << ", " << a.size() << " limbs";
    EXPECT_TRUE(scratch.WroteOnly(need)) << what;
}

// 10^k + sign 10^j (j < k), or 10^k + sign for j < 0.
void NearPower(mpz_t v, unsigned long k, long j, int sign) {
    Mpz offset;
    mpz_ui_pow_ui(v, 10, k);
    if (j < 0)
        mpz_set_ui(offset, 1);
    else
        mpz_ui_pow_ui(offset, 10, (unsigned long)j);
    if (sign < 0)
        mpz_sub(v, v, offset);
    else if (sign > 0)
        mpz_add(v, v, offset);
}

TEST(LimbsDecimalLength, CountsTheNeighboursOfEveryPowerOfTen) {
    std::vector<unsigned long> powers;
    for (unsigned long k = 1; k <= 420; ++k) powers.push_back(k);
    // 10^39456 and 10^39457 lie either side of 2^131072, 4096 limbs
    for (unsigned long k : {1000ul, 4933ul, 39456ul, 39457ul, 100000ul, 250440ul}) powers.push_back(k);
    Mpz v;
    for (unsigned long k : powers) {
        for (int sign : {-1, 0, 1}) {
            NearPower(v, k, -1, sign);
            ExpectCount(v, "10^" + std::to_string(k) + " + " + std::to_string(sign));
        }
    }
}

// 10^k +- 10^j: at 10^-6 and 10^-9 relative the leading bits decide, at
// 10^-12 and 10^-15 only the power does.
TEST(LimbsDecimalLength, CountsNumbersJustAboveAndBelowAPowerOfTen) {
    Mpz v;
    for (unsigned long k : {16ul, 20ul, 50ul, 77ul, 200ul, 1001ul, 12345ul}) {
        for (unsigned long gap : {1ul, 6ul, 9ul, 12ul, 15ul}) {
            if (gap >= k) continue;
            for (int sign : {-1, 1}) {
                NearPower(v, k, long(k - gap), sign);
                ExpectCount(v, "10^" + std::to_string(k) + " + " + std::to_string(sign) + " 10^" +
                                   std::to_string(k - gap));
            }
        }
    }
}

// Also at 70777 and 141554 bits, the first lengths where b log10 2 in 32-bit
// fixed point falls short of the next integer.
TEST(LimbsDecimalLength, CountsPowersOfTwoAndTheirNeighbours) {
    std::vector<unsigned long> exponents;
    for (unsigned long bits = 0; bits <= 3000; ++bits) exponents.push_back(bits);
    for (unsigned long bits : {70775ul, 70776ul, 70777ul, 141553ul, 141554ul}) exponents.push_back(bits);
    Mpz v;
    for (unsigned long bits : exponents) {
        for (int sign : {-1, 0, 1}) {
            mpz_set_ui(v, 0);
            mpz_setbit(v, bits);
            if (sign < 0) mpz_sub_ui(v, v, 1);
            if (sign > 0) mpz_add_ui(v, v, 1);
            ExpectCount(v, "2^" + std::to_string(bits) + " + " + std::to_string(sign));
        }
    }
}

TEST(LimbsDecimalLength, CountsCarryHostileRuns) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Mpz v;
    for (int i = 0; i < 3000; ++i) {
        const LimbRun a = src.Magnitude(src.Length(i < 2500 ? 40 : 700));
        mpz_import(v, a.size(), -1, sizeof(Limb), 0, 0, a.data());
        ExpectCount(v, kernel::Hex(a));
    }
    mpz_set_ui(v, 0);
    ExpectCount(v, "0");
}

}  // namespace
}  // namespace ostrevan
