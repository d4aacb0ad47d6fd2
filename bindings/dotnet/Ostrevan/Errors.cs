// SPDX-License-Identifier: MIT
using System;

namespace Ostrevan
{
    // The library's result codes as .NET exceptions.  E_INVALIDARG means
    // different things to different methods, so each call site says which
    // exception it stands for there.  Every exception carries the code in
    // HResult.
    internal static class Errors
    {
        internal enum Context { Division, Text, Conversion, Arithmetic, Other }

        internal static void Check(int hr, Context context)
        {
            if (hr != NativeMethods.S_OK) throw For(hr, context);
        }

        internal static Exception For(int hr, Context context)
        {
            switch (hr)
            {
                case NativeMethods.E_OUTOFMEMORY:
                    return new OstrevanOutOfMemoryException("The heap has no room for the number.", hr);
                case NativeMethods.E_TOO_MANY_LIMBS:
                    return new OstrevanOverflowException("The number would exceed the largest size, 134,217,696 bits.", hr);
                case NativeMethods.E_INVALIDARG:
                    switch (context)
                    {
                        case Context.Division: return new OstrevanDivideByZeroException("Division by zero.", hr);
                        case Context.Text: return new OstrevanFormatException("The text is not an integer in the requested style.", hr);
                        case Context.Conversion: return new OstrevanOverflowException("The value does not fit the target type.", hr);
                        case Context.Arithmetic: return new OstrevanArithmeticException("The result is not defined for these operands.", hr);
                        default: return new OstrevanArgumentException("The library refused an argument.", hr);
                    }
                default:
                    return new OstrevanArgumentException(string.Format("The library returned 0x{0:X8}.", hr), hr);
            }
        }
    }

    // One subclass per .NET exception type, since only a subclass may set
    // HResult on every runtime.
    public sealed class OstrevanDivideByZeroException : DivideByZeroException
    { internal OstrevanDivideByZeroException(string message, int hr) : base(message) { HResult = hr; } }
    public sealed class OstrevanFormatException : FormatException
    { internal OstrevanFormatException(string message, int hr) : base(message) { HResult = hr; } }
    public sealed class OstrevanOutOfMemoryException : OutOfMemoryException
    { internal OstrevanOutOfMemoryException(string message, int hr) : base(message) { HResult = hr; } }
    public sealed class OstrevanOverflowException : OverflowException
    { internal OstrevanOverflowException(string message, int hr) : base(message) { HResult = hr; } }
    public sealed class OstrevanArithmeticException : ArithmeticException
    { internal OstrevanArithmeticException(string message, int hr) : base(message) { HResult = hr; } }
    public sealed class OstrevanArgumentException : ArgumentException
    { internal OstrevanArgumentException(string message, int hr) : base(message) { HResult = hr; } }
}
