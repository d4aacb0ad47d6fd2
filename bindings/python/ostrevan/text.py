# SPDX-License-Identifier: MIT
"""Text in every base from 2 to 36, both ways, in time close to the
library's decimal conversion.

Divide and conquer over powers of the base.  Writing: with P_i = base^(c 2^i),
where c digits fill a 64-bit word, a number below P_(i+1) splits by one
division into q and r below P_i; the digits of q followed by those of r,
zero-padded to c 2^i, are the digits of the number.  The leaves, numbers of
a few thousand bits, are written by Python's own arithmetic a few digits at
a time from a table.  Reading is the mirror image: the
text splits at c 2^i digits from its end, and value = high * P_i + low.  Both
do O(log n) levels of operations of balanced sizes, so they run at the speed
of the library's division and multiplication rather than in quadratic time.
"""
import functools
import operator

from . import Integer

__all__ = ["to_string", "from_string"]

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def _chunk(base):
    """The digits of base that one 64-bit word holds."""
    c = 1
    while base ** (c + 1) < 2**64:
        c += 1
    return c


def _powers(base, c, limit_bits):
    """[base^c, base^(2c), base^(4c), ...] up to the first above limit_bits."""
    powers = [Integer(base) ** c]
    while powers[-1].bit_length() * 2 <= limit_bits + powers[0].bit_length():
        powers.append(powers[-1] * powers[-1])
    return powers


LEAF_BITS = 2048     # below this the leaves work on Python ints
LEAF_DIGITS = 600    # and int() reads a run of this many digits in one call


@functools.lru_cache(maxsize=None)
def _digit_table(base):
    """(k, base^k, the k-digit strings of 0 .. base^k - 1), with base^k near 4096."""
    k = 1
    while base ** (k + 1) <= 4096:
        k += 1
    table = [""]
    for _ in range(k):
        table = [high + d for high in table for d in DIGITS[:base]]
    return k, base**k, table


def _leaf_digits(value, base, width):
    """The digits of the int value, zero-padded to width (none for 0)."""
    _, unit, table = _digit_table(base)
    parts = []
    while value:
        value, d = divmod(value, unit)
        parts.append(table[d])
    return "".join(reversed(parts)).lstrip("0").rjust(width, "0")


def to_string(x, base=10):
    """The digits of x in base 2 to 36, lower case, with a "-" for a negative
    number and no prefix."""
    x, base = Integer(operator.index(x)), operator.index(base)
    if not 2 <= base <= 36:
        raise ValueError("base must be in 2 to 36")
    sign, x = ("-" if x.sign < 0 else ""), abs(x)
    if base == 10:
        return sign + str(x)
    if base in (2, 8, 16):   # whole bits per digit: int's writer is linear
        return sign + format(int(x), {2: "b", 8: "o", 16: "x"}[base])
    c = _chunk(base)
    powers = _powers(base, c, x.bit_length())
    parts = []

    def write(value, level, width):
        if level < 0 or value.bit_length() <= LEAF_BITS:
            parts.append(_leaf_digits(int(value), base, width))
            return
        if value < powers[level] and not width:
            write(value, level - 1, 0)
            return
        q, r = divmod(value, powers[level])
        write(q, level - 1, width and width - (c << level))
        write(r, level - 1, c << level)

    write(x, len(powers) - 1, 0)
    return sign + ("".join(parts).lstrip("0") or "0")


def from_string(text, base=10):
    """The value of digits in base 2 to 36 (either case), with an optional
    leading "-" or "+"; anything else is a ValueError."""
    base = operator.index(base)
    if not 2 <= base <= 36:
        raise ValueError("base must be in 2 to 36")
    body = text.strip()
    negative = body[:1] == "-"
    if body[:1] in "+-":
        body = body[1:]
    if not body or not set(body.lower()) <= set(DIGITS[:base]):
        raise ValueError(f"invalid digits for base {base}: {text!r}")
    if base & (base - 1) == 0:   # whole bits per digit: int's reader is linear
        value = Integer(int(body, base))
        return -value if negative else value
    c = _chunk(base)
    powers = _powers(base, c, len(body) * base.bit_length())

    def read(digits, level):
        if len(digits) <= max(c, LEAF_DIGITS):
            return Integer(int(digits, base))
        while level > 0 and (c << level) >= len(digits):
            level -= 1
        split = len(digits) - (c << level)
        return read(digits[:split], level) * powers[level] + read(digits[split:], level - 1)

    value = read(body, len(powers) - 1)
    return -value if negative else value
