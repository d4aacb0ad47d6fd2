#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the performance report from the suite's result lines.

    make_report.py META RESULTS... --out=REPORT.md --images=DIR [--gnuplot=PATH]

META holds key=value lines about the run (machine, versions, settings).
Each RESULTS file holds tab-separated lines: operation, size, library,
status (ok, skipped, n/a, unavailable, wrong), nanoseconds per call, note.
Writes the Markdown report with one table per operation (time per call and
the ratio to GMP) and one log-log plot per operation as PNG, drawn by gnuplot.
"""
import os
import subprocess
import sys

LIBRARIES = [
    ("gmp", "GMP"),
    ("ostrevan", "ostrevan"),
    ("tommath", "libtommath"),
    ("boost", "Boost cpp_int"),
    ("openssl", "OpenSSL BIGNUM"),
    ("python", "Python int"),
    ("java", "Java BigInteger"),
]

# One colour per library in every plot, whichever libraries a plot leaves out.
COLOURS = {
    "gmp": "#9400d3",
    "ostrevan": "#009e73",
    "tommath": "#56b4e9",
    "boost": "#e69f00",
    "openssl": "#d4b000",
    "python": "#0072b2",
    "java": "#e51e10",
}

OPERATIONS = [
    ("mul", "Multiplication", "n × n limbs", "limbs", "GMP `mpz_mul`; ostrevan `Mul`; `mp_mul`; `a * b`; `BN_mul`; `a * b`; `multiply`"),
    ("sqr", "Squaring", "an n-limb number times itself", "limbs",
     "GMP `mpz_mul(r, a, a)`; ostrevan `Mul(a, a)`; `mp_sqr`; `a * a`; `BN_sqr`; `a * a`; `a.multiply(a)`"),
    ("add", "Addition", "n + n limbs", "limbs", "`mpz_add`; `Add`; `mp_add`; `a + b`; `BN_add`; `a + b`; `add`"),
    ("divrem", "Division with remainder", "2n limbs by n limbs, quotient and remainder", "limbs",
     "`mpz_tdiv_qr`; `DivMod`; `mp_div`; `divide_qr`; `BN_div`; `divmod`; `divideAndRemainder`"),
    ("todec", "Decimal output", "an n-limb number to decimal text", "limbs",
     "`mpz_get_str`; `ToDec` (buffer sized from the digit bound, one call); `mp_to_radix`; `str()`; `BN_bn2dec`; `str`; `toString`"),
    ("fromdec", "Decimal input", "the decimal text of an n-limb number (about 9.63 n digits) to a number", "limbs",
     "`mpz_set_str`; `BigNumberFromPChar`; `mp_read_radix`; `assign`; `BN_dec2bn`; `int`; `new BigInteger`"),
    ("sqrt", "Square root", "integer square root of a 2n-limb number", "limbs",
     "`mpz_sqrt`; `Sqrt`; `mp_sqrt`; `sqrt`; (OpenSSL has none); `math.isqrt`; `sqrt`"),
    ("gcd", "Greatest common divisor", "of two n-limb numbers", "limbs",
     "`mpz_gcd`; `Gcd`; `mp_gcd`; `gcd`; `BN_gcd`; `math.gcd`; `gcd`"),
    ("egcd", "Extended Euclid", "gcd and both cofactors of two n-limb numbers", "limbs",
     "`mpz_gcdext`; `EGcd`; `mp_exteuclid`; (Boost, OpenSSL, Python and Java have none)"),
    ("modinv", "Modular inverse", "an n-limb number modulo an odd n-limb modulus", "limbs",
     "`mpz_invert`; `ModInverse`; `mp_invmod`; (Boost has none); `BN_mod_inverse`; `pow(a, -1, m)`; `modInverse`"),
    ("modpow", "Modular power", "k-bit odd modulus, k-bit exponent, base below the modulus", "modulus bits",
     "`mpz_powm`; `ModPow`; `mp_exptmod`; `powm`; `BN_mod_exp`; `pow(a, e, m)`; `modPow`"),
    ("modpoweven", "Modular power, even modulus", "k-bit modulus twice an odd number, k-bit exponent, base below the modulus",
     "modulus bits", "`mpz_powm`; `ModPow`; `mp_exptmod`; `powm`; `BN_mod_exp`; `pow(a, e, m)`; `modPow`"),
]

# The operations sized in bits of the modulus rather than in limbs.
BIT_SIZED = ("modpow", "modpoweven")


def read_meta(path):
    meta = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                meta[key] = value
    return meta


def read_results(paths):
    cells = {}
    for path in paths:
        if not os.path.exists(path):
            continue
        with open(path) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) < 5:
                    continue
                op, size, library, status, ns = parts[:5]
                note = parts[5] if len(parts) > 5 else ""
                cells[(op, int(size), library)] = (status, float(ns), note)
    return cells


def duration(ns):
    # 999.7 ns rounds to three digits as 1e+03: such a time is written 1 µs
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= 0.9995 * scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def ratio(value):
    if value >= 100:
        return "%.0f×" % value
    if value >= 10:
        return "%.1f×" % value
    return "%.2f×" % value


def cell_text(cell, reference_ns):
    if cell is None:
        return "—"
    status, ns, note = cell
    if status == "ok":
        text = duration(ns)
        if reference_ns:
            text += " (%s)" % ratio(ns / reference_ns)
        if note == "one call":
            text += ", one call"
        return text
    if status == "skipped":
        predicted = note.split("about ", 1)[1].split(" a call")[0] if "about " in note else ""
        return "skipped (too slow%s)" % (": ~" + predicted + " predicted" if predicted else "")
    if status == "n/a":
        return "not offered"
    if status == "wrong":
        return "**wrong result**"
    return "not available"


def libraries_present(cells):
    present = {library for (_, _, library) in cells}
    return [(key, name) for key, name in LIBRARIES if key in present]


def plot(op, title, axis, sizes, cells, libraries, images, gnuplot, work):
    data = os.path.join(work, op + ".dat")
    with open(data, "w") as f:
        for size in sizes:
            row = [str(size)]
            for key, _ in libraries:
                cell = cells.get((op, size, key))
                row.append("%.6g" % (cell[1] * 1e-9) if cell and cell[0] == "ok" else "?")
            f.write(" ".join(row) + "\n")
    png = os.path.join(images, op + ".png")
    styles = []
    for column, (key, name) in enumerate(libraries, start=2):
        if not any(cells.get((op, size, key), ("",))[0] == "ok" for size in sizes):
            continue  # nothing to draw, e.g. an operation the library lacks
        width = 3 if name == "ostrevan" else 1.5
        styles.append("'%s' using 1:%d with linespoints lw %g lc rgb '%s' pt %d title '%s' noenhanced"
                      % (data, column, width, COLOURS[key], column - 1, name))
    script = "\n".join([
        "set terminal pngcairo size 900,560 font 'sans,10'",
        "set output '%s'" % png,
        "set datafile missing '?'",
        "set logscale xy",
        "set xrange [%g:%g]" % (sizes[0] / 1.5, sizes[-1] * 1.5),
        "set xtics (%s)" % ", ".join("'%d' %d" % (s, s) for s in sizes) if op in BIT_SIZED else "",
        "set format y '10^{%L}'",
        "set title '%s: seconds per call (log-log)' noenhanced" % title,
        "set xlabel '%s'" % axis,
        "set ylabel 'seconds per call'",
        "set key top left",
        "set grid",
        "plot " + ", \\\n     ".join(styles),
        "",
    ])
    subprocess.run([gnuplot], input=script, text=True, check=True)
    return png


def write_32bit_section(w, table_path, meta, wine_paths):
    """The 32-bit builds: bench/bench32's table of ratios to GMP's i386 build."""
    with open(table_path) as f:
        table = f.read().strip()
    w("## The 32-bit builds")
    w("")
    w("Linux i386: the library built with `-m32` (`cmake/linux-i386.cmake`) beside Debian's i386 build of "
      "GMP (`libgmp-dev:i386`), both loaded by one 32-bit `ostrevan_bench` (Google Benchmark, "
      "`libbenchmark-dev:i386`) on the same operands. Each cell is the ratio of ostrevan's time to GMP's "
      "(lower is better), %s. Rows: `Mul` n × n limbs, `Square`, `DivMod` 2n by n limbs, `ToDec` and "
      "`FromDec` an n-limb number to and from decimal text, `SqrtOfLimbs` the root of an n-limb number, "
      "`ModPow` with a k-bit odd modulus and exponent. The 32-bit rows (products, the long division's "
      "subtracting row, the carry chains, the one-limb division) are mul/adc and divl assembly that needs "
      "nothing beyond the i386 instruction set." % (
          "the median of 3 runs" if meta.get("mode") != "quick" else "one short run (quick mode)"))
    w("")
    w(table)
    w("")
    w("Reproduce with `bench/bench32` (5 runs a cell) or `bench/bench32 --quick`.")
    w("")
    if wine_paths:
        write_wine_table(w, wine_paths)
    else:
        w("The Windows x86 DLL (mingw-w64 i686) runs the same rows from the same source; this run had no "
          "mingw-w64 and Wine to time it (`scripts/test-windows.sh` installs both).")
        w("")


def read_timing(path):
    """dll_timing's lines: (op, limbs) -> (median ns, spread)."""
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4 and parts[1].isdigit():
                rows[(parts[0], int(parts[1]))] = (float(parts[2]), float(parts[3]))
    return rows


def write_wine_table(w, paths):
    """The Windows x86 DLL under Wine, two runs, beside the Linux i386 library."""
    linux, first, second = (read_timing(p) for p in paths)
    w("The Windows x86 DLL (mingw-w64 i686, the same rows from the same source) has no GMP beside it, so it "
      "is timed against the Linux i386 library instead: one plain C host (`bench/dll_timing.c`, medians of "
      "5 rounds) built for both, run natively and twice under Wine. Each Wine cell gives the time per call, "
      "its ratio to the Linux library's and the spread of its rounds ((slowest − fastest) / median). From 256 "
      "limbs on, Wine's times have kept within a few per cent of the Linux library's and of each other; at 16 "
      "limbs every call also pays for Wine's heap (the result's allocation and release), and in trial runs the "
      "16-limb product moved by up to a third from one run to the next: the short sizes measure Wine more "
      "than the library, so no table of ratios to GMP is made for the DLL.")
    w("")
    w("| operation | limbs | Linux i386 | Wine, first run | Wine, second run |")
    w("|---|---:|---:|---:|---:|")
    for key in linux:
        ns = linux[key][0]
        cells = []
        for run in (first, second):
            if key in run:
                t, spread = run[key]
                cells.append("%s (%.2f×, spread %.0f%%)" % (duration(t), t / ns, 100 * spread))
            else:
                cells.append("—")
        w("| %s | %d | %s | %s |" % (key[0], key[1], duration(ns), " | ".join(cells)))
    w("")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--"))
    meta = read_meta(args[0])
    cells = read_results(args[1:])
    out = options["out"]
    images = options["images"]
    gnuplot = options.get("gnuplot", "gnuplot")
    work = options.get("work", images)
    os.makedirs(images, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    libraries = libraries_present(cells)
    image_prefix = os.path.relpath(images, os.path.dirname(os.path.abspath(out)))

    lines = []
    w = lines.append
    w("# Performance")
    w("")
    w("ostrevan beside GMP, libtommath, Boost.Multiprecision `cpp_int`, OpenSSL `BIGNUM`, Python's `int` and "
      "Java's `BigInteger`, measured in one run on the same operands. Every table gives the CPU time per call "
      "and, in brackets, its ratio to GMP's time (2× means twice as slow as GMP). Sizes are in 32-bit limbs "
      "(the modular power: bits of the modulus).")
    w("")
    if meta.get("mode") == "quick":
        w("**This is a quick run** (`bench/report --quick`): reduced sizes, short timings; the full report comes "
          "from `bench/report`.")
        w("")
    w("Reproduce with one command: `bench/report` (installs what it needs, builds in Release, runs everything, "
      "rewrites this file and the plots); `bench/report --quick` finishes in under two minutes.")
    w("")

    # Where ostrevan stands: its ratio to GMP at a few sizes of every operation.
    if any(k == "ostrevan" for k, _ in libraries):
        w("## ostrevan at a glance")
        w("")
        w("Ratio of ostrevan's time to GMP's (lower is better), at the smallest size, at 32 and 1024 limbs, "
          "and at the largest size ostrevan finished (the modular powers are sized in bits of the modulus: "
          "1024 bits are 32 limbs).")
        w("")
        w("| operation | smallest | 32 limbs | 1024 limbs | largest finished |")
        w("|---|---|---|---|---|")
        for op, title, _, _, _ in OPERATIONS:
            sizes = sorted({s for (o, s, _) in cells if o == op})
            if not sizes:
                continue

            def at(size, op):
                ours, ref = cells.get((op, size, "ostrevan")), cells.get((op, size, "gmp"))
                if ours and ref and ours[0] == "ok" and ref[0] == "ok" and ref[1] > 0:
                    unit = " bits" if op in BIT_SIZED else ""
                    return "%s at %d%s" % (ratio(ours[1] / ref[1]), size, unit)
                return cell_text(ours, None) if ours else "—"

            finished = [s for s in sizes if cells.get((op, s, "ostrevan"), ("",))[0] == "ok"]
            if op in BIT_SIZED:
                # sized in bits of the modulus: 1024 bits is 32 limbs, 32768 bits 1024
                picks = [sizes[0], 1024 if 1024 in sizes else None, 32768 if 32768 in sizes else None,
                         finished[-1] if finished else None]
            else:
                picks = [sizes[0], 32 if 32 in sizes else None, 1024 if 1024 in sizes else None,
                         finished[-1] if finished else None]
            w("| %s | %s |" % (title, " | ".join(at(s, op) if s else "—" for s in picks)))
        w("")

    for op, title, what, axis, calls in OPERATIONS:
        sizes = sorted({s for (o, s, _) in cells if o == op})
        if not sizes:
            continue
        w("## %s: %s" % (title, what))
        w("")
        w("Calls, in column order: %s." % calls)
        w("")
        w("| %s | %s |" % ("bits" if op in BIT_SIZED else "n", " | ".join(name for _, name in libraries)))
        w("|---|" + "---|" * len(libraries))
        for size in sizes:
            ref = cells.get((op, size, "gmp"))
            ref_ns = ref[1] if ref and ref[0] == "ok" and ref[1] > 0 else None
            row = []
            for key, _ in libraries:
                cell = cells.get((op, size, key))
                row.append(cell_text(cell, ref_ns if key != "gmp" else None))
            w("| %d | %s |" % (size, " | ".join(row)))
        w("")
        png = plot(op, title, axis, sizes, cells, libraries, images, gnuplot, work)
        w("![%s, time per call against size](%s/%s)" % (title, image_prefix, os.path.basename(png)))
        w("")

    if options.get("bench32"):
        wine = options["wine32"].split(",") if options.get("wine32") else None
        write_32bit_section(w, options["bench32"], meta, wine)

    w("## How it was measured")
    w("")
    w("- Machine: %s; %s cores, %s hardware threads; %s of memory; %s." % (
        meta.get("cpu", "?"), meta.get("cores", "?"), meta.get("threads", "?"), meta.get("memory", "?"),
        meta.get("os", "?")))
    if meta.get("shared") == "yes":
        w("- The machine was shared with other work while the benchmarks ran (load average %s at the start, "
          "%s at the end): all timings are single-threaded CPU times, which contention distorts less than wall "
          "time, but caches and memory bandwidth were shared, so read the ratios as accurate to some ten per cent "
          "and the absolute times as indicative." % (meta.get("load_start", "?"), meta.get("load_end", "?")))
    w("- Compiler: %s, Release build (`-O3`); ostrevan revision %s%s." % (
        meta.get("compiler", "?"), meta.get("revision", "?"),
        " with uncommitted changes" if meta.get("dirty") == "yes" else ""))
    w("- Peers: %s." % meta.get("versions", "?"))
    w("- Run: %s, %s mode; minimum timing %s s a cell; a call predicted to take more than %s s is skipped; "
      "the whole run took %s." % (meta.get("date", "?"), meta.get("mode", "?"), meta.get("min_time", "?"),
                                  meta.get("limit", "?"), meta.get("elapsed", "?")))
    w("- Harness: Google Benchmark (`bench/suite/`, executable `ostrevan_suite`), one adapter per library "
      "behind one interface. ostrevan is loaded with `dlopen` and called through the method table of its "
      "numbers, storing into a reused result slot (so every call also releases the previous result); the "
      "C and C++ peers write into destinations made once and reused, as their users write them. Python and "
      "Java are timed by companion scripts (`peer.py`, `Peer.java`) the same way: CPU time of batches of calls "
      "grown until one batch lasts the minimum time (the earlier batches also warm up Java's JIT).")
    w("- Operands come from a fixed seed, the same for every library and every run: uniformly random limbs "
      "with a non-zero top limb; the modulus has its top bit set and is odd (twice an odd number in the "
      "even-modulus rows), the exponent has the modulus's size, the base is reduced below the modulus.")
    w("- Before a cell is timed, one call is made and its result compared with GMP's (the companions compare "
      "a SHA-256 digest of it); a mismatch is reported as **wrong result** and not timed. A library whose "
      "call fails is marked *not available*; an operation a library lacks is *not offered*.")
    w("- Skips: the time of each size is predicted from the two smaller sizes measured (their local growth "
      "exponent, between 1 and 3.2), and a size predicted above the limit (for the modular powers five "
      "times the limit) is marked *skipped (too slow)*, with the prediction. A first call that itself exceeds the limit is kept as the measurement "
      "(*one call*).")
    w("")
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
