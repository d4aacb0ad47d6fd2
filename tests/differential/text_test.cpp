// SPDX-License-Identifier: MIT
// Text and bytes: the writers ToDec, ToHex and ToPByte against GMP's own
// strings, with the buffer protocol (size query, exact and short buffers,
// nothing written past what is needed or on failure); the readers
// BigNumberFromPByte and BigNumberFromPChar against GMP's reading of the
// same digits, on valid and malformed input of every width; round trips.
#include <cctype>

#include "differential.h"

namespace {

using namespace diff;

// Buffers start out filled with this value, so a byte that no longer holds it was written. A stray
// write of 0xCC itself would go unnoticed.
constexpr uint8_t kFill = 0xCC;

std::string Upper(std::string s) {
    // The cast matters because toupper is undefined for a negative char other than EOF.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The shortest hexadecimal two's-complement text, a leading digit of 8 or
// more meaning negative.
std::string TwosHex(mpz_srcptr v) {
    if (mpz_sgn(v) >= 0) {
        std::string s = Upper(Str(v, 16));
        // In ASCII the letters sort above '8', so this one comparison catches 8, 9 and A to F. For
        // example, 128 is "80" and becomes "080", while 127 stays "7F".
        return s[0] >= '8' ? "0" + s : s;
    }
    Mpz m, bound;
    mpz_abs(m, v);
    size_t digits = 1;
    for (;; ++digits) {  // |v| <= 8 * 16^(digits - 1)
        // For -128 the bound is 8, then 128, so two digits do. For -129 a third is needed.
        mpz_ui_pow_ui(bound, 16, digits - 1);
        mpz_mul_ui(bound, bound, 8);
        if (mpz_cmp(m, bound) <= 0) break;
    }
    // Adding 16^digits gives the two's complement: -129 becomes 4096 - 129 = 3967, "F7F". The sum
    // is at least half of 16^digits, so the text has exactly that many digits and needs no
    // padding.
    mpz_ui_pow_ui(bound, 16, digits);
    mpz_add(bound, bound, v);
    return Upper(Str(bound, 16));
}

// The shortest little-endian two's-complement bytes (zero is one byte 00).
std::vector<uint8_t> TwosBytes(mpz_srcptr v) {
    Mpz x;
    size_t count = 1;
    if (mpz_sgn(v) >= 0) {
        mpz_set(x, v);
        count = mpz_sgn(v) == 0 ? 1 : mpz_sizeinbase(v, 256);
        // A set top bit would read as negative, so a zero byte follows: 128 takes the two bytes 80
        // 00, 127 the single byte 7F.
        if (mpz_tstbit(v, 8 * count - 1)) ++count;
    } else {
        Mpz m, bound;
        mpz_abs(m, v);
        for (;; ++count) {  // |v| <= 2^(8 count - 1)
            mpz_set_ui(bound, 0);
            mpz_setbit(bound, 8 * count - 1);
            if (mpz_cmp(m, bound) <= 0) break;
        }
        mpz_set_ui(x, 0);
        // Adding 256^count wraps the negative value: -129 needs two bytes, and 65536 - 129 =
        // 0xFF7F is stored as 7F FF.
        mpz_setbit(x, 8 * count);
        mpz_add(x, x, v);
    }
    // mpz_export writes just the significant bytes, and none at all for zero. The zero fill
    // therefore supplies the 00 sign byte and the single byte of zero, and the size comes from
    // count rather than from written.
    std::vector<uint8_t> bytes(count + 1, 0);
    size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, x);
    bytes.resize(count);
    return bytes;
}

// ---------------------------------------------------------------- writers

enum class Writer { Dec, Hex, Bytes };

// Capacities: none (a size query), exactly enough, more, one short, any
// shorter, and a negative one (which ToPByte reads as a huge unsigned one).
int64_t Capacity(Gen& g, uint32_t needed, bool& nullBuffer) {
    // The null buffer is drawn independently of the capacity, so it also meets capacities that
    // would have sufficed.
    nullBuffer = g.OneIn(6);
    switch (g.Below(8)) {
        case 0:
        case 1:
        case 2: return needed;
        case 3: return needed + 1 + g.Below(8);
        // This reaches 0 for a one-character result, a capacity of zero with a real buffer.
        case 4: return int64_t(needed) - 1;
        case 5: return g.Below(needed + 1);
        case 6: return -int64_t(1 + g.Below(3));
        // With a null buffer any 32-bit word may stand as the capacity, since the call is expected
        // to fail whatever it says.
        default: return nullBuffer ? int64_t(g.Word32()) : needed;
    }
}

// Works out the expected bytes with GMP, calls one writer with a drawn capacity, then checks the
// return code, the reported count, the content and the untouched rest of the buffer. Differences
// are gathered in p, so one case can report several.
void RunWriter(const char* name, Writer writer) {
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.OneIn(200) ? 300 + g.Below(5000) : g.Size(300));
        op.Operand(a, "a");
        bool twos = writer == Writer::Hex && g.Coin();
        OstrevanFlag flag = g.Flag(twos);
        if (writer == Writer::Hex) op.NoteWord("TwosComplement", flag);
        op.Arm(0);
        Mpz v = ValueOf(a), m;
        // ToDec and the plain form of ToHex are expected to write the magnitude without a sign, so
        // their texts come from m. The two's-complement forms need the signed v.
        mpz_abs(m, v);
        std::string text;
        std::vector<uint8_t> bytes;
        switch (writer) {
            case Writer::Dec: text = Str(m, 10); break;
            case Writer::Hex: text = twos ? TwosHex(v) : Upper(Str(m, 16)); break;
            case Writer::Bytes: bytes = TwosBytes(v); break;
        }
        // Copying the text into bytes lets one comparison serve all three writers. No terminator
        // is added, so needed counts digits alone.
        if (writer != Writer::Bytes) bytes.assign(text.begin(), text.end());
        uint32_t needed = uint32_t(bytes.size());
        bool nullBuffer = false;
        int64_t capacity = Capacity(g, needed, nullBuffer);
        // room for the larger of capacity and needed, then a guard
        size_t room = size_t(std::max<int64_t>(needed, std::min<int64_t>(capacity, needed + 16))) + 16;
        // Even a capacity far above needed adds at most 16 bytes: needed 10 with capacity
        // 4294967295 gives 26 + 16 = 42. A negative capacity leaves needed + 16, enough for
        // ToPByte, which must then succeed.
        std::vector<uint8_t> buffer(room, kFill);
        uint8_t* at = nullBuffer ? nullptr : buffer.data();
        op.Note("capacity", std::to_string(capacity) + (nullBuffer ? " (null buffer)" : ""));
        HRESULT hr;
        // The same capacity is narrowed in two ways: -1 becomes 4294967295 here but stays -1 in
        // length. The fits test below repeats these conversions.
        uint32_t count = uint32_t(capacity);
        int32_t length = int32_t(capacity);
        switch (writer) {
            case Writer::Dec: hr = a->Methods->ToDec(a, reinterpret_cast<char*>(at), &length); break;
            case Writer::Hex: hr = a->Methods->ToHex(a, reinterpret_cast<char*>(at), &length, flag); break;
            default: hr = a->Methods->ToPByte(a, at, &count); break;
        }
        if (writer != Writer::Bytes) count = uint32_t(length);
        // ToPByte reads its capacity unsigned, the text writers signed
        bool fits = writer == Writer::Bytes ? uint32_t(capacity) >= needed : int32_t(capacity) >= int32_t(needed);
        bool ok = !nullBuffer && fits;
        std::string p;
        HRESULT expected = ok ? S_OK : E_INVALIDARG;
        if (hr != expected) p += "\n  returned " + Code(hr) + ", expected " + Code(expected);
        // The count is checked on failure as well: a call with a null or short buffer must still
        // report the size needed, which is what makes a size query work.
        if (count != needed) p += "\n  count " + std::to_string(count) + ", expected " + std::to_string(needed);
        // on success exactly the needed bytes; on failure none (ToDec: some,
        // but never at or past the capacity)
        size_t writable = ok ? needed : writer == Writer::Dec && !nullBuffer && capacity > 0 ? size_t(capacity) : 0;
        // The comparison runs just on expected success, because a failed ToDec may leave part of
        // its digits behind.
        if (ok && std::memcmp(buffer.data(), bytes.data(), needed) != 0) {
            p += "\n  wrote \"" + std::string(buffer.begin(), buffer.begin() + needed) + "\", expected \"" +
                 std::string(bytes.begin(), bytes.end()) + "\"";
            if (writer == Writer::Bytes) p += " (bytes)";
        }
        // On success the scan starts at needed, not at the capacity, so spare room must stay
        // untouched too.
        for (size_t i = writable; i < buffer.size(); ++i)
            if (buffer[i] != kFill) {
                p += "\n  byte " + std::to_string(i) + " written beyond what the call may write";
                break;
            }
        op.CheckCalm(p);
    }
}

TEST(Differential, ToDec) { RunWriter("ToDec", Writer::Dec); }
TEST(Differential, ToHex) { RunWriter("ToHex", Writer::Hex); }
TEST(Differential, ToPByte) { RunWriter("ToPByte", Writer::Bytes); }

// ---------------------------------------------------------------- readers

TEST(Differential, BigNumberFromPByte) {
    Session s("BigNumberFromPByte");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        // The bytes begin as the shortest form of v, but the switch below may replace them. The
        // expected value is therefore computed from the bytes, never from v.
        Mpz v = g.Value(g.Size(200));
        std::vector<uint8_t> bytes = TwosBytes(v);
        switch (g.Below(6)) {
            case 0:  // redundant top bytes: accepted, normalised
                // Repeating the sign byte leaves the value unchanged: 7F FF and 7F FF FF are both
                // -129.
                for (uint32_t k = 1 + g.Below(6); k > 0; --k) bytes.push_back(mpz_sgn(v) < 0 ? 0xFF : 0x00);
                break;
            case 1:  // any bytes
                bytes.resize(1 + g.Below(40));
                // Half of the bytes are 00 or FF on purpose, so that runs of sign bytes turn up at
                // the top.
                for (uint8_t& b : bytes) b = g.Coin() ? uint8_t(g.Below(256)) : g.Coin() ? 0x00 : 0xFF;
                break;
            default: break;
        }
        bool allow = g.Coin();
        OstrevanFlag flag = g.Flag(allow);
        // The rare bad counts are 0, -1 and -2. Otherwise the count equals the vector's size,
        // which the expectation below relies on.
        int32_t count = g.OneIn(40) ? -int32_t(g.Below(3)) : int32_t(bytes.size());
        bool nullBytes = g.OneIn(50), nullSlot = g.OneIn(50);
        std::string shown;
        for (size_t i = 0; i < bytes.size(); ++i) shown += (i ? " " : "") + HexWord(bytes[i]).substr(2);
        op.Note("bytes", shown);
        op.Note("count", std::to_string(count) + (nullBytes ? " (null bytes)" : "") + (nullSlot ? " (null slot)" : ""));
        op.NoteWord("AllowNegative", flag);
        op.Arm(1);
        HRESULT hr = host::Lib().BigNumberFromPByte(nullSlot ? nullptr : op.slot(0), nullBytes ? nullptr : bytes.data(),
                                                    count, flag);
        Outcome want;
        if (count <= 0 || nullBytes || nullSlot) {
            want.hr = E_INVALIDARG;
        } else {
            Mpz x;
            mpz_import(x, bytes.size(), -1, 1, 0, 0, bytes.data());
            uint8_t top = bytes.back();
            bool negative = top >= 0x80;
            if (negative) {
                Mpz span;
                mpz_setbit(span, 8 * bytes.size());
                // The import reads the bytes as unsigned, so a set top bit means subtracting
                // 256^size: 7F FF gives 65407 - 65536 = -129.
                mpz_sub(x, x, span);
            }
            // Just one redundant top byte is discounted, however many there are: 01 00 00 00 00 00
            // keeps five bytes and so counts two limbs, though its value fits in one.
            size_t kept = bytes.size() - (top == (negative ? 0xFF : 0x00) ? 1 : 0);  // one top byte dropped
            // This refusal comes before the constants: a lone FF is an error when negatives are
            // not allowed, not minus one.
            if (negative && !allow) {
                want.hr = E_INVALIDARG;
            } else if (kept == 0) {
                // Only a single byte 00 or FF gets here. The pair 00 00 keeps one byte and takes
                // the branch below.
                want.slots.push_back(Expect::Constant(negative ? Kind::MinusOne : Kind::Zero));
            } else {
                want.slots.push_back(Expect::NewNumber(x, (kept + 3) / 4));
            }
        }
        op.Check(hr, want);
    }
}

// The text reader's grammar, run on the character codes: an optional "-",
// then "$" or "0x" and hexadecimal digits, or decimal digits; values from
// GMP's reading of the digits.
Outcome ReadText(const std::vector<uint32_t>& codes, int32_t count, int32_t width, bool allow, bool twos) {
    Outcome bad = Outcome::Code(E_INVALIDARG);
    if (count <= 0 || (width != 1 && width != 2 && width != 4)) return bad;
    size_t i = 0;
    size_t left = size_t(count);
    bool minus = false;
    if (codes[0] == '-') {
        --left;
        // A minus sign is refused together with two's complement, where the digits carry the sign.
        // The check for a lone "-" also keeps the next read of codes[i] within the text.
        if (left == 0 || !allow || twos) return bad;
        i = 1;
        minus = true;
    }
    bool hex = false;
    if (codes[i] == '$') {
        hex = true;
        i += 1;
        // The test of left guards codes[i + 1] for texts such as "0" and "-0". Only a lower-case x
        // counts, so "0X1" is taken as decimal and fails at the X.
        left -= 1;
    } else if (left > 1 && codes[i] == '0' && codes[i + 1] == 'x') {
        hex = true;
        i += 2;
        left -= 2;
    }
    std::string digits;
    for (size_t k = i; k < i + left; ++k) {
        uint32_t c = codes[k];
        // The range test must come before isxdigit, which is undefined for values outside unsigned
        // char. It also stops a code like 0x131 from passing as the digit '1' in its low byte.
        bool ok = hex ? c < 0x80 && std::isxdigit(int(c)) : c >= '0' && c <= '9';
        if (!ok) return bad;
        digits += char(c);
    }
    if (digits.empty()) return bad;  // a prefix alone
    Mpz v;
    mpz_set_str(v, digits.c_str(), hex ? 16 : 10);
    uint64_t limbs;
    if (hex) {
        // Here codes[i] is the first digit after the prefix, and 0x38 is '8'. Letters of either
        // case have higher codes and count as negative too.
        bool negative = twos && codes[i] >= 0x38;
        if (negative && !allow) return bad;
        if (negative) {
            Mpz span;
            // The span follows the number of digits written, leading ones included: "F7F" is 3967
            // - 4096 = -129, while "0F7F" stays 3967.
            mpz_ui_pow_ui(span, 16, digits.size());
            mpz_sub(v, v, span);
        }
        // Eight hexadecimal digits fill a limb, and leading zeros count, so nine digits give two
        // limbs whatever the value.
        limbs = (digits.size() + 7) / 8;
    } else {
        // 49/118 is just above the 0.41524 bytes a decimal digit carries, so the estimate does not
        // fall short. Nine digits give 3 + 1 bytes and one limb; ten give 4 + 1 bytes and two
        // limbs.
        limbs = ((uint64_t(digits.size()) * 49) / 118 + 1 + 3) / 4;
    }
    if (minus) mpz_neg(v, v);
    Outcome o;
    o.slots.push_back(Expect::NewNumber(v, limbs));
    return o;
}

// Codes that are not digits of the notation at hand, some of them digits
// in their low byte only.
uint32_t BadCode(Gen& g, int32_t width) {
    // Some of these, such as '-', '$' and 'x', are valid in the right place, so a changed text may
    // still be well formed. ReadText decides, not the choice made here.
    static const uint32_t kNarrow[] = {' ', '+', 'X', 'g', 'G', '/', ':', '@', '`', '-', '$', 'x', 0, 0xB2, 0xFF, '.'};
    static const uint32_t kWide[] = {0x131, 0x130, 0x3041, 0xFF10, 0x0661};
    if (width >= 2 && g.OneIn(3)) return kWide[g.Below(5)];
    // The low 16 bits are the digits '0' to '9', so a reader that looks at only half of each
    // character would accept them.
    if (width == 4 && g.OneIn(4)) return 0x10030 + g.Below(10);
    return kNarrow[g.Below(16)];
}

TEST(Differential, BigNumberFromPChar) {
    Session s("BigNumberFromPChar");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        Mpz v = g.Value(g.OneIn(200) ? 200 + g.Below(2000) : g.Size(200));
        bool allow = g.Coin(), twos = g.OneIn(3);
        // One case in 30 draws a width from -1 to 7, mostly unsupported ones; the rest use 1, 2 or
        // 4.
        int32_t width = g.OneIn(30) ? int32_t(g.Below(9)) - 1 : int32_t(1) << g.Below(3);
        // the text: sign, prefix, digits (leading zeros, either case)
        std::string text;
        bool hex = g.Coin();
        Mpz m;
        mpz_abs(m, v);
        // Plain magnitude digits are also used when twos is set, so a positive number's "FF" may
        // be read as -1.
        std::string digits = hex ? (twos && g.Coin() ? TwosHex(v) : Str(m, 16)) : Str(m, 10);
        if (hex && g.Coin()) digits = Upper(digits);
        // Leading F digits may change the value, as may mixed case the look of the text. That does
        // no harm, since the expectation is read from the final codes.
        if (g.OneIn(4)) digits = std::string(1 + g.Below(12), hex && twos && g.Coin() ? 'F' : '0') + digits;
        if (mpz_sgn(v) < 0 && g.Below(4) != 0) text = "-";
        if (hex) text += g.Coin() ? "$" : "0x";
        text += digits;
        std::vector<uint32_t> codes(text.begin(), text.end());
        switch (g.Below(8)) {  // malformed texts
            case 0: codes[g.Below(uint32_t(codes.size()))] = BadCode(g, width); break;
            // The added 1 allows insertion after the last character as well.
            case 1: codes.insert(codes.begin() + g.Below(uint32_t(codes.size()) + 1), BadCode(g, width)); break;
            case 2: {  // a sign or prefix alone, "0X"
                static const char* const kStubs[] = {"-", "$", "0x", "-$", "-0x", "0X1", "x1", "$-1", "--1"};
                const char* stub = kStubs[g.Below(9)];
                codes.assign(stub, stub + std::strlen(stub));
                break;
            }
            default: break;
        }
        int32_t count = g.OneIn(30) ? -int32_t(g.Below(2)) : int32_t(codes.size());
        // ReadText judges codes while the library reads buffer, so both must hold the same
        // characters once cut to the width.
        if (width == 1)
            for (uint32_t& c : codes) c &= 0xFF;
        if (width == 2)
            for (uint32_t& c : codes) c &= 0xFFFF;
        // the characters in their width, little-endian
        int32_t bytesPer = width == 1 || width == 2 || width == 4 ? width : 4;
        // An unsupported width still gets a filled buffer, four bytes per character, although the
        // call should be refused.
        std::vector<uint8_t> buffer(codes.size() * size_t(bytesPer) + 4, 0);
        for (size_t k = 0; k < codes.size(); ++k)
            for (int32_t b = 0; b < bytesPer; ++b)
                buffer[k * size_t(bytesPer) + size_t(b)] = uint8_t(codes[k] >> (8 * b));
        bool nullText = g.OneIn(60), nullSlot = g.OneIn(60);
        OstrevanFlag allowFlag = g.Flag(allow), twosFlag = g.Flag(twos);
        std::string shown;
        for (uint32_t c : codes) shown += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "<" + HexWord(c) + ">";
        op.Note("text", "\"" + shown + "\"");
        op.Note("count", std::to_string(count) + (nullText ? " (null text)" : "") + (nullSlot ? " (null slot)" : ""));
        op.Note("CharSize", std::to_string(width));
        op.NoteWord("AllowNegative", allowFlag);
        op.NoteWord("TwosComplement", twosFlag);
        op.Arm(1);
        HRESULT hr = host::Lib().BigNumberFromPChar(nullSlot ? nullptr : op.slot(0), nullText ? nullptr : buffer.data(),
                                                    count, width, allowFlag, twosFlag);
        // Null pointers are settled here because ReadText knows nothing of them.
        Outcome want = nullText || nullSlot ? Outcome::Code(E_INVALIDARG) : ReadText(codes, count, width, allow, twos);
        op.Check(hr, want);
    }
}

// ---------------------------------------------------------------- round trips

// Every writer's output read back by its reader gives the number again.
TEST(Differential, RoundTrip) {
    Session s("RoundTrip");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.Size(100));
        op.Operand(a, "a");
        op.Arm(0);
        Mpz v = ValueOf(a);
        bool negative = mpz_sgn(v) < 0;
        std::string p;
        // Takes the result of the last call made, so a writer's failure is reported here as well,
        // and n is looked at only after S_OK.
        auto readBack = [&](const char* what, HRESULT hr, BigNumber* n) {
            if (hr != S_OK) {
                p += std::string("\n  ") + what + ": reading back returned " + Code(hr);
                return;
            }
            ::testing::AssertionResult same = host::HasMpz(n, v);
            if (!same) p += std::string("\n  ") + what + ": " + same.message();
        };
        {
            uint32_t count = 0;
            // This size query is expected to return E_INVALIDARG, as RunWriter checks, so its
            // result is ignored and only count is used.
            a->Methods->ToPByte(a, nullptr, &count);
            std::vector<uint8_t> bytes(count);
            HRESULT hr = a->Methods->ToPByte(a, bytes.data(), &count);
            host::Held n;
            // Negatives are allowed, since a may have either sign.
            if (hr == S_OK) hr = host::Lib().BigNumberFromPByte(n.slot(), bytes.data(), int32_t(count), 1);
            readBack("bytes", hr, n.get());
        }
        for (int form = 0; form < 3; ++form) {  // decimal, magnitude hexadecimal, two's-complement hexadecimal
            int32_t length = 0;
            bool twos = form == 2;
            HRESULT hr =
                form == 0 ? a->Methods->ToDec(a, nullptr, &length) : a->Methods->ToHex(a, nullptr, &length, twos);
            // The sign must be added by hand where the writer gives only the magnitude. In two's
            // complement the digits hold it, and the reader would refuse a "-".
            std::string prefix = (negative && !twos ? "-" : "") + std::string(form == 0 ? "" : g.Coin() ? "$" : "0x");
            std::string text(prefix.size() + size_t(length), '\0');
            std::copy(prefix.begin(), prefix.end(), text.begin());
            // The writer puts its digits straight after the prefix, so text must not be resized
            // while this pointer is in use.
            char* digits = &text[prefix.size()];
            hr = form == 0 ? a->Methods->ToDec(a, digits, &length) : a->Methods->ToHex(a, digits, &length, twos);
            host::Held n;
            // The two's-complement flag must match the form written: the magnitude "FF" read with
            // it set would come back as -1 instead of 255.
            if (hr == S_OK)
                hr = host::Lib().BigNumberFromPChar(n.slot(), text.data(), int32_t(text.size()), 1, 1, twos);
            readBack(form == 0 ? "decimal" : twos ? "two's-complement hexadecimal" : "hexadecimal", hr, n.get());
        }
        op.CheckCalm(p);
    }
}

}  // namespace
