// SPDX-License-Identifier: MIT
using System;

namespace Ostrevan
{
    // An immutable arbitrary-precision integer held in the ostrevan library.
    //
    // The struct is one reference to a NumberHandle, so copies are cheap and
    // share the number; any number of threads may use the same value at once.
    // default(OstrevanInteger) is zero.
    //
    // Conventions are System.Numerics.BigInteger's: / and % truncate (the
    // remainder takes the dividend's sign), >> floors for negative numbers,
    // & | ^ ~ work in infinite two's complement, Pow(0, 0) is 1, the greatest
    // common divisor is never negative, and ModPow's result takes the sign of
    // the base when the exponent is odd.  Where the library's own methods
    // differ (its right shift truncates, its Pow(0, 0) is 0, its gcd and
    // modular power can carry other signs) the struct adapts around them.
    public readonly partial struct OstrevanInteger :
        IComparable<OstrevanInteger>, IEquatable<OstrevanInteger>, IComparable, IFormattable
    {
        readonly NumberHandle number;

        OstrevanInteger(NumberHandle number) { this.number = number; }

        public static readonly OstrevanInteger Zero = FromInt32(0);
        public static readonly OstrevanInteger One = FromInt32(1);
        public static readonly OstrevanInteger MinusOne = FromInt32(-1);

        internal NumberHandle Handle { get { return number ?? Zero.number; } }

        // --- Results of library calls

        static OstrevanInteger Result(int hr, IntPtr result, Errors.Context context,
                                      NumberHandle first = null, NumberHandle second = null, NumberHandle third = null)
        {
            Errors.Check(hr, context);
            return new OstrevanInteger(NumberHandle.Adopt(result, first, second, third));
        }

        static OstrevanInteger Apply(NativeMethods.Unary slot, OstrevanInteger value, Errors.Context context)
        {
            NumberHandle x = value.Handle;
            IntPtr result = IntPtr.Zero;
            return Result(slot(x, ref result), result, context, x);
        }

        static OstrevanInteger Apply(NativeMethods.Binary slot, OstrevanInteger left, OstrevanInteger right,
                                     Errors.Context context = Errors.Context.Other)
        {
            NumberHandle x = left.Handle, y = right.Handle;
            IntPtr result = IntPtr.Zero;
            return Result(slot(x, y, ref result), result, context, x, y);
        }

        static OstrevanInteger Apply(NativeMethods.WithLimb slot, OstrevanInteger value, uint word)
        {
            NumberHandle x = value.Handle;
            IntPtr result = IntPtr.Zero;
            return Result(slot(x, word, ref result), result, Errors.Context.Other, x);
        }

        // The library's truncating division, keeping the results asked for.
        static void Divide(OstrevanInteger dividend, OstrevanInteger divisor, bool wantQuotient, bool wantRemainder,
                           out OstrevanInteger quotient, out OstrevanInteger remainder)
        {
            NumberHandle x = dividend.Handle, y = divisor.Handle;
            IntPtr q = IntPtr.Zero, r = IntPtr.Zero;
            Errors.Check(NativeMethods.DivMod(x, y, ref q, ref r), Errors.Context.Division);
            quotient = remainder = default(OstrevanInteger);
            if (wantQuotient) quotient = new OstrevanInteger(NumberHandle.Adopt(q, x, y));
            else NumberHandle.Discard(q);
            if (wantRemainder) remainder = new OstrevanInteger(NumberHandle.Adopt(r, x, y, quotient.number));
            else NumberHandle.Discard(r);
        }

        // --- Queries

        public int Sign { get { return NativeMethods.GetSign(Handle); } }
        public bool IsZero { get { return NativeMethods.IsZero(Handle) != 0; } }
        public bool IsOne { get { return NativeMethods.IsOne(Handle) != 0; } }
        public bool IsEven { get { return NativeMethods.IsEven(Handle) != 0; } }
        public bool IsPowerOfTwo { get { return NativeMethods.IsPowerOfTwo(Handle) != 0; } }

        // --- Arithmetic

        public static OstrevanInteger operator +(OstrevanInteger value) { return value; }
        public static OstrevanInteger operator -(OstrevanInteger value) { return Apply(NativeMethods.Negate, value, Errors.Context.Other); }
        public static OstrevanInteger operator +(OstrevanInteger left, OstrevanInteger right) { return Apply(NativeMethods.Add, left, right); }
        public static OstrevanInteger operator -(OstrevanInteger left, OstrevanInteger right) { return Apply(NativeMethods.Sub, left, right); }
        public static OstrevanInteger operator *(OstrevanInteger left, OstrevanInteger right) { return Apply(NativeMethods.Mul, left, right); }
        public static OstrevanInteger operator ++(OstrevanInteger value) { return Apply(NativeMethods.AddLimb, value, 1); }
        public static OstrevanInteger operator --(OstrevanInteger value) { return Apply(NativeMethods.SubLimb, value, 1); }

        public static OstrevanInteger operator /(OstrevanInteger dividend, OstrevanInteger divisor)
        {
            OstrevanInteger quotient, unused;
            Divide(dividend, divisor, true, false, out quotient, out unused);
            return quotient;
        }

        public static OstrevanInteger operator %(OstrevanInteger dividend, OstrevanInteger divisor)
        {
            OstrevanInteger unused, remainder;
            Divide(dividend, divisor, false, true, out unused, out remainder);
            return remainder;
        }

        public static OstrevanInteger DivRem(OstrevanInteger dividend, OstrevanInteger divisor, out OstrevanInteger remainder)
        {
            OstrevanInteger quotient;
            Divide(dividend, divisor, true, true, out quotient, out remainder);
            return quotient;
        }

        public static OstrevanInteger Add(OstrevanInteger left, OstrevanInteger right) { return left + right; }
        public static OstrevanInteger Subtract(OstrevanInteger left, OstrevanInteger right) { return left - right; }
        public static OstrevanInteger Multiply(OstrevanInteger left, OstrevanInteger right) { return left * right; }
        public static OstrevanInteger Divide(OstrevanInteger dividend, OstrevanInteger divisor) { return dividend / divisor; }
        public static OstrevanInteger Remainder(OstrevanInteger dividend, OstrevanInteger divisor) { return dividend % divisor; }
        public static OstrevanInteger Negate(OstrevanInteger value) { return -value; }
        public static OstrevanInteger Abs(OstrevanInteger value) { return Apply(NativeMethods.Abs, value, Errors.Context.Other); }

        public static OstrevanInteger Pow(OstrevanInteger value, int exponent)
        {
            if (exponent < 0) throw new ArgumentOutOfRangeException("exponent", "The exponent must not be negative.");
            if (exponent == 0) return One; // the library's 0^0 is 0
            return Apply(NativeMethods.Pow, value, (uint)exponent);
        }

        // value^exponent modulo modulus, the remainder of a truncating
        // division: it takes the sign of value^exponent.  The library reduces
        // the magnitudes, so the base goes in as its magnitude and the sign
        // is put back afterwards.
        public static OstrevanInteger ModPow(OstrevanInteger value, OstrevanInteger exponent, OstrevanInteger modulus)
        {
            if (exponent.Sign < 0) throw new ArgumentOutOfRangeException("exponent", "The exponent must not be negative.");
            if (modulus.IsZero) throw Errors.For(NativeMethods.E_INVALIDARG, Errors.Context.Division);
            if (exponent.IsZero) return Abs(modulus).IsOne ? Zero : One;
            NumberHandle b = Abs(value).Handle, e = exponent.Handle, m = modulus.Handle;
            IntPtr result = IntPtr.Zero;
            OstrevanInteger power = Result(NativeMethods.ModPow(b, e, m, ref result), result, Errors.Context.Division, b, e, m);
            return value.Sign < 0 && !exponent.IsEven ? -power : power;
        }

        public static OstrevanInteger GreatestCommonDivisor(OstrevanInteger left, OstrevanInteger right)
        {
            // the library's gcd is the last remainder of a truncating sequence
            // and may be negative
            return Abs(Apply(NativeMethods.Gcd, left, right));
        }

        // The integer square root, the largest number whose square does not
        // exceed value.  ArithmeticException for a negative value.
        public static OstrevanInteger Sqrt(OstrevanInteger value) { return Apply(NativeMethods.Sqrt, value, Errors.Context.Arithmetic); }

        // The x with value * x = 1 modulo modulus; for a modulus above 1 it
        // lies in 0 .. modulus - 1.  ArithmeticException when there is none.
        public static OstrevanInteger ModInverse(OstrevanInteger value, OstrevanInteger modulus)
        {
            return Apply(NativeMethods.ModInverse, value, modulus, Errors.Context.Arithmetic);
        }

        // --- Bit operations

        public static OstrevanInteger operator &(OstrevanInteger left, OstrevanInteger right) { return Apply(NativeMethods.And, left, right); }
        public static OstrevanInteger operator |(OstrevanInteger left, OstrevanInteger right) { return Apply(NativeMethods.Or, left, right); }
        public static OstrevanInteger operator ^(OstrevanInteger left, OstrevanInteger right) { return Apply(NativeMethods.Xor, left, right); }

        public static OstrevanInteger operator ~(OstrevanInteger value)
        {
            NumberHandle x = value.Handle;
            IntPtr result = IntPtr.Zero;
            return Result(NativeMethods.IntLimbSub(x, -1, ref result), result, Errors.Context.Other, x); // -1 - value
        }

        public static OstrevanInteger operator <<(OstrevanInteger value, int shift)
        {
            if (shift < 0) return shift == int.MinValue ? (value >> int.MaxValue) >> 1 : value >> -shift;
            if (value.IsZero) return value; // the library sizes the result first and refuses a huge count
            return Apply(NativeMethods.Shl, value, (uint)shift);
        }

        // Floors: the library's shift truncates the magnitude, which floors
        // only for a non-negative number, so a negative one is shifted as
        // ~(~value >> shift), where ~value is not negative.
        public static OstrevanInteger operator >>(OstrevanInteger value, int shift)
        {
            if (shift < 0) return shift == int.MinValue ? (value << int.MaxValue) << 1 : value << -shift;
            if (value.Sign >= 0) return Apply(NativeMethods.Shr, value, (uint)shift);
            return ~Apply(NativeMethods.Shr, ~value, (uint)shift);
        }

        // --- Comparison and equality

        public static int Compare(OstrevanInteger left, OstrevanInteger right) { return left.CompareTo(right); }

        public int CompareTo(OstrevanInteger other)
        {
            return Math.Sign(NativeMethods.Compare(Handle, other.Handle)); // only the sign carries the order
        }

        public int CompareTo(object obj)
        {
            if (obj == null) return 1;
            if (!(obj is OstrevanInteger)) throw new ArgumentException("The object is not an OstrevanInteger.", "obj");
            return CompareTo((OstrevanInteger)obj);
        }

        public bool Equals(OstrevanInteger other) { return NativeMethods.Equal(Handle, other.Handle) != 0; }
        public override bool Equals(object obj) { return obj is OstrevanInteger && Equals((OstrevanInteger)obj); }
        public override int GetHashCode() { return NativeMethods.Hash(Handle); } // equal numbers hash alike

        public static bool operator ==(OstrevanInteger left, OstrevanInteger right) { return left.Equals(right); }
        public static bool operator !=(OstrevanInteger left, OstrevanInteger right) { return !left.Equals(right); }
        public static bool operator <(OstrevanInteger left, OstrevanInteger right) { return left.CompareTo(right) < 0; }
        public static bool operator >(OstrevanInteger left, OstrevanInteger right) { return left.CompareTo(right) > 0; }
        public static bool operator <=(OstrevanInteger left, OstrevanInteger right) { return left.CompareTo(right) <= 0; }
        public static bool operator >=(OstrevanInteger left, OstrevanInteger right) { return left.CompareTo(right) >= 0; }

        public static OstrevanInteger Min(OstrevanInteger left, OstrevanInteger right) { return left <= right ? left : right; }
        public static OstrevanInteger Max(OstrevanInteger left, OstrevanInteger right) { return left >= right ? left : right; }
    }
}
