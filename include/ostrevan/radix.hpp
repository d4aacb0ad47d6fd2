// SPDX-License-Identifier: MIT
// Text of ostrevan::Integer in every base from 2 to 36, both directions.
// Included by ostrevan.hpp.
//
// Bases 10 and 16 go to the library's own readers and writers.  The other
// powers of two are bit fields: each digit is a few bits of the magnitude,
// read or written in one pass.
//
// Every other base b works through its chunk: the k digits whose value
// B = b^k is the largest power of b that fits a limb (k = 20 for base 3,
// 6 for base 36).  A number of k·m digits is a polynomial in B of degree
// m - 1, so both directions divide and conquer over the powers
// P_i = B^(2^i) (k·2^i digits each), made once per conversion by squaring:
//
//   Writing.  x < P_i^2 splits as x = q·P_i + r with 0 <= r < P_i; the
//   digits of x are those of q followed by exactly k·2^i digits of r (with
//   leading zeros).  Both halves recurse with P_(i-1), until a part fits a
//   few limbs; then one pass dividing its limbs by B writes k digits.  Each level
//   costs divisions of sizes that sum to the size of x, so the whole costs
//   about log(n) divisions of x's size: the division's speed, not n^2.
//
//   Reading.  A run of digits splits at k·2^i digits from its end, the
//   largest such power below its length: value = high·P_i + low.  Both
//   halves recurse; a short run is read by one pass per chunk that
//   multiplies the limbs by B and adds the chunk.  The cost is that of the
//   products.
//
// The powers of one conversion are kept by the conversion alone, so threads
// converting at once share nothing.
#ifndef OSTREVAN_RADIX_HPP
#define OSTREVAN_RADIX_HPP

#include "../ostrevan.hpp"

namespace ostrevan {

namespace detail {

inline constexpr char digit_symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Parts of at most this many limbs are converted chunk by chunk, on a copy
// of their limbs.  Measured with bench/cpp (base 36, 64 to 32768 limbs):
// leaves of 16 to 48 limbs are within 5% of each other, 8 reads 20% slower
// at 64 limbs, 96 writes 80% slower there.
inline constexpr std::size_t radix_leaf_limbs = 24;

struct radix {
    unsigned base;
    Limb chunk;               // B = base^digits, the largest power that fits a limb
    unsigned chunk_digits;    // k
    std::vector<Integer> powers;  // powers[i] = B^(2^i)

    explicit radix(unsigned b) : base(b), chunk(1), chunk_digits(0) {
        while (chunk <= 0xFFFFFFFFu / b) chunk *= b, ++chunk_digits;
    }
    std::size_t digits_of(std::size_t level) const { return std::size_t(chunk_digits) << level; }
    // Makes powers up to and including the level asked for.
    const Integer& power(std::size_t level) {
        if (powers.empty()) powers.emplace_back(chunk);
        while (powers.size() <= level) powers.push_back(powers.back() * powers.back());
        return powers[level];
    }
};

// The digits of a magnitude of a few limbs, left-padded with zeros to width
// (or as few as the value needs, at least 1): the limbs are divided by B in
// place here, one pass per chunk of k digits, without building numbers.
inline void write_leaf(const Integer& x, const radix& r, std::size_t width, std::string& out) {
    std::vector<Limb> limbs(x.limb_count());
    for (std::size_t i = 0; i < limbs.size(); ++i) limbs[i] = x.limb(i);
    std::string reversed;
    std::size_t n = limbs.size();
    while (n > 0 && limbs[n - 1] == 0) --n;
    while (n > 0) {
        uint64_t rest = 0;
        for (std::size_t i = n; i-- > 0;) {
            uint64_t current = rest << 32 | limbs[i];
            limbs[i] = Limb(current / r.chunk);
            rest = current % r.chunk;
        }
        if (limbs[n - 1] == 0) --n;
        for (unsigned k = 0; k < r.chunk_digits; ++k, rest /= r.base) reversed.push_back(digit_symbols[rest % r.base]);
    }
    while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
    if (width == 0 && reversed.empty()) reversed.push_back('0');
    if (reversed.size() < width) reversed.append(width - reversed.size(), '0');
    out.append(reversed.rbegin(), reversed.rend());
}

// The digits of 0 <= x < P_(level+1), exactly width of them when width > 0
// (see "Writing" above).
inline void write_digits(const Integer& x, radix& r, std::size_t level, std::size_t width, std::string& out) {
    if (level == 0 || x.limb_count() <= radix_leaf_limbs) return write_leaf(x, r, width, out);
    const Integer& p = r.power(level);
    if (width == 0 && x < p) return write_digits(x, r, level - 1, 0, out);
    divmod_result parts = divmod(x, p);
    std::size_t low = r.digits_of(level);
    write_digits(parts.quotient, r, level - 1, width == 0 ? 0 : width - low, out);
    write_digits(parts.remainder, r, level - 1, low, out);
}

// A magnitude's digits in a base that is no power of two.
inline std::string chunked_digits(const Integer& magnitude, unsigned base) {
    radix r{base};
    std::string out;
    if (magnitude.limb_count() <= radix_leaf_limbs) {
        write_leaf(magnitude, r, 0, out);
        return out;
    }
    // the top level: P_level <= x < P_(level+1)
    std::size_t level = 0;
    while (r.power(level + 1) <= magnitude) ++level;
    write_digits(magnitude, r, level, 0, out);
    return out;
}

// A magnitude's digits in base 2^bits (bits 1 to 5), most significant first.
inline std::string bit_field_digits(const Integer& magnitude, unsigned bits) {
    std::size_t count = std::max<std::size_t>(1, (magnitude.bit_length() + bits - 1) / bits);
    std::string text(count, '0');
    for (std::size_t d = 0; d < count; ++d) {
        std::size_t offset = d * bits;
        uint64_t pair = uint64_t(magnitude.limb(offset / 32)) | uint64_t(magnitude.limb(offset / 32 + 1)) << 32;
        text[count - 1 - d] = digit_symbols[(pair >> (offset % 32)) & ((1u << bits) - 1)];
    }
    return text;
}

// A short run of digits already checked for the base: the limbs are
// multiplied by B^k and the chunk's value added in place, one pass per chunk.
inline Integer read_leaf(std::string_view digits, const radix& r) {
    std::vector<Limb> limbs;
    for (std::size_t i = 0; i < digits.size(); i += r.chunk_digits) {
        std::size_t end = std::min(digits.size(), i + r.chunk_digits);
        uint64_t carry = 0, scale = 1;
        for (std::size_t j = i; j < end; ++j) {
            carry = carry * r.base + Limb(digit_value(digits[j]));
            scale *= r.base;
        }
        for (Limb& limb : limbs) {
            uint64_t current = uint64_t(limb) * scale + carry;
            limb = Limb(current);
            carry = current >> 32;
        }
        if (carry != 0) limbs.push_back(Limb(carry));
    }
    std::vector<uint8_t> bytes(limbs.size() * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(limbs[i / 4] >> (8 * (i % 4)));
    return Integer::from_bytes(bytes.data(), bytes.size(), byte_order::little);
}

// See "Reading" above.
inline Integer read_digits(std::string_view digits, radix& r) {
    if (digits.size() <= radix_leaf_limbs * r.chunk_digits) return read_leaf(digits, r);
    std::size_t level = 0;
    while (r.digits_of(level + 1) < digits.size()) ++level;
    std::size_t low = r.digits_of(level);
    Integer high = read_digits(digits.substr(0, digits.size() - low), r);
    return high * r.power(level) + read_digits(digits.substr(digits.size() - low), r);
}

// Digits of base 2^bits, gathered into little-endian bytes from the end.
inline Integer read_bit_fields(std::string_view digits, unsigned bits) {
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() * bits / 8 + 2);
    uint64_t pending = 0;
    unsigned pending_bits = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        pending |= uint64_t(digit_value(digits[i])) << pending_bits;
        pending_bits += bits;
        for (; pending_bits >= 8; pending_bits -= 8, pending >>= 8) bytes.push_back(uint8_t(pending));
    }
    if (pending_bits > 0) bytes.push_back(uint8_t(pending));
    return Integer::from_bytes(bytes.data(), bytes.size(), byte_order::little);
}

}  // namespace detail

inline Integer::Integer(std::string_view text, int base) : Integer() {
    detail::check_base(base);
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty()) throw invalid_argument("ostrevan: no digits in \"" + std::string(text) + "\"");
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (detail::digit_value(digits[i]) >= base) {
            std::size_t position = i + (negative ? 1 : 0) + 1;
            throw invalid_argument("ostrevan: '" + std::string(1, digits[i]) + "' at position " +
                                   std::to_string(position) + " is not a digit of base " + std::to_string(base));
        }
    }
    if (base == 10 || base == 16) {  // the library's own readers
        Integer read(base == 16 ? std::string(negative ? "-$" : "$").append(digits) : std::string(text));
        swap(read);
        return;
    }
    if (digits.size() >= std::size_t(MaxLimbs) * 32) throw length_error("ostrevan: number text too long");
    Integer magnitude;
    if ((base & (base - 1)) == 0) {
        magnitude = detail::read_bit_fields(digits, detail::limb_trailing_zeros(Limb(base)));
    } else {
        detail::radix r{unsigned(base)};
        magnitude = detail::read_digits(digits, r);
    }
    *this = negative ? -magnitude : std::move(magnitude);
}

// The library's writers: one call with a buffer sized from the bit length,
// the magnitude's digits without a sign.
inline std::string Integer::library_digits(int base) const {
    uint64_t bits = bit_length();
    int32_t length = int32_t(base == 16 ? bits / 4 + 2 : bits * 30103 / 100000 + 2);
    std::string digits(std::size_t(length), '\0');
    HRESULT code = base == 16 ? methods().ToHex(number_, &digits[0], &length, 0)
                              : methods().ToDec(number_, &digits[0], &length);
    detail::check(code, detail::fault::argument, "write text");
    digits.resize(std::size_t(length));
    return digits;
}

inline std::string Integer::to_string(int base) const {
    detail::check_base(base);
    std::string digits;
    if (base == 10 || base == 16) digits = library_digits(base);
    else if ((base & (base - 1)) == 0) digits = detail::bit_field_digits(*this, detail::limb_trailing_zeros(Limb(base)));
    else digits = detail::chunked_digits(abs(*this), unsigned(base));
    return sign() < 0 ? "-" + digits : digits;
}

}  // namespace ostrevan

#endif  // OSTREVAN_RADIX_HPP
