// SPDX-License-Identifier: MIT
// The C++ interface against GMP and against tables of cases: ownership of the
// one reference, text in every base, the operators with the library's
// truncating and two's-complement rules, comparisons, conversions, the bit
// queries, the number-theoretic functions, primality, random numbers and the
// mapping of result codes to exceptions.
#include <gmp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "gmp_oracle.h"
#include "ostrevan.hpp"

namespace {

using ostrevan::Integer;
using ostrevan::mod_inverse;
using ostrevan::mod_pow;
using namespace ostrevan::literals;
using oracle::Hex;
using oracle::Mpz;
using oracle::Operands;
using oracle::Same;
using oracle::Seed;

// --- ownership ---------------------------------------------------------------

int32_t Count(const Integer& x) { return x.get()->RefCount; }

// Walks one number through copying, moving, release and adopt. Two counts are watched: use_count,
// the Integers sharing the number, and the number's own RefCount, which reads -1 while an Integer
// holds it and 1 once it is handed to C code.
TEST(IntegerOwnership, CopiesShareOneNumberThatTheLibraryDoesNotCount) {
    Integer a("123456789012345678901234567890");
    BigNumber* number = a.get();
    EXPECT_EQ(Count(a), -1);  // out of the library's counting while an Integer holds it
    EXPECT_EQ(a.use_count(), 1u);
    {
        Integer copy = a;
        EXPECT_EQ(copy.get(), number);
        Integer assigned;
        assigned = copy;
        assigned = assigned;  // self-assignment keeps the share
        EXPECT_EQ(a.use_count(), 3u);
        EXPECT_EQ(Count(a), -1);
    }
    EXPECT_EQ(a.use_count(), 1u);

    Integer moved = std::move(a);
    EXPECT_EQ(moved.get(), number);
    EXPECT_TRUE(a.is_zero());  // NOLINT: the moved-from value is zero, a constant
    // The moved-from value is a constant, which has no counted owners, hence 0 and not 1.
    EXPECT_EQ(a.use_count(), 0u);
    // Moving back makes a the sole owner again, which the release below depends on: with a second
    // owner it would hand over a copy and raw would differ from number.
    a = std::move(moved);

    BigNumber* raw = a.release();  // held alone: handed over as it is
    EXPECT_EQ(raw, number);
    EXPECT_EQ(raw->RefCount, 1);
    EXPECT_TRUE(a.is_zero());
    Integer adopted = Integer::adopt(raw);
    EXPECT_EQ(adopted.get(), number);
    EXPECT_EQ(Count(adopted), -1);

    // After this there are two owners, so release must leave the number to adopted and give raw a
    // fresh copy with a count of 1. The share that other held is gone, which brings use_count back
    // to 1.
    Integer other = adopted;  // shared: release hands over a copy
    raw = other.release();
    EXPECT_NE(raw, number);
    EXPECT_EQ(raw->RefCount, 1);
    EXPECT_EQ(adopted.use_count(), 1u);
    // The count goes from 1 to 2 here and back to 1 in adopt, which gives up the reference it was
    // passed. The remaining one belongs to this test and is paid back by the Release at the end.
    raw->Methods->AddRef(raw);  // a number C code holds twice: adopt copies it and gives one back
    Integer taken = Integer::adopt(raw);
    EXPECT_NE(taken.get(), raw);
    EXPECT_EQ(raw->RefCount, 1);
    // The argument is still owned by adopted, so taking it over would give it two unrelated
    // owners. The temporary must hold a copy, and adopted must still be readable in the comparison
    // that follows.
    EXPECT_EQ(Integer::adopt(adopted.get()).get() == number, false);  // another Integer's number: copied
    EXPECT_EQ(taken, adopted);
    raw->Methods->Release(raw);
}

// Where the answer equals an operand, the result must be the very same number, with one more
// owner. m is longer than x, so x % m and the remainder of divmod are x itself.
TEST(IntegerOwnership, ResultsThatAreOperandsShareTheOperandsOwners) {
    const Integer x("0x123456789ABCDEF0123"), m("0x123456789ABCDEF01234567"), zero, one = 1;
    struct Case {
        const char* call;
        Integer result;
    } cases[] = {
        {"x + 0", x + zero}, {"x - 0", x - zero},         {"x % m", x % m},       {"x >> 0", x >> 0},
        {"x << 0", x << 0},  {"abs(x)", abs(x)},          {"+x", +x},             {"gcd(x, 0)", gcd(x, zero)},
        {"0 + x", zero + x}, {"divmod", divmod(x, m).remainder},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result.get(), x.get()) << c.call;
    // The table keeps its results alive, so each of the ten rows adds one owner to x itself. The
    // library's own count stays at -1 throughout, since sharing is counted on the Integer's side.
    EXPECT_EQ(x.use_count(), 1u + std::size(cases));
    EXPECT_EQ(x.get()->RefCount, -1);
    EXPECT_EQ(zero.use_count(), 0u);
    EXPECT_EQ((x - x).use_count(), 0u);  // the library's zero
}

TEST(IntegerOwnership, CompoundAssignmentReplacesOnlyItsOwnNumber) {
    // Both names hold one number here. a += 1 must give a a new number and drop its share of the
    // old one, so shared keeps 1000 and becomes its sole owner.
    Integer a(1000), shared = a;
    a += 1;
    EXPECT_EQ(a, 1001);
    EXPECT_EQ(shared, 1000);
    EXPECT_EQ(shared.use_count(), 1u);
    // Both operands are the object being replaced, so the quotient has to be complete before the
    // old number is let go.
    a /= a;
    EXPECT_EQ(a, 1);
    Integer small(3);
    small %= 7;  // |x| < |y|: the remainder is the dividend itself
    EXPECT_EQ(small, 3);
}

// --- text ----------------------------------------------------------------

TEST(IntegerText, ReadsTheLibraryNotations) {
    // The sign comes before either hexadecimal prefix, 0x or $, leading zeros are dropped, and
    // "-0" reads as plain zero with sign 0.
    struct Case {
        const char* text;
        const char* decimal;
    } cases[] = {
        {"0", "0"},          {"-0", "0"},      {"000123", "123"}, {"-45", "-45"},
        {"0xFF", "255"},     {"$ff", "255"},   {"-0x10", "-16"},  {"-$8000000000000000", "-9223372036854775808"},
        {"18446744073709551616", "18446744073709551616"},
    };
    for (const Case& c : cases) EXPECT_EQ(Integer(c.text).to_string(), c.decimal) << c.text;
    EXPECT_EQ(Integer("-0").sign(), 0);
}

// The reader is strict: no plus sign, no space at either end, no upper-case 0X, and a sign or
// prefix needs digits after it. Any other exception type would escape the catch and fail the test.
TEST(IntegerText, MalformedTextIsAnInvalidArgumentWithTheCode) {
    for (const char* text : {"", "-", "+1", "12a", "0X1F", " 1", "0x", "$", "1 ", "--1"}) {
        try {
            Integer x(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const ostrevan::invalid_argument& e) {
            EXPECT_EQ(e.code(), E_INVALIDARG);
            EXPECT_NE(std::string(e.what()).find("not a number"), std::string::npos) << e.what();
        }
    }
}

TEST(IntegerText, EveryBaseRoundTripsAgainstGmp) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int base = 2; base <= 36; ++base) {
        for (int i = 0; i < 20; ++i) {
            // Round 0 takes zero, rounds 1 to 9 numbers of up to two limbs and the rest up to
            // seven, so short and long conversions are met in each base.
            Integer x = i == 0 ? Integer(0) : src.Next(i < 10 ? 2 : 7);
            // With a null buffer GMP allocates the string itself, so it must be freed at the end
            // of the round. The temporary Mpz may die after this statement because the text is
            // separate from it.
            char* expected = mpz_get_str(nullptr, -base, Mpz(x).get());  // upper case
            std::string text = x.to_string(base);
            EXPECT_EQ(text, expected) << "base " << base << " of 0x" << Hex(x);
            EXPECT_EQ(Integer(text, base), x) << "base " << base << " of " << text;
            free(expected);
        }
    }
    // Digits are read in either case: z and Z are both 35, which makes 35 * 36 + 35.
    EXPECT_EQ(Integer("zZ", 36), 36 * 35 + 35);
    EXPECT_EQ(Integer("-777", 8), -511);
    EXPECT_EQ(Integer("-ff", 16), -255);
    EXPECT_EQ(Integer(-255).to_string(16), "-FF");
}

// The position in the message counts from 1 and includes the sign: in "-12x4" the x is the fourth
// character.
TEST(IntegerText, BadDigitsAndBasesAreRefused) {
    try {
        Integer("-12x4", 10);
        ADD_FAILURE();
    } catch (const ostrevan::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("'x' at position 4"), std::string::npos) << e.what();
    }
    // With an explicit base no prefix is taken, so "0x10" fails in base 16 on its x. The other
    // rows hold a digit equal to the base, or no digit at all.
    for (auto [text, base] : {std::pair<const char*, int>{"2", 2}, {"8", 8}, {"a", 10}, {"", 2}, {"-", 7}, {"0x10", 16}})
        EXPECT_THROW(Integer(text, base), ostrevan::invalid_argument) << text << " in base " << base;
    // Bases run from 2 to 36, and both directions refuse a base outside that range.
    EXPECT_THROW(Integer("1", 1), std::invalid_argument);
    EXPECT_THROW(Integer("1", 37), std::invalid_argument);
    EXPECT_THROW(Integer(5).to_string(0), std::invalid_argument);
}

// A number prints as sign and magnitude, so -255 in hex is -ff, where a built-in int would show
// its two's complement bits. The prefix goes after the sign.
TEST(IntegerText, StreamHonoursBaseCaseAndShowbase) {
    // Each call gets a new stream, so flags set for one line cannot leak into the next.
    auto shown = [](const Integer& x, auto... manipulators) {
        std::ostringstream out;
        (out << ... << manipulators) << x;
        return out.str();
    };
    Integer x(-255);
    EXPECT_EQ(shown(x), "-255");
    EXPECT_EQ(shown(x, std::hex), "-ff");
    EXPECT_EQ(shown(x, std::hex, std::uppercase, std::showbase), "-0XFF");
    EXPECT_EQ(shown(Integer(8), std::oct, std::showbase), "010");
    EXPECT_EQ(shown(Integer(7), std::showpos), "+7");
    std::ostringstream padded;
    padded << std::setw(6) << std::setfill('.') << Integer(42);
    EXPECT_EQ(padded.str(), "....42");
}

// Prefixes choose the base as they do for built-in literals, a leading 0 meaning octal, and digit
// separators are skipped. The last two values, 2^128 - 1 and 2^80 - 1, exceed 64 bits, so they
// must be read from the literal's characters.
TEST(IntegerText, LiteralsTakeEveryIntegerLiteralForm) {
    EXPECT_EQ(0_big, 0);
    EXPECT_EQ(123_big, 123);
    EXPECT_EQ(0x1F_big, 31);
    EXPECT_EQ(0b1011_big, 11);
    EXPECT_EQ(017_big, 15);
    EXPECT_EQ(1'000'000_big, 1000000);
    EXPECT_EQ((340282366920938463463374607431768211455_big).to_string(16), std::string(32, 'F'));
    EXPECT_EQ(0xFFFF'FFFF'FFFF'FFFF'FFFF_big + 1, Integer(1) << 80);
}

// --- operators -------------------------------------------------------------

// Truncating quotient and remainder; a right shift of the magnitude that
// leaves -1 where a negative number shifts down to nothing.
TEST(IntegerOperators, MatchGmpOnRandomOperands) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 300; ++i) {
        // b has at most four limbs against six for a, so both long quotients and dividends smaller
        // than the divisor occur.
        Integer a = src.Next(), b = src.Next(4);
        Mpz ma(a), mb(b), r;
        SCOPED_TRACE("a = 0x" + Hex(a) + ", b = 0x" + Hex(b));
        mpz_add(r.get(), ma.get(), mb.get());
        EXPECT_TRUE(Same(a + b, r));
        mpz_sub(r.get(), ma.get(), mb.get());
        EXPECT_TRUE(Same(a - b, r));
        mpz_mul(r.get(), ma.get(), mb.get());
        EXPECT_TRUE(Same(a * b, r));
        // A random operand can consist of zero limbs alone, and GMP stops the process on a
        // division by zero.
        if (!b.is_zero()) {
            Mpz q, m;
            mpz_tdiv_qr(q.get(), m.get(), ma.get(), mb.get());
            EXPECT_TRUE(Same(a / b, q));
            EXPECT_TRUE(Same(a % b, m));
            auto [quotient, remainder] = ostrevan::divmod(a, b);
            EXPECT_TRUE(Same(quotient, q) && Same(remainder, m));
            // c starts out sharing the number of a, and a is used again further down, so a
            // compound operator that wrote into the shared number would upset the later
            // comparisons.
            Integer c = a;
            c /= b;
            EXPECT_TRUE(Same(c, q));
            c = a;
            c %= b;
            EXPECT_TRUE(Same(c, m));
            // Floor and truncating division part ways when the signs differ and the division is
            // inexact: -7 by 2 truncates to -3 remainder -1, but floors to -4 remainder 1.
            mpz_fdiv_qr(q.get(), m.get(), ma.get(), mb.get());
            auto [floor_q, floor_r] = ostrevan::divmod_floor(a, b);
            EXPECT_TRUE(Same(floor_q, q) && Same(floor_r, m));
        }
        mpz_and(r.get(), ma.get(), mb.get());
        EXPECT_TRUE(Same(a & b, r));
        mpz_ior(r.get(), ma.get(), mb.get());
        EXPECT_TRUE(Same(a | b, r));
        mpz_xor(r.get(), ma.get(), mb.get());
        EXPECT_TRUE(Same(a ^ b, r));
        mpz_com(r.get(), ma.get());
        EXPECT_TRUE(Same(~a, r));
        mpz_neg(r.get(), ma.get());
        EXPECT_TRUE(Same(-a, r));

        // Counts run from 0 to 99, so they cover no shift, shifts within a 32-bit limb, and moves
        // across up to three whole limbs.
        unsigned bits = src.Below(100);
        mpz_mul_2exp(r.get(), ma.get(), bits);
        EXPECT_TRUE(Same(a << bits, r)) << bits;
        // The fdiv form rounds towards minus infinity, as the operator must: -5 >> 1 is -3, not
        // -2.
        mpz_fdiv_q_2exp(r.get(), ma.get(), bits);
        EXPECT_TRUE(Same(a >> bits, r)) << bits;

        // The first two steps turn c into b, since a + b - a cancels. Each later operator then
        // works on the result of the one before, giving the single expression compared below.
        Integer c = a;
        c += b;
        c -= a;
        c *= a;
        c &= b;
        c |= a;
        c ^= b;
        c <<= 3;
        c >>= 2;
        EXPECT_EQ(c, ((((b * a) & b) | a) ^ b) << 3 >> 2);
        // r holds a + 1. d++ must return the old value while d moves on to r, and --d must return
        // the value after stepping back to a.
        mpz_add_ui(r.get(), ma.get(), 1);
        Integer d = a;
        EXPECT_EQ(d++, a);
        EXPECT_TRUE(Same(d, r));
        EXPECT_EQ(--d, a);
    }
}

// Every pair in [-12, 12] against int64_t: / and % truncate, >> floors (as
// C++20 defines it), the floor division pair, and the two's-complement logic.
TEST(IntegerOperators, SignRulesOfTheBuiltInIntegers) {
    for (int64_t a = -12; a <= 12; ++a) {
        for (int64_t b = -12; b <= 12; ++b) {
            const Integer x(a), y(b);
            EXPECT_EQ(x & y, a & b) << a << " & " << b;
            EXPECT_EQ(x | y, a | b) << a << " | " << b;
            EXPECT_EQ(x ^ y, a ^ b) << a << " ^ " << b;
            // The bounds keep the built-in side defined: a negative count, or one of 64 and more,
            // has no defined result for int64_t.
            if (b >= 0 && b < 63) EXPECT_EQ(x >> b, a >> b) << a << " >> " << b;
            // The expected value is a product, so that a negative a need not be shifted left as a
            // built-in.
            if (b >= 0 && b < 40) EXPECT_EQ(x << b, a * (int64_t(1) << b)) << a << " << " << b;
            if (b == 0) continue;
            EXPECT_EQ(x / y, a / b) << a << " / " << b;
            EXPECT_EQ(x % y, a % b) << a << " % " << b;
            EXPECT_EQ(div_trunc(x, y), a / b);
            EXPECT_EQ(mod_trunc(x, y), a % b);
            // One is taken off the truncated quotient when there is a remainder and the signs
            // differ. For -7 and 2 that is -3 - 1 = -4, and the remainder becomes -7 + 8 = 1, with
            // the sign of the divisor.
            int64_t fq = a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
            EXPECT_EQ(div_floor(x, y), fq) << a << " div_floor " << b;
            EXPECT_EQ(mod_floor(x, y), a - fq * b) << a << " mod_floor " << b;
        }
        EXPECT_EQ(~Integer(a), ~a);
    }
    EXPECT_EQ(Integer(-1) >> 1000000, -1);
    // -2^100 divided by 2^99 is exactly -2. One less leaves a remainder far down in the lowest
    // bit, which must still pull the floor to -3.
    EXPECT_EQ(-(Integer(1) << 100) >> 99, -2);
    EXPECT_EQ((-(Integer(1) << 100) - 1) >> 99, -3);
    EXPECT_EQ(Integer(-12345) >> (uint64_t(1) << 40), -1);  // counts past 32 bits
    EXPECT_EQ(Integer(12345) >> (uint64_t(1) << 40), 0);
}

TEST(IntegerOperators, FailuresBecomeTheirExceptionKinds) {
    // Returns the result code carried by the exception, or S_OK if nothing was thrown. An
    // exception without a code passes through and fails the test.
    auto code_of = [](auto&& call) -> HRESULT {
        try {
            call();
        } catch (const ostrevan::error& e) {
            return e.code();
        }
        return S_OK;
    };
    Integer x(10);
    // Division by zero is a domain error that can be caught as the standard type or as the
    // ostrevan one, although its code is the general E_INVALIDARG.
    EXPECT_THROW(x / 0, std::domain_error);
    EXPECT_THROW(x % Integer(), std::domain_error);
    EXPECT_THROW(x /= 0, ostrevan::domain_error);
    EXPECT_EQ(code_of([&] { return x / 0; }), E_INVALIDARG);
    EXPECT_EQ(x, 10);  // a failed compound operation keeps the value

    EXPECT_THROW(x << -1, std::invalid_argument);
    EXPECT_THROW(x >> -1, std::invalid_argument);
    // Two sizes of excess end in the same exception kind: 2^32 no longer fits in 32 bits, while
    // 0xFFFFFFFF is the largest count that does.
    EXPECT_THROW(x << (uint64_t(1) << 32), std::length_error);
    EXPECT_THROW(x << 0xFFFFFFFFu, ostrevan::length_error);  // the library's own refusal
    EXPECT_EQ(code_of([&] { return x << 0xFFFFFFFFu; }), E_TOO_MANY_LIMBS);
    EXPECT_EQ(code_of([&] { return x << 10; }), S_OK);
}

// A heap that cannot give the library its block is E_OUTOFMEMORY, thrown as
// bad_alloc: the child limits its address space and asks for 16 MB.
TEST(IntegerOperators, ExhaustedHeapIsBadAlloc) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve the address space";
#else
    // The body runs in a child process, so the lowered limit does not touch the other tests. The
    // limit is the present size plus 4 MB, less than the shift asks for. Exit codes tell the
    // outcomes apart: 0 for bad_alloc with the right code, 2 for a wrong code, 3 for another
    // exception, 1 for no exception.
    EXPECT_EXIT(
        {
            Integer one(1);
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (4u << 20);
            setrlimit(RLIMIT_AS, &limit);
            try {
                (void)(one << (32u * (MaxLimbs - 2)));
            } catch (const ostrevan::bad_alloc& e) {
                _exit(e.code() == E_OUTOFMEMORY ? 0 : 2);
            } catch (...) {
                _exit(3);
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// --- comparison and hashing -----------------------------------------------

TEST(IntegerComparison, AgainstIntegersAndEveryMachineType) {
    // The table below must stay in ascending order without duplicates, because the loops take i <
    // j as the expected answer for a < b. Its values sit at or next to the limits of the 64-bit
    // types.
    Integer big = Integer(1) << 64, minus_big = -big;
    Integer values[] = {minus_big, Integer(INT64_MIN), Integer(-1), Integer(0), Integer(1), Integer(UINT64_MAX), big};
    for (size_t i = 0; i < std::size(values); ++i) {
        for (size_t j = 0; j < std::size(values); ++j) {
            const Integer &a = values[i], &b = values[j];
            EXPECT_EQ(a == b, i == j);
            EXPECT_EQ(a != b, i != j);
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a >= b, i >= j);
            EXPECT_EQ(compare(a, b) < 0, i < j);
        }
    }
    EXPECT_TRUE(Integer(INT64_MIN) == INT64_MIN && INT64_MIN == Integer(INT64_MIN));
    EXPECT_TRUE(Integer(UINT64_MAX) == UINT64_MAX && Integer(UINT64_MAX) > INT64_MAX);
    // Between built-in types -1 < 0u is false, as -1 turns into the largest unsigned value. Here
    // the sign has to be respected, whichever side the machine number is on.
    EXPECT_TRUE(Integer(-1) < 0u && 0u > Integer(-1));  // no unsigned conversion of -1
    EXPECT_TRUE(big > UINT64_MAX && minus_big < INT64_MIN);
    EXPECT_TRUE(Integer(-128) == int8_t(-128) && Integer(255) == uint8_t(255) && Integer(7) != short(8));
    // The machine number stands on the left in these, which needs the mirrored form of each
    // operator.
    EXPECT_TRUE(2 < Integer(3) && 3 <= Integer(3) && 4 > Integer(3) && 3 >= Integer(3) && 3 != Integer(4));
#if defined(OSTREVAN_HPP_SPACESHIP)
    EXPECT_EQ(Integer(2) <=> Integer(3), std::strong_ordering::less);
    EXPECT_EQ(big <=> UINT64_MAX, std::strong_ordering::greater);
    EXPECT_EQ(Integer(-5) <=> -5, std::strong_ordering::equal);
#endif
}

TEST(IntegerComparison, EqualNumbersHashAlikeAndShiftedOnesApart) {
    std::hash<Integer> hash;
    // The same value reached by different routes, text and a shift or a sum, must hash alike, or a
    // hash table would miss it.
    EXPECT_EQ(hash(Integer("0x100000000")), hash(Integer(1) << 32));
    EXPECT_EQ(hash(Integer(-7)), hash(Integer("-7")));
    EXPECT_EQ(hash(Integer(-7) + 7), hash(Integer()));
    EXPECT_NE(hash(Integer(7)), hash(Integer(-7)));
    std::unordered_set<Integer> seen;
    for (int i = -50; i <= 50; ++i) seen.insert(Integer(i) * Integer(i));
    // The 101 squares from -50 to 50 fold together in pairs except for 0, leaving 51 distinct
    // values, so equal numbers built separately must be recognised as one.
    EXPECT_EQ(seen.size(), 51u);
    EXPECT_EQ(seen.count(Integer("2500")), 1u);
    // m * 256^k for 200 values of m and every k below 100: 20,000 numbers
    // whose limbs are the same bytes in other places
    std::unordered_set<size_t> hashes;
    for (int m = 1; m <= 200; ++m)
        for (int k = 0; k < 100; ++k) hashes.insert(hash(Integer(m * 7919) << (8 * k)));
    // m stays below 256, so no two pairs of m and k give the same number; a smaller set could come
    // only from colliding hashes.
    EXPECT_EQ(hashes.size(), 20000u);
}

// --- conversions -------------------------------------------------------------

TEST(IntegerConversion, ToChecksTheRangeOfTheTargetType) {
    // The accepted values are mostly the limits themselves. INT64_MIN and INT32_MIN matter most:
    // their magnitudes are one larger than the greatest positive value of the type.
    EXPECT_EQ(Integer(127).to<int8_t>(), 127);
    EXPECT_EQ(Integer(-128).to<int8_t>(), -128);
    EXPECT_EQ(Integer(65535).to<uint16_t>(), 65535);
    EXPECT_EQ(Integer(INT64_MIN).to<long long>(), INT64_MIN);
    EXPECT_EQ(Integer(UINT64_MAX).to<uint64_t>(), UINT64_MAX);
    EXPECT_EQ(Integer(-2147483648LL).to<int32_t>(), INT32_MIN);
    EXPECT_EQ(Integer(0).to<unsigned char>(), 0);

    // The target type is a template argument and cannot be stored in a table, so each row carries
    // a small function that converts to its type. The value returned is not looked at; the
    // conversion is expected to throw first.
    struct Refusal {
        Integer value;
        const char* type;
        bool (*converts)(const Integer&);
    } refusals[] = {
        {Integer(128), "int8_t", [](const Integer& x) { return (void)x.to<int8_t>(), true; }},
        {Integer(-129), "int8_t", [](const Integer& x) { return (void)x.to<int8_t>(), true; }},
        {Integer(-1), "unsigned", [](const Integer& x) { return (void)x.to<unsigned>(), true; }},
        {Integer(65536), "uint16_t", [](const Integer& x) { return (void)x.to<uint16_t>(), true; }},
        {Integer(1) << 64, "uint64_t", [](const Integer& x) { return (void)x.to<uint64_t>(), true; }},
        {Integer(1) << 63, "int64_t", [](const Integer& x) { return (void)x.to<int64_t>(), true; }},
        {-(Integer(1) << 63) - 1, "int64_t", [](const Integer& x) { return (void)x.to<int64_t>(), true; }},
    };
    for (const Refusal& r : refusals) {
        try {
            r.converts(r.value);
            ADD_FAILURE() << r.value << " converted to " << r.type;
        } catch (const ostrevan::out_of_range& e) {
            EXPECT_EQ(e.code(), E_INVALIDARG);
        }
    }
}

// The nearest double to x, ties to even, judged with exact arithmetic: no
// neighbour of the answer is closer, and at a tie the answer's significand is even.
void ExpectCorrectlyRounded(const Integer& x) {
    // Everything after this call is measured in GMP integers, so the check does not lean on the
    // rounding of the machine.
    double d = x.to_double();
    Mpz mx(x);
    ASSERT_TRUE(std::isfinite(d)) << "0x" << Hex(x);
    Mpz exact, error, neighbour_error;
    mpz_set_d(exact.get(), d);
    mpz_sub(error.get(), mx.get(), exact.get());
    mpz_abs(error.get(), error.get());
    for (double neighbour : {std::nextafter(d, -INFINITY), std::nextafter(d, INFINITY)}) {
        // Beside DBL_MAX one neighbour is infinite, and GMP cannot take an infinity.
        if (!std::isfinite(neighbour)) continue;
        Mpz n;
        mpz_set_d(n.get(), neighbour);
        mpz_sub(neighbour_error.get(), mx.get(), n.get());
        mpz_abs(neighbour_error.get(), neighbour_error.get());
        int order = mpz_cmp(error.get(), neighbour_error.get());
        ASSERT_LE(order, 0) << "0x" << Hex(x) << " gave " << d << ", " << neighbour << " is closer";
        // mpz_set_d drops a fraction, so below 2^52 a neighbour may be cut down to d itself and
        // look like a tie. That does no harm, as the significand scaled to 53 bits is even there.
        if (order == 0) {
            int exponent;
            // frexp gives a significand from 0.5 up to 1; scaled by 2^53 it becomes a whole number
            // whose lowest bit is the last bit of the double.
            double significand = std::frexp(d, &exponent);
            ASSERT_EQ(std::fmod(std::ldexp(significand, 53), 2.0), 0.0) << "tie of 0x" << Hex(x) << " not to even";
        }
    }
}

// From 2^53 on doubles are 2 apart, so 2^53 + 1 lies midway and goes down to 2^53, while 2^53 + 3
// goes up to 2^53 + 4. With both shifted left by 40, a single 1 added at the bottom lifts the
// first off the midpoint, so the low limbs must be looked at as well.
TEST(IntegerConversion, ToDoubleRoundsToNearestTiesToEven) {
    Integer two53 = Integer(1) << 53;
    struct Case {
        Integer value;
        double expected;
    } cases[] = {
        {Integer(0), 0.0},
        {Integer(-3), -3.0},
        {two53 + 1, 9007199254740992.0},                     // tie, down to even
        {two53 + 3, 9007199254740996.0},                     // tie, up to even
        {(two53 + 1) << 40, std::ldexp(9007199254740992.0, 40)},
        {((two53 + 1) << 40) + 1, std::ldexp(9007199254740994.0, 40)},  // a tie broken by a far low bit
        {-(((two53 + 1) << 100) + 1), -std::ldexp(9007199254740994.0, 100)},
        {(Integer(1) << 64) - 1, 18446744073709551616.0},
        {(Integer(1) << 1024) - (Integer(1) << 971), DBL_MAX},
        {(Integer(1) << 1024) - (Integer(1) << 970) - 1, DBL_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.to_double(), c.expected) << "0x" << Hex(c.value);
    // DBL_MAX is 2^1024 - 2^971, so this value is halfway to 2^1024. The tie goes to the even
    // side, which is out of range; the row with one less still gives DBL_MAX.
    EXPECT_EQ(((Integer(1) << 1024) - (Integer(1) << 970)).to_double(), INFINITY);  // the tie above DBL_MAX
    EXPECT_EQ((-(Integer(1) << 2000)).to_double(), -INFINITY);
    EXPECT_EQ((two53 + 1).to<float>(), 9007199254740992.0f);
    // 2^24 + 1 and 2^24 + 3 are the same two ties for float, whose significand has 24 bits.
    EXPECT_EQ(Integer(16777217).to<float>(), 16777216.0f);
    EXPECT_EQ(Integer(16777219).to<float>(), 16777220.0f);

    Operands src;
    SCOPED_TRACE(src.Replay());
    // Shifting numbers of up to 256 bits right by as much as 199 spreads their lengths, so some
    // fit a double exactly and others need rounding at varying places.
    for (int i = 0; i < 300; ++i) ExpectCorrectlyRounded(src.Next(8) >> src.Below(200));
}

// The fraction is cut off towards zero, so -2.5 gives -2. The row 9007199254740993.0 expects
// ...992 because the literal itself is already rounded to the nearest double before the call.
TEST(IntegerConversion, FromDoubleIsExactAndTruncates) {
    struct Case {
        double value;
        const char* decimal;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.75, "0"},
        {-2.5, "-2"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "100000000000000000000"},
        {-std::ldexp(1.0, 100), "-1267650600228229401496703205376"},
    };
    for (const Case& c : cases) EXPECT_EQ(Integer::from_double(c.value).to_string(), c.decimal) << c.value;
    EXPECT_EQ(Integer::from_double(DBL_MAX), (Integer(1) << 1024) - (Integer(1) << 971));
    for (double bad : {INFINITY, -INFINITY, NAN}) EXPECT_THROW(Integer::from_double(bad), std::invalid_argument);

    std::mt19937_64 rng(Seed());
    for (int i = 0; i < 200; ++i) {
        // The factor is at most 1 in size and the exponent at most 1023, so d stays finite. Small
        // exponents leave a fraction, which mpz_set_d truncates in the same way.
        double d = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), int(rng() % 1024));
        Mpz expected;
        mpz_set_d(expected.get(), d);
        EXPECT_TRUE(Same(Integer::from_double(d), expected)) << d;
        // Once the fraction is gone the round trip must be exact. A negative zero from trunc comes
        // back as plain zero, and the two compare equal.
        EXPECT_EQ(Integer::from_double(std::trunc(d)).to_double(), std::trunc(d));
    }
}

// --- bit queries -------------------------------------------------------------

TEST(IntegerBits, LengthPopcountTrailingZerosOfTheMagnitude) {
    // Zero answers 0 to all three queries, and a negative number is measured by its magnitude, so
    // -1 has length 1.
    EXPECT_EQ(Integer(0).bit_length(), 0u);
    EXPECT_EQ(Integer(0).popcount(), 0u);
    EXPECT_EQ(Integer(0).trailing_zeros(), 0u);
    EXPECT_EQ(Integer(-1).bit_length(), 1u);
    EXPECT_EQ((Integer(1) << 32).bit_length(), 33u);
    EXPECT_EQ((-(Integer(3) << 40)).trailing_zeros(), 40u);

    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 200; ++i) {
        // The extra shift of up to 69 bits puts a run of low zeros under the number that can span
        // two whole 32-bit limbs.
        Integer x = src.Next(8) << src.Below(70);
        // For zero GMP has other conventions: a size of 1 and no set bit to find, against 0 in
        // both cases here.
        if (x.is_zero()) continue;
        Mpz magnitude(x);
        // The magnitude is needed because GMP would count and scan a negative number in two's
        // complement.
        mpz_abs(magnitude.get(), magnitude.get());
        EXPECT_EQ(x.bit_length(), mpz_sizeinbase(magnitude.get(), 2)) << Hex(x);
        EXPECT_EQ(x.popcount(), mpz_popcount(magnitude.get())) << Hex(x);
        EXPECT_EQ(x.trailing_zeros(), mpz_scan1(magnitude.get(), 0)) << Hex(x);
        EXPECT_EQ((-x).trailing_zeros(), x.trailing_zeros());
    }
}

// --- functions of the table ----------------------------------------------

TEST(IntegerFunctions, PowAndSqrt) {
    // The expected value is read from decimal by GMP and passed on in hex, so a fault in the
    // library's own decimal reader could not hide a wrong power.
    EXPECT_EQ(pow(Integer(2), 521) - 1, Mpz("6864797660130609714981900799081393217269435300143305409394463459185543183397656052"
                                             "1225596406614545549772963113914808580371219879997166438125740282911150571"
                                             "51").integer());
    EXPECT_EQ(pow(Integer(-2), 3), -8);
    EXPECT_EQ(pow(Integer(0), 0), 1);
    EXPECT_EQ(pow(Integer(0), Integer(0)), 1);
    EXPECT_EQ(pow(Integer(7), 0), 1);
    // For 0 and -1 the result stays small, so exponents beyond 64 bits are accepted. For -1 the
    // lowest bit of the exponent settles the sign.
    EXPECT_EQ(pow(Integer(-1), uint64_t(1) << 40), 1);
    EXPECT_EQ(pow(Integer(-1), (uint64_t(1) << 40) + 1), -1);
    EXPECT_EQ(pow(Integer(-1), Integer(1) << 100), 1);
    EXPECT_EQ(pow(Integer(0), Integer(1) << 100), 0);
    EXPECT_EQ(pow(Integer(3), Integer(40)), Integer("12157665459056928801"));
    EXPECT_THROW(pow(Integer(2), -1), std::domain_error);
    EXPECT_THROW(pow(Integer(2), Integer(-1)), std::domain_error);
    // A base of 2 or more grows with the exponent, so these would need more room than a number can
    // have and end in length_error.
    EXPECT_THROW(pow(Integer(2), 0xFFFFFFFFu), std::length_error);  // refused at once
    EXPECT_THROW(pow(Integer(3), Integer(1) << 64), std::length_error);

    // The root is rounded down: 10^100 is a perfect square, and one less must drop to 10^50 - 1
    // and not round back up.
    EXPECT_EQ(sqrt(pow(Integer(10), 100)), pow(Integer(10), 50));
    EXPECT_EQ(sqrt(pow(Integer(10), 100) - 1), pow(Integer(10), 50) - 1);
    EXPECT_EQ(sqrt(Integer(0)), 0);
    EXPECT_THROW(sqrt(Integer(-1)), std::domain_error);
}

TEST(IntegerFunctions, GcdLcmEgcdAreNeverNegative) {
    struct GcdCase {
        long long a, b, g, l;
    } cases[] = {{12, 18, 6, 36}, {240, 46, 2, 5520}, {-12, 18, 6, 36}, {12, -18, 6, 36}, {-12, -18, 6, 36},
                 {0, 5, 5, 0},    {-5, 0, 5, 0},      {0, 0, 0, 0},      {7, 7, 7, 7},      {-1, 1, 1, 1}};
    // The divisor and the multiple come out without a sign whatever the operands' signs, and any
    // zero operand makes the multiple 0. For 240 and 46 the multiple is 240 * 46 / 2 = 5520.
    for (const GcdCase& c : cases) {
        EXPECT_EQ(gcd(Integer(c.a), Integer(c.b)), c.g) << c.a << ", " << c.b;
        EXPECT_EQ(lcm(Integer(c.a), Integer(c.b)), c.l) << c.a << ", " << c.b;
        auto [g, x, y] = egcd(Integer(c.a), Integer(c.b));
        EXPECT_EQ(g, c.g) << c.a << ", " << c.b;
        // Only the identity is checked, since the coefficients are not unique: adding b/g to x and
        // taking a/g from y gives the same sum.
        EXPECT_EQ(x * c.a + y * c.b, g) << c.a << ", " << c.b;
    }
}

// Every sign of base and modulus against GMP, whose mpz_powm and mpz_invert
// answer in [0, |m|) (a negative exponent through the inverse).
TEST(IntegerFunctions, ModularPowerAndInverseLieInZeroToTheModulus) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 200; ++i) {
        Integer a = src.Next(4), e = src.Next(2), m = src.Next(3);
        // One round in five takes an exponent from -3 to 3, so zero and small negative exponents
        // turn up regularly. One in seven takes a modulus of 1 or -1, where the only residue is 0.
        if (i % 5 == 0) e = Integer(int(src.Below(7)) - 3);
        if (i % 7 == 0) m = Integer(src.Below(2) ? 1 : -1);
        if (m.is_zero()) continue;
        Mpz ma(a), me(e), mm(m), r;
        SCOPED_TRACE("a = 0x" + Hex(a) + ", e = 0x" + Hex(e) + ", m = 0x" + Hex(m));
        // mpz_invert returns zero when there is no inverse, and this answer decides below whether
        // a value or a domain_error is expected.
        bool invertible = mpz_invert(r.get(), ma.get(), mm.get()) != 0;
        if (invertible) EXPECT_TRUE(Same(mod_inverse(a, m), r));
        else EXPECT_THROW(mod_inverse(a, m), ostrevan::domain_error);
        // A negative exponent needs the inverse of a. Without one GMP would stop the process in
        // mpz_powm, so that case must go to the other branch.
        if (e.sign() >= 0 || invertible) {
            mpz_powm(r.get(), ma.get(), me.get(), mm.get());
            EXPECT_TRUE(Same(mod_pow(a, e, m), r));
        } else {
            EXPECT_THROW(mod_pow(a, e, m), ostrevan::domain_error);
        }
        auto [g, x, y] = egcd(a, m);
        EXPECT_EQ(x * a + y * m, g);
        mpz_gcd(r.get(), ma.get(), mm.get());
        EXPECT_TRUE(Same(gcd(a, m), r));
    }
    EXPECT_EQ(mod_pow(3, pow(Integer(10), 20), pow(Integer(2), 127) - 1), Integer("12025050231696925086731743046088503371"));
    // (-2)^3 is -8, which lies in the range from 0 to 4 as 2. A negative modulus gives the same
    // range, so -2 modulo -5 is 3.
    EXPECT_EQ(mod_pow(-2, 3, 5), 2);
    EXPECT_EQ(mod_pow(-2, 1, -5), 3);
    // Even the power 0 is reduced, so modulo 1 it gives 0 and not 1.
    EXPECT_EQ(mod_pow(5, 0, 1), 0);
    EXPECT_EQ(mod_pow(0, 0, 7), 1);
    EXPECT_EQ(mod_pow(3, -1, 7), 5);
    // A zero modulus is refused even for exponent 0, where no multiplication is needed.
    EXPECT_THROW(mod_pow(7, 0, 0), std::domain_error);
    EXPECT_THROW(mod_pow(3, 5, 0), std::domain_error);
    EXPECT_THROW(mod_pow(2, -5, 8), std::domain_error);
    // -3 is 4 modulo 7 and 4 * 2 = 8 leaves 1; for 3 modulo -7, 3 * 5 = 15 leaves 1. 4 and 8 share
    // the factor 4, so no inverse exists.
    EXPECT_EQ(mod_inverse(-3, 7), 2);
    EXPECT_EQ(mod_inverse(3, -7), 5);
    EXPECT_THROW(mod_inverse(4, 8), std::domain_error);
    EXPECT_THROW(mod_inverse(3, 0), ostrevan::domain_error);
}

// --- primality and random numbers ------------------------------------------

TEST(IntegerPrimes, KnownPrimesAndComposites) {
    struct Case {
        const char* n;
        bool prime;
    } cases[] = {
        {"-7", false}, {"0", false}, {"1", false}, {"2", true}, {"3", true}, {"4", false}, {"37", true},
        {"39", false}, {"41", true}, {"561", false},                    // a Carmichael number
        {"3215031751", false},                                          // strong pseudoprime to 2, 3, 5, 7
        {"3825123056546413051", false},                                 // strong pseudoprime to the primes up to 23
        {"2305843009213693951", true},                                  // 2^61 - 1
        {"18446744073709551557", true},                                 // the largest prime below 2^64
        {"18446744073709551615", false}, {"18446744073709551629", true},  // 2^64 - 1; the first prime above 2^64
        {"170141183460469231731687303715884105727", true},              // 2^127 - 1
        {"170141183460469231731687303715884105729", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Integer(c.n).is_probable_prime(), c.prime) << c.n;
    // Both numbers have the form 2^p - 1 with p prime, but only the first is prime, so the form
    // alone must not decide the answer.
    EXPECT_TRUE((pow(Integer(2), 521) - 1).is_probable_prime());
    EXPECT_FALSE((pow(Integer(2), 523) - 1).is_probable_prime());

    // A strong pseudoprime to every base up to 37: the Lucas half of the
    // test rejects it, and so do random bases.
    Integer liar("318665857834031151167461");
    EXPECT_FALSE(liar.is_probable_prime());
    std::mt19937_64 engine(Seed());
    EXPECT_FALSE(liar.is_probable_prime(engine, 20));
    // Random bases can expose a composite but must not reject a prime, whatever the engine
    // delivers.
    EXPECT_TRUE(Integer("2305843009213693951").is_probable_prime(engine, 5));
}

TEST(IntegerPrimes, AgreeWithGmpOnRandom64BitNumbers) {
    std::mt19937_64 rng(Seed());
    int primes = 0;
    for (int i = 0; i < 3000; ++i) {
        // The shift applies before the or. It spreads the sizes from 1 to 64 bits, and the set low
        // bit keeps the numbers odd, so the easy rejection of even numbers does not fill the
        // sample.
        uint64_t n = rng() >> (rng() % 64) | 1;
        // The braces matter: with parentheses the line would declare a function.
        Mpz m{Integer(n)};
        bool expected = mpz_probab_prime_p(m.get(), 30) > 0;  // exact below 2^64
        primes += expected;
        ASSERT_EQ(Integer(n).is_probable_prime(), expected) << n << ", OSTREVAN_SEED=" << Seed();
    }
    // Guards against an empty success: had the sample held hardly any primes, a test that answers
    // false to everything would nearly pass.
    EXPECT_GT(primes, 20);
}

TEST(IntegerRandom, BelowTheBoundAndUniform) {
    std::mt19937 engine{uint32_t(Seed())};
    // A bound of 1 leaves 0 as the sole answer, while a bound of zero or below leaves none and is
    // refused.
    EXPECT_EQ(random_below(Integer(1), engine), 0);
    EXPECT_THROW(random_below(Integer(0), engine), std::invalid_argument);
    EXPECT_THROW(random_below(Integer(-5), engine), std::invalid_argument);

    std::map<int, int> counts;
    // Each of the six values is expected 1000 times. The standard deviation is about 29, so the
    // margin of 150 is more than five of them and a fair generator practically does not miss it.
    for (int i = 0; i < 6000; ++i) counts[random_below(Integer(6), engine).to<int>()]++;
    ASSERT_EQ(counts.size(), 6u);
    for (auto [value, count] : counts) {
        EXPECT_TRUE(value >= 0 && value < 6);
        EXPECT_NEAR(count, 1000, 150) << value;
    }

    // A bound just above a power of two: half of all candidates are rejected,
    // and the top bit still comes out with its share.
    Integer bound = (Integer(1) << 64) + 1;
    int high = 0;
    for (int i = 0; i < 400; ++i) {
        Integer x = random_below(bound, engine);
        EXPECT_TRUE(x >= 0 && x < bound);
        // Length 64 means x lies from 2^63 up to 2^64 - 1, about half of the range. Of 400 draws
        // some 200 are expected with a deviation of 10, which makes the margin of 60 wide.
        high += x.bit_length() == 64;
    }
    EXPECT_NEAR(high, 200, 60);
}

}  // namespace
