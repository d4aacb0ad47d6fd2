// SPDX-License-Identifier: MIT
// The linear kernels step two limbs at a time on 64-bit builds, so their
// edges sit at word boundaries and at the odd limb above the last whole word.
// These sweeps walk every length from 1 to 9 (both parities of each operand;
// the carry chains, the shifts and the comparison to 70, past their
// four-word steps),
// place the point where a carry or borrow dies at every limb, read sources
// that start at an odd limb, and check the written limbs with guards around
// every destination, in place where a routine allows it.  GMP is the oracle.
#include <gmp.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/limbs.h"

namespace ostrevan {
namespace {

using kernel::GuardedRun;
using kernel::Hex;
using kernel::LimbRun;
using kernel::Mpz;

constexpr Limb kMax = 0xFFFFFFFFu;
constexpr uint32_t kMaxLen = 9;
// The carry chain, the shifts and the comparison go four words a step
// beside a scalar head or tail: these lengths reach eight steps of them.
constexpr uint32_t kLongLen = 70;

// A copy of run whose first limb sits at an odd limb index of its buffer,
// so that two-limb words read from it are not 8-byte aligned.
class OddlyPlaced {
public:
    explicit OddlyPlaced(const LimbRun& run) : buffer_(run.size() + 1, 0) {
        for (size_t i = 0; i < run.size(); ++i) buffer_[i + 1] = run[i];
    }
    const Limb* data() const { return buffer_.data() + 1; }

private:
    LimbRun buffer_;
};

// The low n limbs of value modulo 2^(32 n).
LimbRun LowLimbs(mpz_srcptr value, uint32_t n) {
    Mpz mod;
    mpz_fdiv_r_2exp(mod, value, 32 * n);
    LimbRun run = kernel::RunOf(mod, n);
    run.resize(n);
    return run;
}

// a with fill in limbs [from, stop) and a limb that ends the ripple at stop.
LimbRun RippleRun(uint32_t len, uint32_t from, uint32_t stop, Limb fill, Limb below, Limb ender) {
    LimbRun a(len, 0);
    for (uint32_t i = 0; i < len; ++i) a[i] = i < from ? below : i < stop ? fill : ender;
    return a;
}

// The common limbs always carry (or borrow) out; the ripple then runs
// through the longer operand and dies at limb `stop`, or leaves its top
// when stop = lenA.
TEST(LinearKernels, AddAndSubRippleStopsAtEveryLimbForEveryLengthPair) {
    for (uint32_t lenA = 1; lenA <= kMaxLen; ++lenA) {
        for (uint32_t lenB = 1; lenB <= lenA; ++lenB) {
            for (uint32_t stop = lenB; stop <= lenA; ++stop) {
                SCOPED_TRACE("lenA " + std::to_string(lenA) + ", lenB " + std::to_string(lenB) + ", stop " +
                             std::to_string(stop));
                // a + b: all-ones a over the common limbs plus b = 1, kMax, ...
                LimbRun a = RippleRun(lenA, lenB, stop, kMax, kMax, 0x7FFFFFFEu);
                LimbRun b(lenB, kMax);
                b[0] = 1;
                Mpz x(a), y(b), r;
                mpz_add(r, x, y);
                LimbRun sum = LowLimbs(r, lenA + 1);
                bool carry = stop == lenA;
                OddlyPlaced pa(a), pb(b);

                GuardedRun dest(lenA + 1);
                EXPECT_EQ(LimbsAdd(pa.data(), pb.data(), dest.data(), lenA, lenB), carry);
                EXPECT_EQ(dest.Prefix(lenA + 1), sum);
                EXPECT_TRUE(dest.WroteOnly(lenA + 1));

                GuardedRun inPlace(a);
                EXPECT_EQ(LimbsAddInPlace(inPlace.data(), pb.data(), lenA, lenB), carry);
                EXPECT_EQ(inPlace.Prefix(lenA), LimbRun(sum.begin(), sum.end() - 1));
                EXPECT_TRUE(inPlace.WroteOnly(carry ? lenA + 1 : lenA));
                if (carry) EXPECT_EQ(inPlace[lenA], 1u);

                // a - b: zero a over the common limbs minus b = 1, 0, ...
                LimbRun s = RippleRun(lenA, lenB, stop, 0, 0, 0x80000000u);
                LimbRun t(lenB, 0);
                t[0] = 1;
                Mpz u(s), v(t);
                mpz_sub(r, u, v);
                OddlyPlaced ps(s), pt(t);
                GuardedRun difference(lenA);
                EXPECT_EQ(LimbsSub(ps.data(), pt.data(), difference.data(), lenA, lenB), stop == lenA);
                EXPECT_EQ(difference.Prefix(lenA), LowLimbs(r, lenA));
                EXPECT_TRUE(difference.WroteOnly(lenA));
            }
        }
    }
}

// Sums and differences with no ripple at all, where the carry of the common
// limbs lands exactly in the odd limb or in the limb above a whole word.
TEST(LinearKernels, AddAndSubWithoutARippleMatchGmp) {
    for (uint32_t lenA = 1; lenA <= kMaxLen; ++lenA) {
        for (uint32_t lenB = 1; lenB <= lenA; ++lenB) {
            SCOPED_TRACE("lenA " + std::to_string(lenA) + ", lenB " + std::to_string(lenB));
            LimbRun a(lenA), b(lenB);
            for (uint32_t i = 0; i < lenA; ++i) a[i] = 0x89ABCDEFu * (i + 1) + 0x01000193u * i * i;
            for (uint32_t i = 0; i < lenB; ++i) b[i] = i + 1 == lenB ? kMax - a[i] : 0x9E3779B9u * (i + 3);
            Mpz x(a), y(b), r;
            OddlyPlaced pa(a), pb(b);

            GuardedRun dest(lenA + 1);
            LimbsAdd(pa.data(), pb.data(), dest.data(), lenA, lenB);
            mpz_add(r, x, y);
            EXPECT_EQ(dest.Prefix(lenA + 1), LowLimbs(r, lenA + 1));
            EXPECT_TRUE(dest.WroteOnly(lenA + 1));

            GuardedRun difference(lenA);
            bool borrow = LimbsSub(pa.data(), pb.data(), difference.data(), lenA, lenB);
            mpz_sub(r, x, y);
            EXPECT_EQ(borrow, mpz_sgn(r.z) < 0);
            EXPECT_EQ(difference.Prefix(lenA), LowLimbs(r, lenA));
            EXPECT_TRUE(difference.WroteOnly(lenA));
        }
    }
}

// The common limbs run in a carry chain of blocks of four words below a
// head of up to three, so every length up to 70 limbs takes each head with
// one to eight blocks after it.  The patterns carry (or borrow) through every
// limb, never carry, or mix; the longer operand has one limb more or none, and
// the sum is checked at an odd placement, in place, and doubled.
TEST(LinearKernels, AddAndSubCarryChainsMatchGmpForEveryLengthTo70) {
    const struct {
        const char* name;
        Limb a, b, b0;  // every limb of a, every limb of b but b[0], and b[0]
        bool scaled;    // limb i of a times i + 1
    } patterns[] = {
        {"ones plus one", kMax, 0, 1, false},
        {"ones plus ones", kMax, kMax, kMax, false},
        {"zeros plus ones", 0, kMax, kMax, false},
        {"zeros minus one", 0, 0, 1, false},
        {"mixed", 0x9E3779B9u, 0x7F4A7C15u, 0xC6A4A793u, true},
    };
    for (const auto& p : patterns) {
        for (uint32_t lenB = 1; lenB <= kLongLen; ++lenB) {
            for (uint32_t lenA : {lenB, lenB + 1}) {
                SCOPED_TRACE(std::string(p.name) + ", lenA " + std::to_string(lenA) + ", lenB " +
                             std::to_string(lenB));
                LimbRun a(lenA, p.a), b(lenB, p.b);
                b[0] = p.b0;
                if (p.scaled)
                    for (uint32_t i = 0; i < lenA; ++i) a[i] *= i + 1;
                Mpz x(a), y(b), r;
                OddlyPlaced pa(a), pb(b);

                mpz_add(r, x, y);
                LimbRun sum = LowLimbs(r, lenA + 1);
                GuardedRun dest(lenA + 1);
                EXPECT_EQ(LimbsAdd(pa.data(), pb.data(), dest.data(), lenA, lenB), sum.back() == 1);
                EXPECT_EQ(dest.Prefix(lenA + 1), sum);
                EXPECT_TRUE(dest.WroteOnly(lenA + 1));
                GuardedRun inPlace(a);
                LimbsAddInPlace(inPlace.data(), b.data(), lenA, lenB);
                EXPECT_EQ(inPlace.Prefix(lenA), LimbRun(sum.begin(), sum.end() - 1));

                mpz_sub(r, x, y);
                LimbRun difference = LowLimbs(r, lenA);
                GuardedRun subDest(lenA);
                EXPECT_EQ(LimbsSub(pa.data(), pb.data(), subDest.data(), lenA, lenB), mpz_sgn(r.z) < 0);
                EXPECT_EQ(subDest.Prefix(lenA), difference);
                EXPECT_TRUE(subDest.WroteOnly(lenA));
                GuardedRun subInPlace(a);
                LimbsSub(subInPlace.data(), b.data(), subInPlace.data(), lenA, lenB);
                EXPECT_EQ(subInPlace.Prefix(lenA), difference);
                EXPECT_TRUE(subInPlace.WroteOnly(lenA));

                mpz_mul_2exp(r, x, 1);
                const uint32_t doubledLength = uint32_t(mpz_sizeinbase(r, 2) + 31) / 32;
                GuardedRun doubled(lenA + 1);
                const uint32_t length = LimbsShlOne(pa.data(), doubled.data(), lenA);
                EXPECT_EQ(length, std::max(doubledLength, lenA));
                EXPECT_EQ(doubled.Prefix(length), LowLimbs(r, length));
                EXPECT_TRUE(doubled.WroteOnly(length));
            }
        }
    }
}

// a + w and a - w with the ripple dying at every limb, for a w that carries
// alone (kMax) and one that carries only out of an all-ones limb (1).
TEST(LinearKernels, LimbAddAndSubRippleStopsAtEveryLimb) {
    for (uint32_t len = 1; len <= kMaxLen; ++len) {
        for (uint32_t stop = 1; stop <= len; ++stop) {
            for (Limb w : {Limb(1), kMax}) {
                SCOPED_TRACE("len " + std::to_string(len) + ", stop " + std::to_string(stop) + ", w " +
                             std::to_string(w));
                LimbRun a = RippleRun(len, 0, stop, kMax, 0, 0x12345678u);
                Mpz x(a), r;
                mpz_add_ui(r, x, w);
                LimbRun sum = LowLimbs(r, len + 1);
                bool carry = stop == len;
                OddlyPlaced pa(a);

                GuardedRun dest(len + 1);
                EXPECT_EQ(LimbsAddLimb(pa.data(), w, dest.data(), len), carry);
                EXPECT_EQ(dest.Prefix(len + 1), sum);
                EXPECT_TRUE(dest.WroteOnly(len + 1));

                GuardedRun inPlace(a);
                EXPECT_EQ(LimbsAddLimbInPlace(inPlace.data(), w, len), carry);
                EXPECT_EQ(inPlace.Prefix(len), LimbRun(sum.begin(), sum.end() - 1));
                EXPECT_TRUE(inPlace.WroteOnly(carry ? len + 1 : len));

                LimbRun s = RippleRun(len, 0, stop, 0, 0, 0x80000000u);
                Mpz y(s);
                mpz_sub_ui(r, y, w);
                OddlyPlaced ps(s);
                GuardedRun difference(len);
                EXPECT_EQ(LimbsSubLimb(ps.data(), w, difference.data(), len), mpz_sgn(r.z) < 0);
                EXPECT_EQ(difference.Prefix(len), LowLimbs(r, len));
                EXPECT_TRUE(difference.WroteOnly(len));
            }
        }
    }
}

// The runs differ first at limb `at`; the limb below it disagrees the other
// way, so a word compared with its halves swapped, or as signed, goes wrong.
TEST(LinearKernels, CompareDecidesAtEveryLimbAsUnsigned) {
    for (uint32_t len = 1; len <= kLongLen; ++len) {
        LimbRun base(len);
        for (uint32_t i = 0; i < len; ++i) base[i] = 0x7FFFFFFFu + i;
        OddlyPlaced same(base);
        EXPECT_EQ(LimbsCompare(same.data(), base.data(), len), 0) << "len " << len;
        for (uint32_t at = 0; at < len; ++at) {
            LimbRun high = base, low = base;
            high[at] = 0x80000000u;
            low[at] = 0x7FFFFFFFu;
            if (at > 0) {
                high[at - 1] = 0;
                low[at - 1] = kMax;
            }
            OddlyPlaced h(high), l(low);
            EXPECT_EQ(LimbsCompare(h.data(), l.data(), len), 1) << "len " << len << ", at " << at;
            EXPECT_EQ(LimbsCompare(l.data(), h.data(), len), -1) << "len " << len << ", at " << at;
        }
    }
}

// Sources whose top limb does and does not spill on a left shift and does
// and does not vanish on a right shift.
std::vector<LimbRun> ShiftSources(uint32_t len) {
    LimbRun ones(len, kMax), pattern(len), smallTop(len);
    for (uint32_t i = 0; i < len; ++i) pattern[i] = smallTop[i] = 0x80000001u ^ (0x01234567u * (i + 1));
    smallTop[len - 1] = 1;
    return {ones, pattern, smallTop};
}

// What the shift writes and returns, as GMP computes it.
struct Shifted {
    LimbRun limbs;
    uint32_t length;
};

Shifted ExpectedShift(const LimbRun& source, uint32_t bits, bool left) {
    uint32_t len = uint32_t(source.size());
    Mpz x(source);
    if (left) mpz_mul_2exp(x, x, bits);
    else mpz_tdiv_q_2exp(x, x, bits);
    LimbRun value = kernel::RunOf(x, len + 1);
    uint32_t significant = uint32_t((mpz_sizeinbase(x, 2) + 31) / 32);
    uint32_t length = left ? (significant > len ? len + 1 : len) : (significant < len && bits > 0 ? len - 1 : len);
    value.resize(length);
    return {value, length};
}

TEST(LinearKernels, ShiftsWriteTheirLimbsForEveryLengthInPlaceToo) {
    for (uint32_t len = 1; len <= kLongLen; ++len) {
        for (const LimbRun& source : ShiftSources(len)) {
            for (uint32_t bits : {0u, 1u, 13u, 31u}) {
                for (bool left : {true, false}) {
                    SCOPED_TRACE(Hex(source) + (left ? " << " : " >> ") + std::to_string(bits));
                    Shifted expected = ExpectedShift(source, bits, left);
                    auto shift = left ? LimbsShl : LimbsShr;

                    OddlyPlaced placed(source);
                    GuardedRun dest(len + 1);
                    EXPECT_EQ(shift(placed.data(), dest.data(), len, bits), expected.length);
                    EXPECT_EQ(dest.Prefix(expected.length), expected.limbs);
                    EXPECT_TRUE(dest.WroteOnly(expected.length));

                    // In place a right shift that drops its top limb leaves it as it was.
                    GuardedRun inPlace(source);
                    EXPECT_EQ(shift(inPlace.data(), inPlace.data(), len, bits), expected.length);
                    EXPECT_EQ(inPlace.Prefix(expected.length), expected.limbs);
                    EXPECT_TRUE(inPlace.WroteOnly(expected.length > len ? expected.length : len));
                    if (expected.length < len) EXPECT_EQ(inPlace[len - 1], source[len - 1]);

                    if (left && bits == 1) {
                        GuardedRun doubled(len + 1);
                        EXPECT_EQ(LimbsShlOne(placed.data(), doubled.data(), len), expected.length);
                        EXPECT_EQ(doubled.Prefix(expected.length), expected.limbs);
                        EXPECT_TRUE(doubled.WroteOnly(expected.length));
                    }
                }
            }
        }
    }
}

TEST(LinearKernels, MulLimbWritesTheCarryLimbForEveryLengthInPlaceToo) {
    for (uint32_t len = 1; len <= kMaxLen; ++len) {
        LimbRun pattern(len);
        for (uint32_t i = 0; i < len; ++i) pattern[i] = 0xC0FFEE11u * (i + 7);
        for (const LimbRun& a : {LimbRun(len, kMax), pattern}) {
            for (Limb w : {Limb(0), Limb(1), Limb(2), Limb(0x9E3779B9u), kMax}) {
                SCOPED_TRACE(Hex(a) + " * " + std::to_string(w));
                LimbRun product = kernel::GmpProduct(a, {w});
                bool carry = product[len] != 0;

                OddlyPlaced placed(a);
                GuardedRun dest(len + 1);
                EXPECT_EQ(LimbsMulLimb(placed.data(), w, dest.data(), len), carry);
                EXPECT_EQ(dest.Prefix(len + 1), product);
                EXPECT_TRUE(dest.WroteOnly(len + 1));

                GuardedRun inPlace(a);
                EXPECT_EQ(LimbsMulLimbInPlace(inPlace.data(), w, len), carry);
                EXPECT_EQ(inPlace.Prefix(len + 1), product);
                EXPECT_TRUE(inPlace.WroteOnly(len + 1));
            }
        }
    }
}

}  // namespace
}  // namespace ostrevan
