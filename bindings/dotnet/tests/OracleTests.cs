// SPDX-License-Identifier: MIT
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Numerics;
using NUnit.Framework;

namespace Ostrevan.Tests
{
    // Every operator and conversion against System.Numerics.BigInteger, whose
    // conventions the struct follows.
    [TestFixture]
    public class OracleTests
    {
        static List<BigInteger> Operands()
        {
            var values = Values.Edges();
            values.AddRange(Values.Random(new Random(Values.Seed), 40, 12));
            return values;
        }

        static void Ignore(OstrevanInteger value) { }

        [Test]
        public void BinaryOperatorsMatchBigInteger()
        {
            var values = Operands();
            var numbers = values.ConvertAll(v => (OstrevanInteger)v);
            for (int i = 0; i < values.Count; ++i)
            for (int j = 0; j < values.Count; ++j)
            {
                BigInteger a = values[i], b = values[j];
                OstrevanInteger x = numbers[i], y = numbers[j]; // the same object on both sides when i == j
                Values.SameBinary(a, b, x, y);
                Values.Same(BigInteger.Min(a, b), OstrevanInteger.Min(x, y), "Min", a, b);
                Values.Same(BigInteger.Max(a, b), OstrevanInteger.Max(x, y), "Max", a, b);
                string order = Values.Describe("order", a, b);
                Assert.AreEqual(a != b, x != y, order);
                Assert.AreEqual(a < b, x < y, order);
                Assert.AreEqual(a <= b, x <= y, order);
                Assert.AreEqual(a > b, x > y, order);
                Assert.AreEqual(a >= b, x >= y, order);
                Assert.AreEqual(a.Equals(b), x.Equals((object)y), order);
                if (b.IsZero)
                {
                    Assert.Catch<DivideByZeroException>(() => Ignore(x / y));
                    Assert.Catch<DivideByZeroException>(() => Ignore(x % y));
                    continue;
                }
                Values.Same(a / b, x / y, "/", a, b);
                Values.Same(a % b, x % y, "%", a, b);
            }
        }

        [Test]
        public void UnaryOperatorsAndQueriesMatchBigInteger()
        {
            foreach (BigInteger a in Operands())
            {
                OstrevanInteger x = (OstrevanInteger)a;
                Values.Same(-a, -x, "-", a);
                Values.Same(a, +x, "+", a);
                Values.Same(~a, ~x, "~", a);
                OstrevanInteger up = x, down = x;
                Values.Same(a + 1, ++up, "++", a);
                Values.Same(a - 1, --down, "--", a);
                Values.Same(BigInteger.Abs(a), OstrevanInteger.Abs(x), "Abs", a);
                string what = Values.Describe("queries", a);
                Assert.AreEqual(a.Sign, x.Sign, what);
                Assert.AreEqual(a.IsZero, x.IsZero, what);
                Assert.AreEqual(a.IsOne, x.IsOne, what);
                Assert.AreEqual(a.IsEven, x.IsEven, what);
                Assert.AreEqual(a.IsPowerOfTwo, x.IsPowerOfTwo, what);
                // equal numbers built apart hash alike
                Assert.AreEqual(x.GetHashCode(), OstrevanInteger.Parse(a.ToString()).GetHashCode(), what);
                if (a.Sign >= 0)
                {
                    BigInteger root = (BigInteger)OstrevanInteger.Sqrt(x);
                    Assert.IsTrue(root * root <= a && (root + 1) * (root + 1) > a, Values.Describe("Sqrt", a));
                }
            }
        }

        [Test]
        public void ShiftsMatchBigInteger()
        {
            int[] shifts = { 0, 1, 5, 31, 32, 33, 63, 64, 65, 100, 1000, -1, -32, -33, -100 };
            foreach (BigInteger a in Operands())
            {
                OstrevanInteger x = (OstrevanInteger)a;
                foreach (int shift in shifts)
                {
                    Values.Same(Values.FloorShift(a, -shift), x << shift, "<< " + shift, a);
                    Values.Same(Values.FloorShift(a, shift), x >> shift, ">> " + shift, a);
                }
                Values.Same(a.Sign < 0 ? BigInteger.MinusOne : BigInteger.Zero, x >> int.MaxValue, ">> int.MaxValue", a);
            }
            Values.Same(BigInteger.Zero, OstrevanInteger.Zero << int.MaxValue, "0 << int.MaxValue");
            Values.Same(BigInteger.Zero, OstrevanInteger.Zero >> int.MinValue, "0 >> int.MinValue");
        }

        [Test]
        public void PowersMatchBigInteger()
        {
            var random = new Random(Values.Seed);
            var values = Operands();
            foreach (BigInteger a in values)
            {
                OstrevanInteger x = (OstrevanInteger)a;
                foreach (int e in new[] { 0, 1, 2, 3, 7 })
                    Values.Same(BigInteger.Pow(a, e), OstrevanInteger.Pow(x, e), "Pow " + e, a);
                foreach (BigInteger e in new[] { BigInteger.Zero, BigInteger.One, new BigInteger(2), Values.Random(random, 3) })
                foreach (BigInteger m in new[] { BigInteger.One, BigInteger.MinusOne, new BigInteger(-97), values[random.Next(values.Count)] })
                {
                    if (m.IsZero) continue;
                    BigInteger exponent = BigInteger.Abs(e);
                    Values.Same(BigInteger.ModPow(a, exponent, m),
                                OstrevanInteger.ModPow(x, (OstrevanInteger)exponent, (OstrevanInteger)m), "ModPow", a, exponent, m);
                }
            }
            foreach (int b in new[] { 0, 1, -1 })
                Values.Same(b, OstrevanInteger.Pow(b, int.MaxValue), "Pow int.MaxValue", b);
            Assert.Catch<ArgumentOutOfRangeException>(() => OstrevanInteger.Pow(2, -1));
            Assert.Catch<ArgumentOutOfRangeException>(() => OstrevanInteger.ModPow(2, -1, 5));
            Assert.Catch<DivideByZeroException>(() => OstrevanInteger.ModPow(2, 3, 0));
        }

        [Test]
        public void ConversionsMatchBigInteger()
        {
            var random = new Random(Values.Seed);
            foreach (BigInteger a in Operands())
            {
                OstrevanInteger x = (OstrevanInteger)a;
                string what = Values.Describe("conversion", a);
                CollectionAssert.AreEqual(a.ToByteArray(), x.ToByteArray(), what);
                Values.Same(a, new OstrevanInteger(a.ToByteArray()), "from bytes", a);
                Converts(a, () => (long)a, () => (long)x, what);
                Converts(a, () => (ulong)a, () => (ulong)x, what);
                Converts(a, () => (int)a, () => (int)x, what);
                Converts(a, () => (uint)a, () => (uint)x, what);
                Assert.AreEqual(Values.NearestDouble(a), (double)x, what);
                double d = (double)a * (random.NextDouble() + 0.5);
                Values.Same(new BigInteger(d), (OstrevanInteger)d, "from double " + d.ToString("R"), a);
                if (a >= long.MinValue && a <= long.MaxValue) Values.Same(a, (long)a, "from long", a);
                if (a.Sign >= 0 && a <= ulong.MaxValue) Values.Same(a, (ulong)a, "from ulong", a);
            }
            foreach (double d in new[] { 0.0, -0.0, 0.5, -0.999, 1e-300, 4.9e-324, 1.5, -2.5, 9007199254740993.0, 1e308, -double.MaxValue })
                Values.Same(new BigInteger(d), (OstrevanInteger)d, "from double " + d.ToString("R"));
            foreach (double d in new[] { double.NaN, double.PositiveInfinity, double.NegativeInfinity })
                Assert.Catch<OverflowException>(() => Ignore((OstrevanInteger)d));
            Assert.AreEqual(double.PositiveInfinity, (double)(OstrevanInteger.One << 1024));
            Assert.AreEqual(double.NegativeInfinity, (double)-(OstrevanInteger.One << 2000));
            Assert.AreEqual(double.MaxValue, (double)((OstrevanInteger.One << 1024) - (OstrevanInteger.One << 970) - 1));
        }

        // The conversion either gives BigInteger's value or, where BigInteger
        // overflows, overflows too.
        static void Converts<T>(BigInteger a, Func<T> expected, Func<T> actual, string what)
        {
            T value;
            try { value = expected(); }
            catch (OverflowException) { Assert.Catch<OverflowException>(() => actual(), what); return; }
            Assert.AreEqual(value, actual(), what);
        }

        [Test]
        public void TextMatchesBigInteger()
        {
            string[] formats = { null, "", "D", "d", "D1", "D40", "G", "R", "X", "x", "X1", "X3", "x40" };
            foreach (BigInteger a in Operands())
            {
                OstrevanInteger x = (OstrevanInteger)a;
                foreach (string format in formats)
                    Assert.AreEqual(a.ToString(format, CultureInfo.InvariantCulture),
                                    x.ToString(format, CultureInfo.InvariantCulture), Values.Describe("format " + format, a));
                Assert.AreEqual(a.ToString(), x.ToString());
                Values.Same(a, OstrevanInteger.Parse(" " + a.ToString() + "\t"), "Parse", a);
                Values.Same(a, OstrevanInteger.Parse(a.ToString("x"), NumberStyles.HexNumber), "Parse hex", a);
            }
        }
    }
}
