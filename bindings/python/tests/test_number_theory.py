# SPDX-License-Identifier: MIT
"""Bits, roots, combinatorics, symbols, primes and text in every base, each
against a plain reference on int."""
import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from ostrevan import Integer, from_string, to_string
from ostrevan import number_theory as nt

RANDOM = settings(max_examples=150, deadline=None)
INTEGERS = st.one_of(st.integers(-(2**200), 2**200), st.integers())
SIEVE = [p for p in range(2, 3000) if all(p % d for d in range(2, math.isqrt(p) + 1))]


@RANDOM
@given(INTEGERS, INTEGERS, st.integers(0, 300))
def test_bit_operations_read_two_s_complement_as_int_does(x, y, i):
    assert nt.test_bit(x, i) == bool((x >> i) & 1)
    assert (nt.set_bit(x, i), nt.clear_bit(x, i), nt.flip_bit(x, i)) == (x | 1 << i, x & ~(1 << i), x ^ 1 << i)
    for scan, bit in ((nt.scan1, 1), (nt.scan0, 0)):
        found = next((k for k in range(i, max(x.bit_length(), i) + 2) if (x >> k) & 1 == bit), None)
        assert scan(x, i) == found
    assert nt.popcount(x) == bin(x).count("1")
    if (x < 0) == (y < 0):
        assert nt.hamming_distance(x, y) == bin(x ^ y).count("1")
    else:
        with pytest.raises(ValueError):
            nt.hamming_distance(x, y)


@RANDOM
@given(st.integers(0, 2**400), st.integers(1, 9))
def test_iroot_is_the_root_toward_zero_with_its_remainder(x, n):
    r, rest = nt.iroot(x, n)
    assert r**n <= x < (r + 1) ** n and rest == x - r**n
    if n % 2:
        assert nt.iroot(-x, n) == (-r, -rest)
    elif x:
        with pytest.raises(ValueError):
            nt.iroot(-x, n)


def test_perfect_squares_and_powers():
    powers = {a**b * s for a in range(0, 60) for b in range(2, 12) for s in (1, -1) if a**b < 3000
              if s == 1 or b % 2}
    for x in range(-3000, 3000):
        assert (nt.is_perfect_power(x), nt.is_square(x)) == (x in powers, x >= 0 and math.isqrt(x) ** 2 == x), x
    assert nt.is_perfect_power(3**127) and nt.is_perfect_power(-(7**99)) and not nt.is_perfect_power(2**200 + 1)
    assert nt.is_square(10**400) and not nt.is_square(10**400 + 1)


@pytest.mark.parametrize("n", [0, 1, 2, 10, 31, 100, 1000])
def test_factorial_and_binomial_match_math(n):
    assert nt.factorial(n) == math.factorial(n)
    for k in (-1, 0, 1, n // 3, n // 2, n - 1, n, n + 1):
        assert nt.binomial(n, k) == (math.comb(n, k) if k >= 0 else 0)
        if n:
            assert nt.binomial(-n, k) == (0 if k < 0 else (-1) ** k * math.comb(n + k - 1, k))
    with pytest.raises(ValueError):
        nt.factorial(-1)


def kronecker_reference(a, n):
    """By definition: the product over n's prime factors (with -1 and 2) of
    Euler's criterion."""
    if n == 0:
        return int(abs(a) == 1)
    result = -1 if n < 0 and a < 0 else 1
    n = abs(n)
    for p in SIEVE:
        while n % p == 0:
            n //= p
            if p == 2:
                result *= 0 if a % 2 == 0 else (1 if a % 8 in (1, 7) else -1)
            else:
                e = pow(a, (p - 1) // 2, p)
                result *= -1 if e == p - 1 else e
    return result


def test_jacobi_legendre_and_kronecker_symbols():
    for a in range(-40, 41):
        for n in range(-40, 41):
            assert nt.kronecker(a, n) == kronecker_reference(a, n), (a, n)
            if n > 0 and n % 2:
                assert nt.jacobi(a, n) == kronecker_reference(a, n)
                if n in SIEVE:
                    assert nt.legendre(a, n) == kronecker_reference(a, n)
    assert nt.jacobi(1001, 9907) == -1
    with pytest.raises(ValueError):
        nt.jacobi(3, 8)


def test_is_probable_prime_is_not_fooled_by_pseudoprimes():
    assert [n for n in range(-10, 3000) if nt.is_probable_prime(n)] == SIEVE
    # strong pseudoprimes to base 2 and to many bases, Carmichael numbers,
    # Lucas pseudoprimes, and the square of a prime
    composites = [2047, 3277, 4033, 4681, 8321, 561, 1105, 1729, 5459, 5777, 10877, 16109, 18971,
                  3215031751, 3825123056546413051, 318665857834031151167461, 3317044064679887385961981,
                  1000003**2, (2**61 - 1) * (2**89 - 1)]
    assert [n for n in composites if nt.is_probable_prime(n)] == []
    assert all(nt.is_probable_prime(2**e - 1) for e in (61, 89, 107, 127, 521, 607))
    assert not any(nt.is_probable_prime(2**e - 1) for e in (67, 101, 523))
    assert nt.is_probable_prime(2**127 - 1, rounds=5)


def test_next_prime():
    for n in range(-3, 2900, 7):
        assert nt.next_prime(n) == next(p for p in SIEVE if p > n)
    assert nt.next_prime(10**20) == 10**20 + 39


def digits_reference(x, base):
    if x == 0:
        return "0"
    out = []
    m = abs(x)
    while m:
        m, d = divmod(m, base)
        out.append("0123456789abcdefghijklmnopqrstuvwxyz"[d])
    return "-" * (x < 0) + "".join(reversed(out))


@RANDOM
@given(st.one_of(INTEGERS, st.integers(-(10**3000), 10**3000)), st.integers(2, 36))
def test_text_in_every_base_both_ways(x, base):
    text = digits_reference(x, base)
    assert to_string(Integer(x), base) == text
    assert from_string(text, base) == x and from_string(text.upper(), base) == x


@pytest.mark.parametrize("text, base", [("", 10), ("-", 10), ("12", 2), ("z", 35), ("1 2", 10), ("0x1", 16),
                                        ("1", 1), ("1", 37)])
def test_bad_text_is_a_value_error(text, base):
    with pytest.raises(ValueError):
        from_string(text, base)
