#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets under tests/fuzz/corpus/.

Each seed is one small file in the target's input format (see the comment at
the top of each *_fuzz.cpp).  The seeds cover the syntax and the edge cases
of the readers and one program per operation of the method-call target; the
fuzzer mutates from there.  Rerun after changing an input format:
    tests/fuzz/make-corpus.py
"""
import hashlib
import os
import random
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    directory = os.path.join(HERE, "corpus", target)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()[:16]
        with open(os.path.join(directory, name), "wb") as f:
            f.write(seed)
    print(f"{target}: {len(seeds)} seeds")


# Text reader: width byte (0 -> 1, 3 -> 2, 5 -> 4, 7 -> an odd width), flags
# byte (1 AllowNegative, 2 TwosComplement, 4 negative count, high nibble: how
# the flag words are padded), then the characters.
WIDTH_SELECTOR = {1: 0, 2: 3, 4: 5}


def text_seed(text, width=1, allow=False, twos=False, padding=0, odd=None):
    selector = 7 | (odd << 3) if odd is not None else WIDTH_SELECTOR[width]
    flags = (1 if allow else 0) | (2 if twos else 0) | (padding << 4)
    unit = "<B" if width == 1 else "<H" if width == 2 else "<I"
    body = b"".join(struct.pack(unit, c) for c in (text if isinstance(text, list) else [ord(ch) for ch in text]))
    return bytes([selector, flags]) + body


def text_seeds():
    cases = [
        ("0", False, False), ("000123", False, False), ("-45", True, False), ("-45", False, False),
        ("-0", True, False), ("-", True, False), ("$ff", False, False), ("0xFF", False, False),
        ("0XFF", False, False), ("-0x10", True, False), ("-0x0", True, False), ("$", False, False),
        ("0x", False, False), ("$FF", True, True), ("$FF", False, True), ("$0FF", False, True),
        ("$8", True, True), ("$80000000", True, True), ("$F00000000", True, True), ("-$1", True, True),
        ("12a", False, False), ("+1", False, False), ("4294967296", False, False),
        ("18446744073709551616", False, False), ("-340282366920938463463374607431768211455", True, False),
        ("0x1" + "0" * 40, False, False), ("$" + "F" * 33, True, True), ("0x" + "ffffffff" * 5, False, False),
        ("9" * 60, False, False), ("00000000000000000000000000001", False, False), ("x", False, False),
    ]
    seeds = [text_seed(t, 1, a, s) for t, a, s in cases]
    for width in (2, 4):
        for t, a, s in cases[::3]:
            seeds.append(text_seed(t, width, a, s, padding=width))
    seeds.append(text_seed([0x39, 0x0131], 2))            # a 16-bit code that is not a digit
    seeds.append(text_seed([0x31, 0x10000032], 4))        # a 32-bit code above the digits
    seeds.append(text_seed("99", odd=1))                  # width 3
    seeds.append(text_seed("123", allow=True, padding=1))
    seeds.append(text_seed("$-1", allow=True))
    return seeds


# Byte reader: flags byte (1 AllowNegative, high bits: padding), then the bytes.
def byte_seeds():
    strings = [
        [0x00], [0x00, 0x00], [0x7F], [0x80, 0x00], [0xFF], [0x80], [0x7F, 0xFF], [0x00, 0xFF],
        [0x00, 0x00, 0x00, 0x80], [0x00, 0x00, 0x00, 0x00, 0xFF], [0x00, 0x00, 0x00, 0x00, 0x01],
        [0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0], [0xFF] * 9, [0x00] * 8 + [0xFF], [0x01] + [0x00] * 15 + [0x80],
        [0xFF, 0xFF, 0xFF, 0x7F], [0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11],
        [0x00] * 12, [0xFF] * 12 + [0x7F], [0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF],
    ]
    seeds = []
    for i, s in enumerate(strings):
        seeds.append(bytes([1 | (i % 8) << 1]) + bytes(s))
        if s[-1] & 0x80:
            seeds.append(bytes([0]) + bytes(s))
    return seeds


# Method calls: each step is an operation byte (mod 56) and its operands.
LOAD_BYTES, LOAD_SHAPE, LOAD_CONSTANT, LOAD_MACHINE = 0, 1, 2, 3


def shape(dst, kind, k):
    return bytes([LOAD_SHAPE, dst, kind]) + struct.pack("<H", k)


def limb_runs(dst, negative, words):
    # kind 3: runs of limbs, each taken as a raw word (selector >= 128)
    body = bytes([LOAD_SHAPE, dst, 3 | (0x80 if negative else 0), 0, 0, len(words) - 1])
    for w in words:
        body += bytes([0x80]) + struct.pack("<I", w)
    return body


def program_seeds():
    big = limb_runs(3, False, [0xFFFFFFFF, 0x00000000, 0x80000000, 0x00000001, 0xFFFFFFFF, 0x12345678])
    neg = limb_runs(4, True, [0x00000001, 0xFFFFFFFF, 0xFFFFFFFF])
    setup = big + neg + shape(5, 1, 95)  # 2^95 - 1
    seeds = []
    for op in range(4, 56):
        # operands 3, 4, 5 and results into 0, 1, 2, then the same call with
        # its result slot on an operand
        args = bytes([3, 4, 5, 0, 1, 2, 0x81, 0x05, 0, 0, 0])
        seeds.append(setup + bytes([op]) + args)
        if op < 17:
            seeds.append(setup + bytes([op, 4, 3, 4, 3, 5, 2, 7]))
    seeds.append(setup + bytes([16, 3, 5, 3, 5]))                  # DivModU, dividend's slot as remainder
    # one slot for several results (a pick of 0xC0 or more keeps a repeated
    # slot), that slot holding the dividend: a small dividend, equal
    # magnitudes, a larger dividend; EGcd's three results in the receiver's
    # slot; DivModLimb's two in the receiver's
    seeds.append(setup + bytes([15, 5, 3, 5, 0xC5]))
    seeds.append(setup + bytes([15, 3, 3, 3, 0xC3]))
    seeds.append(setup + bytes([16, 3, 5, 3, 0xC3]))
    seeds.append(setup + bytes([26, 3, 5, 0, 3, 0xC3, 0xC3]))
    seeds.append(setup + bytes([45, 5, 5, 0x03, 0xC5]))
    seeds.append(shape(3, 0, 64) + bytes([LOAD_CONSTANT, 4, 2, 12, 3, 4, 3]))
    seeds.append(bytes([LOAD_MACHINE, 3, 4, 0xFF]) + struct.pack("<Q", 0xFFFFFFFC) + bytes([17, 3, 3, 0]))
    # a 16-limb radicand, runs of all-ones and zero limbs above mixed ones,
    # whose root the recursive square root got wrong
    limbs = [((i + 1) * 0x9E3779B9) & 0xFFFFFFFF for i in range(7)] + [0xFFFFFFFF] * 7 + [0, 1]
    seeds.append(limb_runs(3, False, limbs[::-1]) + bytes([24, 3, 0, 0]))
    # the one quotient outside IntLimb's range, which is refused: -2^31 by -1
    seeds.append(bytes([LOAD_MACHINE, 3, 1, 4, 51, 3, 0, 4]))
    rng = random.Random(58)
    for length in (24, 48, 96, 160, 240):
        for _ in range(3):
            seeds.append(bytes(rng.randrange(256) for _ in range(length)))
    return seeds


# Large kernels: an operation byte (0 product, 1 square, 2 division, 3 root,
# 4 writers, 5 reader), then for each operand a length index into that
# operation's table (a division: the divisor's, then the quotient's), and
# for each operand a fill byte and a 16-bit seed.  One seed per operation
# and fill, at lengths from the middle of the tables; the fuzzer reaches the
# other lengths by changing one byte.
def large_kernel_seeds():
    def fill(kind, seed=0x5EED):
        return bytes([kind]) + struct.pack("<H", seed)
    seeds = []
    for kind in (0, 1, 2, 3, 6):
        seeds.append(bytes([0, 17, 13]) + fill(kind) + fill(kind | 0x80))        # 360 by 104 limbs: Toom-3 over Karatsuba
        seeds.append(bytes([1, 26]) + fill(kind))                                 # a 1600-limb square (Toom-3)
        seeds.append(bytes([2, 13, 9]) + fill(kind) + fill(6) + fill(3))          # 384 limbs by 129: the recursive division
        seeds.append(bytes([3, 19]) + fill(kind))                                 # a 291-limb root
        seeds.append(bytes([4, 12]) + fill(kind | 0x80))                          # 120 limbs to text
        seeds.append(bytes([5, 13]) + fill(kind))                                 # 1153 digits
    return seeds


if __name__ == "__main__":
    write("text_reader", text_seeds())
    write("byte_reader", byte_seeds())
    write("method_calls", program_seeds())
    write("large_kernels", large_kernel_seeds())
