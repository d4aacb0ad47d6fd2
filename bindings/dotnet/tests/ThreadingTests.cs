// SPDX-License-Identifier: MIT
using System;
using System.Collections.Generic;
using System.Numerics;
using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;

namespace Ostrevan.Tests
{
    // Several threads share the same numbers through every operator, the
    // library's shortcuts that hand an operand back or hold one for a while
    // included.  The library's counts are not atomic, so the binding must
    // keep them out of its reach: every shared number's count stays at the
    // mark -1 throughout, and each result that is an operand shares the
    // operand's handle.
    [TestFixture]
    public class ThreadingTests
    {
        static int Count(OstrevanInteger value)
        {
            return Marshal.ReadInt32(value.Handle.Number, NativeMethods.RefCountOffset);
        }

        [Test]
        public void OperandsHandedBackShareTheirHandle()
        {
            OstrevanInteger x = OstrevanInteger.Parse("123456789012345678901234567890");
            OstrevanInteger big = x * x, zero = x - x;
            OstrevanInteger quotient, remainder;
            quotient = OstrevanInteger.DivRem(x, big, out remainder);
            foreach (OstrevanInteger same in new[] { x + 0, 0 + x, x - 0, x << 0, x >> 0, OstrevanInteger.Abs(x),
                                                     remainder, OstrevanInteger.GreatestCommonDivisor(0, x) })
                Assert.AreSame(x.Handle, same.Handle);
            Assert.IsTrue(quotient.IsZero);
            foreach (OstrevanInteger value in new[] { x, big, zero, quotient, OstrevanInteger.One })
                Assert.AreEqual(-1, Count(value));
        }

        [Test]
        public void SharedNumbersServeManyThreadsAtOnce()
        {
            var random = new Random(Values.Seed);
            var values = new List<BigInteger> { 0, 1, -1, 2, -7, 97 };
            values.AddRange(Values.Random(random, 10, 6));
            var shared = values.ConvertAll(v => (OstrevanInteger)v);
            shared.Add(OstrevanInteger.Zero);
            shared.Add(default(OstrevanInteger));
            values.Add(0);
            values.Add(0);

            var failures = new List<string>();
            var threads = new List<Thread>();
            for (int t = 0; t < 8; ++t)
            {
                int seed = Values.Seed + t;
                var thread = new Thread(() =>
                {
                    try { Exercise(new Random(seed), values, shared, 300); }
                    catch (Exception e) { lock (failures) failures.Add(e.ToString()); }
                });
                threads.Add(thread);
                thread.Start();
            }
            foreach (Thread thread in threads) thread.Join();
            Assert.IsEmpty(failures, string.Join("\n", failures.ToArray()));
            for (int i = 0; i < shared.Count; ++i)
                Assert.AreEqual(-1, Count(shared[i]), Values.Describe("count", values[i]));
        }

        static void Exercise(Random random, List<BigInteger> values, List<OstrevanInteger> shared, int rounds)
        {
            for (int round = 0; round < rounds; ++round)
            {
                int i = random.Next(values.Count), j = random.Next(values.Count);
                BigInteger a = values[i], b = values[j];
                OstrevanInteger x = shared[i], y = shared[j];
                Values.SameBinary(a, b, x, y);
                Values.Same(-a, -x, "-", a);
                Values.Same(~a, ~x, "~", a);
                Values.Same(BigInteger.Abs(a), OstrevanInteger.Abs(x), "Abs", a);
                Values.Same(a + 1, x + 1, "+ 1", a);
                Values.Same(a << 0, x << 0, "<< 0", a);
                Values.Same(a << 40, x << 40, "<< 40", a);
                Values.Same(Values.FloorShift(a, 3), x >> 3, ">> 3", a);
                Values.Same(BigInteger.Pow(a, 3), OstrevanInteger.Pow(x, 3), "Pow", a);
                Assert.AreEqual(a.ToString(), x.ToString());
                Assert.AreEqual(x.GetHashCode(), (x * 1).GetHashCode()); // a new, equal number
                CollectionAssert.AreEqual(a.ToByteArray(), x.ToByteArray());
                if (b.IsZero) continue;
                Values.Same(BigInteger.ModPow(a, BigInteger.Abs(a), b),
                            OstrevanInteger.ModPow(x, OstrevanInteger.Abs(x), y), "ModPow", a, b);
                if (BigInteger.Abs(b) > 1 && BigInteger.GreatestCommonDivisor(a, b).IsOne)
                {
                    BigInteger inverse = (BigInteger)OstrevanInteger.ModInverse(x, y);
                    Assert.IsTrue(((a * inverse - 1) % b).IsZero, Values.Describe("ModInverse", a, b));
                }
            }
        }
    }
}
