// SPDX-License-Identifier: MIT
using System;
using System.Collections.Generic;
using System.Numerics;
using NUnit.Framework;

namespace Ostrevan.Tests
{
    // Operands for the checks against BigInteger: the edges of the machine
    // words and of the limbs, and carry-hostile random numbers (long runs of
    // all-ones and all-zero limbs) of either sign.  The seed is fixed unless
    // OSTREVAN_SEED gives one; every failure names it.
    internal static class Values
    {
        internal static readonly int Seed = ReadSeed();

        static int ReadSeed()
        {
            string text = Environment.GetEnvironmentVariable("OSTREVAN_SEED");
            int seed;
            return text != null && int.TryParse(text, out seed) ? seed : 20270102;
        }

        internal static List<BigInteger> Edges()
        {
            var values = new List<BigInteger>();
            foreach (int bits in new[] { 0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 95, 96, 127, 128, 200 })
            {
                BigInteger power = BigInteger.One << bits;
                values.Add(power);
                values.Add(power - 1);
                values.Add(-power);
                values.Add(-(power - 1));
                values.Add(power + 1);
                values.Add(-(power + 1));
            }
            values.Add(new BigInteger(long.MinValue));
            values.Add(new BigInteger(ulong.MaxValue));
            values.Add(new BigInteger(10));
            values.Add(new BigInteger(-7));
            return values;
        }

        internal static List<BigInteger> Random(Random random, int count, int maxLimbs)
        {
            var values = new List<BigInteger>();
            for (int i = 0; i < count; ++i) values.Add(Random(random, 1 + random.Next(maxLimbs)));
            return values;
        }

        internal static BigInteger Random(Random random, int limbs)
        {
            var bytes = new byte[4 * limbs + 1]; // the last byte keeps it non-negative
            for (int i = 0; i < limbs; ++i)
            {
                uint limb;
                switch (random.Next(4))
                {
                    case 0: limb = 0; break;
                    case 1: limb = uint.MaxValue; break;
                    default: limb = (uint)random.Next() ^ ((uint)random.Next() << 16); break;
                }
                BitConverter.GetBytes(limb).CopyTo(bytes, 4 * i);
            }
            var value = new BigInteger(bytes);
            return random.Next(2) == 0 ? value : -value;
        }

        // Mono's BigInteger shifts some negative numbers wrongly (-(2^64 - 1) >> 32
        // gives 0), so the floor comes from its division instead.
        internal static BigInteger FloorShift(BigInteger value, int shift)
        {
            if (shift < 0) return value << -shift;
            BigInteger remainder;
            BigInteger quotient = BigInteger.DivRem(value, BigInteger.One << shift, out remainder);
            return remainder.Sign < 0 ? quotient - 1 : quotient;
        }

        // The nearest double, ties to even, from the bits; Mono's BigInteger
        // truncates instead (2^63 - 1 gives 2^63 - 1024).
        internal static double NearestDouble(BigInteger value)
        {
            BigInteger magnitude = BigInteger.Abs(value);
            int length = 0;
            while ((BigInteger.One << length) <= magnitude) ++length;
            int shift = Math.Max(0, length - 53);
            BigInteger kept = magnitude >> shift, dropped = magnitude - (kept << shift);
            if (shift > 0)
            {
                BigInteger half = BigInteger.One << (shift - 1);
                if (dropped > half || (dropped == half && !kept.IsEven)) kept += 1;
            }
            double result = (double)(ulong)kept * Math.Pow(2, shift);
            return value.Sign < 0 ? -result : result;
        }

        internal static string Describe(string what, params BigInteger[] operands)
        {
            var parts = new List<string>();
            foreach (BigInteger operand in operands)
                parts.Add((operand.Sign < 0 ? "-0x" : "0x") + BigInteger.Abs(operand).ToString("X").TrimStart('0'));
            return string.Format("{0} of {1} (seed {2})", what, string.Join(", ", parts.ToArray()), Seed);
        }

        // The checks of two operands that every test of them runs: the sum,
        // difference and product, the bit operations, the gcd, the order and,
        // for a divisor that is not zero, the division with its remainder.
        internal static void SameBinary(BigInteger a, BigInteger b, OstrevanInteger x, OstrevanInteger y)
        {
            Same(a + b, x + y, "+", a, b);
            Same(a - b, x - y, "-", a, b);
            Same(a * b, x * y, "*", a, b);
            Same(a & b, x & y, "&", a, b);
            Same(a | b, x | y, "|", a, b);
            Same(a ^ b, x ^ y, "^", a, b);
            Same(BigInteger.GreatestCommonDivisor(a, b), OstrevanInteger.GreatestCommonDivisor(x, y), "Gcd", a, b);
            string order = Describe("order", a, b);
            Assert.AreEqual(a.CompareTo(b), x.CompareTo(y), order);
            Assert.AreEqual(a == b, x == y, order);
            if (b.IsZero) return;
            BigInteger remainder;
            OstrevanInteger rest;
            Same(BigInteger.DivRem(a, b, out remainder), OstrevanInteger.DivRem(x, y, out rest), "DivRem", a, b);
            Same(remainder, rest, "DivRem's remainder", a, b);
        }

        internal static void Same(BigInteger expected, OstrevanInteger actual, string what, params BigInteger[] operands)
        {
            BigInteger got = (BigInteger)actual;
            if (got != expected)
                Assert.Fail("{0}: expected {1}, got {2}", Describe(what, operands), expected, got);
        }
    }
}
