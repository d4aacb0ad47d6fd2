# SPDX-License-Identifier: MIT
"""Tests of the ctypes wrapper: Integer must behave as Python's int does.

    OSTREVAN_LIBRARY=build/libostrevan.so python3 -m unittest examples/python/test_ostrevan.py
"""
import math
import os
import pickle
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ostrevan import Integer  # noqa: E402

# Signs and sizes where truncating and flooring part ways, and limb edges.
EDGES = [0, 1, -1, 7, -7, 2, -2, 2**32 - 1, -(2**32), 2**32 + 1, 2**63, -(2**63) - 1, 2**64, -(2**96 + 5)]


def refcount(n):
    return n._p.contents.RefCount


class Operators(unittest.TestCase):
    def test_every_pair_of_edge_values_matches_int(self):
        for x in EDGES:
            for y in EDGES:
                X, Y = Integer(x), Integer(y)
                with self.subTest(x=x, y=y):
                    self.assertEqual(int(X + Y), x + y)
                    self.assertEqual(int(X - Y), x - y)
                    self.assertEqual(int(X * y), x * y)
                    self.assertEqual(int(X & Y), x & y)
                    self.assertEqual(int(X | Y), x | y)
                    self.assertEqual(int(X ^ y), x ^ y)
                    self.assertEqual((X < Y, X == Y, X >= y), (x < y, x == y, x >= y))
                    if y:
                        self.assertEqual(tuple(map(int, divmod(X, Y))), divmod(x, y))
                        self.assertEqual(int(x // Y), x // y)
                        self.assertEqual(int(x % Y), x % y)
                        q, r = X.tdivmod(Y)   # the library's truncating pair
                        self.assertEqual((int(q) * y + int(r), abs(int(r)) < abs(y)), (x, True))
                        self.assertTrue(int(r) == 0 or (int(r) < 0) == (x < 0))

    def test_unary_operators_and_shifts_match_int(self):
        for x in EDGES:
            X = Integer(x)
            with self.subTest(x=x):
                self.assertEqual((int(-X), int(+X), int(abs(X)), int(~X)), (-x, x, abs(x), ~x))
                for k in (0, 1, 31, 32, 33, 64, 200):
                    self.assertEqual(int(X << k), x << k)
                    self.assertEqual(int(X >> k), x >> k)   # floor, not the library's truncation

    def test_powers_follow_int_including_the_corner_cases(self):
        cases = [(0, 0, None), (5, 0, None), (-2, 3, None), (-1, 2**40 + 1, None), (0, 2**40, None),
                 (0, 0, 7), (3, 0, 1), (3, 0, -5), (-7, 1, 5), (-2, 3, 5), (-3, 5, 10), (3, 5, -7),
                 (3, -1, 7), (-3, -5, 7), (4, 2**32 + 1, 13), (3, 10**20, 2**127 - 1)]
        for base, exponent, modulus in cases:
            with self.subTest(base=base, exponent=exponent, modulus=modulus):
                self.assertEqual(int(pow(Integer(base), exponent, modulus)), pow(base, exponent, modulus))

    def test_number_theory(self):
        self.assertEqual(int(Integer(10**100).isqrt()), 10**50)
        self.assertEqual(int(Integer(2**128 - 1).isqrt()), 2**64 - 1)
        for a, b in [(12, -18), (-12, 18), (0, 5), (5, 0), (240, 46)]:
            self.assertEqual(int(Integer(a).gcd(b)), math.gcd(a, b))
        for a, m in [(3, 7), (-3, 7), (3, -7), (10, 17), (1, 1)]:
            self.assertEqual(int(Integer(a).mod_inverse(m)), pow(a, -1, abs(m)))

    def test_random_operands_match_int(self):
        seed = int(os.environ.get("OSTREVAN_SEED", "20240611"))
        rng = random.Random(seed)
        for _ in range(500):
            x = rng.randrange(-(2**400), 2**400) >> rng.randrange(400)
            y = (rng.randrange(-(2**300), 2**300) >> rng.randrange(300)) or 1
            m = rng.randrange(1, 2**130) * rng.choice((1, -1))
            e = rng.randrange(2**70)
            with self.subTest(seed=seed, x=hex(x), y=hex(y), m=hex(m), e=e):
                X = Integer(x)
                self.assertEqual(int(X * y - X // y + X % y), x * y - x // y + x % y)
                self.assertEqual(int(pow(X, e, m)), pow(x, e, m))
                self.assertEqual(int(abs(X).isqrt()), math.isqrt(abs(x)))


class Conversions(unittest.TestCase):
    def test_text_bytes_and_int_round_trips(self):
        for x in EDGES + [3**500, -(3**500), 128, -128, -129, 255]:
            X = Integer(x)
            with self.subTest(x=x):
                self.assertEqual(str(X), str(x))
                self.assertEqual(X.hex(), hex(x).upper().replace("0X", "0x"))
                self.assertEqual(int(Integer(str(x))), x)
                self.assertEqual(int(Integer(X.hex())), x)
                shortest = (x if x >= 0 else ~x).bit_length() // 8 + 1
                self.assertEqual(X.to_bytes(), x.to_bytes(shortest, "little", signed=True))
                self.assertEqual(int(Integer.from_bytes(X.to_bytes())), x)
                self.assertEqual((hash(X), X == x, repr(X)), (hash(x), True, f"Integer({x})"))
                self.assertEqual(int(pickle.loads(pickle.dumps(X))), x)

    def test_text_forms(self):
        for text, value in [("$ff", 255), ("0xFF", 255), ("-0x10", -16), ("000123", 123), ("-0", 0)]:
            self.assertEqual(int(Integer(text)), value)
        for bad in ["", "-", "0x", "0XFF", "+1", "12a", " 1"]:
            with self.subTest(text=bad), self.assertRaises(ValueError):
                Integer(bad)

    def test_an_integer_is_a_dictionary_key_like_its_int(self):
        table = {Integer(2**70): "big", 5: "five"}
        self.assertEqual((table[2**70], table[Integer(5)]), ("big", "five"))


class Errors(unittest.TestCase):
    def test_errors_become_python_exceptions(self):
        x = Integer(12345)
        for call, error in [(lambda: x // 0, ZeroDivisionError), (lambda: x % Integer(0), ZeroDivisionError),
                            (lambda: Integer(-4).isqrt(), ValueError), (lambda: Integer(4).mod_inverse(8), ValueError),
                            (lambda: pow(x, 5, 0), ValueError), (lambda: x ** -1, ValueError),
                            (lambda: Integer(2) ** 0xFFFFFFFF, OverflowError), (lambda: x << 2**32, OverflowError),
                            (lambda: x + 1.5, TypeError), (lambda: Integer(1.5), TypeError)]:
            with self.assertRaises(error):
                call()
        self.assertEqual(int(x), 12345)


class References(unittest.TestCase):
    def test_each_integer_holds_one_reference_and_gives_it_back(self):
        x = Integer(2**100)
        y = +x                 # Duplicate: the same number, one more reference
        z = Integer(x)
        self.assertEqual(refcount(x), 3)
        del y, z
        self.assertEqual(refcount(x), 1)
        self.assertEqual(refcount(x - x), -1)   # the shared zero is never counted
        self.assertEqual(refcount(abs(x)), 2)   # handed back: x itself, counted again
        self.assertEqual(refcount(x), 1)        # ... and released with the temporary


if __name__ == "__main__":
    unittest.main()
