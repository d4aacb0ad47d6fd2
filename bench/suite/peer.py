#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times Python's int on the cases that ostrevan_suite --dump writes, the way
the suite times its libraries: one checked call (its result's digest must be
GMP's), then batches of calls grown until one lasts --min-time seconds of CPU
time, the last batch giving the time per call.  A size whose call is predicted
above --limit seconds (growth exponent of the two sizes below it) is skipped.

    peer.py CASES OUT [--min-time=S] [--limit=S]
"""
import hashlib
import math
import sys
import time
import timeit

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

# The statement each operation times, and how its result is written for the digest.
STATEMENTS = {
    "mul": "a * b",
    "sqr": "a * a",
    "add": "a + b",
    "divrem": "divmod(a, b)",
    "todec": "str(a)",
    "fromdec": "int(text)",
    "sqrt": "isqrt(a)",
    "gcd": "gcd(a, b)",
    "modinv": "pow(a, -1, b)",
    "modpow": "pow(a, b, m)",
    "modpoweven": "pow(a, b, m)",
}


def canonical(value):
    if isinstance(value, str):
        return value
    if isinstance(value, tuple):
        return ",".join(canonical(v) for v in value)
    return ("-" if value < 0 else "") + format(abs(value), "x")


def predict(measured, size):
    """Seconds a call at size, from the measured smaller sizes (as the suite does)."""
    if not measured:
        return 0.0
    sizes = sorted(measured)
    last = sizes[-1]
    exponent = 2.0
    if len(sizes) >= 2:
        before = sizes[-2]
        exponent = math.log(measured[last] / measured[before]) / math.log(last / before)
        exponent = min(3.2, max(1.0, exponent))
    return measured[last] * (size / last) ** exponent


def seconds_text(s):
    return "%.0f s" % s if s >= 100 else "%.2g s" % s


def time_case(env, statement, min_time):
    timer = timeit.Timer(statement, timer=time.process_time, globals=env)
    iterations = 1
    while True:
        elapsed = timer.timeit(iterations)
        if elapsed >= min_time or iterations >= 1_000_000_000:
            return elapsed / iterations
        grow = 10 if elapsed <= 0 else min(10.0, max(1.4 * min_time / elapsed, 1.2))
        iterations = max(iterations + 1, int(iterations * grow))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--"))
    min_time = float(options.get("min-time", "0.5"))
    limit = float(options.get("limit", "3"))
    cases, out_path = args
    history, skipped = {}, set()
    with open(cases) as lines, open(out_path, "w") as out:
        for line in lines:
            fields = line.split()
            op, size, digest, operands = fields[0], int(fields[1]), fields[2], fields[3:]
            if op not in STATEMENTS:  # an operation Python's int does not offer
                continue
            measured = history.setdefault(op, {})

            def report(status, ns=0.0, note=""):
                out.write("%s\t%d\tpython\t%s\t%.6g\t%s\n" % (op, size, status, ns, note))
                out.flush()

            predicted = predict(measured, size)
            if op in skipped or predicted > limit:
                skipped.add(op)
                report("skipped", note="skipped (too slow: about %s a call predicted)" % seconds_text(predicted))
                continue
            env = {"isqrt": math.isqrt, "gcd": math.gcd}
            if op == "fromdec":
                env["text"] = operands[0]
            else:
                for name, hex_text in zip("abm", operands):
                    env[name] = int(hex_text, 16)
            start = time.process_time()
            value = eval(STATEMENTS[op], env)
            first = time.process_time() - start
            if hashlib.sha256(canonical(value).encode()).hexdigest() != digest:
                report("wrong", note="wrong result")
                continue
            measured[size] = max(first, 1e-9)
            if first > limit:
                report("ok", first * 1e9, "one call")
                continue
            per_call = time_case(env, STATEMENTS[op], min_time)
            measured[size] = max(per_call, 1e-9)
            report("ok", per_call * 1e9)
            print("%-10s %8d python %14.0f ns" % (op, size, per_call * 1e9), flush=True)


if __name__ == "__main__":
    main()
