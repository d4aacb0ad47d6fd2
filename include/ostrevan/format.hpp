// SPDX-License-Identifier: MIT
// Formatting and reading ostrevan::Integer as the standard library formats
// and reads its integers: the std::format options of an integer
// ([[fill]align][sign][#][0][width][type], type one of b B o d x X), through
// std::formatter where the library has <format> and through
// ostrevan::to_string(x, pattern) everywhere, and operator>> for std::istream.
// Included by ostrevan.hpp.
#ifndef OSTREVAN_FORMAT_HPP
#define OSTREVAN_FORMAT_HPP

#include <istream>

#include "../ostrevan.hpp"

#if defined(__has_include)
#  if __has_include(<format>) && __cplusplus >= 202002L
#    include <format>
#    include <memory>
#  endif
#endif

namespace ostrevan {

namespace detail {

struct format_options {
    char fill = ' ';
    char align = 0;  // '<', '>', '^', or 0 for the default (right, or zeros after a '0')
    char sign = '-';  // '-', '+' or ' '
    bool alternate = false;
    bool zero_pad = false;
    std::size_t width = 0;
    char type = 'd';
};

struct format_options_parse {
    format_options options;
    const char* end;    // at the closing '}' or the end of the text
    const char* error;  // null when the options are well formed
};

constexpr bool is_align(char c) noexcept { return c == '<' || c == '>' || c == '^'; }

// Reads the options up to '}' or the end; constexpr, so that std::format
// checks it when the program is compiled.
constexpr format_options_parse parse_format_options(const char* p, const char* end) noexcept {
    format_options_parse r{format_options{}, p, nullptr};
    format_options& s = r.options;
    auto at_end = [&] { return p == end || *p == '}'; };
    if (p + 1 < end && is_align(p[1]) && *p != '{' && *p != '}') {
        s.fill = *p;
        s.align = p[1];
        p += 2;
    } else if (!at_end() && is_align(*p)) {
        s.align = *p++;
    }
    if (!at_end() && (*p == '+' || *p == '-' || *p == ' ')) s.sign = *p++;
    if (!at_end() && *p == '#') s.alternate = true, ++p;
    if (!at_end() && *p == '0') s.zero_pad = true, ++p;
    for (; !at_end() && *p >= '0' && *p <= '9'; ++p) {
        if (s.width > 100000) return r.error = "ostrevan: format width too large", r;
        s.width = s.width * 10 + std::size_t(*p - '0');
    }
    if (!at_end()) {
        switch (*p) {
        case 'b': case 'B': case 'o': case 'd': case 'x': case 'X': s.type = *p++; break;
        case '{': return r.error = "ostrevan: Integer takes no width from an argument", r;
        case '.': return r.error = "ostrevan: Integer takes no precision", r;
        case 'L': return r.error = "ostrevan: Integer has no locale form", r;
        default: return r.error = "ostrevan: Integer's format types are b, B, o, d, x and X", r;
        }
    }
    if (!at_end()) return r.error = "ostrevan: unexpected text in the format options", r;
    r.end = p;
    return r;
}

inline std::string apply_format_options(const Integer& x, const format_options& s) {
    int base = s.type == 'b' || s.type == 'B' ? 2 : s.type == 'o' ? 8 : s.type == 'x' || s.type == 'X' ? 16 : 10;
    std::string digits = abs(x).to_string(base);
    if (s.type == 'x')
        for (char& c : digits) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string head = x.sign() < 0 ? "-" : s.sign == '+' ? "+" : s.sign == ' ' ? " " : "";
    if (s.alternate) {
        if (base == 2) head += s.type == 'B' ? "0B" : "0b";
        else if (base == 16) head += s.type == 'X' ? "0X" : "0x";
        else if (base == 8 && !x.is_zero()) head += "0";
    }
    std::size_t length = head.size() + digits.size();
    if (length >= s.width) return head + digits;
    std::size_t pad = s.width - length;
    if (s.align == 0 && s.zero_pad) return head + std::string(pad, '0') + digits;
    std::size_t before = s.align == '<' ? 0 : s.align == '^' ? pad / 2 : pad;
    return std::string(before, s.fill) + head + digits + std::string(pad - before, s.fill);
}

}  // namespace detail

// What std::format("{:" + pattern + "}", x) gives: x.to_string(pattern) for
// "+#010x", "*^20", "b" and the like; an invalid_argument for a malformed
// format string.
inline std::string to_string(const Integer& x, std::string_view pattern) {
    detail::format_options_parse parsed = detail::parse_format_options(pattern.data(), pattern.data() + pattern.size());
    if (parsed.error == nullptr && parsed.end != pattern.data() + pattern.size())
        parsed.error = "ostrevan: '}' in the format options";
    if (parsed.error != nullptr) throw invalid_argument(parsed.error);
    return detail::apply_format_options(x, parsed.options);
}

// Reads an optional sign and the digits of the stream's base (std::dec,
// std::hex with an optional 0x, std::oct; with no base set, a 0x prefix
// means hexadecimal and a leading 0 octal, as in C++ source), after
// leading white space unless std::noskipws.  No digit sets failbit and
// leaves x as it was; reaching the end sets eofbit.
inline std::istream& operator>>(std::istream& in, Integer& x) {
    std::istream::sentry ready(in);
    if (!ready) return in;
    std::streambuf& buffer = *in.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    auto peek = [&]() -> int {
        int c = buffer.sgetc();
        if (c == std::char_traits<char>::eof()) state |= std::ios_base::eofbit;
        return c;
    };
    std::string text;
    int c = peek();
    if (c == '+' || c == '-') {
        if (c == '-') text.push_back('-');
        buffer.sbumpc();
        c = peek();
    }
    std::ios_base::fmtflags field = in.flags() & std::ios_base::basefield;
    int base = field == std::ios_base::hex ? 16 : field == std::ios_base::oct ? 8 : field == std::ios_base::dec ? 10 : 0;
    bool any_digit = false;
    if ((base == 16 || base == 0) && c == '0') {  // a prefix, or the digit 0
        buffer.sbumpc();
        any_digit = true;
        c = peek();
        if (c == 'x' || c == 'X') {
            buffer.sbumpc();
            base = 16;
            any_digit = false;  // a prefix needs digits after it
            c = peek();
        } else if (base == 0) {
            base = 8;
        }
        text.push_back('0');
    }
    if (base == 0) base = 10;
    for (; c != std::char_traits<char>::eof() && detail::digit_value(char(c)) < base; c = peek()) {
        text.push_back(char(c));
        any_digit = true;
        buffer.sbumpc();
    }
    if (any_digit) x = Integer(text, base);
    else state |= std::ios_base::failbit;
    in.setstate(state);
    return in;
}

}  // namespace ostrevan

#if defined(__cpp_lib_format) && __cpp_lib_format >= 201907L
// std::format("{:#x}", x), std::format("{:>30}", x), and every other
// format option an integer takes but precision, L and c.
template <>
struct std::formatter<ostrevan::Integer, char> {
    ostrevan::detail::format_options options;

    constexpr std::format_parse_context::iterator parse(std::format_parse_context& context) {
        const char* begin = std::to_address(context.begin());
        ostrevan::detail::format_options_parse parsed = ostrevan::detail::parse_format_options(begin, begin + (context.end() - context.begin()));
        if (parsed.error != nullptr) throw std::format_error(parsed.error);
        options = parsed.options;
        return context.begin() + (parsed.end - begin);
    }

    template <class Context>
    typename Context::iterator format(const ostrevan::Integer& x, Context& context) const {
        std::string text = ostrevan::detail::apply_format_options(x, options);
        return std::copy(text.begin(), text.end(), context.out());
    }
};
#endif

#endif  // OSTREVAN_FORMAT_HPP
