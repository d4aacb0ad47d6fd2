// SPDX-License-Identifier: MIT
using System;
using System.Runtime.InteropServices;

namespace Ostrevan
{
    // The library's eight exports and its method table.  Every export and
    // every slot is stdcall on 32-bit x86 and the platform's C convention on
    // x86-64, where the runtime ignores the StdCall marking; StdCall rather
    // than Winapi, because Winapi means cdecl on 32-bit Linux under .NET.
    // Slots are reached through delegates made once from the table's
    // pointers; the first number built gives the table, which every number
    // shares.
    internal static class NativeMethods
    {
        internal const string Library = "ostrevan";

        internal const int S_OK = 0;
        internal const int E_INVALIDARG = unchecked((int)0x80070057);
        internal const int E_OUTOFMEMORY = unchecked((int)0x8007000E);
        internal const int E_NOINTERFACE = unchecked((int)0x80004002);
        internal const int E_TOO_MANY_LIMBS = unchecked((int)0xA0000003);

        // The number record: Methods, RefCount, Capacity, Sign, Used, Limbs.
        internal static readonly int RefCountOffset = IntPtr.Size;
        internal static readonly int SignOffset = IntPtr.Size + 8;
        internal static readonly int UsedOffset = IntPtr.Size + 12;
        internal static readonly int LimbsOffset = IntPtr.Size + 16;

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        internal static extern int BigNumberFromPByte(ref IntPtr result, byte[] bytes, int count, uint allowNegative);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        internal static extern int BigNumberFromPChar(ref IntPtr result, [MarshalAs(UnmanagedType.LPWStr)] string text,
                                                      int count, int charSize, uint allowNegative, uint twosComplement);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        internal static extern int BigNumberFromDblIntLimb(ref IntPtr result, long value);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        internal static extern int BigNumberFromDblLimb(ref IntPtr result, ulong value);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        internal static extern int BigNumberFromIntLimb(ref IntPtr result, int value);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        internal static extern int GetOstrevanVersion(out int version);

        // Slot shapes, named for what follows self.
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Count(IntPtr self);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Query(NumberHandle self);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate byte Test(NumberHandle self);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Order(NumberHandle self, NumberHandle other);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate byte Relation(NumberHandle self, NumberHandle other);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Unary(NumberHandle self, ref IntPtr result);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Binary(NumberHandle self, NumberHandle other, ref IntPtr result);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Ternary(NumberHandle self, NumberHandle second, NumberHandle third, ref IntPtr result);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Division(NumberHandle self, NumberHandle divisor, ref IntPtr quotient, ref IntPtr remainder);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int WithLimb(NumberHandle self, uint word, ref IntPtr result);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int WithIntLimb(NumberHandle self, int word, ref IntPtr result);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int ToInt32(NumberHandle self, ref int value);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int ToUInt32(NumberHandle self, ref uint value);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int ToInt64(NumberHandle self, ref long value);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int ToUInt64(NumberHandle self, ref ulong value);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Text(NumberHandle self, byte[] buffer, ref int length);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int HexText(NumberHandle self, byte[] buffer, ref int length, uint twosComplement);
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int Bytes(NumberHandle self, byte[] buffer, ref uint length);

        internal static readonly Count Release;
        internal static readonly Query Hash, GetSign;
        internal static readonly Test IsEven, IsOne, IsPowerOfTwo, IsZero;
        internal static readonly Order Compare;
        internal static readonly Relation Equal;
        internal static readonly Binary Add, Sub, Mul, And, Or, Xor, Gcd, ModInverse;
        internal static readonly Division DivMod;
        internal static readonly WithLimb Shl, Shr, Pow, AddLimb, SubLimb;
        internal static readonly WithIntLimb IntLimbSub;
        internal static readonly Unary Abs, Negate, Sqrt;
        internal static readonly Ternary ModPow;
        internal static readonly ToUInt32 ToLimb;
        internal static readonly ToInt32 ToIntLimb;
        internal static readonly ToUInt64 ToDblLimb;
        internal static readonly ToInt64 ToDblIntLimb;
        internal static readonly Text ToDec;
        internal static readonly HexText ToHex;
        internal static readonly Bytes ToPByte;

        static NativeMethods()
        {
            IntPtr first = IntPtr.Zero;
            Errors.Check(BigNumberFromIntLimb(ref first, 0), Errors.Context.Other);
            IntPtr table = Marshal.ReadIntPtr(first);

            Release = Slot<Count>(table, 2);
            Hash = Slot<Query>(table, 4);
            IsEven = Slot<Test>(table, 7);
            IsOne = Slot<Test>(table, 8);
            IsPowerOfTwo = Slot<Test>(table, 9);
            IsZero = Slot<Test>(table, 10);
            GetSign = Slot<Query>(table, 11);
            Compare = Slot<Order>(table, 13);
            Equal = Slot<Relation>(table, 15);
            Add = Slot<Binary>(table, 17);
            Sub = Slot<Binary>(table, 19);
            Mul = Slot<Binary>(table, 21);
            DivMod = Slot<Division>(table, 23);
            And = Slot<Binary>(table, 25);
            Or = Slot<Binary>(table, 27);
            Xor = Slot<Binary>(table, 29);
            Shl = Slot<WithLimb>(table, 30);
            Shr = Slot<WithLimb>(table, 31);
            Abs = Slot<Unary>(table, 33);
            Negate = Slot<Unary>(table, 34);
            Pow = Slot<WithLimb>(table, 35);
            Sqrt = Slot<Unary>(table, 37);
            Gcd = Slot<Binary>(table, 38);
            ModPow = Slot<Ternary>(table, 40);
            ModInverse = Slot<Binary>(table, 41);
            ToLimb = Slot<ToUInt32>(table, 42);
            ToIntLimb = Slot<ToInt32>(table, 43);
            ToDec = Slot<Text>(table, 44);
            ToHex = Slot<HexText>(table, 45);
            ToPByte = Slot<Bytes>(table, 46);
            AddLimb = Slot<WithLimb>(table, 51);
            SubLimb = Slot<WithLimb>(table, 54);
            IntLimbSub = Slot<WithIntLimb>(table, 59);
            ToDblLimb = Slot<ToUInt64>(table, 69);
            ToDblIntLimb = Slot<ToInt64>(table, 70);

            Release(first);
        }

        static T Slot<T>(IntPtr table, int index) where T : class
        {
            IntPtr function = Marshal.ReadIntPtr(table, index * IntPtr.Size);
            return (T)(object)Marshal.GetDelegateForFunctionPointer(function, typeof(T));
        }
    }
}
