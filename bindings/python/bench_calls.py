#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Time per call of Integer's operations on one-limb and 16-limb operands.

    OSTREVAN_LIBRARY=build/x64/libostrevan.so /usr/bin/python3 bindings/python/bench_calls.py [DIR]

DIR is a folder to import ostrevan from (another version of the binding, to
compare); by default the package beside this script.  Each time includes
building the result and collecting it.
"""
import os
import sys
import timeit

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
from ostrevan import Integer  # noqa: E402

CASES = ["a + b", "a - b", "a * b", "a // b", "a % b", "a & b", "-a", "abs(a)", "a << 3", "a >> 3",
         "a < b", "a == b", "a + 1", "Integer(12345)", "int(a)", "str(a)", "pow(a, 3)"]


def main():
    sizes = {"1 limb": (Integer(3000000001), Integer(123457)),
             "16 limbs": (Integer(3**320), Integer(7**100))}
    print(f"{'operation':<16}" + "".join(f"{name:>12}" for name in sizes) + "   (ns per call)")
    for case in CASES:
        row = f"{case:<16}"
        for a, b in sizes.values():
            timer = timeit.Timer(case, globals={"a": a, "b": b, "Integer": Integer})
            number, _ = timer.autorange()
            best = min(timer.repeat(5, number)) / number
            row += f"{best * 1e9:>12.0f}"
        print(row)


if __name__ == "__main__":
    main()
