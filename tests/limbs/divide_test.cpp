// SPDX-License-Identifier: MIT
// Division kernels: one-limb divisors, the long division and the bit length,
// with guard limbs around every run a routine may write, and GMP as the
// oracle of the randomised checks.
#include <gmp.h>

#include <algorithm>
#include <cstdio>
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
using kernel::Hex;
using kernel::Mpz;

// A GMP integer from n limbs, and n limbs (zero-padded) from a GMP integer
// that fits them.
void Import(mpz_t z, const Limb* limbs, size_t n) { mpz_import(z, n, -1, sizeof(Limb), 0, 0, limbs); }
LimbRun Export(const mpz_t z, size_t n) {
    LimbRun limbs(n + mpz_sizeinbase(z, 2) / 32 + 1, 0);
    size_t count = 0;
    mpz_export(limbs.data(), &count, -1, sizeof(Limb), 0, 0, z);
    limbs.resize(n);
    return limbs;
}

// --- one-limb divisors ----------------------------------------------------------

TEST(LimbsDivLimb, WritesLenQuotientLimbsAndReturnsTheRemainder) {
    const struct {
        LimbRun source;
        Limb d;
        LimbRun quotient;
        Limb remainder;
    } cases[] = {
        {{5, 3}, 3, {1, 1}, 2},
        {{7}, 9, {0}, 7},  // a dividend below d: quotient 0, remainder the dividend
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFFFFFu, {1, 1}, 0},
        {{0, 0, 1}, 0xFFFFFFFFu, {1, 1, 0}, 1},  // top quotient limb 0, still written
        {{0x12345678u}, 1, {0x12345678u}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.source) + " / " + std::to_string(c.d));
        GuardedRun dest(c.source.size());
        EXPECT_EQ(LimbsDivLimb(c.source.data(), dest.data(), uint32_t(c.source.size()), c.d), c.remainder);
        EXPECT_TRUE(dest.WroteOnly(c.source.size()));
        EXPECT_EQ(dest.Prefix(c.source.size()), c.quotient);

        GuardedRun inPlace(c.source);
        EXPECT_EQ(LimbsDivLimbInPlace(inPlace.data(), uint32_t(c.source.size()), c.d), c.remainder);
        EXPECT_TRUE(inPlace.WroteOnly(c.source.size()));
        EXPECT_EQ(inPlace.Prefix(c.source.size()), c.quotient);
    }
}

TEST(LimbsDivLimbInPlace, DividesTwoToThe32ByTen) {
    GuardedRun a(LimbRun{0, 1});
    EXPECT_EQ(LimbsDivLimbInPlace(a.data(), 2, 10), 6u);
    EXPECT_EQ(a.Prefix(2), (LimbRun{0x19999999u, 0}));
    EXPECT_TRUE(a.WroteOnly(2));
}

TEST(LimbsDivLimb, MatchesGmpOnRandomRuns) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Mpz a, q;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        uint32_t len = src.Length(200);
        LimbRun source = src.Magnitude(len);
        Limb d = src.HostileLimb();
        if (d == 0) d = 1;
        GuardedRun dest(len);
        Limb r = LimbsDivLimb(source.data(), dest.data(), len, d);
        Import(a, source.data(), len);
        Limb expected = Limb(mpz_tdiv_q_ui(q, a, d));
        ASSERT_TRUE(dest.WroteOnly(len));
        ASSERT_TRUE(r == expected && dest.Prefix(len) == Export(q, len)) << Hex(source) << " / " << d;
    }
}

TEST(LimbBitLength, CountsSignificantBits) {
    const struct {
        Limb w;
        uint32_t bits;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0x10000u, 17}, {0x7FFFFFFFu, 31}, {0x80000000u, 32}, {0xFFFFFFFFu, 32}};
    for (const auto& c : cases) EXPECT_EQ(LimbBitLength(c.w), c.bits) << c.w;
}

// --- long division ---------------------------------------------------------------

// Runs the long division with guard limbs around q and u; checks that only
// the m quotient limbs and the lenU limbs of u are written, that v is left
// alone and that u ends with zeros above the remainder.
struct DivRemResult {
    LimbRun q;
    LimbRun u;  // all lenU limbs after the call
};

::testing::AssertionResult RunDivRem(const LimbRun& u, const LimbRun& v, DivRemResult* out) {
    const uint32_t lenU = uint32_t(u.size()), lenV = uint32_t(v.size()), m = lenU - lenV;
    GuardedRun dividend(u), divisor(v), quotient(m);
    LimbsDivRem(dividend.data(), divisor.data(), quotient.data(), lenU, lenV);
    if (auto written = quotient.WroteOnly(m); !written) return written << " (quotient)";
    if (auto written = dividend.WroteOnly(lenU); !written) return written << " (dividend)";
    if (!divisor.WroteOnly(lenV) || divisor.Prefix(lenV) != v) return ::testing::AssertionFailure() << "divisor changed";
    out->q = quotient.Prefix(m);
    out->u = dividend.Prefix(lenU);
    for (uint32_t i = lenV; i < lenU; ++i) {
        if (out->u[i] != 0) return ::testing::AssertionFailure() << "u limb " << i << " left at " << out->u[i];
    }
    return ::testing::AssertionSuccess();
}

std::string Operands(const LimbRun& u, const LimbRun& v) { return "u = " + Hex(u) + "\nv = " + Hex(v); }

struct DivRemCase {
    const char* name;
    LimbRun u, v, q, r;
};

TEST(LimbsDivRem, DividesTheTableCases) {
    const DivRemCase cases[] = {
        {"two limbs into three", {5, 0, 1}, {1, 0x80000000u}, {2}, {3, 0}},
        // the window's top limb equals v's top limb: the estimate starts at 2^32 and is capped
        {"capped estimate",
         {0, 0xFFFFFFFEu, 0xFFFFFFFFu, 0},
         {0xFFFFFFFFu, 0xFFFFFFFFu},
         {0xFFFFFFFFu, 0},
         {0xFFFFFFFFu, 0xFFFFFFFEu}},
        // the same without the extra top limb: the capped limb is the whole quotient
        {"capped estimate, one quotient limb",
         {0, 0xFFFFFFFEu, 0xFFFFFFFFu},
         {0xFFFFFFFFu, 0xFFFFFFFFu},
         {0xFFFFFFFFu},
         {0xFFFFFFFFu, 0xFFFFFFFEu}},
        // 0x7FFFFFFF_80000000_7FFFFFFF_7FFFFFFF / 0x1_00000000_00000001, both shifted left by 31:
        // the low quotient limb's estimate survives refining and is one too large
        {"add-back",
         {0x80000000u, 0xBFFFFFFFu, 0x3FFFFFFFu, 0xC0000000u, 0x3FFFFFFFu},
         {0x80000000u, 0, 0x80000000u},
         {0x7FFFFFFFu, 0x7FFFFFFFu},
         {0, 0, 0x80000000u}},
        {"exact quotient, zero remainder", {0, 0, 0xFFFFFFFFu, 0x7FFFFFFFu}, {0, 0x80000000u}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0, 0}},
        {"dividend below divisor", {0xFFFFFFFFu, 0x7FFFFFFFu, 0}, {0, 0x80000000u}, {0}, {0xFFFFFFFFu, 0x7FFFFFFFu}},
        // a divisor whose top limb only reaches 2^30, as the square root passes it
        {"top limb 2^30", {0, 0, 0x3FFFFFFFu}, {1, 0x40000000u}, {0xFFFFFFFBu}, {5, 0x3FFFFFFFu}},
    };
    Mpz u, v, q, r, check;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DivRemResult got;
        ASSERT_TRUE(RunDivRem(c.u, c.v, &got));
        EXPECT_EQ(got.q, c.q);
        EXPECT_EQ(LimbRun(got.u.begin(), got.u.begin() + c.v.size()), c.r);
        // the table itself is checked against GMP, so a wrong row cannot hide a fault
        Import(u, c.u.data(), c.u.size());
        Import(v, c.v.data(), c.v.size());
        mpz_tdiv_qr(q, r, u, v);
        EXPECT_EQ(Export(q, c.q.size()), c.q);
        EXPECT_EQ(Export(r, c.r.size()), c.r);
    }
}

// Divisors as the callers pass them: the top bit set (as DivMod shifts
// them), or only the top limb at least 2^30 (the square root's estimates).
LimbRun Divisor(host::OperandSource& src, uint32_t n, uint32_t* shift) {
    LimbRun v = src.Magnitude(n);
    *shift = 0;
    if (src.Below(4) == 0) {
        v[n - 1] |= 0x40000000u;
    } else {
        *shift = 32 - LimbBitLength(v[n - 1]);
        Mpz z;
        Import(z, v.data(), n);
        mpz_mul_2exp(z, z, *shift);
        v = Export(z, n);
    }
    return v;
}

// A dividend of lenU limbs whose top lenV limbs are below v, in one of the
// shapes that stress the division: a hostile run with a zero top limb
// shifted like the divisor, all ones below a zero top limb, or q v + r for a
// hostile q and r (which reaches windows just below b v).
LimbRun Dividend(host::OperandSource& src, const LimbRun& v, uint32_t lenU, uint32_t shift) {
    const uint32_t lenV = uint32_t(v.size());
    Mpz z, factor, part;
    switch (src.Below(4)) {
        case 0: {
            LimbRun u(lenU, 0xFFFFFFFFu);
            u[lenU - 1] = 0;
            return u;
        }
        case 1: {
            LimbRun low = src.Magnitude(lenU - 1);
            Import(z, low.data(), low.size());
            mpz_mul_2exp(z, z, shift);
            return Export(z, lenU);
        }
        default: {
            LimbRun qs = src.Magnitude(lenU - lenV), rs = src.Magnitude(lenV);
            Import(factor, qs.data(), qs.size());
            Import(part, v.data(), lenV);
            mpz_mul(z, factor, part);
            Import(factor, rs.data(), rs.size());
            mpz_tdiv_r(factor, factor, part);
            if (src.Coin()) {  // the largest remainder
                mpz_sub_ui(factor, part, 1);
            }
            mpz_add(z, z, factor);
            return Export(z, lenU);
        }
    }
}

::testing::AssertionResult MatchesGmp(const LimbRun& u, const LimbRun& v, const DivRemResult& got) {
    Mpz a, b, q, r, gotQ, gotR;
    Import(a, u.data(), u.size());
    Import(b, v.data(), v.size());
    mpz_tdiv_qr(q, r, a, b);
    Import(gotQ, got.q.data(), got.q.size());
    Import(gotR, got.u.data(), v.size());
    if (mpz_cmp(q, gotQ) == 0 && mpz_cmp(r, gotR) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Operands(u, v) << "\nq = " << Hex(got.q)
                                         << "\nr = " << Hex(LimbRun(got.u.begin(), got.u.begin() + v.size()));
}

TEST(LimbsDivRem, MatchesGmpOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int iteration = 0; iteration < 200000; ++iteration) {
        uint32_t lenV = 1 + src.Length(199), shift;
        uint32_t lenU = lenV + src.Length(200);
        LimbRun v = Divisor(src, lenV, &shift);
        LimbRun u = Dividend(src, v, lenU, shift);
        DivRemResult got;
        ASSERT_TRUE(RunDivRem(u, v, &got)) << Operands(u, v);
        ASSERT_TRUE(MatchesGmp(u, v, got));
    }
}

// The add-back needs a quotient limb estimate that passes the three-limb test
// and still overshoots.  With T the top two limbs of v and L the limbs below
// them, the window W = e T 2^(32 (lenV - 2)) + w with w < e L does it for any
// e: the refined estimate is exactly e, while e v exceeds W.  The window is
// placed at a random step of a longer division: above it a multiple of v
// shifted past the window (whose division leaves exactly W's top limbs as
// the running remainder), below it random limbs.
TEST(LimbsDivRem, AddsBackWhenTheRefinedEstimateIsStillOneTooLarge) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    Mpz v, top, low, e, window, below, above, u, limit;
    for (int iteration = 0; iteration < 50000; ++iteration) {
        uint32_t lenV = 3 + src.Length(60), shift;
        uint32_t m = src.Length(20), step = src.Below(m);
        LimbRun vs = Divisor(src, lenV, &shift);
        Import(v, vs.data(), lenV);
        mpz_tdiv_q_2exp(top, v, 32 * (lenV - 2));
        mpz_tdiv_r_2exp(low, v, 32 * (lenV - 2));
        if (mpz_sgn(low.z) == 0) continue;
        mpz_set_ui(e, 1 + src.Below(0xFFFFFFFFu));
        // w below both e L and 2^(32 (lenV - 2)), and often just below
        mpz_mul(limit, e, low);
        mpz_set_ui(window, 1);
        mpz_mul_2exp(window, window, 32 * (lenV - 2));
        if (mpz_cmp(limit, window) > 0) mpz_set(limit, window);
        LimbRun ws = src.Magnitude(lenV);
        Import(below, ws.data(), ws.size());
        mpz_tdiv_r(below, below, limit);
        if (src.Coin()) mpz_sub_ui(below, limit, 1);
        mpz_mul(window, e, top);
        mpz_mul_2exp(window, window, 32 * (lenV - 2));
        mpz_add(window, window, below);
        // u = a v 2^(32 (step + 1)) + W 2^(32 step) + random limbs below
        LimbRun as = src.Magnitude(m - step), ls = src.Magnitude(step + 1);
        Import(above, as.data(), as.size());
        mpz_tdiv_r_2exp(above, above, 32 * (m - 1 - step));
        mpz_mul(u, above, v);
        mpz_mul_2exp(u, u, 32);
        mpz_add(u, u, window);
        mpz_mul_2exp(u, u, 32 * step);
        Import(below, ls.data(), ls.size());
        mpz_tdiv_r_2exp(below, below, 32 * step);
        mpz_add(u, u, below);

        LimbRun us = Export(u, lenV + m);
        DivRemResult got;
        ASSERT_TRUE(RunDivRem(us, vs, &got)) << Operands(us, vs);
        ASSERT_TRUE(MatchesGmp(us, vs, got));
        ASSERT_EQ(got.q[step], Limb(mpz_get_ui(e.z) - 1)) << Operands(us, vs);
    }
}

// The square root's final loop may pass a dividend whose top lenV limbs are
// not below v: the true quotient needs one limb more than q holds.  The
// division must still write only q and u and leave a quotient below the true
// one, with q v + (low limbs of u) at most u and equal to it modulo
// 2^(32 lenV) (only excess above the window is dropped).
::testing::AssertionResult KeepsTheBrokenPreconditionContract(const LimbRun& u, const LimbRun& v) {
    DivRemResult got;
    if (auto run = RunDivRem(u, v, &got); !run) return run << "\n" << Operands(u, v);
    Mpz a, b, q, r, trueQ, rebuilt;
    Import(a, u.data(), u.size());
    Import(b, v.data(), v.size());
    Import(q, got.q.data(), got.q.size());
    Import(r, got.u.data(), v.size());
    mpz_tdiv_q(trueQ, a, b);
    mpz_mul(rebuilt, q, b);
    mpz_add(rebuilt, rebuilt, r);
    bool below = mpz_cmp(q, trueQ) < 0, atMost = mpz_cmp(rebuilt, a) <= 0;
    mpz_sub(rebuilt, a, rebuilt);
    bool congruent = mpz_divisible_2exp_p(rebuilt, 32 * v.size()) != 0;
    if (below && atMost && congruent) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Operands(u, v) << "\nq = " << Hex(got.q) << (below ? "" : " not below the true quotient")
                                         << (atMost ? "" : ", q v + r above u") << (congruent ? "" : ", low limbs wrong");
}

TEST(LimbsDivRem, SurvivesADividendWhoseTopLimbsReachTheDivisor) {
    // the top limbs equal v exactly: the true quotient is 2^32, the result 2^32 - 1 and remainder v
    DivRemResult got;
    ASSERT_TRUE(RunDivRem({0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, &got));
    EXPECT_EQ(got.q, (LimbRun{0xFFFFFFFFu}));
    EXPECT_EQ(got.u, (LimbRun{0xFFFFFFFFu, 0xFFFFFFFFu, 0}));

    const struct {
        const char* name;
        LimbRun u, v;
    } cases[] = {
        {"top limb above v's, normalised v", {0, 0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0x80000000u}},
        {"all ones over the smallest allowed top limb", LimbRun(8, 0xFFFFFFFFu), {0, 0, 0x40000000u}},
        {"all ones over 2^30 + 1", LimbRun(6, 0xFFFFFFFFu), {1, 0x40000000u}},
        {"top limbs equal to v, long quotient", {7, 0, 0xFFFFFFFFu, 0, 0x40000000u}, {0, 0x40000000u}},
        {"all ones over all ones", LimbRun(5, 0xFFFFFFFFu), LimbRun(2, 0xFFFFFFFFu)},
    };
    for (const auto& c : cases) EXPECT_TRUE(KeepsTheBrokenPreconditionContract(c.u, c.v)) << c.name;
}

TEST(LimbsDivRem, SurvivesRandomDividendsWhoseTopLimbsReachTheDivisor) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int iteration = 0; iteration < 30000; ++iteration) {
        uint32_t lenV = 1 + src.Length(40), shift;
        uint32_t lenU = lenV + src.Length(40);
        LimbRun v = Divisor(src, lenV, &shift);
        LimbRun u = src.Magnitude(lenU);
        // lift the top lenV limbs of u to at least v
        Limb vTop = v[lenV - 1];
        switch (src.Below(3)) {
            case 0: u[lenU - 1] = 0xFFFFFFFFu; break;
            case 1: u[lenU - 1] = vTop + src.Below(0xFFFFFFFFu - vTop + 1); break;
            default: std::copy(v.begin(), v.end(), u.end() - lenV); break;
        }
        if (LimbsCompare(u.data() + (lenU - lenV), v.data(), lenV) < 0) std::copy(v.begin(), v.end(), u.end() - lenV);
        ASSERT_TRUE(KeepsTheBrokenPreconditionContract(u, v));
    }
}

}  // namespace
}  // namespace ostrevan
