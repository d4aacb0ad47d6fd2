# SPDX-License-Identifier: MIT
"""Integer against int: every operation is run on ints and on Integers (and on
mixed operands), and must give the same value, or raise the same type of
exception, as int does.

    OSTREVAN_LIBRARY=build/x64/libostrevan.so /usr/bin/python3 -m pytest bindings/python/tests
"""
import math
import pickle
from fractions import Fraction

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from ostrevan import Integer

# Signs and sizes where truncating and flooring part ways, and limb edges.
EDGES = [0, 1, -1, 7, -7, 2, -2, 2**31, -(2**31), 2**32 - 1, -(2**32), 2**32 + 1, 2**63 - 1, -(2**63),
         2**63, -(2**63) - 1, 2**64, -(2**96 + 5), 3**100, -(3**100)]

# Random operands: any size Hypothesis picks, several hundred bits, and runs
# of ones that carry across limbs.
INTEGERS = st.one_of(
    st.integers(),
    st.integers(-(2**700), 2**700),
    st.builds(lambda high, low, sign: ((1 << high) - (1 << low)) * sign,
              st.integers(0, 300), st.integers(0, 300), st.sampled_from((1, -1))))
RANDOM = settings(max_examples=150, deadline=None)


def outcome(function, *args):
    """What a call gives: its value with Integers read as ints, or the type
    of the exception it raises."""
    try:
        return "value", plain(function(*args))
    except Exception as error:   # noqa: BLE001 - the type is the answer
        return "raises", type(error)


def plain(value):
    if isinstance(value, Integer):
        return ("int", int(value))
    if isinstance(value, tuple):
        return tuple(plain(v) for v in value)
    if type(value) is int:
        return ("int", value)
    if isinstance(value, float) and math.isnan(value):
        return "nan"
    return (type(value).__name__, value)


BINARY = {
    "add": lambda x, y: x + y, "sub": lambda x, y: x - y, "mul": lambda x, y: x * y,
    "and": lambda x, y: x & y, "or": lambda x, y: x | y, "xor": lambda x, y: x ^ y,
    "floordiv": lambda x, y: x // y, "mod": lambda x, y: x % y, "divmod": divmod,
    "truediv": lambda x, y: x / y,
    "lt": lambda x, y: x < y, "le": lambda x, y: x <= y, "eq": lambda x, y: x == y,
    "ne": lambda x, y: x != y, "gt": lambda x, y: x > y, "ge": lambda x, y: x >= y,
    "shifts": lambda x, y: (x << (y % 70), x >> (y % 70), x >> (y % 2**40)),
    "power": lambda x, y: x ** (y % 9),
    "modular power": lambda x, y: pow(x, 3**40 + 1, y),
    "inverse": lambda x, y: pow(x, -1, y),
    "gcd": math.gcd, "lcm": math.lcm,
}


# Python's three-argument pow asks the base's type alone: pow(int, int,
# Integer) is a TypeError for every type but int itself.
BASE_FIRST = {"modular power", "inverse"}


def check_binary(x, y):
    for name, op in BINARY.items():
        expected = outcome(op, x, y)
        forms = [(Integer(x), Integer(y)), (Integer(x), y)] + [(x, Integer(y))] * (name not in BASE_FIRST)
        for a, b in forms:
            assert outcome(op, a, b) == expected, (name, hex(x), hex(y), type(a), type(b))


@pytest.mark.parametrize("x", EDGES)
def test_every_operator_on_every_pair_of_edge_values_matches_int(x):
    for y in EDGES:
        check_binary(x, y)


@RANDOM
@given(INTEGERS, INTEGERS)
def test_every_operator_on_random_operands_matches_int(x, y):
    check_binary(x, y)


UNARY = {
    "neg": lambda x: -x, "pos": lambda x: +x, "abs": abs, "invert": lambda x: ~x, "bool": bool,
    "int": int, "float": float, "str": str, "hash": hash, "index": lambda x: [7][x:],
    "bit_length": lambda x: x.bit_length(), "bit_count": lambda x: x.bit_count(),
    "hex oct bin": lambda x: (hex(x), oct(x), bin(x)),
    "round": lambda x: (round(x), round(x, 2), round(x, -1), round(x, -3)),
    "trunc floor ceil": lambda x: (math.trunc(x), math.floor(x), math.ceil(x)),
    "rational face": lambda x: (x.numerator, x.denominator, x.real, x.imag, x.conjugate(),
                                x.as_integer_ratio()),
    "fraction": lambda x: Fraction(x, 3) + x,
    "to_bytes little signed": lambda x: x.to_bytes(60, "little", signed=True),
    "to_bytes big": lambda x: x.to_bytes(60, "big"),
    "to_bytes default": lambda x: x.to_bytes(),
    "isqrt": math.isqrt,
    "negative power": lambda x: x ** -1,
    "negative shift": lambda x: x << -1,
    "zero division": lambda x: (x // 0, x % 0, divmod(x, 0), x / 0),
    "zero modulus": lambda x: pow(x, 5, 0),
    "floats": lambda x: (x + 1.5, x - 0.5, x * 2.0, 2.5 / (x or 1), x == float(x), x < 2.5,
                         1e300 > x, x == math.inf),
    "other types": lambda x: (x == "7", x != None),   # noqa: E711 - the comparison is the test
    "bad operand": lambda x: x + "7",
    "bad order": lambda x: x < None,
    "float shift": lambda x: x << 1.0,
    "float modulus": lambda x: pow(x, 2, 5.0),
}

FORMATS = ["", "d", "x", "X", "#x", "#X", "o", "#o", "b", "#b", ",", "_", "_x", ">20", "<20", "^+20",
           "020", "+", " ", "-", "=+12,", "e", ".3f", "%", "n", "c", "s", "10.5", "#,"]


def check_unary(x):
    for name, op in UNARY.items():
        assert outcome(op, Integer(x)) == outcome(op, x), (name, x)
    for pattern in FORMATS:
        assert outcome(format, Integer(x), pattern) == outcome(format, x, pattern), (pattern, x)
    assert outcome(lambda v: pickle.loads(pickle.dumps(v)), Integer(x)) == ("value", ("int", x))
    assert type(pickle.loads(pickle.dumps(Integer(x)))) is Integer


@pytest.mark.parametrize("x", EDGES + [128, -128, -129, 255, 10**400, -(2**1000)])
def test_every_unary_operation_and_format_on_edge_values_matches_int(x):
    check_unary(x)


@RANDOM
@given(INTEGERS)
def test_every_unary_operation_and_format_on_random_values_matches_int(x):
    check_unary(x)


@pytest.mark.parametrize("base, exponent, modulus", [
    (0, 0, None), (5, 0, None), (-2, 3, None), (-1, 2**40 + 1, None), (0, 2**40, None), (0, 0, 7),
    (3, 0, 1), (3, 0, -5), (-7, 1, 5), (-2, 3, 5), (-3, 5, 10), (3, 5, -7), (3, -1, 7), (-3, -5, 7),
    (4, 2**32 + 1, 13), (3, 10**20, 2**127 - 1), (2, -1, 4), (0, -1, None), (2, -2, None), (5, 1, 1),
])
def test_powers_follow_int_including_the_corner_cases(base, exponent, modulus):
    def power(b, e, m):
        return pow(b, e) if m is None else pow(b, e, m)
    expected = outcome(power, base, exponent, modulus)
    big = None if modulus is None else Integer(modulus)
    forms = [(Integer(base), exponent, modulus), (Integer(base), Integer(exponent), big)]
    if modulus is None:   # see BASE_FIRST
        forms.append((base, Integer(exponent), None))
    for b, e, m in forms:
        assert outcome(power, b, e, m) == expected


@pytest.mark.parametrize("args", [
    ("123",), ("-0",), (" 42 ",), ("1_000",), ("+5",), ("12a",), ("",), ("-",), ("0x1f",), ("0x1f", 0),
    ("ff", 16), ("-FF", 16), ("0xff", 16), ("z", 36), ("g", 16), ("101", 2), ("9" * 1000,),
    ("-" + "f" * 300, 16), ("١٢٣",), (b"12",), (b"ff", 16), ("5", 1), ("5", 37), (1.5,), (-2.7,),
    (1e30,), (float("inf"),), (float("nan"),), (None,), (5, 10), (Fraction(7, 2),), (True,), (),
])
def test_construction_follows_int(args):
    assert outcome(Integer, *args) == outcome(int, *args)


@RANDOM
@given(INTEGERS, st.sampled_from([2, 8, 10, 16, 36]))
def test_text_and_bytes_round_trips(x, base):
    assert int(Integer(str(x))) == x
    digits = "-" * (x < 0) + format(abs(x), {2: "b", 8: "o", 10: "d", 16: "x"}.get(base, "x"))
    assert int(Integer(digits, 16 if base == 36 else base)) == x
    length = (x.bit_length() + 8) // 8
    for order in ("little", "big"):
        data = x.to_bytes(length, order, signed=True)
        assert Integer(x).to_bytes(length, order, signed=True) == data
        assert type(Integer.from_bytes(data, order, signed=True)) is Integer
        assert Integer.from_bytes(data, order, signed=True) == x


def test_an_integer_is_a_dictionary_key_and_set_member_like_its_int():
    table = {Integer(2**70): "big", 5: "five", Integer(-1): "minus one"}
    assert (table[2**70], table[Integer(5)], table[-1]) == ("big", "five", "minus one")
    assert {Integer(m << (8 * k)) for m in (1, 3) for k in range(50)} == {m << (8 * k) for m in (1, 3) for k in range(50)}


def test_library_extras():
    # The library's truncating division, next to the flooring operators.
    for x, y in [(7, 2), (-7, 2), (7, -2), (-7, -2), (-(2**100), 3)]:
        q, r = Integer(x).tdivmod(y)
        assert (int(q), int(r)) == (int(x / y) if abs(x) < 2**53 else -((-x) // y), x - int(q) * y)
    assert Integer(10**100).isqrt() == 10**50
    for a, m in [(3, 7), (-3, 7), (3, -7), (10, 17), (1, 1)]:
        assert Integer(a).mod_inverse(m) == pow(a, -1, abs(m))
    with pytest.raises(ValueError):
        Integer(4).mod_inverse(8)
    with pytest.raises(OverflowError):   # beyond the library's size limit
        Integer(2) << 2**32
