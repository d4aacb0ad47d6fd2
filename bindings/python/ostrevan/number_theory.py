# SPDX-License-Identifier: MIT
"""Bits, roots, combinatorics and primes on Integers, built on the library's
arithmetic.  Every function takes Integers or ints and answers with Integers
(or bool and int where int would)."""
import operator
import random

from . import Integer

__all__ = ["test_bit", "set_bit", "clear_bit", "flip_bit", "scan1", "scan0", "popcount",
           "hamming_distance", "iroot", "is_square", "is_perfect_power", "factorial", "binomial",
           "jacobi", "legendre", "kronecker", "is_probable_prime", "next_prime"]


def _integer(value):
    return Integer(operator.index(value))


def _index(value, what):
    value = operator.index(value)
    if value < 0:
        raise ValueError(f"negative {what}")
    return value


# Bits, read as infinite two's complement, as int's operators read them --------

def test_bit(x, index):
    return bool((_integer(x) >> _index(index, "bit index")) & 1)


def set_bit(x, index):
    return _integer(x) | (Integer(1) << _index(index, "bit index"))


def clear_bit(x, index):
    return _integer(x) & ~(Integer(1) << _index(index, "bit index"))


def flip_bit(x, index):
    return _integer(x) ^ (Integer(1) << _index(index, "bit index"))


def scan1(x, start=0):
    """The index of the lowest set bit at or above start, or None when there
    is none (a non-negative number below 2**start)."""
    rest = _integer(x) >> _index(start, "bit index")
    if not rest:
        return None
    return start + (rest & -rest).bit_length() - 1


def scan0(x, start=0):
    """The index of the lowest clear bit at or above start, or None when there
    is none (a negative number whose bits from start up are all ones)."""
    return scan1(~_integer(x), start)


def popcount(x):
    """The set bits of |x|, as int.bit_count."""
    return _integer(x).bit_count()


def hamming_distance(x, y):
    """The bits in which x and y differ; numbers of opposite signs differ in
    infinitely many, which is a ValueError."""
    x, y = _integer(x), _integer(y)
    if (x.sign < 0) != (y.sign < 0):
        raise ValueError("hamming_distance() of numbers of opposite signs")
    return (x ^ y).bit_count()


# Roots and powers ------------------------------------------------------------

def iroot(x, n):
    """(r, x - r**n) with r the n-th root of x rounded toward zero; negative x
    only for odd n."""
    x, n = _integer(x), operator.index(n)
    if n < 1:
        raise ValueError("iroot() degree must be positive")
    if x.sign < 0:
        if n % 2 == 0:
            raise ValueError("iroot() of a negative number with an even degree")
        r, _ = iroot(-x, n)
        return -r, x + r ** n
    if n == 1 or x <= 1:
        return x, Integer(0)
    if n == 2:
        r = x.isqrt()
        return r, x - r * r
    if n >= x.bit_length():   # 2^n > x: the root is 1
        return Integer(1), x - 1
    # Newton's step from above: r -> ((n-1) r + x // r^(n-1)) // n decreases
    # strictly until it reaches the root, and never passes below it.
    r = Integer(1) << -(-x.bit_length() // n)
    while True:
        s = ((n - 1) * r + x // r ** (n - 1)) // n
        if s >= r:
            return r, x - r ** n
        r = s


def is_square(x):
    x = _integer(x)
    return x.sign >= 0 and x.isqrt() ** 2 == x


def is_perfect_power(x):
    """Whether x = a**b for integers a and b > 1 (so 0, 1 and -1 are)."""
    x = _integer(x)
    m = abs(x)
    if m <= 1:
        return True
    for b in range(2, m.bit_length() + 1):
        if x.sign < 0 and b % 2 == 0:
            continue
        if _is_prime_word(b) and iroot(m, b)[1] == 0:
            return True
    return False


def _is_prime_word(b):
    return b >= 2 and all(b % d for d in range(2, int(b ** 0.5) + 1))


# Combinatorics ---------------------------------------------------------------

def _product(low, high):
    """low * (low + 1) * ... * high, as a balanced tree of products so that
    the big multiplications meet operands of like size."""
    if high - low < 8:
        result = Integer(1)
        for k in range(low, high + 1):
            result *= k
        return result
    middle = (low + high) // 2
    return _product(low, middle) * _product(middle + 1, high)


def factorial(n):
    n = operator.index(n)
    if n < 0:
        raise ValueError("factorial() not defined for negative values")
    return _product(2, n) if n > 1 else Integer(1)


def binomial(n, k):
    """n choose k for every integer n (for negative n by (-1)**k times
    (k - n - 1) choose k) and 0 for k < 0."""
    n, k = operator.index(n), operator.index(k)
    if k < 0:
        return Integer(0)
    if n < 0:
        b = binomial(k - n - 1, k)
        return -b if k % 2 else b
    if k > n:
        return Integer(0)
    k = min(k, n - k)
    if k == 0:
        return Integer(1)
    return _product(n - k + 1, n) // factorial(k)


# Symbols ---------------------------------------------------------------------

def jacobi(a, n):
    """The Jacobi symbol (a/n) for odd positive n."""
    a, n = _integer(a), _integer(n)
    if n.sign <= 0 or n.is_even():
        raise ValueError("jacobi() needs an odd positive modulus")
    a = a % n
    result = 1
    while a:
        twos = scan1(a)
        a >>= twos
        if twos % 2 and int(n & 7) in (3, 5):
            result = -result
        if int(a & 3) == 3 and int(n & 3) == 3:   # reciprocity
            result = -result
        a, n = n % a, a
    return result if n == 1 else 0


def legendre(a, p):
    """The Legendre symbol (a/p) for an odd prime p (not checked)."""
    return jacobi(a, p)


def kronecker(a, n):
    """The Kronecker symbol (a/n) for every integer n."""
    a, n = _integer(a), _integer(n)
    if not n:
        return 1 if abs(a) == 1 else 0
    result = 1
    if n.sign < 0:
        n = -n
        if a.sign < 0:
            result = -1
    twos = scan1(n)
    if twos:
        if a.is_even():
            return 0
        n >>= twos
        if twos % 2 and int(a & 7) in (3, 5):
            result = -result
    return result * jacobi(a, n) if n != 1 else result


# Primes ----------------------------------------------------------------------

_SMALL_PRIMES = [p for p in range(3, 200) if _is_prime_word(p)]


def _strong_probable_prime(n, base):
    """The strong Fermat test: n - 1 = d 2^s, and base^d is 1 or reaches
    n - 1 within s squarings."""
    d, s = n - 1, scan1(n - 1)
    d >>= s
    x = pow(Integer(base), d, n)
    if x == 1 or x == n - 1:
        return True
    for _ in range(s - 1):
        x = x * x % n
        if x == n - 1:
            return True
    return False


def _strong_lucas_probable_prime(n):
    """The strong Lucas test with Selfridge's parameters: D the first of 5,
    -7, 9, -11, ... with (D/n) = -1, P = 1, Q = (1 - D) / 4.  With
    n + 1 = d 2^s, a prime has U_d = 0 or V_(d 2^r) = 0 for some r < s.
    U and V are walked along the bits of d by the doubling formulas
    U_2k = U_k V_k, V_2k = V_k^2 - 2 Q^k and the step formulas
    U_k+1 = (P U_k + V_k) / 2, V_k+1 = (D U_k + P V_k) / 2, all mod n."""
    if is_square(n):
        return False   # no D would ever be found
    d_param = 5
    while True:
        j = jacobi(d_param, n)
        if j == -1:
            break
        if j == 0 and abs(d_param) != n:
            return False
        d_param = -d_param - 2 if d_param > 0 else -d_param + 2
    q_param = (1 - d_param) // 4
    d, s = n + 1, scan1(n + 1)
    d >>= s

    u, v, qk = Integer(1), Integer(1), Integer(q_param) % n   # U_1, V_1, Q^1 with P = 1
    for bit in bin(int(d))[3:]:
        u, v, qk = u * v % n, (v * v - 2 * qk) % n, qk * qk % n
        if bit == "1":
            u, v = _half_mod(u + v, n), _half_mod(d_param * u + v, n)
            qk = qk * q_param % n
    if not u or not v:
        return True
    for _ in range(s - 1):
        v = (v * v - 2 * qk) % n
        if not v:
            return True
        qk = qk * qk % n
    return False


def _half_mod(v, n):
    """v / 2 mod the odd n."""
    v %= n
    return (v + n if not v.is_even() else v) >> 1


def is_probable_prime(n, rounds=0):
    """Baillie-PSW: trial division by the small primes, a strong test to
    base 2 and a strong Lucas test; no composite is known to pass both.
    rounds adds that many strong tests to random bases."""
    n = _integer(n)
    if n < 2:
        return False
    if n < 4:
        return True
    if n.is_even():
        return False
    for p in _SMALL_PRIMES:
        if n == p:
            return True
        if not n % p:
            return False
    if not _strong_probable_prime(n, 2) or not _strong_lucas_probable_prime(n):
        return False
    rng = random.SystemRandom()
    return all(_strong_probable_prime(n, rng.randrange(3, int(n) - 1)) for _ in range(rounds))


def next_prime(n):
    """The smallest probable prime above n."""
    n = _integer(n)
    if n < 2:
        return Integer(2)
    candidate = n + 1 if n.is_even() else n + 2
    while not is_probable_prime(candidate):
        candidate += 2
    return candidate
