// SPDX-License-Identifier: MIT
using System;
using System.Runtime.InteropServices;

namespace Ostrevan
{
    // One reference to a library number, given back when the handle is
    // closed or finalised.
    //
    // The library's reference counts are plain, non-atomic updates, so a
    // number that several threads can reach must never have its count changed
    // by the library.  The binding therefore does the counting itself: the
    // handle is the one reference, and the managed references to the handle
    // are the count.  A fresh result (count 1) is marked as if it were a
    // shared constant (count -1) before any other thread can see it; from then
    // on the library's AddRef and Release leave it alone, whatever the methods
    // that hold an operand for a while or hand one back do with it.  Only when
    // the handle is released, and nobody can reach the number any more, does
    // the count go back to 1, so that the library's Release frees the block.
    //
    // A result that is one of the call's operands shares that operand's
    // handle.  A result whose count is already -1 and that is no operand is
    // one of the library's constants (zero, one, minus one), which the handle
    // holds without owning.
    internal sealed class NumberHandle : SafeHandle
    {
        // Blocks from this size up tell the collector what they cost, so that
        // garbage numbers of megabytes do not wait for managed allocations.
        const long PressureThreshold = 4096;

        readonly long pressure;

        NumberHandle(IntPtr number, bool owns, long pressure) : base(IntPtr.Zero, owns)
        {
            SetHandle(number);
            this.pressure = pressure;
            if (pressure > 0) GC.AddMemoryPressure(pressure);
        }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        internal IntPtr Number { get { return handle; } }

        protected override bool ReleaseHandle()
        {
            Marshal.WriteInt32(handle, NativeMethods.RefCountOffset, 1);
            NativeMethods.Release(handle);
            if (pressure > 0) GC.RemoveMemoryPressure(pressure);
            return true;
        }

        // Takes over the number that a call stored in a result slot.  The
        // earlier results of the same call count as operands here, so that a
        // number stored in two slots gets one handle.
        internal static NumberHandle Adopt(IntPtr number, NumberHandle first = null, NumberHandle second = null,
                                           NumberHandle third = null)
        {
            if (first != null && first.handle == number) return first;
            if (second != null && second.handle == number) return second;
            if (third != null && third.handle == number) return third;
            if (Marshal.ReadInt32(number, NativeMethods.RefCountOffset) < 0)
                return new NumberHandle(number, false, 0);
            Marshal.WriteInt32(number, NativeMethods.RefCountOffset, -1);
            long bytes = NativeMethods.LimbsOffset + 4L * Marshal.ReadInt32(number, NativeMethods.UsedOffset);
            return new NumberHandle(number, true, bytes >= PressureThreshold ? bytes : 0);
        }

        // Gives back a result that the caller does not want, such as the
        // remainder of a division that asked for the quotient.  Operands and
        // constants carry the count -1, which Release leaves alone; a fresh
        // number has the count 1 and is freed.
        internal static void Discard(IntPtr number)
        {
            if (number != IntPtr.Zero) NativeMethods.Release(number);
        }
    }
}
