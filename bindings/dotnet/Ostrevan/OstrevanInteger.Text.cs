// SPDX-License-Identifier: MIT
using System;
using System.Globalization;
using System.Text;

namespace Ostrevan
{
    // Decimal and hexadecimal text, as BigInteger reads and writes it.
    //
    // Formats: "D" (or "G", "R", none) decimal, with a precision the minimum
    // number of digits; "X" and "x" hexadecimal in two's complement, where a
    // first digit of 8 or above means a negative number (255 is "0FF", -1 is
    // "F"), padded to the precision with 0 or, for a negative number, F.
    //
    // Parsing takes NumberStyles.Integer (blanks around, a leading sign,
    // decimal digits) or HexNumber (blanks around, two's-complement
    // hexadecimal digits), which the library's reader takes as they stand.
    public readonly partial struct OstrevanInteger
    {
        public override string ToString() { return ToString(null, null); }
        public string ToString(string format) { return ToString(format, null); }
        public string ToString(IFormatProvider provider) { return ToString(null, provider); }

        public string ToString(string format, IFormatProvider provider)
        {
            char kind = 'D';
            int precision = 0;
            if (!string.IsNullOrEmpty(format))
            {
                kind = format[0];
                if (format.Length > 1 && ("DdXx".IndexOf(kind) < 0 ||
                    !int.TryParse(format.Substring(1), NumberStyles.None, CultureInfo.InvariantCulture, out precision)))
                    throw new FormatException("The format is not D, X or x with a precision, nor G or R.");
            }
            switch (kind)
            {
                case 'D': case 'd': case 'G': case 'g': case 'R': case 'r':
                    string digits = Decimal(Handle).PadLeft(precision, '0');
                    return Sign < 0 ? NumberFormatInfo.GetInstance(provider).NegativeSign + digits : digits;
                case 'X': case 'x':
                    string hex = Hexadecimal(Handle).PadLeft(precision, Sign < 0 ? 'F' : '0');
                    return kind == 'x' ? hex.ToLowerInvariant() : hex;
                default:
                    throw new FormatException("The format is not D, X or x with a precision, nor G or R.");
            }
        }

        // The writers take a buffer sized from the limb count (at most 10
        // decimal or 8 hexadecimal digits a limb, one more for a two's-
        // complement digit), so one call does; the decimal writer's work
        // grows with the square of the length, and asking for the size first
        // would double it.
        static string Decimal(NumberHandle x)
        {
            byte[] buffer = new byte[checked(10 * Used(x))];
            int length = buffer.Length;
            Errors.Check(NativeMethods.ToDec(x, buffer, ref length), Errors.Context.Other);
            return Encoding.ASCII.GetString(buffer, 0, length);
        }

        static string Hexadecimal(NumberHandle x)
        {
            byte[] buffer = new byte[checked(8 * Used(x) + 1)];
            int length = buffer.Length;
            Errors.Check(NativeMethods.ToHex(x, buffer, ref length, 1), Errors.Context.Other);
            return Encoding.ASCII.GetString(buffer, 0, length);
        }

        public static OstrevanInteger Parse(string value) { return Parse(value, NumberStyles.Integer, null); }
        public static OstrevanInteger Parse(string value, NumberStyles style) { return Parse(value, style, null); }
        public static OstrevanInteger Parse(string value, IFormatProvider provider) { return Parse(value, NumberStyles.Integer, provider); }

        public static OstrevanInteger Parse(string value, NumberStyles style, IFormatProvider provider)
        {
            if (value == null) throw new ArgumentNullException("value");
            OstrevanInteger result;
            int hr = Read(value, style, provider, out result);
            Errors.Check(hr, Errors.Context.Text);
            return result;
        }

        public static bool TryParse(string value, out OstrevanInteger result)
        {
            return TryParse(value, NumberStyles.Integer, null, out result);
        }

        // False for text that is no integer; the heap's failure still throws.
        public static bool TryParse(string value, NumberStyles style, IFormatProvider provider, out OstrevanInteger result)
        {
            result = Zero;
            if (value == null) return false;
            int hr = Read(value, style, provider, out result);
            if (hr == NativeMethods.E_INVALIDARG) return false;
            Errors.Check(hr, Errors.Context.Text);
            return true;
        }

        const NumberStyles SupportedStyles = NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite |
                                             NumberStyles.AllowLeadingSign | NumberStyles.AllowHexSpecifier;

        // Strips what the style allows around the digits and hands the digits
        // to the library's reader: hexadecimal behind "$" in two's complement,
        // decimal with "-" for a negative sign.
        static int Read(string value, NumberStyles style, IFormatProvider provider, out OstrevanInteger result)
        {
            result = Zero;
            if ((style & ~SupportedStyles) != 0)
                throw new ArgumentException("Only the Integer and HexNumber styles and their parts are supported.", "style");
            bool hex = (style & NumberStyles.AllowHexSpecifier) != 0;
            if (hex && (style & NumberStyles.AllowLeadingSign) != 0)
                throw new ArgumentException("Hexadecimal text takes no sign.", "style");

            int start = 0, end = value.Length;
            if ((style & NumberStyles.AllowLeadingWhite) != 0) while (start < end && IsBlank(value[start])) ++start;
            if ((style & NumberStyles.AllowTrailingWhite) != 0) while (end > start && IsBlank(value[end - 1])) --end;
            bool negative = false;
            if ((style & NumberStyles.AllowLeadingSign) != 0)
            {
                NumberFormatInfo info = NumberFormatInfo.GetInstance(provider);
                if (StartsWith(value, start, end, info.NegativeSign)) { negative = true; start += info.NegativeSign.Length; }
                else if (StartsWith(value, start, end, info.PositiveSign)) start += info.PositiveSign.Length;
            }
            if (start == end) return NativeMethods.E_INVALIDARG;

            string text;
            if (hex)
            {
                text = "$" + value.Substring(start, end - start);
            }
            else
            {
                // the reader would take "$" and "0x" as hexadecimal prefixes
                if (!IsDigit(value[start]) || (end - start > 1 && value[start + 1] == 'x')) return NativeMethods.E_INVALIDARG;
                text = (negative ? "-" : "") + value.Substring(start, end - start);
            }
            IntPtr number = IntPtr.Zero;
            int hr = NativeMethods.BigNumberFromPChar(ref number, text, text.Length, 2, 1, hex ? 1u : 0u);
            if (hr == NativeMethods.S_OK) result = new OstrevanInteger(NumberHandle.Adopt(number));
            return hr;
        }

        static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
        static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

        static bool StartsWith(string value, int start, int end, string prefix)
        {
            return prefix.Length > 0 && end - start >= prefix.Length &&
                   string.CompareOrdinal(value, start, prefix, 0, prefix.Length) == 0;
        }
    }
}
