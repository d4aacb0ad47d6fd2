// SPDX-License-Identifier: MIT
// Primality by Baillie-PSW, next_prime, the Jacobi, Legendre and Kronecker
// symbols, roots with remainder, perfect squares and powers, factorials and
// binomial coefficients, against GMP and against the known pseudoprimes.
#include <gmp.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gmp_oracle.h"
#include "ostrevan.hpp"

namespace {

using ostrevan::Integer;
using oracle::Hex;
using oracle::Mpz;
using oracle::Operands;
using oracle::Same;

TEST(Primality, EveryNumberBelowTwoHundredThousandAgreesWithASieve) {
    constexpr int kLimit = 200000;
    std::vector<bool> composite(kLimit);
    // Stopping at p * p < kLimit is enough: 447 * 447 = 199809 is still below the limit, and a
    // composite below 200000 has a prime factor of at most 447. Marking starts at p * p because
    // smaller multiples of p have a smaller prime factor and are already marked.
    for (int p = 2; p * p < kLimit; ++p)
        if (!composite[p])
            for (int m = p * p; m < kLimit; m += p) composite[m] = true;
    // The sieve leaves 0 and 1 unmarked, so n >= 2 has to rule them out. It also has to come
    // first, since it keeps a negative n from indexing the vector.
    for (int n = -3; n < kLimit; ++n)
        ASSERT_EQ(Integer(n).is_probable_prime(), n >= 2 && !composite[n]) << n;
}

// Composites that fool one half of the test: strong pseudoprimes to base 2
// (and 3317044064679887385961981 to every prime base up to 37) fail the
// strong Lucas test, strong Lucas pseudoprimes fail base 2, and the whole
// test rejects both.
TEST(Primality, BaillieSelfridgeWagstaffRejectsTheKnownPseudoprimes) {
    const char* base2[] = {"2047",  "3277",    "4033",    "4681",       "8321",      "15841",
                           "29341", "3215031751", "318665857834031151167461", "3317044064679887385961981"};
    // For instance 2^11 = 2048 is 1 modulo 2047, and 11 divides 2046 / 2 = 1023, so 2047 passes
    // the strong test to base 2.
    for (const char* text : base2) {
        Integer n(text);
        EXPECT_FALSE(ostrevan::detail::strong_lucas_probable_prime(n)) << text;
        EXPECT_FALSE(n.is_probable_prime()) << text;
    }
    const char* lucas[] = {"5459", "5777", "10877", "16109", "18971", "22499", "24569", "25199", "40309", "58519"};
    for (const char* text : lucas) {
        Integer n(text);
        EXPECT_TRUE(ostrevan::detail::strong_lucas_probable_prime(n)) << text;  // the test is exactly the strong one
        EXPECT_FALSE(n.is_probable_prime()) << text;
    }
    EXPECT_TRUE((pow(Integer(2), 521) - 1).is_probable_prime());
    EXPECT_TRUE((pow(Integer(2), 4423) - 1).is_probable_prime());
    // The exponent 523 is prime, so this number passes the strong base 2 test just as the two
    // Mersenne primes above do, and that test alone cannot reject it.
    EXPECT_FALSE((pow(Integer(2), 523) - 1).is_probable_prime());
    // Both factors exceed 10^40, so trial division by small primes cannot expose this product.
    EXPECT_FALSE((next_prime(pow(Integer(10), 40)) * next_prime(pow(Integer(10), 41))).is_probable_prime());
    // For a square n the Jacobi symbol (D/n) is never -1, so a search for such a D needs a
    // separate way to stop.
    EXPECT_FALSE((pow(Integer(1000003), 2)).is_probable_prime());  // a square: no Selfridge parameter exists
}

TEST(Primality, AgreesWithGmpAndFindsTheSameNextPrime) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 150; ++i) {
        // Setting the low bit makes n odd and at least 1, even when the draw is zero.
        Integer n = abs(src.Next(1 + i % 8)) | 1;
        Mpz mn(n), r;
        SCOPED_TRACE("n = 0x" + Hex(n));
        // GMP returns 1 for probably prime and 2 for certainly prime, so both count as true.
        EXPECT_EQ(n.is_probable_prime(), mpz_probab_prime_p(mn.get(), 30) != 0);
        mpz_nextprime(r.get(), mn.get());
        EXPECT_TRUE(Same(next_prime(n), r));
    }
    // Anything below 2 leads to 2, and a prime argument yields the following prime, not itself.
    EXPECT_EQ(next_prime(Integer(-5)), 2);
    EXPECT_EQ(next_prime(Integer(2)), 3);
    EXPECT_EQ(next_prime(Integer(7)), 11);
}

TEST(Symbols, JacobiLegendreAndKroneckerMatchGmp) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 400; ++i) {
        Integer a = src.Next(4), n = src.Next(1 + i % 4);
        // The cast precedes the subtraction so that a small draw goes negative. These short values
        // bring in zero, negative and even n, which long random operands seldom or never cover.
        if (i % 3 == 0) n = Integer(int(src.Below(41)) - 20);
        if (i % 5 == 0) a = Integer(int(src.Below(21)) - 10);
        Mpz ma(a), mn(n);
        SCOPED_TRACE("a = 0x" + Hex(a) + ", n = 0x" + Hex(n));
        EXPECT_EQ(kronecker(a, n), mpz_kronecker(ma.get(), mn.get()));
        // The Jacobi symbol exists only for odd positive n, while the Kronecker symbol above
        // accepts every n.
        if (n.sign() > 0 && n.is_odd()) {
            EXPECT_EQ(jacobi(a, n), mpz_jacobi(ma.get(), mn.get()));
        } else {
            EXPECT_THROW(jacobi(a, n), std::domain_error);
        }
    }
    const Integer p = pow(Integer(2), 127) - 1;
    for (int a : {2, 3, 5, 7, -1, -3, 0}) {
        // Braces are needed here: with parentheses, ma(Integer(a)) would declare a function.
        Mpz ma{Integer(a)}, mp(p);
        EXPECT_EQ(legendre(a, p), mpz_legendre(ma.get(), mp.get())) << a;
    }
}

TEST(Roots, RootWithRemainderMatchesGmp) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 300; ++i) {
        Integer x = src.Next(6);
        unsigned n = 1 + src.Below(i % 2 ? 12 : 200);
        // A negative number has no real even root, so the degree moves to the next odd one, such
        // as 4 to 5.
        if (x.sign() < 0 && n % 2 == 0) ++n;
        Mpz mx(x), root, rem;
        SCOPED_TRACE("x = 0x" + Hex(x) + ", n = " + std::to_string(n));
        mpz_rootrem(root.get(), rem.get(), mx.get(), n);
        auto [r, remainder] = root_rem(x, n);
        EXPECT_TRUE(Same(r, root) && Same(remainder, rem));
        EXPECT_EQ(is_perfect_square(x), mpz_perfect_square_p(mx.get()) != 0);
    }
    // exact powers and their neighbours
    for (unsigned n : {2u, 3u, 5u, 7u, 31u, 32u, 33u, 64u}) {
        for (const char* base : {"2", "3", "12345678901", "0xFFFFFFFFFFFFFFFF1"}) {
            Integer p = pow(Integer(base), n);
            EXPECT_EQ(root_rem(p, n).root, Integer(base)) << base << "^" << n;
            EXPECT_TRUE(root_rem(p, n).remainder.is_zero());
            // One below an exact power the root must drop by one: 2^5 = 32 gives 2, but 31 gives
            // 1. One above, 33 still gives 2.
            EXPECT_EQ(root(p - 1, n), Integer(base) - 1) << base << "^" << n << " - 1";
            EXPECT_EQ(root(p + 1, n), Integer(base));
        }
    }
    EXPECT_EQ(root(Integer(-27), 3), -3);
    EXPECT_EQ(root_rem(Integer(-9), 3).remainder, -1);  // -9 == (-2)^3 - 1
    EXPECT_EQ(root(Integer(0), 5), 0);
    EXPECT_THROW(root(Integer(-4), 2), std::domain_error);
    EXPECT_THROW(root(Integer(4), 0), std::domain_error);
}

TEST(Roots, PerfectPowersMatchGmp) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    std::vector<Integer> xs;
    // This range covers 0, 1 and -1 as well as the sign rule: 4 is a perfect power and -4 is not,
    // while -8 = (-2)^3 is.
    for (long long v = -70; v <= 300; ++v) xs.emplace_back(v);
    for (int i = 0; i < 60; ++i) {
        Integer base = src.Next(2);
        unsigned k = 1 + src.Below(9);
        xs.push_back(pow(base, k));
        // A neighbour can itself be a power, as 2^3 + 1 = 9 = 3^2, so the expected answer comes
        // from GMP.
        xs.push_back(pow(base, k) + 1);
        xs.push_back(src.Next(4));
    }
    for (const Integer& x : xs) {
        Mpz mx(x);
        EXPECT_EQ(is_perfect_power(x), mpz_perfect_power_p(mx.get()) != 0) << x;
    }
}

TEST(Combinatorics, FactorialAndBinomialMatchGmp) {
    // 20! is the last factorial that fits in 64 bits, so 20 and 21 straddle that boundary.
    for (unsigned n : {0u, 1u, 2u, 3u, 10u, 20u, 21u, 100u, 1000u, 2500u}) {
        Mpz r;
        mpz_fac_ui(r.get(), n);
        EXPECT_TRUE(Same(ostrevan::factorial(n), r)) << n;
    }
    EXPECT_THROW(ostrevan::factorial(-1), std::domain_error);
    for (long long n = -20; n <= 40; ++n) {
        // Letting k run past n covers the zero results for n >= 0. For negative n the sign
        // alternates with k: -2 choose 3 is -4.
        for (unsigned k = 0; k <= 45; ++k) {
            Mpz r;
            mpz_bin_ui(r.get(), Mpz(Integer(n)).get(), k);  // n may be negative
            ASSERT_TRUE(Same(binomial(Integer(n), k), r)) << n << " choose " << k;
        }
    }
    const Integer big = pow(Integer(10), 30) + 7;
    Mpz r;
    mpz_bin_ui(r.get(), Mpz(big).get(), 300);
    EXPECT_TRUE(Same(binomial(big, 300), r));
    // By symmetry this equals 100000 choose 10, so k close to n has a short equivalent.
    mpz_bin_ui(r.get(), Mpz(Integer(100000)).get(), 99990);
    EXPECT_TRUE(Same(binomial(Integer(100000), 99990), r));
}

}  // namespace
