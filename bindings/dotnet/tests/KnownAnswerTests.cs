// SPDX-License-Identifier: MIT
using System;
using System.Globalization;
using System.Numerics;
using NUnit.Framework;

namespace Ostrevan.Tests
{
    // Answers known from elsewhere, text and bytes in both directions, and
    // every result code as the exception it becomes.
    [TestFixture]
    public class KnownAnswerTests
    {
        static readonly OstrevanInteger One = OstrevanInteger.One;

        [Test]
        public void MersennePrime521()
        {
            OstrevanInteger m = (One << 521) - 1;
            Assert.AreEqual("6864797660130609714981900799081393217269435300143305409394463459185543183397656052122559640661454554977296311391480858037121987999716643812574028291115057151",
                            m.ToString());
            Assert.AreEqual("1" + new string('F', 130), m.ToString("X")); // 521 bits: a leading 1 and 130 F
            Assert.AreEqual(OstrevanInteger.One, OstrevanInteger.ModPow(3, m - 1, m)); // Fermat
        }

        [Test]
        public void Factorial1000()
        {
            OstrevanInteger f = One;
            for (int k = 2; k <= 1000; ++k) f *= k;
            string digits = f.ToString();
            Assert.AreEqual(2568, digits.Length);
            StringAssert.StartsWith("4023872600770937735437024339230039857193", digits);
            Assert.AreEqual(249, digits.Length - digits.TrimEnd('0').Length);
            int sum = 0;
            foreach (char c in digits) sum += c - '0';
            Assert.AreEqual(10539, sum);
            Assert.AreEqual((OstrevanInteger)641419708, f % 1000000007);
            OstrevanInteger g = f;
            for (int k = 1000; k >= 2; --k) g /= k;
            Assert.IsTrue(g.IsOne);
        }

        [Test]
        public void Rsa100Factors()
        {
            var n = OstrevanInteger.Parse("1522605027922533360535618378132637429718068114961380688657908494580122963258952897654000350692006139");
            var p = OstrevanInteger.Parse("37975227936943673922808872755445627854565536638199");
            var q = OstrevanInteger.Parse("40094690950920881030683735292761468389214899724061");
            Assert.AreEqual(n, p * q);
            OstrevanInteger remainder;
            Assert.AreEqual(q, OstrevanInteger.DivRem(n, p, out remainder));
            Assert.IsTrue(remainder.IsZero);
            Assert.AreEqual(p, OstrevanInteger.GreatestCommonDivisor(n, p * 7));
            Assert.AreEqual(One, OstrevanInteger.GreatestCommonDivisor(p, q));
            Assert.AreEqual(One, OstrevanInteger.ModInverse(p, q) * p % q);
        }

        [Test]
        public void ThreeToTheTenToTheTwentyModuloMersenne127()
        {
            OstrevanInteger m = (One << 127) - 1;
            OstrevanInteger e = OstrevanInteger.Pow(10, 20);
            Assert.AreEqual("12025050231696925086731743046088503371", OstrevanInteger.ModPow(3, e, m).ToString());
        }

        [TestCase("0", NumberStyles.Integer, "0")]
        [TestCase("-0", NumberStyles.Integer, "0")]
        [TestCase("000123", NumberStyles.Integer, "123")]
        [TestCase(" \t-45\r\n", NumberStyles.Integer, "-45")]
        [TestCase("+7", NumberStyles.Integer, "7")]
        [TestCase("4294967296", NumberStyles.None, "4294967296")]
        [TestCase("FF", NumberStyles.HexNumber, "-1")]
        [TestCase("0FF", NumberStyles.HexNumber, "255")]
        [TestCase(" 80 ", NumberStyles.HexNumber, "-128")]
        [TestCase("7fffffff", NumberStyles.AllowHexSpecifier, "2147483647")]
        [TestCase("F00000000", NumberStyles.HexNumber, "-4294967296")]
        public void ParsesText(string text, NumberStyles style, string expected)
        {
            OstrevanInteger value;
            Assert.IsTrue(OstrevanInteger.TryParse(text, style, CultureInfo.InvariantCulture, out value));
            Assert.AreEqual(expected, value.ToString());
            Assert.AreEqual(value, OstrevanInteger.Parse(text, style, CultureInfo.InvariantCulture));
        }

        [TestCase("", NumberStyles.Integer)]
        [TestCase(" ", NumberStyles.Integer)]
        [TestCase("-", NumberStyles.Integer)]
        [TestCase("12a", NumberStyles.Integer)]
        [TestCase("1 2", NumberStyles.Integer)]
        [TestCase("--1", NumberStyles.Integer)]
        [TestCase("0x10", NumberStyles.Integer)]
        [TestCase("$10", NumberStyles.Integer)]
        [TestCase(" 5", NumberStyles.None)]
        [TestCase("-5", NumberStyles.AllowLeadingWhite)]
        [TestCase("\u0663", NumberStyles.Integer)] // an Arabic-Indic three
        [TestCase("1\u0131", NumberStyles.Integer)] // a wide code whose low byte is '1'
        [TestCase("0x10", NumberStyles.HexNumber)]
        [TestCase("$10", NumberStyles.HexNumber)]
        [TestCase("G", NumberStyles.HexNumber)]
        public void RefusesText(string text, NumberStyles style)
        {
            OstrevanInteger value;
            Assert.IsFalse(OstrevanInteger.TryParse(text, style, CultureInfo.InvariantCulture, out value));
            var error = Assert.Catch<FormatException>(() => OstrevanInteger.Parse(text, style, CultureInfo.InvariantCulture));
            Assert.AreEqual(unchecked((int)0x80070057), error.HResult);
        }

        [Test]
        public void RefusesStylesItDoesNotRead()
        {
            Assert.Catch<ArgumentException>(() => OstrevanInteger.Parse("1,000", NumberStyles.Number));
            Assert.Catch<ArgumentException>(() => OstrevanInteger.Parse("1F", NumberStyles.AllowHexSpecifier | NumberStyles.AllowLeadingSign));
            Assert.Catch<ArgumentNullException>(() => OstrevanInteger.Parse(null));
            OstrevanInteger value;
            Assert.IsFalse(OstrevanInteger.TryParse(null, out value));
        }

        [TestCase(0, "D", "0")]
        [TestCase(-42, "D5", "-00042")]
        [TestCase(128, "X", "080")]
        [TestCase(255, "x", "0ff")]
        [TestCase(-1, "X", "F")]
        [TestCase(-129, "X", "F7F")]
        [TestCase(-128, "X", "80")]
        [TestCase(-1, "X4", "FFFF")]
        [TestCase(10, "x4", "000a")]
        public void FormatsText(long value, string format, string expected)
        {
            Assert.AreEqual(expected, ((OstrevanInteger)value).ToString(format, CultureInfo.InvariantCulture));
        }

        [Test]
        public void RefusesFormatsItDoesNotWrite()
        {
            foreach (string format in new[] { "N", "E", "G5", "Dx", "X-1" })
                Assert.Catch<FormatException>(() => OstrevanInteger.One.ToString(format), format);
        }

        [TestCase("0", new byte[] { 0x00 })]
        [TestCase("127", new byte[] { 0x7F })]
        [TestCase("128", new byte[] { 0x80, 0x00 })]
        [TestCase("255", new byte[] { 0xFF, 0x00 })]
        [TestCase("256", new byte[] { 0x00, 0x01 })]
        [TestCase("-1", new byte[] { 0xFF })]
        [TestCase("-128", new byte[] { 0x80 })]
        [TestCase("-129", new byte[] { 0x7F, 0xFF })]
        [TestCase("-256", new byte[] { 0x00, 0xFF })]
        [TestCase("-2147483648", new byte[] { 0x00, 0x00, 0x00, 0x80 })]
        [TestCase("4294967296", new byte[] { 0x00, 0x00, 0x00, 0x00, 0x01 })]
        [TestCase("-4294967296", new byte[] { 0x00, 0x00, 0x00, 0x00, 0xFF })]
        public void BytesBothWays(string value, byte[] bytes)
        {
            Assert.AreEqual(value, new OstrevanInteger(bytes).ToString());
            CollectionAssert.AreEqual(bytes, OstrevanInteger.Parse(value).ToByteArray());
        }

        [Test]
        public void ReadsLongerByteFormsAndNoBytes()
        {
            Assert.AreEqual("-1", new OstrevanInteger(new byte[] { 0xFF, 0xFF, 0xFF }).ToString());
            Assert.AreEqual("0", new OstrevanInteger(new byte[] { 0x00, 0x00 }).ToString());
            Assert.AreEqual("0", new OstrevanInteger(new byte[0]).ToString());
            Assert.AreEqual("128", new OstrevanInteger(new byte[] { 0x80, 0x00, 0x00, 0x00, 0x00, 0x00 }).ToString());
        }

        const int E_INVALIDARG = unchecked((int)0x80070057);
        const int E_OUTOFMEMORY = unchecked((int)0x8007000E);
        const int E_NOINTERFACE = unchecked((int)0x80004002);
        const int E_TOO_MANY_LIMBS = unchecked((int)0xA0000003);

        static void Throws<T>(int hr, TestDelegate call) where T : Exception
        {
            Assert.AreEqual(hr, Assert.Catch<T>(call).HResult);
        }

        // Every code the library returns, from real calls where a host can
        // provoke it; the heap's failure and QueryInterface's code only
        // through the mapping.
        [Test]
        public void EveryResultCodeBecomesItsException()
        {
            OstrevanInteger big = OstrevanInteger.One << 64;
            Throws<DivideByZeroException>(E_INVALIDARG, () => Use(big / 0));
            Throws<DivideByZeroException>(E_INVALIDARG, () => Use(big % OstrevanInteger.Zero));
            Throws<DivideByZeroException>(E_INVALIDARG, () => Use(OstrevanInteger.ModPow(2, 3, 0)));
            Throws<FormatException>(E_INVALIDARG, () => Use(OstrevanInteger.Parse("x")));
            Throws<OverflowException>(E_INVALIDARG, () => Use((long)big));
            Throws<OverflowException>(E_INVALIDARG, () => Use((ulong)OstrevanInteger.MinusOne));
            Throws<OverflowException>(E_INVALIDARG, () => Use((int)((OstrevanInteger)int.MaxValue + 1)));
            Throws<OverflowException>(E_INVALIDARG, () => Use((uint)big));
            Throws<ArithmeticException>(E_INVALIDARG, () => Use(OstrevanInteger.Sqrt(-4)));
            Throws<ArithmeticException>(E_INVALIDARG, () => Use(OstrevanInteger.ModInverse(6, 9)));
            Throws<OverflowException>(E_TOO_MANY_LIMBS, () => Use(OstrevanInteger.One << int.MaxValue));
            Throws<OverflowException>(E_TOO_MANY_LIMBS, () => Use(OstrevanInteger.Pow(3, int.MaxValue)));
            Throws<OverflowException>(E_TOO_MANY_LIMBS, () => Use(OstrevanInteger.Parse(new string('9', 40402266))));
            Throws<OutOfMemoryException>(E_OUTOFMEMORY, () => { throw Errors.For(E_OUTOFMEMORY, Errors.Context.Other); });
            Throws<ArgumentException>(E_NOINTERFACE, () => { throw Errors.For(E_NOINTERFACE, Errors.Context.Other); });
        }

        static void Use<T>(T value) { }

        [Test]
        public void ZeroIsTheDefault()
        {
            OstrevanInteger zero = default(OstrevanInteger);
            Assert.IsTrue(zero.IsZero);
            Assert.AreEqual(OstrevanInteger.Zero, zero);
            Assert.AreEqual("0", zero.ToString());
            Assert.AreEqual((OstrevanInteger)5, zero + 5);
            Assert.AreEqual(OstrevanInteger.Zero.GetHashCode(), zero.GetHashCode());
        }
    }
}
