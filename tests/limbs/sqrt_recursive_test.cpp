// SPDX-License-Identifier: MIT
// The recursive square root, with remainder and alone, called directly at
// every size from its one-word base (the word root, checked on its own too)
// up through the recursive division, against GMP's mpz_sqrtrem, with guard
// limbs around the root, the remainder and the scratch.  This file also
// replaces the library's heap with one that can be told to refuse, to see
// Sqrt fall back to the Newton root when the recursive root's block cannot
// be had.
#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"
#include "random_operands.h"

namespace ostrevan {

// The test's heap: malloc, except for the allocations it is told to refuse,
// counted from 1 after Refuse.
namespace {
int refuseFrom = 0, refuseUpTo = 0, allocations = 0;
int blocksHeld = 0;
}  // namespace

void* HeapAllocate(size_t bytes) {
    ++allocations;
    if (allocations >= refuseFrom && allocations <= refuseUpTo) return nullptr;
    ++blocksHeld;
    return std::malloc(bytes);
}

void HeapRelease(void* block) {
    --blocksHeld;
    std::free(block);
}

void* HeapAllocateScratch(size_t bytes) { return HeapAllocate(bytes); }

namespace {

using kernel::GuardedRun;
using LimbRun = std::vector<Limb>;

// Allocations from..upTo of the next calls fail.
void Refuse(int from, int upTo) {
    allocations = 0;
    refuseFrom = from;
    refuseUpTo = upTo;
}

std::string Hex(const LimbRun& run) {
    std::string text;
    for (size_t i = run.size(); i-- > 0;) {
        char limb[12];
        std::snprintf(limb, sizeof limb, "%08X%s", run[i], i ? "_" : "");
        text += limb;
    }
    return text;
}

struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(const LimbRun& limbs) : Mpz() { mpz_import(z, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data()); }
    ~Mpz() { mpz_clear(z); }
    operator mpz_ptr() { return z; }
    // The low n limbs, zero-padded.
    LimbRun Limbs(size_t n) const {
        LimbRun limbs(n + mpz_size(z) * 2 + 1, 0);
        mpz_export(limbs.data(), nullptr, -1, sizeof(Limb), 0, 0, z);
        limbs.resize(n);
        return limbs;
    }
};

// Runs the recursive root on a normalised 2n-limb a and checks root and
// remainder against GMP, a unchanged, and nothing written outside s[0..n - 1],
// r[0..n] and the scratch.
::testing::AssertionResult RootAndRemainderOf(const LimbRun& a) {
    const uint32_t n = uint32_t(a.size() / 2);
    const size_t need = LimbsSqrtScratch(n);
    GuardedRun s(n), r(n + 1), scratch(need);
    const LimbRun copy = a;
    LimbsSqrtRemRecursive(copy.data(), s.data(), r.data(), n, scratch.data());
    GuardedRun alone(n), scratchAlone(need);
    LimbsSqrtRecursive(copy.data(), alone.data(), n, scratchAlone.data());
    Mpz x(a), root, rest;
    mpz_sqrtrem(root, rest, x);
    if (copy != a) return ::testing::AssertionFailure() << "the radicand was written";
    for (const GuardedRun* run : {&s, &r, &scratch, &alone, &scratchAlone}) {
        auto guards = run->WroteOnly(run->size());
        if (!guards) return guards << " (of " << run->size() << ")";
    }
    if (s.Prefix(n) != root.Limbs(n) || r.Prefix(n + 1) != rest.Limbs(n + 1)) {
        return ::testing::AssertionFailure() << "a = " << Hex(a) << "\n got root " << Hex(s.Prefix(n)) << " rest "
                                             << Hex(r.Prefix(n + 1)) << "\n want root " << Hex(root.Limbs(n))
                                             << " rest " << Hex(rest.Limbs(n + 1));
    }
    if (alone.Prefix(n) != root.Limbs(n)) {
        return ::testing::AssertionFailure() << "a = " << Hex(a) << "\n root alone " << Hex(alone.Prefix(n));
    }
    return ::testing::AssertionSuccess();
}

// Root lengths that reach the one-word base, odd and even splits at every
// level, power-of-two top parts far above their low parts (10, 18, 20) and
// both ends of those splits (32, 33), and (from 256 limbs in the 64-bit
// build, 96 in the 32-bit one) the recursive division and the Karatsuba and
// Toom squares; the root alone from 256 limbs by an approximate last
// quotient.
const uint32_t kRootLimbs[] = {1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  13,  16,
                               17, 18, 20, 31, 32, 33, 64, 97, 130, 255, 256, 257, 300, 531};

// A root of n limbs with its top bit set, so its square is normalised.
LimbRun RootCandidate(host::OperandSource& src, uint32_t n) {
    LimbRun s = src.Magnitude(n);
    s.back() |= 0x80000000u;
    return s;
}

TEST(SqrtRemRecursive, NearPerfectSquares) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : kRootLimbs) {
        SCOPED_TRACE("root limbs " + std::to_string(n));
        LimbRun allOnes(n, 0xFFFFFFFFu), smallest(n, 0);
        smallest.back() = 0x80000000u;
        std::vector<LimbRun> roots = {allOnes, smallest};
        for (int i = 0; i < 3; ++i) roots.push_back(RootCandidate(src, n));
        for (const LimbRun& root : roots) {
            Mpz s(root), x, twice;
            mpz_mul(x, s, s);
            mpz_mul_2exp(twice, s, 1);
            // s^2 - 1 (when still normalised), s^2, s^2 + 2 s: remainders 2s, 0, and 2s again for s - 1
            for (int offset : {-1, 0, 1}) {
                Mpz a;
                mpz_set(a, x);
                if (offset < 0) mpz_sub_ui(a, a, 1);
                if (offset > 0) mpz_add(a, a, twice);
                LimbRun limbs = a.Limbs(2 * n);
                if (limbs.back() < 0x40000000u) continue;
                ASSERT_TRUE(RootAndRemainderOf(limbs));
            }
        }
    }
}

TEST(SqrtRemRecursive, HostileRadicands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : kRootLimbs) {
        SCOPED_TRACE("root limbs " + std::to_string(n));
        LimbRun allOnes(2 * n, 0xFFFFFFFFu);
        ASSERT_TRUE(RootAndRemainderOf(allOnes));
        for (int round = 0; round < 6; ++round) {
            LimbRun a = src.Magnitude(2 * n);
            // the smallest and largest normalised top limbs, then any
            a.back() = round == 0 ? 0x40000000u : round == 1 ? 0xFFFFFFFFu : a.back() | 0x40000000u;
            ASSERT_TRUE(RootAndRemainderOf(a));
        }
    }
}

// The step's division goes to the Newton division from a divisor (the top
// part of the root) of 7168 limbs in the 64-bit build where its remainders
// wrap around (8191 and 8192 do), and from 24576 always (24575 does not
// wrap); from 16384 in the 32-bit one.  In the 64-bit build the halves of
// 49151 and more limbs that would not wrap give way to a top part of a
// power of two: 32768 over a quotient of 16384 limbs, the shortest the
// Newton division takes, 65536 over 32768 (Newton's) and 32767 (the
// recursive division's) and over 2 limbs.  Each root length on a square, the
// square less one (the largest remainder) and a random radicand.
TEST(SqrtRemRecursive, AroundTheNewtonDivision) {
#if defined(__x86_64__)
    const uint32_t kLengths[] = {16382, 16383, 49150, 49151, 65537, 98302, 98303};
#else
    const uint32_t kLengths[] = {32766, 32767};
#endif
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : kLengths) {
        SCOPED_TRACE("root limbs " + std::to_string(n));
        Mpz s(RootCandidate(src, n)), x;
        mpz_mul(x, s, s);
        ASSERT_TRUE(RootAndRemainderOf(x.Limbs(2 * n)));
        mpz_sub_ui(x, x, 1);
        ASSERT_TRUE(RootAndRemainderOf(x.Limbs(2 * n)));
        LimbRun a = src.Magnitude(2 * n);
        a.back() |= 0x40000000u;
        ASSERT_TRUE(RootAndRemainderOf(a));
    }
}

// Checks both word roots on x against GMP, read at every length from its
// own up to kSqrtWordsLimbs, the remainder where its contract allows.
::testing::AssertionResult WordRootsOf(const Mpz& x) {
    Mpz want, rest, copy;
    mpz_set(copy, x.z);
    mpz_sqrtrem(want, rest, copy);
    const uint32_t used = uint32_t(mpz_size(x.z) * sizeof(mp_limb_t) / sizeof(Limb));
    const uint32_t wantLen = std::max<uint32_t>(1, uint32_t((mpz_sizeinbase(want.z, 2) + 31) / 32));
    for (uint32_t n = std::max<uint32_t>(used, 1); n <= kSqrtWordsLimbs; ++n) {
        const LimbRun a = x.Limbs(n);
        const uint32_t len = (n + 1) / 2;
        GuardedRun dest(len);
        const uint32_t got = LimbsSqrtWords(a.data(), dest.data(), n);
        auto guards = dest.WroteOnly(len);
        if (!guards) return guards << " (a = " << Hex(a) << ")";
        if (dest.Prefix(len) != want.Limbs(len) || got != wantLen) {
            return ::testing::AssertionFailure() << "a = " << Hex(a) << "\n got root " << Hex(dest.Prefix(len))
                                                 << " of " << got << " limbs";
        }
        const uint32_t half = n / 2;
        const bool remainder =
            n % 2 == 0 && (n <= kSqrtWordsLimbs / 2 || (n == kSqrtWordsLimbs && a.back() >= 0x40000000u));
        if (!remainder) continue;
        GuardedRun s(half), r(half + 1);
        LimbsSqrtRemWords(a.data(), s.data(), r.data(), half);
        for (const GuardedRun* run : {&s, &r}) {
            auto written = run->WroteOnly(run->size());
            if (!written) return written << " (a = " << Hex(a) << ")";
        }
        if (s.Prefix(half) != want.Limbs(half) || r.Prefix(half + 1) != rest.Limbs(half + 1)) {
            return ::testing::AssertionFailure() << "a = " << Hex(a) << "\n got root " << Hex(s.Prefix(half))
                                                 << " rest " << Hex(r.Prefix(half + 1));
        }
    }
    return ::testing::AssertionSuccess();
}

// The word roots on the squares of roots of every bit length and their
// neighbours (s^2 - 1, s^2, s^2 + 2s), where an estimate one off is caught;
// up to the largest radicand, whose root is all ones.
TEST(SqrtWords, SquaresAndTheirNeighboursAtEveryBitLength) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const uint32_t rootBits = kSqrtWordsLimbs * 16;
    for (uint32_t bits = 1; bits <= rootBits; ++bits) {
        Mpz top, lowest, nextLowest, random(src.Magnitude((bits + 31) / 32));
        mpz_ui_pow_ui(top, 2, bits);
        mpz_sub_ui(top, top, 1);
        mpz_ui_pow_ui(lowest, 2, bits - 1);
        mpz_add_ui(nextLowest, lowest, 1);
        mpz_fdiv_r_2exp(random, random, bits);
        mpz_setbit(random, bits - 1);
        for (mpz_ptr root : {top.z, lowest.z, nextLowest.z, random.z}) {
            for (int offset : {-1, 0, 1}) {
                Mpz x;
                mpz_mul(x, root, root);
                if (offset < 0 && bits > 1) mpz_sub_ui(x, x, 1);
                if (offset > 0) mpz_addmul_ui(x, root, 2);
                ASSERT_TRUE(WordRootsOf(x)) << "root bits " << bits << ", offset " << offset;
            }
        }
    }
}

// The word roots on top limbs around the scaling's boundaries (2^30 is the
// smallest that needs no shift, 2^31 the smallest with the top bit set)
// over low limbs of all zeros, all ones, alternate pairs of each and random
// ones, at every length.
TEST(SqrtWords, TopLimbsAtTheScalingBoundaries) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    const Limb tops[] = {1, 2, 3, 0x3FFFFFFFu, 0x40000000u, 0x40000001u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t n = 1; n <= kSqrtWordsLimbs; ++n) {
        for (Limb top : tops) {
            for (int low = 0; low < 4; ++low) {
                LimbRun a = src.Magnitude(n);
                for (uint32_t i = 0; i + 1 < n; ++i) {
                    if (low == 0) a[i] = 0;
                    if (low == 1) a[i] = 0xFFFFFFFFu;
                    if (low == 2) a[i] = (i / 2) % 2 == 0 ? 0xFFFFFFFFu : 0;
                }
                a[n - 1] = top;
                ASSERT_TRUE(WordRootsOf(Mpz(a))) << n << " limbs, low pattern " << low;
            }
        }
    }
}

// Radicands whose top half is (S' + 1)^2 - 1, so that its remainder is
// 2 S' and the split's quotient reaches its bound, with random, all-zero and
// all-ones low halves: of four words (the step on words) and of four limbs
// (on x86-64 the step on limbs inside the word root); and random radicands
// of every length.
TEST(SqrtWords, TheQuotientsBoundAndRandomRadicands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (const uint32_t halfLimbs : {kSqrtWordsLimbs / 2, 2u}) {
        if (halfLimbs == 2 && kSqrtWordsLimbs == 4) break;  // i386: the same step
        for (int round = 0; round < 200; ++round) {
            LimbRun high = src.Magnitude(halfLimbs / 2);
            high.back() |= 0x80000000u;
            Mpz x(high), low(src.Magnitude(halfLimbs));
            mpz_add_ui(x, x, 1);
            mpz_mul(x, x, x);
            mpz_sub_ui(x, x, 1);
            mpz_mul_2exp(x, x, 32 * halfLimbs);
            if (round % 3 == 1) mpz_add(x, x, low);
            if (round % 3 == 2) {
                mpz_setbit(x, 32 * halfLimbs);
                mpz_sub_ui(x, x, 1);
            }
            if (mpz_sizeinbase(x.z, 2) > 64 * halfLimbs) continue;  // S' all ones
            ASSERT_TRUE(WordRootsOf(x)) << "halves of " << halfLimbs << " limbs";
            Mpz any(src.Magnitude(1 + uint32_t(round) % kSqrtWordsLimbs));
            ASSERT_TRUE(WordRootsOf(any));
        }
    }
}

// A number of the kernel's own making, limbs given, non-negative.
BigNumber* NumberOf(const LimbRun& limbs) {
    BigNumber* number = nullptr;
    EXPECT_EQ(AllocNumber(&number, uint32_t(limbs.size())), S_OK);
    for (size_t i = 0; i < limbs.size(); ++i) number->Limbs[i] = limbs[i];
    number->Used = int32_t(limbs.size());
    return number;
}

// Sqrt allocates its result, then (for a radicand too long for its stack
// block) the recursive root's block; without that block it takes the Newton
// root, whose own block is the only one it cannot do without.
// Without its block the recursive root tries its lean ways, which need
// less; without any of them it does not fall back to the Newton root, which
// would take hundreds of times longer: E_OUTOFMEMORY, the slot untouched,
// nothing held.
TEST(SqrtRemRecursive, SqrtTakesTheLeanWaysOrFailsWithoutItsBlock) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    LimbRun limbs = src.Magnitude(601);
    Mpz expected(limbs);
    mpz_sqrt(expected, expected);
    const size_t rootLimbs = (mpz_sizeinbase(expected.z, 2) + 31) / 32;
    BigNumber* a = NumberOf(limbs);
    const int held = blocksHeld;
    for (int upTo : {2, 3}) {  // allocation 1 is the result, 2 the fast root's block, 3 and 4 the lean ones'
        SCOPED_TRACE(upTo == 2 ? "no fast block" : "no fast nor first lean block");
        Refuse(2, upTo);
        BigNumber* root = nullptr;
        ASSERT_EQ(Sqrt(a, &root), S_OK);
        Refuse(0, 0);
        LimbRun got(root->Limbs, root->Limbs + root->Used);
        EXPECT_EQ(got, expected.Limbs(rootLimbs));
        Release(root);
    }
    for (int from : {1, 2}) {
        SCOPED_TRACE(from == 1 ? "no result" : "no block at all");
        Refuse(from, 4);
        BigNumber* untouched = nullptr;
        EXPECT_EQ(Sqrt(a, &untouched), E_OUTOFMEMORY);
        Refuse(0, 0);
        EXPECT_EQ(untouched, nullptr);
        EXPECT_EQ(blocksHeld, held);
    }
    Release(a);
}

}  // namespace
}  // namespace ostrevan
