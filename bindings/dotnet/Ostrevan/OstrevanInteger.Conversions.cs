// SPDX-License-Identifier: MIT
using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Ostrevan
{
    // Conversions from and to machine integers, double, two's-complement
    // bytes and System.Numerics.BigInteger.  Every conversion into a narrower
    // type throws OverflowException when the value does not fit.
    public readonly partial struct OstrevanInteger
    {
        static OstrevanInteger FromInt32(int value)
        {
            IntPtr result = IntPtr.Zero;
            return Result(NativeMethods.BigNumberFromIntLimb(ref result, value), result, Errors.Context.Other);
        }

        static OstrevanInteger FromInt64(long value)
        {
            IntPtr result = IntPtr.Zero;
            return Result(NativeMethods.BigNumberFromDblIntLimb(ref result, value), result, Errors.Context.Other);
        }

        static OstrevanInteger FromUInt64(ulong value)
        {
            IntPtr result = IntPtr.Zero;
            return Result(NativeMethods.BigNumberFromDblLimb(ref result, value), result, Errors.Context.Other);
        }

        public OstrevanInteger(long value) : this(FromInt64(value).number) { }
        public OstrevanInteger(ulong value) : this(FromUInt64(value).number) { }

        // Little-endian two's-complement bytes, the form of
        // BigInteger.ToByteArray; an empty array is zero.
        public OstrevanInteger(byte[] value) : this(FromBytes(value).number) { }

        static OstrevanInteger FromBytes(byte[] value)
        {
            if (value == null) throw new ArgumentNullException("value");
            if (value.Length == 0) return Zero;
            IntPtr result = IntPtr.Zero;
            return Result(NativeMethods.BigNumberFromPByte(ref result, value, value.Length, 1), result, Errors.Context.Other);
        }

        // The shortest little-endian two's-complement form, as
        // BigInteger.ToByteArray writes it: 0 is one byte 00, -1 one byte FF.
        public byte[] ToByteArray()
        {
            NumberHandle x = Handle;
            byte[] buffer = new byte[checked(4 * Used(x) + 1)];
            uint length = (uint)buffer.Length;
            Errors.Check(NativeMethods.ToPByte(x, buffer, ref length), Errors.Context.Other);
            Array.Resize(ref buffer, (int)length);
            return buffer;
        }

        static int Used(NumberHandle x)
        {
            int used = Marshal.ReadInt32(x.Number, NativeMethods.UsedOffset);
            GC.KeepAlive(x);
            return used;
        }

        // Lossless conversions are implicit, as BigInteger's are.
        public static implicit operator OstrevanInteger(int value) { return FromInt32(value); }
        public static implicit operator OstrevanInteger(uint value) { return FromUInt64(value); }
        public static implicit operator OstrevanInteger(long value) { return FromInt64(value); }
        public static implicit operator OstrevanInteger(ulong value) { return FromUInt64(value); }

        public static explicit operator OstrevanInteger(BigInteger value) { return FromBytes(value.ToByteArray()); }
        public static explicit operator BigInteger(OstrevanInteger value) { return new BigInteger(value.ToByteArray()); }

        // The value that a conversion slot wrote, once its code says it fits.
        static T Converted<T>(int hr, ref T value)
        {
            Errors.Check(hr, Errors.Context.Conversion);
            return value;
        }

        public static explicit operator int(OstrevanInteger value) { int v = 0;   return Converted(NativeMethods.ToIntLimb(value.Handle, ref v), ref v); }
        public static explicit operator uint(OstrevanInteger value) { uint v = 0;  return Converted(NativeMethods.ToLimb(value.Handle, ref v), ref v); }
        public static explicit operator long(OstrevanInteger value) { long v = 0;  return Converted(NativeMethods.ToDblIntLimb(value.Handle, ref v), ref v); }
        public static explicit operator ulong(OstrevanInteger value) { ulong v = 0; return Converted(NativeMethods.ToDblLimb(value.Handle, ref v), ref v); }

        // Truncates toward zero; NaN and the infinities throw OverflowException.
        public static explicit operator OstrevanInteger(double value)
        {
            if (double.IsNaN(value) || double.IsInfinity(value))
                throw new OverflowException("NaN and the infinities are not integers.");
            long bits = BitConverter.DoubleToInt64Bits(value);
            int exponent = (int)((bits >> 52) & 0x7FF);
            ulong mantissa = (ulong)bits & 0xFFFFFFFFFFFFFUL;
            if (exponent == 0) return Zero; // zero and the subnormals, all below 1
            mantissa |= 1UL << 52;
            int shift = exponent - 1075; // value = mantissa * 2^shift
            OstrevanInteger magnitude = shift >= 0 ? (OstrevanInteger)mantissa << shift
                                      : shift > -64 ? (OstrevanInteger)(mantissa >> -shift) : Zero;
            return bits < 0 ? -magnitude : magnitude;
        }

        // Rounds to the nearest double, ties to even; beyond the largest
        // double the result is an infinity.
        public static explicit operator double(OstrevanInteger value)
        {
            NumberHandle x = value.Handle;
            IntPtr limbs = x.Number + NativeMethods.LimbsOffset;
            int used = Marshal.ReadInt32(x.Number, NativeMethods.UsedOffset);
            bool negative = Marshal.ReadInt32(x.Number, NativeMethods.SignOffset) != 0;
            double magnitude;
            if (used <= 2)
            {
                magnitude = Limb(limbs, 0) | (used == 2 ? (ulong)Limb(limbs, 1) << 32 : 0);
            }
            else
            {
                // The top 64 bits, with the bit below them made sticky when any
                // lower bit is set: rounding those 64 bits to 53 then rounds
                // the whole number.  The scale is exact up to the infinity.
                ulong top = (ulong)Limb(limbs, used - 1) << 32 | Limb(limbs, used - 2);
                uint third = Limb(limbs, used - 3);
                int lead = LeadingZeros(Limb(limbs, used - 1));
                if (lead > 0) top = top << lead | third >> (32 - lead);
                bool sticky = (third << lead) != 0;
                for (int i = used - 4; i >= 0 && !sticky; --i) sticky = Limb(limbs, i) != 0;
                if (sticky) top |= 1;
                long scale = 32L * (used - 2) - lead;
                magnitude = scale > 1023 ? double.PositiveInfinity
                                         : (double)top * BitConverter.Int64BitsToDouble((scale + 1023) << 52);
            }
            GC.KeepAlive(x);
            return negative ? -magnitude : magnitude;
        }

        static uint Limb(IntPtr limbs, int index) { return (uint)Marshal.ReadInt32(limbs, 4 * index); }

        static int LeadingZeros(uint word)
        {
            int count = 0;
            for (uint bit = 0x80000000; bit != 0 && (word & bit) == 0; bit >>= 1) ++count;
            return count;
        }
    }
}
