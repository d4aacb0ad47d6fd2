// SPDX-License-Identifier: MIT
// The two's-complement logic kernels: the magnitude each one writes, its
// final carry where it has one, and exactly which destination limbs it
// touches, checked on hand-picked runs and against GMP's two's-complement
// mpz_and, mpz_ior and mpz_xor.
#include <gmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limbs/limbs.h"
#include "random_operands.h"

namespace {

using kernel::GuardedRun;
using LimbRun = std::vector<Limb>;

constexpr Limb kMax = 0xFFFFFFFFu;

uint32_t Len(const LimbRun& r) { return uint32_t(r.size()); }

enum class Op { And, Or, Xor };

// One kernel with everything a test needs to know about it: the operation,
// the signs of its two operands, how many limbs it writes, and whether it
// returns its final carry limb.
struct Kernel {
    const char* name;
    Op op;
    bool negA, negB;
    uint32_t (*written)(uint32_t lenA, uint32_t lenB);
    bool (*run)(const LimbRun& a, const LimbRun& b, Limb* dest);  // the carry, or false
    bool returnsCarry;
};

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t Max(uint32_t a, uint32_t b) { return a > b ? a : b; }

const Kernel kKernels[] = {
    {"LimbsAndPosPos", Op::And, false, false, [](uint32_t a, uint32_t b) { return Min(a, b); },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsAndPosPos(a.data(), b.data(), d, Min(Len(a), Len(b)));
         return false;
     }, false},
    {"LimbsAndPosNeg", Op::And, false, true, [](uint32_t a, uint32_t) { return a; },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsAndPosNeg(a.data(), b.data(), d, Len(a), Len(b));
         return false;
     }, false},
    {"LimbsAndNegNeg", Op::And, true, true, [](uint32_t a, uint32_t) { return a + 1; },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         return ostrevan::LimbsAndNegNeg(a.data(), b.data(), d, Len(a), Len(b));
     }, true},
    {"LimbsOrPosPos", Op::Or, false, false, [](uint32_t a, uint32_t b) { return Max(a, b); },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsOrPosPos(a.data(), b.data(), d, Len(a), Len(b));
         return false;
     }, false},
    {"LimbsOrPosNeg", Op::Or, false, true, [](uint32_t, uint32_t b) { return b; },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsOrPosNeg(a.data(), b.data(), d, Len(a), Len(b));
         return false;
     }, false},
    {"LimbsOrNegNeg", Op::Or, true, true, [](uint32_t a, uint32_t b) { return Min(a, b); },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsOrNegNeg(a.data(), b.data(), d, Len(a), Len(b));
         return false;
     }, false},
    {"LimbsXorPosPos", Op::Xor, false, false, [](uint32_t a, uint32_t b) { return Max(a, b); },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsXorPosPos(a.data(), b.data(), d, Len(a), Len(b));
         return false;
     }, false},
    {"LimbsXorPosNeg", Op::Xor, false, true, [](uint32_t a, uint32_t b) { return Max(a, b) + 1; },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         return ostrevan::LimbsXorPosNeg(a.data(), b.data(), d, Len(a), Len(b));
     }, true},
    {"LimbsXorNegNeg", Op::Xor, true, true, [](uint32_t a, uint32_t b) { return Max(a, b); },
     [](const LimbRun& a, const LimbRun& b, Limb* d) {
         ostrevan::LimbsXorNegNeg(a.data(), b.data(), d, Len(a), Len(b));
         return false;
     }, false},
};

const Kernel& Find(const char* name) {
    for (const Kernel& k : kKernels) {
        if (std::string(k.name) == name) return k;
    }
    std::abort();
}

std::string Hex(const LimbRun& r) {
    std::string s = "{";
    for (size_t i = 0; i < r.size(); ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s0x%08X", i ? ", " : "", r[i]);
        s += buf;
    }
    return s + "}";
}

// Runs the kernel into a guarded destination of exactly the limbs it is
// meant to write; checks the limbs written, the returned carry and that
// nothing beyond was touched.
void Check(const Kernel& k, const LimbRun& a, const LimbRun& b, const LimbRun& expected) {
    uint32_t written = k.written(Len(a), Len(b));
    ASSERT_EQ(expected.size(), written) << "bad fixture";
    GuardedRun dest(written);
    bool carry = k.run(a, b, dest.data());
    EXPECT_EQ(Hex(dest.Prefix(written)), Hex(expected));
    if (k.returnsCarry) {
        EXPECT_LE(expected.back(), 1u);
        EXPECT_EQ(carry, expected.back() == 1);
    }
    EXPECT_TRUE(dest.WroteOnly(written));
}

TEST(LogicKernels, WriteTheMagnitudeOfTheTwosComplementResult) {
    const struct {
        const char* kernel;
        LimbRun a, b, result;  // a is P (or A), b is N (or B); result as written
    } cases[] = {
        // -1 AND -1 = -1; the carry limb is written as 0
        {"LimbsAndNegNeg", {1}, {1}, {1, 0}},
        // -0xFFFFFFFF AND -2 = -2^32: the OR of the minus-ones is all ones
        {"LimbsAndNegNeg", {kMax}, {2}, {0, 1}},
        // -(2^31) AND -(2^31 + 1) = -(2^32)
        {"LimbsAndNegNeg", {0x80000000u}, {0x80000001u}, {0, 1}},
        {"LimbsAndNegNeg", {0, 1}, {0, 1}, {0, 1, 0}},
        // A's borrow and the carry run on into A's upper limbs: -2^64 AND -1
        {"LimbsAndNegNeg", {0, 0, 1}, {1}, {0, 0, 1, 0}},
        // -(2^64 - 1) AND -1 = -(2^64 - 1), the carry dies inside A
        {"LimbsAndNegNeg", {kMax, kMax}, {1}, {kMax, kMax, 0}},
        // P's upper limb meets the all-ones image and is copied
        {"LimbsAndPosNeg", {0, 1}, {1}, {0, 1}},
        // 3 AND -2^32 = 0; N's upper limb is never read for the result
        {"LimbsAndPosNeg", {3}, {0, 1}, {0}},
        // the borrow runs through N's zero limbs: P AND -2^64 keeps P's upper limbs
        {"LimbsAndPosNeg", {7, 7, 7, 7}, {0, 0, 1}, {0, 0, 7, 7}},
        {"LimbsAndPosNeg", {5}, {4}, {4}},
        {"LimbsAndPosPos", {0xF0, 9}, {0x0F}, {0}},
        {"LimbsAndPosPos", {6, 1}, {3, 1, 8}, {2, 1}},
        // 5 OR -3 = -3
        {"LimbsOrPosNeg", {5}, {3}, {3}},
        // 2^32 OR -1 = -1: P longer, nothing written above N
        {"LimbsOrPosNeg", {0, 1}, {1}, {1}},
        // 1 OR -2^64 = -(2^64 - 1): borrow and carry run into N's upper limbs
        {"LimbsOrPosNeg", {1}, {0, 0, 1}, {kMax, kMax, 0}},
        // 0xFFFFFFFF OR -2^64 = -0xFFFFFFFF_00000001
        {"LimbsOrPosNeg", {kMax}, {0, 0, 1}, {1, kMax, 0}},
        // -1 OR -2^32 = -1: only the shorter length is written
        {"LimbsOrNegNeg", {1}, {0, 1}, {1}},
        {"LimbsOrNegNeg", {0, 1}, {0, 1}, {0, 1}},
        // -6 OR -3 = -1: (5 AND 2) + 1
        {"LimbsOrNegNeg", {6}, {3}, {1}},
        {"LimbsOrPosPos", {1}, {2, 5}, {3, 5}},
        {"LimbsOrPosPos", {1, 5, 6}, {2}, {3, 5, 6}},
        // 0xFFFFFFFF XOR -1 = -2^32: written 0 and the carry limb 1
        {"LimbsXorPosNeg", {kMax}, {1}, {0, 1}},
        // (2^96 - 1) XOR -1 = -2^96: the carry runs through all of P
        {"LimbsXorPosNeg", {kMax, kMax, kMax}, {1}, {0, 0, 0, 1}},
        // the carry dies in P's upper limbs, the rest is copied
        {"LimbsXorPosNeg", {kMax, 5, 9}, {1}, {0, 6, 9, 0}},
        // 5 XOR -2^32 = -0xFFFFFFFB: the borrow crosses into N's upper limb
        {"LimbsXorPosNeg", {5}, {0, 1}, {0xFFFFFFFBu, 0, 0}},
        // 5 XOR -3 = -8
        {"LimbsXorPosNeg", {5}, {3}, {8, 0}},
        // -1 XOR -0xFFFFFFFF_00000000 = 0xFFFFFFFE_FFFFFFFF: B's borrow runs on
        {"LimbsXorNegNeg", {1}, {0, kMax}, {kMax, 0xFFFFFFFEu}},
        {"LimbsXorNegNeg", {5}, {0, 0, 1}, {0xFFFFFFFBu, kMax, 0}},
        // the longer operand's pending borrow with A longer
        {"LimbsXorNegNeg", {0, 0, 1}, {5}, {0xFFFFFFFBu, kMax, 0}},
        {"LimbsXorNegNeg", {2}, {3}, {3}},
        {"LimbsXorNegNeg", {7, 7}, {7, 7}, {0, 0}},
        {"LimbsXorPosPos", {1, 2}, {1, 2}, {0, 0}},
        {"LimbsXorPosPos", {3}, {1, 4, 5}, {2, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kernel) + " " + Hex(c.a) + ", " + Hex(c.b));
        Check(Find(c.kernel), c.a, c.b, c.result);
    }
}

// The value of a run, negated when the operand is negative.
void Signed(const LimbRun& r, bool negative, mpz_t v) {
    mpz_import(v, r.size(), -1, sizeof(Limb), 0, 0, r.data());
    if (negative) mpz_neg(v, v);
}

// b, often related to a so that carries and borrows line up: a itself, a
// nearby value, or 2^(32 len) - a nearby (which makes one operand's image the
// complement of the other's limbs).
LimbRun SecondOperand(host::OperandSource& src, const LimbRun& a) {
    if (src.Below(3) != 0) return src.Magnitude(src.Length(12));
    mpz_t v, t;
    mpz_init(v);
    mpz_init(t);
    Signed(a, false, v);
    if (src.Coin()) {
        mpz_ui_pow_ui(t, 2, 32 * a.size());
        mpz_sub(v, t, v);
    }
    long delta = long(src.Below(5)) - 2;
    if (delta >= 0) mpz_add_ui(v, v, unsigned(delta));
    else mpz_sub_ui(v, v, unsigned(-delta));
    if (mpz_sgn(v) <= 0) mpz_set_ui(v, 1);
    LimbRun b((mpz_sizeinbase(v, 2) + 31) / 32);
    mpz_export(b.data(), nullptr, -1, sizeof(Limb), 0, 0, v);
    mpz_clear(v);
    mpz_clear(t);
    return b;
}

TEST(LogicKernels, MatchGmpOnCarryHostileRuns) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t x, y, r;
    mpz_inits(x, y, r, nullptr);
    for (const Kernel& k : kKernels) {
        for (int iteration = 0; iteration < 2000; ++iteration) {
            LimbRun a = src.Magnitude(src.Length(12));
            LimbRun b = SecondOperand(src, a);
            // runs need not be normalised: a zero top limb is just a limb
            if (src.Below(6) == 0) a.push_back(0);
            if (src.Below(6) == 0) b.push_back(0);
            if (k.op == Op::And && k.negA && a.size() < b.size()) std::swap(a, b);
            Signed(a, k.negA, x);
            Signed(b, k.negB, y);
            if (k.op == Op::And) mpz_and(r, x, y);
            if (k.op == Op::Or) mpz_ior(r, x, y);
            if (k.op == Op::Xor) mpz_xor(r, x, y);
            mpz_abs(r, r);
            LimbRun expected(k.written(Len(a), Len(b)), 0);
            ASSERT_LE((mpz_sizeinbase(r, 2) + 31) / 32, expected.size()) << k.name;
            mpz_export(expected.data(), nullptr, -1, sizeof(Limb), 0, 0, r);
            SCOPED_TRACE(std::string(k.name) + " " + Hex(a) + ", " + Hex(b));
            Check(k, a, b, expected);
            if (HasFailure()) {
                mpz_clears(x, y, r, nullptr);
                return;
            }
        }
    }
    mpz_clears(x, y, r, nullptr);
}

}  // namespace
