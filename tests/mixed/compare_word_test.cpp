// SPDX-License-Identifier: MIT
// The eight comparisons with machine words, through the table as a host calls
// them: exact results (including the long-receiver values that are not -1 or
// 1) on a table of edge cases, and the order against GMP on random operands.
#include <gmp.h>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;

// The order carries meaning twice: Name uses the value as an index, and HasWideWord takes
// everything from DblLimb on as a two-limb word.
enum class Cmp { Limb, LimbU, IntLimb, IntLimbU, DblLimb, DblLimbU, DblIntLimb, DblIntLimbU };

const char* Name(Cmp m) {
    // Must follow the order of Cmp, because the enumerator is the index.
    static const char* const names[] = {"CompareToLimb",    "CompareToLimbU",    "CompareToIntLimb",
                                        "CompareToIntLimbU", "CompareToDblLimb", "CompareToDblLimbU",
                                        "CompareToDblIntLimb", "CompareToDblIntLimbU"};
    return names[int(m)];
}

// Tells whether the receiver counts by its magnitude. This says nothing about the word: IntLimbU
// and DblIntLimbU compare a magnitude with a signed word and so appear in HasSignedWord too.
bool IsUnsignedReading(Cmp m) {
    return m == Cmp::LimbU || m == Cmp::IntLimbU || m == Cmp::DblLimbU || m == Cmp::DblIntLimbU;
}
bool HasSignedWord(Cmp m) {
    return m == Cmp::IntLimb || m == Cmp::IntLimbU || m == Cmp::DblIntLimb || m == Cmp::DblIntLimbU;
}
// Holds only as long as the four two-limb methods stay last in Cmp.
bool HasWideWord(Cmp m) { return m >= Cmp::DblLimb; }

// The word's bits, cut to the method's word type.
int32_t Compare(Cmp m, BigNumber* n, uint64_t w) {
    // All methods take their word from the same 64 bits, so one loop can feed one drawn word to
    // all eight.
    const BigNumberMethods* t = n->Methods;
    switch (m) {
        case Cmp::Limb: return t->CompareToLimb(n, Limb(w));
        case Cmp::LimbU: return t->CompareToLimbU(n, Limb(w));
        // Cuts to the low 32 bits first and then reads them as signed, so 0x80000000 arrives as
        // -2147483648.
        case Cmp::IntLimb: return t->CompareToIntLimb(n, IntLimb(Limb(w)));
        case Cmp::IntLimbU: return t->CompareToIntLimbU(n, IntLimb(Limb(w)));
        case Cmp::DblLimb: return t->CompareToDblLimb(n, DblLimb(w));
        case Cmp::DblLimbU: return t->CompareToDblLimbU(n, DblLimb(w));
        case Cmp::DblIntLimb: return t->CompareToDblIntLimb(n, DblIntLimb(w));
        case Cmp::DblIntLimbU: return t->CompareToDblIntLimbU(n, DblIntLimb(w));
    }
    // Reached only for a value outside Cmp. No row of the table expects 99, so it could not pass
    // there as a real answer.
    return 99;
}

// The word as the method reads it.
void WordToMpz(Cmp m, uint64_t w, mpz_t out) {
    // Narrow words are cut just as Compare cuts them and then widened by their own signedness:
    // 0xFFFFFFFF becomes -1 for IntLimb but stays 4294967295 for Limb. Without this step GMP would
    // be asked about bits that the method never saw.
    if (!HasWideWord(m)) w = HasSignedWord(m) ? uint64_t(int64_t(IntLimb(Limb(w)))) : uint64_t(Limb(w));
    bool negative = HasSignedWord(m) && int64_t(w) < 0;
    // The negation is done on unsigned values, where it wraps. INT64_MIN therefore gives its
    // magnitude 2^63, which a signed negation could not represent.
    uint64_t magnitude = negative ? 0 - w : w;
    // Imports a single 8-byte word. GMP's setter for unsigned long would lose the upper half on
    // platforms where that type has 32 bits.
    mpz_import(out, 1, -1, sizeof magnitude, 0, 0, &magnitude);
    if (negative) mpz_neg(out, out);
}

const Cmp kAll[] = {Cmp::Limb,    Cmp::LimbU,    Cmp::IntLimb,    Cmp::IntLimbU,
                    Cmp::DblLimb, Cmp::DblLimbU, Cmp::DblIntLimb, Cmp::DblIntLimbU};

TEST(CompareToWord, ZeroAgainstZeroIsEqualInEveryMethod) {
    Held zero(host::MakeNumber(0));
    // Uses EXPECT, so a failing method does not hide the state of the ones after it.
    for (Cmp m : kAll) EXPECT_EQ(Compare(m, zero.get(), 0), 0) << Name(m);
    // ZeroNumber itself, reached through a product with 0
    Held shared;
    // The result need not be a new number: this product is the way to get the shared zero from
    // outside, and the comparisons must treat it like a zero made by the host.
    ASSERT_EQ(zero->Methods->MulLimb(zero.get(), 0, shared.slot()), S_OK);
    for (Cmp m : kAll) EXPECT_EQ(Compare(m, shared.get(), 0), 0) << Name(m);
}

// Unlike the random test this one pins the exact return value. 0x10000000000000000 is 2^64 and
// occupies three limbs, so CompareToLimb gives 3 - 1 = 2, while CompareToDblLimb gives 3 - 2 = 1.
// The negative of it gives 2 - 3 = -1 in CompareToDblIntLimb.
TEST(CompareToWord, GivesTheExactValuesOfTheTable) {
    const int64_t kMin32 = INT32_MIN, kMin64 = INT64_MIN;
    const struct {
        const char* receiver;  // decimal or 0x hexadecimal, with sign
        Cmp method;
        int64_t word;  // cut to the method's word type
        int32_t expected;
    } cases[] = {
        // CompareToLimb: a negative receiver is below every word, long ones give Used - 1
        {"-1", Cmp::Limb, 0, -1},
        {"-0x100000000000000000000", Cmp::Limb, 0, -1},
        {"0x100000000", Cmp::Limb, 0xFFFFFFFF, 1},
        {"0x10000000000000000", Cmp::Limb, 0, 2},
        {"0x1000000000000000000000000", Cmp::Limb, 0, 3},
        {"0xFFFFFFFF", Cmp::Limb, 0xFFFFFFFF, 0},
        {"0xFFFFFFFE", Cmp::Limb, 0xFFFFFFFF, -1},
        {"5", Cmp::Limb, 4, 1},
        // CompareToLimbU reads the magnitude
        {"-5", Cmp::LimbU, 5, 0},
        {"-6", Cmp::LimbU, 5, 1},
        {"-0x10000000000000000", Cmp::LimbU, 7, 2},
        {"0", Cmp::LimbU, 1, -1},
        // CompareToIntLimb: signed order within one limb
        {"-2147483648", Cmp::IntLimb, kMin32, 0},
        {"-2147483648", Cmp::IntLimb, -2147483647, -1},
        {"-2147483647", Cmp::IntLimb, kMin32, 1},
        {"-2147483649", Cmp::IntLimb, kMin32, -1},
        {"-0xFFFFFFFF", Cmp::IntLimb, -1, -1},
        {"2147483648", Cmp::IntLimb, INT32_MAX, 1},
        {"0xFFFFFFFF", Cmp::IntLimb, -1, 1},
        {"0", Cmp::IntLimb, -1, 1},
        {"-1", Cmp::IntLimb, 0, -1},
        {"-0x100000000", Cmp::IntLimb, kMin32, -1},
        {"-0x1000000000000000000000000", Cmp::IntLimb, kMin32, -1},
        {"0x100000000", Cmp::IntLimb, INT32_MAX, 1},
        {"0x1000000000000000000000000", Cmp::IntLimb, -1, 3},
        // CompareToIntLimbU: a negative word lies below every magnitude
        {"-5", Cmp::IntLimbU, 5, 0},
        {"-5", Cmp::IntLimbU, -1, 1},
        {"0", Cmp::IntLimbU, kMin32, 1},
        {"0x7FFFFFFF", Cmp::IntLimbU, INT32_MAX, 0},
        {"0x80000000", Cmp::IntLimbU, INT32_MAX, 1},
        {"-0x10000000000000000", Cmp::IntLimbU, -1, 2},
        // CompareToDblLimb: long ones give Used - 2
        {"-1", Cmp::DblLimb, 0, -1},
        {"0x10000000000000000", Cmp::DblLimb, -1, 1},
        {"0x1000000000000000000000000", Cmp::DblLimb, 0, 2},
        {"0x100000005", Cmp::DblLimb, 0x100000005, 0},
        {"0x100000005", Cmp::DblLimb, 0x100000006, -1},
        {"0x1FFFFFFFF", Cmp::DblLimb, 0x200000000, -1},
        {"0xFFFFFFFFFFFFFFFF", Cmp::DblLimb, -1, 0},
        {"7", Cmp::DblLimb, 0x100000007, -1},
        // CompareToDblLimbU
        {"0", Cmp::DblLimbU, 0, 0},
        {"1", Cmp::DblLimbU, 0x100000000, -1},
        {"-0xFFFFFFFFFFFFFFFF", Cmp::DblLimbU, -1, 0},
        {"-0x100000000000000000000", Cmp::DblLimbU, -1, 1},
        {"-0x100000000000000000000000000000000", Cmp::DblLimbU, 0, 3},
        // CompareToDblIntLimb: long negatives give 2 - Used, long positives 1
        {"-0x10000000000000000", Cmp::DblIntLimb, kMin64, -1},
        {"-0x1000000000000000000000000", Cmp::DblIntLimb, 0, -2},
        {"-0x100000000000000000000000000000000", Cmp::DblIntLimb, 0, -3},
        {"0x10000000000000000", Cmp::DblIntLimb, INT64_MAX, 1},
        {"0x1000000000000000000000000", Cmp::DblIntLimb, 0, 1},
        {"-0x8000000000000000", Cmp::DblIntLimb, kMin64, 0},
        {"-0x7FFFFFFFFFFFFFFF", Cmp::DblIntLimb, kMin64, 1},
        {"-0x8000000000000001", Cmp::DblIntLimb, kMin64, -1},
        {"-0xFFFFFFFFFFFFFFFF", Cmp::DblIntLimb, -1, -1},
        {"0x8000000000000000", Cmp::DblIntLimb, INT64_MAX, 1},
        {"0xFFFFFFFFFFFFFFFF", Cmp::DblIntLimb, -1, 1},
        {"-1", Cmp::DblIntLimb, 0, -1},
        {"-3", Cmp::DblIntLimb, -3, 0},
        {"-0x100000003", Cmp::DblIntLimb, -3, -1},
        {"3", Cmp::DblIntLimb, 0x100000003, -1},
        // CompareToDblIntLimbU: a negative word lies below every magnitude
        {"0x10000000000000000", Cmp::DblIntLimbU, INT64_MAX, 1},
        {"0", Cmp::DblIntLimbU, -1, 1},
        {"-0x1000000000000000000000000", Cmp::DblIntLimbU, kMin64, 1},
        {"-0x1000000000000000000000000", Cmp::DblIntLimbU, INT64_MAX, 1},
        {"-3", Cmp::DblIntLimbU, 3, 0},
        {"-0x7FFFFFFFFFFFFFFF", Cmp::DblIntLimbU, INT64_MAX, 0},
        {"0x8000000000000000", Cmp::DblIntLimbU, INT64_MAX, 1},
    };
    for (const auto& c : cases) {
        Held n(host::FromDecimal(c.receiver));
        // The conversion to uint64_t keeps the bits, so a word written as -1 is the largest value
        // for the unsigned word types and really -1 for the signed ones.
        EXPECT_EQ(Compare(c.method, n.get(), uint64_t(c.word)), c.expected)
            << Name(c.method) << " of " << c.receiver << " against " << c.word;
    }
}

// Words of every shape: 0, +-1, the extremes of each type, values just
// beside the receiver's own low limbs, and random ones.
uint64_t DrawWord(host::OperandSource& src, const BigNumber* receiver) {
    // The low 64 bits of the receiver's magnitude. The second limb is read only when Used covers
    // it, and the sign is left out.
    uint64_t low = receiver->Limbs[0] | (receiver->Used > 1 ? uint64_t(receiver->Limbs[1]) << 32 : 0);
    switch (src.Below(10)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return ~uint64_t(0);
        case 3: return src.Coin() ? 0x80000000u : 0x7FFFFFFFu;
        case 4: return src.Coin() ? uint64_t(1) << 63 : ~(uint64_t(1) << 63);
        // The two sides of the limb border. A one-limb method sees the second value as 0, because
        // the cut drops its only set bit.
        case 5: return src.Coin() ? 0xFFFFFFFFu : 0x100000000u;
        // Gives low - 1, low or low + 1, where equality and the nearest misses are decided. For
        // low = 0 the first wraps to all ones, which is a valid word as well.
        case 6: return low + src.Below(3) - 1;
        // The two's complement of the magnitude, so a negative receiver can meet its own value:
        // for -3 the word is 0xFFFFFFFFFFFFFFFD, which the signed methods read as -3.
        case 7: return 0 - low;
        case 8: return src.HostileLimb();
        // The cast comes before the shift, as a 32-bit value cannot be shifted by 32.
        default: return uint64_t(src.AnyLimb()) << 32 | src.AnyLimb();
    }
}

TEST(CompareToWord, OrdersAsGmpDoesOnRandomOperands) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    mpz_t a, w;
    mpz_inits(a, w, nullptr);
    for (int round = 0; round < 20000; ++round) {
        // One branch stays within one to four limbs, around the lengths at which the methods stop
        // looking at limbs and decide by Used alone. The other branch reaches up to long
        // receivers.
        uint32_t n = src.Coin() ? 1 + src.Below(4) : src.Length(50);
        // Zero is drawn separately so that it turns up regularly, not just by chance among random
        // magnitudes.
        Held r(src.Below(20) == 0 ? host::MakeNumber(0) : host::MakeNumber(src.Magnitude(n), src.Coin()));
        uint64_t word = DrawWord(src, r.get());
        for (Cmp m : kAll) {
            // Loaded anew for every method, because the unsigned readings overwrite a with its
            // absolute value.
            host::ToMpz(r.get(), a);
            if (IsUnsignedReading(m)) mpz_abs(a, a);
            WordToMpz(m, word, w);
            int expected = mpz_cmp(a, w);
            int32_t got = Compare(m, r.get(), word);
            // Only the signs are compared. GMP promises no more than the sign of mpz_cmp, and the
            // methods themselves return larger values for long receivers.
            ASSERT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0))
                << Name(m) << " of " << host::Describe(r.get()) << " against " << host::Describe(w) << " gave " << got;
            uint32_t width = HasWideWord(m) ? 2 : 1;
            // A receiver no longer than the word must give exactly -1, 0 or 1; results taken from
            // Used belong to longer receivers. The width is counted in limbs.
            if (uint32_t(r->Used) <= width) ASSERT_TRUE(got >= -1 && got <= 1) << Name(m) << " gave " << got;
        }
    }
    mpz_clears(a, w, nullptr);
}

}  // namespace
