// SPDX-License-Identifier: MIT
// Number theory on ostrevan::Integer: primality (Baillie-PSW), next_prime,
// the Jacobi, Legendre and Kronecker symbols, n-th roots with remainder,
// perfect squares and powers, factorials and binomial coefficients.
// Included by ostrevan.hpp; everything here is built on Integer's operators.
#ifndef OSTREVAN_NUMBER_THEORY_HPP
#define OSTREVAN_NUMBER_THEORY_HPP

#include "../ostrevan.hpp"

namespace ostrevan {

namespace detail {

// The odd primes below 100 in groups whose products fit a limb: one
// division by a word per group finds every small factor.
struct prime_group {
    Limb product;
    Limb primes[8];  // 0 ends a shorter group
};
inline constexpr prime_group prime_groups[] = {
    {3u * 5 * 7 * 11 * 13 * 17 * 19 * 23, {3, 5, 7, 11, 13, 17, 19, 23}},
    {29u * 31 * 37 * 41 * 43, {29, 31, 37, 41, 43}},
    {47u * 53 * 59 * 61 * 67, {47, 53, 59, 61, 67}},
    {71u * 73 * 79 * 83 * 89, {71, 73, 79, 83, 89}},
};
inline constexpr Limb largest_trial_prime = 97;

inline Limb low_limb(const Integer& x) noexcept { return x.limb(0); }

// Trial division by the primes below 100: 1 prime, 0 composite, -1 undecided.
inline int small_prime_verdict(const Integer& n) {
    if (compare(n, 2) < 0) return 0;
    if (compare(n, 4) < 0) return 1;
    if (n.is_even()) return 0;
    bool small = compare(n, 0xFFFFFFFFu) <= 0;
    auto divides = [&](Limb p, Limb remainder) { return remainder % p == 0 && !(small && low_limb(n) == p); };
    for (const prime_group& group : prime_groups) {
        Limb r = remainder_of(n, group.product);
        for (Limb p : group.primes)
            if (p != 0 && divides(p, r)) return 0;
    }
    if (remainder_of(n, largest_trial_prime) == 0) return n == largest_trial_prime ? 1 : 0;
    // no factor below 100: prime when below 100^2
    return compare(n, 100 * 100) < 0 ? 1 : -1;
}

// One Miller-Rabin round for odd n > 3 with n - 1 = d * 2^s and 1 < a < n - 1:
// n passes when a^d is 1, or when squaring it reaches n - 1 within s - 1 steps.
inline bool strong_probable_prime(const Integer& n, const Integer& n_minus_1, const Integer& d, std::size_t s,
                                  const Integer& a) {
    Integer x = mod_pow(a, d, n);
    if (x.is_one() || x == n_minus_1) return true;
    for (std::size_t i = 1; i < s; ++i) {
        x = x * x % n;
        if (x == n_minus_1) return true;
        if (x.is_one()) return false;
    }
    return false;
}

// The Jacobi symbol of machine words, n odd: the binary algorithm, flipping
// the sign by the two reciprocity rules (for 2: when n is 3 or 5 mod 8; for
// the swap: when both are 3 mod 4).
inline int jacobi_words(uint64_t a, uint64_t n) noexcept {
    int t = 1;
    a %= n;
    while (a != 0) {
        while ((a & 1) == 0) {
            a >>= 1;
            if ((n & 7) == 3 || (n & 7) == 5) t = -t;
        }
        std::swap(a, n);
        if ((a & 3) == 3 && (n & 3) == 3) t = -t;
        a %= n;
    }
    return n == 1 ? t : 0;
}

// The same for numbers, 0 <= a and odd n > 0: the same steps until both
// fit a machine word.
inline int jacobi_odd(Integer a, Integer n) {
    int t = 1;
    while (n.bit_length() > 64) {
        if (a.is_zero()) return 0;  // n > 1
        std::size_t zeros = a.trailing_zeros();
        a = a >> zeros;
        Limb n8 = low_limb(n) & 7;
        if ((zeros & 1) != 0 && (n8 == 3 || n8 == 5)) t = -t;
        if ((low_limb(a) & 3) == 3 && (n8 & 3) == 3) t = -t;
        Integer r = n % a;
        n = std::move(a);
        a = std::move(r);
    }
    return t * jacobi_words(a.to<uint64_t>() , n.to<uint64_t>());
}

// x reduced into [0, n) for n > 0.
inline Integer reduce(const Integer& x, const Integer& n) {
    Integer r = x % n;
    return r.sign() < 0 ? r + n : r;
}

// x / 2 modulo odd n, for x in [0, n).
inline Integer half_mod(const Integer& x, const Integer& n) { return (x.is_odd() ? x + n : x) >> 1; }

// The strong Lucas probable-prime test with Selfridge's parameters, for odd
// n > 1 that is not a perfect square.
//
// D is the first of 5, -7, 9, -11, ... with Jacobi symbol (D/n) = -1, P = 1
// and Q = (1 - D) / 4.  The Lucas sequences U_k, V_k of P and Q satisfy, for
// a prime n not dividing Q·D, U_(n+1) = 0 modulo n; writing n + 1 = d·2^s,
// a prime also has U_d = 0 or V_(d·2^r) = 0 for some r < s, the condition
// tested here.  The walk runs over the bits of d from the top, doubling
// (U_2k = U_k·V_k, V_2k = V_k^2 - 2·Q^k) and, for a one bit, stepping by one
// (U_(k+1) = (P·U_k + V_k) / 2, V_(k+1) = (D·U_k + P·V_k) / 2), every value
// kept in [0, n) and the halving done modulo n.
inline bool strong_lucas_probable_prime(const Integer& n) {
    long long d_value = 5;
    for (;;) {
        int j = jacobi_odd(reduce(Integer(d_value), n), n);
        if (j == -1) break;
        if (j == 0 && compare(abs(Integer(d_value)), n) < 0) return false;  // |D| shares a factor with n
        d_value = d_value > 0 ? -(d_value + 2) : -d_value + 2;
    }
    const Integer D = reduce(Integer(d_value), n);
    const Integer Q = reduce(Integer((1 - d_value) / 4), n);
    const Integer n_plus_1 = n + 1;
    const std::size_t s = n_plus_1.trailing_zeros();
    const Integer d = n_plus_1 >> s;

    Integer u = 1, v = 1, qk = Q;  // k = 1, the top bit of d
    for (std::size_t bit = d.bit_length() - 1; bit-- > 0;) {
        u = u * v % n;
        v = reduce(v * v - (qk << 1), n);
        qk = qk * qk % n;
        if (d.test_bit(bit)) {
            Integer next_u = half_mod(reduce(u + v, n), n);
            v = half_mod(reduce(D * u + v, n), n);
            u = std::move(next_u);
            qk = qk * Q % n;
        }
    }
    if (u.is_zero() || v.is_zero()) return true;
    for (std::size_t r = 1; r < s; ++r) {
        v = reduce(v * v - (qk << 1), n);
        if (v.is_zero()) return true;
        qk = qk * qk % n;
    }
    return false;
}

// The product of base + i for i from low to high (low <= high), split in
// halves so that the factors of each product have similar sizes.
inline Integer range_product(const Integer& base, uint64_t low, uint64_t high) {
    if (high - low < 8) {
        Integer product = base + low;
        for (uint64_t i = low + 1; i <= high; ++i) product *= base + i;
        return product;
    }
    uint64_t middle = low + (high - low) / 2;
    return range_product(base, low, middle) * range_product(base, middle + 1, high);
}

}  // namespace detail

// The smallest probable prime above x (2 for every x below 2).
inline Integer next_prime(const Integer& x) {
    if (compare(x, 2) < 0) return 2;
    Integer candidate = x.is_even() ? x + 1 : x + 2;
    while (!candidate.is_probable_prime()) candidate += 2;
    return candidate;
}

// The Jacobi symbol (a/n) for odd n > 0; a domain_error for other n.
inline int jacobi(const Integer& a, const Integer& n) {
    if (n.sign() <= 0 || n.is_even()) throw domain_error("ostrevan: jacobi needs an odd positive n");
    return detail::jacobi_odd(detail::reduce(a, n), n);
}

// The Legendre symbol (a/p) for an odd prime p: the Jacobi symbol, which it
// equals (p's primality is not checked).
inline int legendre(const Integer& a, const Integer& p) { return jacobi(a, p); }

// The Kronecker symbol (a/n) for every n: (a/0) is 1 for a = ±1 and 0
// otherwise, (a/-1) is -1 for a < 0, and (a/2) is 0 for even a, 1 for a
// = ±1 mod 8 and -1 for a = ±3 mod 8.
inline int kronecker(const Integer& a, const Integer& n) {
    if (n.is_zero()) return compare(abs(a), 1) == 0 ? 1 : 0;
    int t = n.sign() < 0 && a.sign() < 0 ? -1 : 1;
    Integer m = abs(n);
    std::size_t twos = m.trailing_zeros();
    if (twos > 0) {
        if (a.is_even()) return 0;
        Limb a8 = (a.sign() < 0 ? 8 - (detail::low_limb(a) & 7) : detail::low_limb(a)) & 7;
        if ((twos & 1) != 0 && (a8 == 3 || a8 == 5)) t = -t;
        m = m >> twos;
    }
    return t * detail::jacobi_odd(detail::reduce(a, m), m);
}

struct root_result {
    Integer root, remainder;  // x == root^n + remainder
};

// The n-th root truncated toward zero, and x - root^n (its sign is x's).
// A negative x needs an odd n; n == 0 and an even root of a negative number
// are domain_errors.
//
// Newton's step r -> ((n - 1)·r + x / r^(n-1)) / n, in integers, never lands
// below the root's floor from any positive r (the arithmetic-geometric mean
// inequality) and decreases strictly while r is above it.  From below,
// though, it overshoots by a factor near (root / r)^(n-1), and the way down
// from there is slow for a large n; so the start is the double logarithm's
// estimate raised by a margin far above its error, which puts it just above
// the root, and the steps run while they decrease.  Should a start still be
// short (the first step does not decrease and r + 1 is not too large), the
// walk starts again from 2^ceil(bits / n), which is always above.
inline root_result root_rem(const Integer& x, uint64_t n) {
    if (n == 0) throw domain_error("ostrevan: the 0th root");
    if (x.sign() < 0 && n % 2 == 0) throw domain_error("ostrevan: an even root of a negative number");
    const Integer a = abs(x);
    Integer r;
    if (a.is_zero() || n == 1) {
        r = a;
    } else if (n >= a.bit_length()) {
        r = 1;  // 1 <= a < 2^n
    } else if (n == 2) {
        r = sqrt(a);
    } else {
        std::size_t bits = a.bit_length();
        std::size_t low = bits > 64 ? bits - 64 : 0;
        double log2a = std::log2((a >> low).to_double()) + double(low);
        double exponent = log2a / double(n);
        auto whole = std::size_t(exponent);
        Integer m = Integer::from_double(std::ldexp(std::exp2(exponent - double(whole)), 52));
        m += (m >> 30) + 1;  // the margin: a relative 2^-30
        r = whole >= 52 ? m << (whole - 52) : (m >> (52 - whole)) + 1;
        auto step = [&](const Integer& y) { return (y * (n - 1) + a / pow(y, n - 1)) / n; };
        Integer next = step(r);
        if (next >= r) {  // r is at most the floor
            if (pow(r + 1, n) > a) next = r;
            else next = step(r = Integer(1) << ((bits + n - 1) / n));
        }
        while (next < r) {
            r = std::move(next);
            next = step(r);
        }
    }
    Integer remainder = a - pow(r, n);
    if (x.sign() < 0) return {-r, -remainder};
    return {r, remainder};
}
inline Integer root(const Integer& x, uint64_t n) { return root_rem(x, n).root; }

// x == r * r for some integer r.
inline bool is_perfect_square(const Integer& x) {
    if (x.sign() < 0) return false;
    // squares modulo 64 are 0, 1, 4, 9, 16, 17, 25, 33, 36, 41, 49 and 57
    constexpr uint64_t residues = 0x0202021202030213ull;
    if ((residues >> (detail::low_limb(x) & 63) & 1) == 0) return false;
    Integer r = sqrt(x);
    return r * r == x;
}

inline bool Integer::is_probable_prime() const {
    int verdict = detail::small_prime_verdict(*this);
    if (verdict >= 0) return verdict == 1;
    // odd, above 10^4, no factor below 100
    Integer n_minus_1 = *this - 1;
    std::size_t s = n_minus_1.trailing_zeros();
    if (!detail::strong_probable_prime(*this, n_minus_1, n_minus_1 >> s, s, Integer(2))) return false;
    if (is_perfect_square(*this)) return false;  // no D with (D/n) = -1 exists
    return detail::strong_lucas_probable_prime(*this);
}

template <class Engine>
bool Integer::is_probable_prime(Engine& engine, int extra_rounds) const {
    if (!is_probable_prime()) return false;
    if (compare(*this, 100 * 100) < 0) return true;
    Integer n_minus_1 = *this - 1;
    std::size_t s = n_minus_1.trailing_zeros();
    Integer d = n_minus_1 >> s;
    Integer span = *this - 3;  // bases 2 .. n - 2
    for (int round = 0; round < extra_rounds; ++round)
        if (!detail::strong_probable_prime(*this, n_minus_1, d, s, random_below(span, engine) + 2)) return false;
    return true;
}

// x == r^k for some integer r and k > 1: true for 0, 1 and -1, and for a
// negative x only through an odd k (-8 is, -4 is not).
inline bool is_perfect_power(const Integer& x) {
    const Integer a = abs(x);
    if (compare(a, 1) <= 0) return true;
    std::size_t bits = a.bit_length(), twos = a.trailing_zeros();
    // a prime exponent p suffices (r^(p·m) = (r^m)^p), and p divides the
    // exponent of the factor 2
    std::vector<bool> composite(bits + 1);
    for (std::size_t p = 2; p <= bits; ++p) {
        if (composite[p]) continue;
        for (std::size_t m = p * p; m <= bits; m += p) composite[m] = true;
        if ((p == 2 && x.sign() < 0) || (twos != 0 && twos % p != 0)) continue;
        if (root_rem(a, p).remainder.is_zero()) return true;
    }
    return false;
}

// n! for n >= 0; a domain_error for a negative n.
template <class T, detail::if_machine_integer<T> = 0>
Integer factorial(T n) {
    if (detail::is_negative(n)) throw domain_error("ostrevan: factorial of a negative number");
    if (n < 2) return 1;
    return detail::range_product(Integer(), 2, uint64_t(n));
}

// The binomial coefficient n choose k for every integer n, as GMP's
// mpz_bin_ui: 0 for k > n >= 0, and (-1)^k (-n + k - 1 choose k) for n < 0.
inline Integer binomial(const Integer& n, uint64_t k) {
    if (n.sign() < 0) {
        Integer b = binomial(-n + k - 1, k);
        return k % 2 == 0 ? b : -b;
    }
    if (compare(n, k) < 0) return Integer();
    Integer rest = n - k;
    if (compare(rest, k) < 0) k = rest.to<uint64_t>();
    if (k == 0) return 1;
    return detail::range_product(n - k, 1, k) / factorial(k);
}

}  // namespace ostrevan

#endif  // OSTREVAN_NUMBER_THEORY_HPP
