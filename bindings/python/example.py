# SPDX-License-Identifier: MIT
"""A short tour of ostrevan from Python.

    OSTREVAN_LIBRARY=build/libostrevan.so python3 bindings/python/example.py

With --check, every result is also compared with Python's own int, and the
exit status tells whether they all agreed.
"""
import math
import sys

from ostrevan import Integer, factorial, from_string, is_probable_prime, next_prime, to_string, version

checking = "--check" in sys.argv[1:]
failures = 0


def show(label, value, expected):
    global failures
    note = ""
    if checking and int(value) != expected:
        failures += 1
        note = f"   <-- int says {expected}"
    print(f"{label:<24} {value}{note}")


print(f"ostrevan {version()}")

mersenne = Integer(2) ** 521 - 1
show("2^521 - 1", mersenne, 2**521 - 1)
show("isqrt(10^100)", (Integer(10) ** 100).isqrt(), math.isqrt(10**100))
show("3^(10^20) mod 2^127-1", pow(Integer(3), 10**20, 2**127 - 1), pow(3, 10**20, 2**127 - 1))

a = Integer("-123456789012345678901234567890")
b = Integer("0xDEADBEEF", 0)   # text, read as int reads it
show("a * b", a * b, int(a) * int(b))
show("a // b (floor)", a // b, int(a) // int(b))
show("a % b (floor)", a % b, int(a) % int(b))
q, r = a.tdivmod(b)        # the library's own division truncates
show("a / b (toward zero)", q, -(-int(a) // int(b)))
show("remainder", r, int(a) - int(q) * int(b))
show("a & b, two's complement", a & b, int(a) & int(b))
show("a >> 40", a >> 40, int(a) >> 40)
show("1/b mod 2^127-1", b.mod_inverse(2**127 - 1), pow(int(b), -1, 2**127 - 1))
show("gcd(a, 2^40 * 3^5)", a.gcd(2**40 * 3**5), math.gcd(int(a), 2**40 * 3**5))

product = Integer(1)
for k in range(2, 101):
    product *= k
show("100!", product, math.factorial(100))

show("100! by product tree", factorial(100), math.factorial(100))
pseudoprime = 3317044064679887385961981   # a strong pseudoprime to every base up to 37
show("is it prime? (Baillie-PSW)", is_probable_prime(pseudoprime), False)
show("next prime after 10^20", next_prime(10**20), 10**20 + 39)
in_base_36 = to_string(mersenne, 36)
print(f"{'2^521 - 1 in base 36':<24} {in_base_36[:40]}...")
show("read back from base 36", from_string(in_base_36, 36), 2**521 - 1)

raw = a.to_bytes(16, "little", signed=True)   # int's signature
print(f"{'a as bytes':<24} {raw.hex()} ({len(raw)} bytes)")
show("read back", Integer.from_bytes(raw, "little", signed=True), int(a))
print(f"{'hash(a) == hash(int(a))':<24} {hash(a) == hash(int(a))}")
print(f"{'a in hex':<24} {hex(a)}")
print(f"{'b formatted':<24} {b:,} {b:#x} {b:>14}")

try:
    a // 0
except ZeroDivisionError as error:
    print(f"{'a // 0':<24} ZeroDivisionError: {error}")

if checking:
    print("all results agree with int" if failures == 0 else f"{failures} results disagree with int")
sys.exit(1 if failures else 0)
