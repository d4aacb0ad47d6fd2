// SPDX-License-Identifier: MIT
// The remainder-sequence walk against a plain Euclid on GMP: the last
// non-zero member, its index, its predecessor's length and (for the walk
// with cofactors) the cofactors of that member and of the one two places
// before it must all agree,
// so a Lehmer step that strayed from the true quotient sequence (and found
// the right gcd by another road) is caught too.  Guard limbs surround the
// result and the scratch.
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

uint32_t LimbsOf(mpz_srcptr v) { return uint32_t((mpz_sizeinbase(v, 2) + 31) / 32); }

// The walk x, y, x mod y, ... one division at a time, with the cofactor
// magnitudes: |c(i+1)| = |c(i-1)| + q(i) |c(i)| for those of x (from 1, 0)
// and of y (from 0, 1).
struct Walk {
    LimbRun last;
    uint32_t steps = 1;
    uint32_t predecessorLength = 0;
    LimbRun cofactor[2], cofactorBefore[2];  // of m(k) and m(k - 2)
};

Walk EuclidWalk(const LimbRun& x, const LimbRun& y) {
    Mpz u(x), v(y), q, r;
    Mpz c[2][3];  // m(i - 2), m(i - 1), m(i) for the pair (m(i - 1), m(i)) = (u, v)
    mpz_set_ui(c[0][1], 1);
    mpz_set_ui(c[1][2], 1);
    Walk w;
    for (;;) {
        mpz_tdiv_qr(q, r, u, v);
        if (mpz_sgn(r.z) == 0) break;
        mpz_swap(u, v);
        mpz_swap(v, r);
        for (auto& k : c) {
            mpz_swap(k[0], k[1]);
            mpz_swap(k[1], k[2]);
            mpz_set(k[2], k[0]);  // m(i + 1)'s = m(i - 1)'s + q m(i)'s
            mpz_addmul(k[2], q, k[1]);
        }
        ++w.steps;
    }
    w.last = RunOf(v);
    w.predecessorLength = LimbsOf(u);
    for (int i = 0; i < 2; ++i) {
        w.cofactor[i] = RunOf(c[i][2]);
        w.cofactorBefore[i] = RunOf(c[i][0]);
    }
    return w;
}

LimbRun RunOf(const LimbsCofactorRun& run) { return LimbRun(run.limbs, run.limbs + run.length); }

::testing::AssertionResult WalksLikeEuclid(const LimbRun& x, const LimbRun& y) {
    const uint32_t lenX = uint32_t(x.size()), lenY = uint32_t(y.size());
    const Walk want = EuclidWalk(x, y);
    const size_t scratchLimbs = LimbsGcdScratch(lenX, lenY);
    GuardedRun g(lenY), scratch(scratchLimbs);
    LimbsGcdOutcome got = {0, 0, 0};
    LimbsGcd(x.data(), y.data(), g.data(), lenX, lenY, scratch.data(), &got);
    auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure() << what << " for x = " << Hex(x) << ", y = " << Hex(y);
    };
    if (!scratch.WroteOnly(scratchLimbs)) return fail("a scratch guard limb written");
    if (got.steps != want.steps)
        return fail("steps " + std::to_string(got.steps) + ", expected " + std::to_string(want.steps));
    if (got.length != want.last.size() || !g.WroteOnly(got.length) || g.Prefix(got.length) != want.last)
        return fail("last member " + Hex(g.Prefix(got.length < lenY ? got.length : lenY)) + ", expected " +
                    Hex(want.last));
    if (got.predecessorLength != want.predecessorLength)
        return fail("predecessor length " + std::to_string(got.predecessorLength) + ", expected " +
                    std::to_string(want.predecessorLength));

    // the same walk on two words in registers
    if (lenX <= kLimbsGcdDblWordLimbs) {
        GuardedRun g1(lenY);
        LimbsGcdOutcome got1 = {0, 0, 0};
        LimbsGcdDblWord(x.data(), y.data(), g1.data(), lenX, lenY, &got1);
        if (got1.steps != got.steps || got1.length != got.length || got1.predecessorLength != got.predecessorLength ||
            !g1.WroteOnly(got.length) || g1.Prefix(got.length) != want.last)
            return fail("the two-word walk ends elsewhere");
    }

    // the same walk with its cofactors
    const size_t extLimbs = LimbsGcdExtScratch(lenX, lenY);
    GuardedRun g2(lenY), extScratch(extLimbs);
    LimbsGcdOutcome got2 = {0, 0, 0};
    LimbsGcdCofactors cofactors;
    LimbsGcdExt(x.data(), y.data(), g2.data(), lenX, lenY, extScratch.data(), &got2, &cofactors);
    if (!extScratch.WroteOnly(extLimbs)) return fail("a guard limb of the cofactor walk's scratch written");
    if (got2.steps != got.steps || got2.length != got.length || got2.predecessorLength != got.predecessorLength ||
        !g2.WroteOnly(got.length) || g2.Prefix(got.length) != want.last)
        return fail("the cofactor walk ends elsewhere");
    for (int i = 0; i < 2; ++i) {
        const char* which = i == 0 ? "x" : "y";
        if (RunOf(cofactors.last[i]) != want.cofactor[i])
            return fail(std::string("cofactor of ") + which + " " + Hex(RunOf(cofactors.last[i])) + ", expected " +
                        Hex(want.cofactor[i]));
        if (want.steps >= 2 && RunOf(cofactors.beforeLast[i]) != want.cofactorBefore[i])
            return fail(std::string("earlier cofactor of ") + which + " " + Hex(RunOf(cofactors.beforeLast[i])) +
                        ", expected " + Hex(want.cofactorBefore[i]));
    }
    return ::testing::AssertionSuccess();
}

// x > y > 0 from two positive values of any order; false for equal values
// or one that is not positive.
bool Ordered(mpz_srcptr a, mpz_srcptr b, LimbRun* x, LimbRun* y) {
    const int c = mpz_cmp(a, b);
    if (c == 0 || mpz_sgn(a) <= 0 || mpz_sgn(b) <= 0) return false;
    *x = RunOf(c > 0 ? a : b);
    *y = RunOf(c > 0 ? b : a);
    return true;
}

// Consecutive Fibonacci numbers F(n) > F(n - 1), the longest walks.
void Fibonacci(unsigned n, LimbRun* x, LimbRun* y) {
    Mpz f0, f1;
    mpz_fib2_ui(f1, f0, n);
    ASSERT_TRUE(Ordered(f1, f0, x, y));
}

// The word walks, with and without cofactors, against the reference.
::testing::AssertionResult WordWalksLikeEuclid(DblLimb x, DblLimb y) {
    LimbRun a = {Limb(x), Limb(x >> 32)}, b = {Limb(y), Limb(y >> 32)};
    while (a.size() > 1 && a.back() == 0) a.pop_back();
    while (b.size() > 1 && b.back() == 0) b.pop_back();
    const Walk want = EuclidWalk(a, b);
    auto value = [](const LimbRun& run) { return DblLimb(run[0]) | (run.size() > 1 ? DblLimb(run[1]) << 32 : 0); };
    LimbsGcdOutcome got, got2;
    DblLimb g = 0, g2 = 0, c[4];
    LimbsGcdDblLimb(x, y, &got, &g);
    LimbsGcdExtDblLimb(x, y, &got2, &g2, c);
    for (const LimbsGcdOutcome* o : {&got, &got2}) {
        if (o->steps != want.steps || o->length != want.last.size() || o->predecessorLength != want.predecessorLength)
            return ::testing::AssertionFailure() << "walk of " << x << ", " << y << " ends elsewhere";
    }
    if (g != value(want.last) || g2 != g || c[0] != value(want.cofactor[0]) || c[1] != value(want.cofactor[1]) ||
        (want.steps >= 2 && (c[2] != value(want.cofactorBefore[0]) || c[3] != value(want.cofactorBefore[1]))))
        return ::testing::AssertionFailure() << "last member or cofactors wrong for " << x << ", " << y;
    return ::testing::AssertionSuccess();
}

TEST(LimbsGcdDblLimb, WalksLikeEuclidOnAllSmallPairs) {
    for (DblLimb x = 2; x < 300; ++x) {
        for (DblLimb y = 1; y < x; ++y) ASSERT_TRUE(WordWalksLikeEuclid(x, y));
    }
    // two-limb members, and the first remainder of 2^64 - 1 by 2^32 + 1 has two limbs too
    const struct {
        DblLimb x, y;
    } wide[] = {{~DblLimb(0), DblLimb(1) << 32 | 1}, {~DblLimb(0), ~DblLimb(0) - 1}, {DblLimb(1) << 63, 3},
                {0xB1A2C3D4E5F60718u, 0x6C5D4E3F2A1B0C0Du}, {12200160415121876738u, 7540113804746346429u}};
    for (const auto& c : wide) EXPECT_TRUE(WordWalksLikeEuclid(c.x, c.y));
}

// Shapes that force each path: a run of quotients 1 (consecutive Fibonacci
// numbers, the longest walk), quotients too big for the leading words, a
// y that divides x, members that end at a big quotient, all-ones runs and
// a common factor that keeps the walk long.
TEST(LimbsGcd, WalksLikeEuclidOnShapedOperands) {
    for (unsigned n : {50u, 95u, 96u, 190u, 1000u, 3000u, 20000u}) {
        LimbRun x, y;
        Fibonacci(n, &x, &y);
        EXPECT_TRUE(WalksLikeEuclid(x, y)) << "Fibonacci " << n;
    }
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 120 && !::testing::Test::HasFailure(); ++round) {
        const uint32_t lenY = 1 + src.Below(round < 60 ? 12 : 150);
        Mpz y(src.Magnitude(lenY)), q(src.Magnitude(1 + src.Below(round % 3 == 0 ? 40 : 3))), r, x;
        switch (round % 4) {
            case 0: mpz_mul(x, y, q); break;  // y divides x
            case 1: {                          // a big quotient, then a walk on y and r
                Mpz rr(src.Magnitude(1 + src.Below(lenY)));
                mpz_tdiv_r(r, rr, y);
                mpz_mul(x, y, q);
                mpz_add(x, x, r);
                break;
            }
            case 2: {  // a common factor of several limbs
                Mpz c(src.Magnitude(1 + src.Below(20)));
                mpz_mul(x, q, c);
                mpz_mul(y, y, c);
                mpz_add(x, x, y);
                break;
            }
            default: {  // all ones, and all ones less one limb's worth
                mpz_set_ui(x, 0);
                mpz_setbit(x, 32 * lenY + 32 * src.Below(3) + src.Below(32));
                mpz_sub_ui(x, x, 1);
                mpz_tdiv_q_2exp(y, x, src.Below(40));
                mpz_sub_ui(y, y, src.Below(3));
                break;
            }
        }
        LimbRun a, b;
        if (Ordered(x, y, &a, &b)) EXPECT_TRUE(WalksLikeEuclid(a, b));
    }
}

TEST(LimbsGcd, WalksLikeEuclidOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 300 && !::testing::Test::HasFailure(); ++round) {
        const uint32_t lenX = 1 + src.Below(round < 250 ? 40 : 700);
        const uint32_t lenY = src.Coin() ? lenX : 1 + src.Below(lenX);
        Mpz x(src.Magnitude(lenX)), y(src.Magnitude(lenY));
        LimbRun a, b;
        if (Ordered(x, y, &a, &b)) EXPECT_TRUE(WalksLikeEuclid(a, b));
    }
}

// Operands of one to four limbs, where the short walks take over: equal
// lengths, coprime and sharing powers of two, all ones, divisors.
TEST(LimbsGcd, ShortWalksLikeEuclid) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
        const uint32_t lenX = 1 + src.Below(4);
        const uint32_t lenY = src.Coin() ? lenX : 1 + src.Below(lenX);
        Mpz x(src.Magnitude(lenX)), y(src.Magnitude(lenY));
        switch (round % 5) {
            case 0: break;
            case 1: {  // a common power of two, perhaps of a whole limb or more
                const unsigned twos = src.Below(70);
                mpz_tdiv_q_2exp(x, x, twos);
                mpz_tdiv_q_2exp(y, y, twos);
                mpz_mul_2exp(x, x, twos);
                mpz_mul_2exp(y, y, twos);
                break;
            }
            case 2:  // all ones
                mpz_set_ui(x, 0);
                mpz_setbit(x, 1 + src.Below(128));
                mpz_sub_ui(x, x, 1);
                mpz_tdiv_q_2exp(y, x, src.Below(70));
                break;
            case 3:  // y divides x
                mpz_tdiv_q_2exp(y, y, 32 * (lenY - 1));
                mpz_mul(x, y, Mpz(src.Magnitude(1 + src.Below(3))));
                break;
            default:  // consecutive Fibonacci numbers, the longest walks
                mpz_fib2_ui(x, y, 2 + src.Below(184));
                break;
        }
        LimbRun a, b;
        if (Ordered(x, y, &a, &b) && a.size() <= 4) EXPECT_TRUE(WalksLikeEuclid(a, b));
    }
}

// The half-gcd against the word walk it speeds up: with the lengths where
// it takes over set low, short operands run through deep recursions, and
// every walk must end on the same member, at the same index, with the same
// predecessor length as the word walk alone.
struct Tuning {
    uint32_t half, base;
    bool keep;  // with the block for kept transforms
};
// deep recursions on short operands, shallower ones, and the library's own
// without the kept transforms' block and with it
const Tuning kTunings[] = {{8, 4, false},
                           {24, 6, false},
                           {60, 16, false},
                           {kLimbsHalfGcdLimbs, kLimbsHalfGcdBase, false},
                           {kLimbsHalfGcdLimbs, kLimbsHalfGcdBase, true}};

struct Ending {
    LimbsGcdOutcome outcome;
    LimbRun last;
    LimbRun cofactor[2], cofactorBefore[2];  // of m(k) and m(k - 2), from the walk with cofactors
};

// The walk and the walk with cofactors with the given lengths; they must
// agree with each other and keep their guards.
Ending TunedWalks(const LimbRun& x, const LimbRun& y, uint32_t half, uint32_t base, bool keep, bool* consistent) {
    const uint32_t lenX = uint32_t(x.size()), lenY = uint32_t(y.size());
    const size_t scratchLimbs = LimbsGcdTunedScratch(lenX, lenY, half, keep);
    GuardedRun g(lenY), scratch(scratchLimbs);
    Ending e;
    e.outcome = {0, 0, 0};
    LimbsGcdTuned(x.data(), y.data(), g.data(), lenX, lenY, scratch.data(), &e.outcome, half, base, keep);
    const uint32_t length = e.outcome.length <= lenY ? e.outcome.length : lenY;
    e.last = g.Prefix(length);
    *consistent = scratch.WroteOnly(scratchLimbs) && g.WroteOnly(length);

    const size_t extLimbs = LimbsGcdExtTunedScratch(lenX, lenY, half, half, keep);
    GuardedRun g2(lenY), extScratch(extLimbs);
    LimbsGcdOutcome ext = {0, 0, 0};
    LimbsGcdCofactors cofactors;
    // the cofactors of y derived at the end wherever the half-gcd runs
    LimbsGcdExtTuned(x.data(), y.data(), g2.data(), lenX, lenY, extScratch.data(), &ext, &cofactors, half, base, -1,
                     half, keep);
    *consistent = *consistent && extScratch.WroteOnly(extLimbs) && g2.WroteOnly(length) &&
                  ext.steps == e.outcome.steps && ext.length == e.outcome.length &&
                  ext.predecessorLength == e.outcome.predecessorLength && g2.Prefix(length) == e.last;
    for (int i = 0; i < 2; ++i) {
        e.cofactor[i] = RunOf(cofactors.last[i]);
        if (ext.steps >= 2) e.cofactorBefore[i] = RunOf(cofactors.beforeLast[i]);
    }
    for (int only = 0; only < 2; ++only) {  // one kind of cofactor alone: the same runs
        LimbsGcdCofactors one;
        LimbsGcdExtTuned(x.data(), y.data(), g2.data(), lenX, lenY, extScratch.data(), &ext, &one, half, base, only,
                         kLimbsGcdDeriveLimbs, keep);
        *consistent = *consistent && extScratch.WroteOnly(extLimbs) && RunOf(one.last[only]) == e.cofactor[only] &&
                      (ext.steps < 2 || RunOf(one.beforeLast[only]) == e.cofactorBefore[only]);
    }
    return e;
}

::testing::AssertionResult EndsLikeTheWordWalk(const LimbRun& x, const LimbRun& y) {
    bool consistent = true;
    const Ending want = TunedWalks(x, y, UINT32_MAX, UINT32_MAX, false, &consistent);
    for (const Tuning& t : kTunings) {
        if (x.size() < t.half) continue;
        const Ending got = TunedWalks(x, y, t.half, t.base, t.keep, &consistent);
        auto fail = [&](const std::string& what) {
            return ::testing::AssertionFailure() << what << " with the half-gcd from " << t.half << " limbs, base "
                                                 << t.base << (t.keep ? ", kept transforms" : "") << ", for x = " << Hex(x) << ", y = " << Hex(y);
        };
        if (!consistent) return fail("a guard limb written, or the walks with and without cofactors differ");
        if (got.outcome.steps != want.outcome.steps)
            return fail("steps " + std::to_string(got.outcome.steps) + ", expected " +
                        std::to_string(want.outcome.steps));
        if (got.outcome.length != want.outcome.length || got.last != want.last)
            return fail("last member " + Hex(got.last) + ", expected " + Hex(want.last));
        if (got.outcome.predecessorLength != want.outcome.predecessorLength)
            return fail("predecessor length " + std::to_string(got.outcome.predecessorLength) + ", expected " +
                        std::to_string(want.outcome.predecessorLength));
        for (int i = 0; i < 2; ++i) {
            if (got.cofactor[i] != want.cofactor[i] || got.cofactorBefore[i] != want.cofactorBefore[i])
                return fail(std::string("cofactors of ") + (i == 0 ? "x " : "y ") + Hex(got.cofactor[i]) + ", " +
                            Hex(got.cofactorBefore[i]) + ", expected " + Hex(want.cofactor[i]) + ", " +
                            Hex(want.cofactorBefore[i]));
        }
    }
    return ::testing::AssertionSuccess();
}

// Shapes: consecutive Fibonacci numbers (every quotient 1, the longest
// walk), one enormous quotient (x = y 2^k + small), a large common factor,
// a power of two, all-ones runs, and random pairs of equal and of
// different lengths.
TEST(LimbsHalfGcd, EndsLikeTheWordWalk) {
    for (unsigned n : {400u, 1500u, 6000u, 20000u, 60000u}) {
        LimbRun x, y;
        Fibonacci(n, &x, &y);
        EXPECT_TRUE(EndsLikeTheWordWalk(x, y)) << "Fibonacci " << n;
    }
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (int round = 0; round < 280 && !::testing::Test::HasFailure(); ++round) {
        const uint32_t lenY = 8 + src.Below(round < 230 ? 120 : 900);
        Mpz x, y(src.Magnitude(lenY));
        switch (round % 7) {
            case 0: {  // one enormous quotient in the middle of the walk
                Mpz small(src.Magnitude(1 + src.Below(lenY)));
                mpz_mul_2exp(x, y, 1 + src.Below(32 * lenY));
                mpz_add(x, x, small);
                break;
            }
            case 1: {  // a large common factor
                Mpz c(src.Magnitude(1 + src.Below(lenY))), a(src.Magnitude(lenY));
                mpz_mul(x, a, c);
                mpz_mul(y, y, c);
                break;
            }
            case 2:  // a power of two
                mpz_set_ui(x, 0);
                mpz_setbit(x, 32 * lenY + src.Below(64));
                break;
            case 3:  // all ones and a shift of them
                mpz_set_ui(x, 0);
                mpz_setbit(x, 32 * lenY + src.Below(32));
                mpz_sub_ui(x, x, 1);
                mpz_tdiv_q_2exp(y, x, 1 + src.Below(40));
                break;
            case 4: {  // walks of one to six steps, built from their last member y up
                const unsigned steps = 1 + src.Below(6);
                Mpz next;
                mpz_mul_ui(x, y, 2 + src.Below(1000));
                for (unsigned i = 1; i < steps; ++i) {  // (x, y) = (q x + y, x)
                    mpz_mul_ui(next, x, 1 + src.Below(3));
                    mpz_add(next, next, y);
                    mpz_swap(y, x);
                    mpz_swap(x, next);
                }
                break;
            }
            default: {  // random, equal or different lengths
                const uint32_t lenX = src.Coin() ? lenY : lenY + src.Below(lenY);
                mpz_set(x, Mpz(src.Magnitude(lenX)));
                break;
            }
        }
        LimbRun a, b;
        if (Ordered(x, y, &a, &b)) EXPECT_TRUE(EndsLikeTheWordWalk(a, b));
    }
}

// Pairs long enough for the half-gcd's products to keep transforms: the
// walks with the kept transforms' block end exactly as those without it
// (which the tests above hold to the word walk), guards untouched.
TEST(LimbsHalfGcd, KeptTransformsChangeNoStep) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    struct Pair {
        const char* shape;
        LimbRun x, y;
    } pairs[3] = {{"Fibonacci", {}, {}}, {"random, equal lengths", {}, {}}, {"random, a few limbs apart", {}, {}}};
    Fibonacci(2300000, &pairs[0].x, &pairs[0].y);
    ASSERT_TRUE(Ordered(Mpz(src.Magnitude(48000)), Mpz(src.Magnitude(48000)), &pairs[1].x, &pairs[1].y));
    ASSERT_TRUE(Ordered(Mpz(src.Magnitude(48000)), Mpz(src.Magnitude(47990)), &pairs[2].x, &pairs[2].y));
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.shape) + ", " + std::to_string(p.x.size()) + " limbs");
        bool consistent = true;
        const Ending plain = TunedWalks(p.x, p.y, kLimbsHalfGcdLimbs, kLimbsHalfGcdBase, false, &consistent);
        const Ending kept = TunedWalks(p.x, p.y, kLimbsHalfGcdLimbs, kLimbsHalfGcdBase, true, &consistent);
        EXPECT_TRUE(consistent) << "a guard limb written, or the walks with and without cofactors differ";
        EXPECT_EQ(kept.outcome.steps, plain.outcome.steps);
        EXPECT_EQ(kept.outcome.predecessorLength, plain.outcome.predecessorLength);
        EXPECT_EQ(kept.last, plain.last);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(kept.cofactor[i], plain.cofactor[i]) << "kind " << i;
            EXPECT_EQ(kept.cofactorBefore[i], plain.cofactorBefore[i]) << "kind " << i;
        }
    }
}

}  // namespace
}  // namespace ostrevan
