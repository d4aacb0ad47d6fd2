// SPDX-License-Identifier: MIT
// The fast divisions: the long division with a reciprocal (64-bit digits and
// the portable 32-bit one), the recursive division and the one-limb division
// with a reciprocal, against GMP and the reference routines, with guard limbs
// around every run they write.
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
using kernel::Hex;
using kernel::LimbRun;
using kernel::Mpz;
using kernel::RunOf;

// A division under test, as the kernel header gives it, with the scratch
// the recursive one needs.
struct Division {
    const char* name;
    bool (*run)(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t cutoff, Limb* scratch);
    uint32_t cutoff;
};

bool RunBasecase(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t, Limb*) {
    return LimbsDivRemBasecase(u, v, q, lenU, lenV);
}
bool RunPortable(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t, Limb*) {
    return LimbsDivRemBasecasePortable(u, v, q, lenU, lenV);
}
bool RunRecursive(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t cutoff, Limb* scratch) {
    return LimbsDivRemRecursive(u, v, q, lenU, lenV, scratch, cutoff);
}
bool RunNewton(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t base, Limb* scratch) {
    return LimbsDivRemNewton(u, v, q, lenU, lenV, scratch, base);
}
bool RunFast(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV, uint32_t, Limb* scratch) {
    return LimbsDivRemFast(u, v, q, lenU, lenV, scratch);
}

const Division kDivisions[] = {
    {"basecase", RunBasecase, 0},
    {"portable basecase", RunPortable, 0},
    {"recursive, cutoff 4", RunRecursive, 4},
    {"recursive, cutoff 7", RunRecursive, 7},
    {"newton, base 2", RunNewton, 2},
    {"newton, base 5", RunNewton, 5},
    {"fast", RunFast, 0},
};

size_t ScratchFor(const Division& d, uint32_t lenU, uint32_t lenV) {
    if (d.run == RunRecursive) return LimbsDivRemRecursiveScratch(lenU, lenV);
    if (d.run == RunNewton) return LimbsDivRemNewtonScratch(lenU, lenV);
    if (d.run == RunFast) return LimbsDivRemScratch(lenU, lenV);
    return 0;
}

// Divides u by v (v's top bit set) and checks quotient, top bit and
// remainder against GMP, the zeros above the remainder, and that nothing
// outside u, q and the scratch was written.
::testing::AssertionResult DividesLikeGmp(const Division& d, const LimbRun& u, const LimbRun& v) {
    const uint32_t lenU = uint32_t(u.size()), lenV = uint32_t(v.size()), m = lenU - lenV;
    Mpz quotient, remainder;
    Mpz dividend(u), divisor(v);
    mpz_tdiv_qr(quotient, remainder, dividend, divisor);

    GuardedRun work(u), q(m);
    const size_t scratchLimbs = ScratchFor(d, lenU, lenV);
    GuardedRun scratch(scratchLimbs);
    const bool top = d.run(work.data(), v.data(), q.data(), lenU, lenV, d.cutoff,
                           scratchLimbs != 0 ? scratch.data() : nullptr);

    LimbRun expectedQ = RunOf(quotient, m + 1);
    const bool expectedTop = expectedQ[m] != 0;
    expectedQ.resize(m);
    LimbRun expectedU = RunOf(remainder, lenU);
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure() << d.name << ": " << what << " wrong for " << Hex(u) << " / " << Hex(v);
    };
    if (!work.WroteOnly(lenU) || !q.WroteOnly(m) || !scratch.WroteOnly(scratchLimbs)) return fail("a guard limb");
    if (q.Prefix(m) != expectedQ) return fail("the quotient");
    if (top != expectedTop) return fail("the top bit");
    if (work.Prefix(lenU) != expectedU) return fail("the remainder or the zeros above it");
    return ::testing::AssertionSuccess();
}

// Hostile limbs with the top bit of the top limb set, as DivMod normalises.
LimbRun NormalisedDivisor(host::OperandSource& src, uint32_t n) {
    LimbRun v = src.Magnitude(n);
    v[n - 1] |= 0x80000000u;
    return v;
}

// A dividend of lenU limbs whose top lenV limbs are below v (the exactness
// condition), or anything when `anyTop`.
LimbRun Dividend(host::OperandSource& src, const LimbRun& v, uint32_t lenU, bool anyTop) {
    LimbRun u = src.Magnitude(lenU);
    if (!anyTop) {
        const size_t n = v.size();
        if (src.Below(3) == 0) {  // the top limbs of v, so that the estimates are at their largest
            for (size_t i = 1; i <= n && i <= 4; ++i) u[lenU - i] = v[n - i];
        }
        if (LimbsCompare(u.data() + lenU - n, v.data(), uint32_t(n)) >= 0) u[lenU - n] = 0, u[lenU - 1] = v[n - 1] - 1;
    }
    return u;
}

// --- fixtures for the rare corrections ----------------------------------------------

TEST(LimbsDivRemFast, HandlesTheRareCorrections) {
    const struct {
        const char* what;
        LimbRun u, v;
    } cases[] = {
        // the window's top word pair equals the divisor's: the digit is B - 1, exactly
        {"32-bit top words equal", {7, 3, 0x12345678u, 0x80000000u}, {5, 0x12345678u, 0x80000000u}},
        {"64-bit top words equal", {7, 9, 3, 0x12345678u, 0xFFFFFFFFu, 7, 0x80000000u},
         {5, 0x12345678u, 0xFFFFFFFFu, 7, 0x80000000u}},
        // the estimate from the top word pair exceeds the digit by one: add back
        {"32-bit add-back", {0, 0, 0, 0x80000000u, 0x7FFFFFFFu}, {0xFFFFFFFFu, 0, 0x80000000u}},
        {"64-bit add-back", {0, 0, 0, 0, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}, {0xFFFFFFFFu, 0, 0, 0, 0x80000000u}},
        {"64-bit add-back, odd low part", {0, 0, 0, 0, 0, 0, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu},
         {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0x80000000u}},
        // a window whose top limb equals the divisor's: the reference caps its estimate
        {"capped estimate", {0, 0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        // through DivMod: 7FFFFFFF_80000000_7FFFFFFF_7FFFFFFF / 1_00000000_00000001 shifted by 31
        {"shift 31", {0x80000000u, 0xBFFFFFFFu, 0x3FFFFFFFu, 0xC0000000u, 0x3FFFFFFFu}, {0x80000000u, 0, 0x80000000u}},
        // top limbs at least the divisor: the quotient's top bit
        {"top bit", {1, 2, 3, 0x80000000u, 0xFFFFFFFFu}, {3, 0x80000000u, 0xFFFFFFFFu}},
        {"equal lengths", {1, 2, 0x80000001u}, {1, 2, 0x80000000u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Division& d : kDivisions) EXPECT_TRUE(DividesLikeGmp(d, c.u, c.v));
    }
}

// --- random operands ---------------------------------------------------------------

TEST(LimbsDivRemFast, AgreesWithGmpOnSmallShapes) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenV = 2; lenV <= 13; ++lenV) {
        for (uint32_t m = 0; m <= 2 * lenV + 3; ++m) {
            for (int round = 0; round < 6; ++round) {
                LimbRun v = NormalisedDivisor(src, lenV);
                LimbRun u = Dividend(src, v, lenV + m, round == 5);
                if (round == 4) u.back() = 0;  // as the normalised dividend's extra limb often is
                for (const Division& d : kDivisions) ASSERT_TRUE(DividesLikeGmp(d, u, v));
            }
        }
    }
}

TEST(LimbsDivRemFast, MatchesTheReferenceLongDivision) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 300; ++round) {
        const uint32_t lenV = 2 + src.Below(20), lenU = lenV + 1 + src.Below(30);
        LimbRun v = NormalisedDivisor(src, lenV);
        LimbRun u = Dividend(src, v, lenU, false);
        LimbRun refU = u, refQ(lenU - lenV), fastU = u, fastQ(lenU - lenV);
        LimbsDivRem(refU.data(), v.data(), refQ.data(), lenU, lenV);
        EXPECT_FALSE(LimbsDivRemBasecase(fastU.data(), v.data(), fastQ.data(), lenU, lenV));
        ASSERT_EQ(fastQ, refQ) << Hex(u) << " / " << Hex(v);
        ASSERT_EQ(fastU, refU) << Hex(u) << " / " << Hex(v);
    }
}

// Sizes around the recursion's halvings and block splits: balanced, a
// quotient several divisors long (with and without a partial top block),
// and a quotient shorter than the divisor; all-ones operands too.
TEST(LimbsDivRemFast, RecursionAgreesWithGmpOnEveryShape) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const struct {
        uint32_t lenV, m;
    } shapes[] = {
        {8, 8},   {9, 9},   {16, 16}, {17, 17}, {33, 33}, {59, 60},   {60, 60},  {61, 61},  {130, 130},
        {8, 40},  {9, 41},  {16, 80}, {30, 99}, {64, 64 * 3 + 5}, {61, 59}, {40, 5},   {40, 21},  {40, 39},
        {100, 7}, {100, 64}, {150, 149}, {300, 300}, {257, 700},
    };
    const Division recursive[] = {{"recursive, cutoff 4", RunRecursive, 4},
                                  {"recursive, cutoff 9", RunRecursive, 9},
                                  {"newton, base 2", RunNewton, 2},
                                  {"newton, base 24", RunNewton, 24},
                                  {"fast", RunFast, 0}};
    for (const auto& s : shapes) {
        for (int round = 0; round < 4; ++round) {
            LimbRun v = NormalisedDivisor(src, s.lenV);
            LimbRun u = Dividend(src, v, s.lenV + s.m, round == 3);
            if (round == 2) {  // all ones: every estimate at its largest
                v.assign(s.lenV, 0xFFFFFFFFu);
                u.assign(s.lenV + s.m, 0xFFFFFFFFu);
                u[s.lenV + s.m - 1] = 0xFFFFFFFEu;
            }
            for (const Division& d : recursive) ASSERT_TRUE(DividesLikeGmp(d, u, v)) << s.lenV << " + " << s.m;
        }
    }
}

TEST(LimbsDivRemFast, RecursesOnLargeOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const Division fast = {"fast", RunFast, 0};
    for (uint32_t n : {1000u, 2049u}) {
        LimbRun v = NormalisedDivisor(src, n);
        ASSERT_TRUE(DividesLikeGmp(fast, Dividend(src, v, 2 * n, false), v));
        ASSERT_TRUE(DividesLikeGmp(fast, Dividend(src, v, 3 * n + 17, false), v));
    }
}

// The Newton division at the length from which the dispatcher hands it
// divisors on x86-64 and four times that: one balanced division there and
// one with a partial top block, both in blocks of half the divisor, through
// the dispatcher and directly.
TEST(LimbsDivRemFast, NewtonDivisionOnLargeOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const Division divisions[] = {{"fast", RunFast, 0}, {"newton, base 256", RunNewton, 256}};
    for (uint32_t n : {8192u, 32768u}) {
        LimbRun v = NormalisedDivisor(src, n);
        for (const Division& d : divisions) {
            ASSERT_TRUE(DividesLikeGmp(d, Dividend(src, v, 2 * n, false), v));
            ASSERT_TRUE(DividesLikeGmp(d, Dividend(src, v, 2 * n + 999, false), v));
        }
    }
}

// The Newton division's wrap-around products (its blocks' remainders and its
// reciprocal's Newton steps modulo B^k - 1, k a power of two, from 4096
// limbs) on both sides of where they start: a divisor one limb past the
// wrap, as long, one limb short of it and too short for it to pay, with
// quotients of the divisor's length (reciprocals of half of it), twice and
// a half (the whole divisor and a partial top block), one more (a one-limb
// top block beside blocks that share kept transforms) and a third; all-ones
// operands put every estimate at its largest.
TEST(LimbsDivRemFast, NewtonDivisionAcrossTheWrapAround) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const Division newton = {"newton, base 256", RunNewton, 256};
    for (uint32_t n : {2600u, 4095u, 4096u, 4097u, 8192u, 8193u}) {
        for (uint32_t m : {n, 2 * n + n / 2, n + 1, n / 3}) {
            for (int round = 0; round < 2; ++round) {
                LimbRun v = NormalisedDivisor(src, n);
                LimbRun u = Dividend(src, v, n + m, false);
                if (round == 1) {
                    v.assign(n, 0xFFFFFFFFu);
                    u.assign(n + m, 0xFFFFFFFFu);
                    u[n + m - 1] = 0xFFFFFFFEu;
                }
                ASSERT_TRUE(DividesLikeGmp(newton, u, v)) << n << " + " << m;
            }
        }
    }
}

// --- short operands ----------------------------------------------------------------

// Every length the register division takes, against GMP: divisors with the
// largest and no normalising shift, dividends whose top words equal the
// divisor's and all-ones ones; lengths it does not take write nothing.
TEST(LimbsDivRemShort, AgreesWithGmpOnEveryShortShape) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t lenB = 2; lenB <= 4; ++lenB) {
        for (uint32_t lenA = lenB; lenA <= 9; ++lenA) {
            for (int round = 0; round < 40; ++round) {
                LimbRun b = src.Magnitude(lenB), a = src.Magnitude(lenA);
                if (round % 4 == 1) b[lenB - 1] = 1;
                if (round % 4 == 2) b[lenB - 1] |= 0x80000000u;
                if (round % 8 == 3) a.assign(lenA, 0xFFFFFFFFu);
                if (round % 8 == 7)
                    for (uint32_t i = 1; i <= lenB; ++i) a[lenA - i] = b[lenB - i];
                Mpz dividend(a), divisor(b), quotient, remainder;
                if (mpz_cmp(dividend, divisor) < 0) continue;
                mpz_tdiv_qr(quotient, remainder, dividend, divisor);
                const uint32_t lenQ = lenA - lenB + 1;
                GuardedRun q(lenQ), r(lenB);
                const bool taken = LimbsDivRemShort(a.data(), b.data(), q.data(), r.data(), lenA, lenB);
                SCOPED_TRACE(Hex(a) + " / " + Hex(b));
                // the 64-bit builds take every short length, the 32-bit ones none
                EXPECT_EQ(taken, lenA <= (lenB == 2 ? 4u : 8u) && sizeof(void*) == 8);
                if (!taken) {
                    EXPECT_TRUE(q.WroteOnly(0));
                    EXPECT_TRUE(r.WroteOnly(0));
                    continue;
                }
                EXPECT_TRUE(q.WroteOnly(lenQ));
                EXPECT_TRUE(r.WroteOnly(lenB));
                EXPECT_EQ(q.Prefix(lenQ), RunOf(quotient, lenQ));
                EXPECT_EQ(r.Prefix(lenB), RunOf(remainder, lenB));
            }
        }
    }
}

// --- one-limb divisors ------------------------------------------------------------

// Against the reference LimbsDivLimb: divisors of every leading-zero count
// and the shapes that stress the reciprocal, runs of both parities, into a
// separate run and in place.
TEST(LimbsDivLimbFast, MatchesTheReferenceForEveryDivisorShape) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    std::vector<Limb> divisors = {1, 2, 3, 7, 10, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x10000u};
    for (int bits = 1; bits <= 32; ++bits) divisors.push_back((src.AnyLimb() >> (32 - bits)) | Limb(1) << (bits - 1));
    for (Limb d : divisors) {
        for (uint32_t len = 1; len <= 9; ++len) {
            LimbRun a = src.Magnitude(len);
            if (len == 3) a.assign(len, 0xFFFFFFFFu);
            LimbRun expected(len);
            const Limb expectedRemainder = LimbsDivLimb(a.data(), expected.data(), len, d);
            SCOPED_TRACE(Hex(a) + " / " + std::to_string(d));
            GuardedRun dest(len), inPlace(a);
            EXPECT_EQ(LimbsDivLimbFast(a.data(), dest.data(), len, d), expectedRemainder);
            EXPECT_TRUE(dest.WroteOnly(len));
            EXPECT_EQ(dest.Prefix(len), expected);
            EXPECT_EQ(LimbsDivLimbFast(inPlace.data(), inPlace.data(), len, d), expectedRemainder);
            EXPECT_TRUE(inPlace.WroteOnly(len));
            EXPECT_EQ(inPlace.Prefix(len), expected);
        }
    }
}

}  // namespace
}  // namespace ostrevan
