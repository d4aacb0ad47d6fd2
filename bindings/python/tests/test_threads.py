# SPDX-License-Identifier: MIT
"""Integers shared by many threads at once, as ints may be: the library's
counts are not atomic, so the binding must keep it from ever changing the
count of a number that several threads can reach.  ctypes lets go of the GIL
for every call, so the threads do meet inside the library."""
import math
import os
import random
import threading

from ostrevan import Integer, from_string, gcd, lcm, to_string
from ostrevan import number_theory as nt
from ostrevan._library import BigNumber

THREADS = 16
ROUNDS = 80
ZERO = Integer(0)
VALUES = [0, 1, -1, 7, -7, 2**32 - 1, -(2**32), 2**64 + 3, 2**127 - 1, -(2**200 + 1), 3**300, -(5**400)]


def refcount(n):
    return BigNumber.from_address(n._p).RefCount


def operations(x, y, a, b, k):
    """Pairs (ostrevan's answer, int's answer) over every operator and
    function, including those that hand an operand back (x + 0, abs(x), x >> 0,
    gcd(x, 0), a dividend smaller than the divisor) and those that hold a
    reference of their own while they run (powers, gcd, inverses)."""
    yield x + y, a + b
    yield x - y, a - b
    yield x * y, a * b
    yield x & y, a & b
    yield x | y, a | b
    yield x ^ y, a ^ b
    yield x + ZERO, a
    yield ZERO + x, a
    yield x - ZERO, a
    yield x + 0, a
    yield x - k, a - k
    yield k * x, k * a
    yield -x, -a
    yield +x, a
    yield abs(x), abs(a)
    yield ~x, ~a
    yield x << k, a << k
    yield x >> k, a >> k
    yield x >> 0, a
    yield x ** 3, a ** 3
    yield x.gcd(y), math.gcd(a, b)
    yield gcd(x, 0), abs(a)
    yield lcm(x, y), math.lcm(a, b)
    yield abs(x).isqrt(), math.isqrt(abs(a))
    yield Integer(x), a
    yield (x < y, x == y, x >= b), (a < b, a == b, a >= b)
    yield (str(x), int(x), hash(x), x.bit_length()), (str(a), a, hash(a), a.bit_length())
    yield (to_string(x, 7), from_string(to_string(y, 36), 36)), (digits(a, 7), b)
    r = int(nt.iroot(abs(x), 3)[0])
    yield r**3 <= abs(a) < (r + 1) ** 3, True
    yield (nt.scan1(x), nt.test_bit(x, k), nt.kronecker(x, k)), (scan1(a), bool(a >> k & 1), nt.kronecker(a, k))
    yield nt.is_probable_prime(x), a in (7, 2**127 - 1)
    if b:
        yield divmod(x, y), divmod(a, b)
        yield x % y, a % b
        yield x.tdivmod(y)[1], abs(a) % abs(b) * (-1 if a < 0 else 1)
        yield pow(x, 65537, y), pow(a, 65537, b)
        if math.gcd(a, b) == 1 and abs(b) > 1:
            yield x.mod_inverse(y), pow(a, -1, abs(b))


def digits(a, base):
    text = ""
    m = abs(a)
    while m:
        m, d = divmod(m, base)
        text = str(d) + text
    return "-" * (a < 0) + (text or "0")


def scan1(a):
    return (a & -a).bit_length() - 1 if a else None


def plain(value):
    if isinstance(value, Integer):
        return int(value)
    return tuple(map(plain, value)) if isinstance(value, tuple) else value


def test_sixteen_threads_share_numbers_through_every_operation():
    shared = [Integer(v) for v in VALUES]
    counts = [refcount(x) for x in shared]
    barrier = threading.Barrier(THREADS)
    failures = []
    seed = int(os.environ.get("OSTREVAN_SEED", "20270102"))

    def work(index):
        rng = random.Random(seed + index)
        barrier.wait()
        for _ in range(ROUNDS):
            i, j = rng.randrange(len(shared)), rng.randrange(len(shared))
            k = rng.choice((1, 31, 32, 33, 100))
            try:
                for got, expected in operations(shared[i], shared[j], VALUES[i], VALUES[j], k):
                    if plain(got) != expected:
                        failures.append((seed, VALUES[i], VALUES[j], k, got, expected))
            except Exception as error:   # noqa: BLE001 - reported with its operands
                failures.append((seed, VALUES[i], VALUES[j], k, repr(error)))

    threads = [threading.Thread(target=work, args=(t,)) for t in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    assert [refcount(x) for x in shared] == counts
    assert [int(x) for x in shared] == VALUES


def test_results_that_are_operands_come_back_as_the_same_object():
    x = Integer(2**100 + 1)
    for same in (x + ZERO, ZERO + x, x - ZERO, abs(x), x >> 0, x << 0, +x, Integer(x), x % (x + 1), x.tdivmod(x + 1)[1]):
        assert same is x
    assert refcount(x) == -1
    assert refcount(x - x) == -1 and refcount(x // x) == -1   # the shared constants
    fresh = x * 3
    assert refcount(fresh) == -1
