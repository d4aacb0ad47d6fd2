// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: numbers to and from GMP, the invariants every
// number handed out keeps, the exact text and bytes the writers must give,
// and the writers' buffer protocol with a read-back through the readers.
//
// A target that finds a fault prints what it was doing and aborts, so that
// libFuzzer keeps the input as a crash.  Every buffer handed to the library
// is a heap block of exactly the size it was told, so that AddressSanitizer
// sees a read or write past its end.
#pragma once

#include <gmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "number/number.h"
#include "ostrevan.h"

namespace fuzz {

// What the target was doing, printed with any failure.
inline std::string& Trace() {
    static std::string trace;
    return trace;
}

[[noreturn]] inline void Fail(const char* format, ...) {
    fprintf(stderr, "\n=== mismatch: ");
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, "\n=== while: %s\n", Trace().c_str());
    abort();
}

#define FUZZ_CHECK(condition, ...) \
    do {                           \
        if (!(condition)) ::fuzz::Fail(__VA_ARGS__); \
    } while (0)

// The fuzzer's input, read front to back; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    uint8_t U8() { return More() ? *p_++ : 0; }
    // little-endian; each byte read in its own statement, in order
    uint32_t U16() {
        uint32_t low = U8();
        return low | uint32_t(U8()) << 8;
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | U16() << 16;
    }
    uint64_t U64() {
        uint64_t low = U32();
        return low | uint64_t(U32()) << 32;
    }
    // A word of a shape that breaks carries, or any word.
    uint32_t Word() {
        static const uint32_t kShapes[] = {0, 1, 2, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 10, 3};
        uint8_t s = U8();
        return s < 128 ? kShapes[s & 7] : U32();
    }
    uint64_t Word64() {
        static const uint64_t kShapes[] = {0, 1, 0xFFFFFFFF, 0x100000000, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000,
                                           0x7FFFFFFFFFFFFFFF, 0xFFFFFFFF00000000};
        uint8_t s = U8();
        return s < 128 ? kShapes[s & 7] : U64();
    }
    size_t Remaining() const { return size_t(end_ - p_); }
    const uint8_t* Take(size_t n) {
        const uint8_t* at = p_;
        p_ += n < Remaining() ? n : Remaining();
        return at;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// An exactly sized heap copy of some bytes; ASan guards both ends.
class Block {
public:
    explicit Block(size_t size) : data_(static_cast<uint8_t*>(malloc(size == 0 ? 1 : size))), size_(size) {}
    Block(const void* bytes, size_t size) : Block(size) { if (size != 0) memcpy(data_, bytes, size); }
    Block(Block&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { free(data_); }
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
private:
    uint8_t* data_;
    size_t size_;
};

class Mpz {
public:
    Mpz() { mpz_init(v_); }
    explicit Mpz(const mpz_t v) { mpz_init_set(v_, v); }
    Mpz(const Mpz& o) { mpz_init_set(v_, o.v_); }
    Mpz& operator=(const Mpz& o) { mpz_set(v_, o.v_); return *this; }
    ~Mpz() { mpz_clear(v_); }
    mpz_ptr get() { return v_; }
    mpz_srcptr get() const { return v_; }
    operator mpz_ptr() { return v_; }
    operator mpz_srcptr() const { return v_; }
    // for GMP's macros, which take the pointer (mpz_sgn)
    mpz_ptr operator->() { return v_; }
    mpz_srcptr operator->() const { return v_; }
private:
    mpz_t v_;
};

inline std::string Hex(mpz_srcptr v) {
    char* digits = mpz_get_str(nullptr, 16, v);
    std::string s = digits;
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, strlen(digits) + 1);
    return s;
}

inline void ToMpz(const BigNumber* n, mpz_ptr v) {
    mpz_import(v, size_t(n->Used), -1, sizeof(Limb), 0, 0, n->Limbs);
    if (n->Sign < 0) mpz_neg(v, v);
}

inline std::string Hex(const BigNumber* n) {
    if (n == nullptr) return "null";
    Mpz v;
    ToMpz(n, v);
    return Hex(v);
}

// A number built as a host can build one: an empty number with its fields
// filled in, so that no reader of the library is trusted to make operands.
inline BigNumber* FromMpz(mpz_srcptr v) {
    size_t limbs = (mpz_sizeinbase(v, 2) + 31) / 32;
    BigNumber* n = nullptr;
    if (BigNumberAlloc(&n, int32_t(4 * limbs)) != S_OK) Fail("BigNumberAlloc for %zu limbs", limbs);
    size_t written = 0;
    mpz_export(n->Limbs, &written, -1, sizeof(Limb), 0, 0, v);
    if (written == 0) n->Limbs[0] = 0;
    n->Used = written == 0 ? 1 : int32_t(written);
    n->Sign = mpz_sgn(v) < 0 ? -1 : 0;
    return n;
}

// Normalised, no negative zero, the one table, a live count, Used within
// the block (the spare limb beyond Capacity included).
inline void CheckValid(const BigNumber* n, const char* what) {
    FUZZ_CHECK(n != nullptr, "%s: null number", what);
    FUZZ_CHECK(n->Methods == &ostrevan::BigNumberMethods, "%s: not the library's table", what);
    FUZZ_CHECK(n->RefCount >= 1 || n->RefCount == -1, "%s: RefCount %d", what, n->RefCount);
    FUZZ_CHECK(n->Sign == 0 || n->Sign == -1, "%s: Sign %d", what, n->Sign);
    FUZZ_CHECK(n->Used >= 1, "%s: Used %d", what, n->Used);
    FUZZ_CHECK(n->RefCount == -1 || n->Used <= n->Capacity + 1, "%s: Used %d, Capacity %d", what, n->Used, n->Capacity);
    FUZZ_CHECK(n->Used == 1 || n->Limbs[n->Used - 1] != 0, "%s: not normalised (Used %d)", what, n->Used);
    FUZZ_CHECK(!(n->Used == 1 && n->Limbs[0] == 0 && n->Sign != 0), "%s: negative zero", what);
}

inline void CheckValue(const BigNumber* n, mpz_srcptr expected, const char* what) {
    CheckValid(n, what);
    Mpz got;
    ToMpz(n, got);
    FUZZ_CHECK(mpz_cmp(got, expected) == 0, "%s: got %s, expected %s", what, Hex(got).c_str(), Hex(expected).c_str());
}

inline void Drop(BigNumber* n) {
    if (n != nullptr) n->Methods->Release(n);
}

// ---------------------------------------------------------------------------
// The exact output of the writers.

inline std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return s;
}

inline std::string DecimalOfMagnitude(mpz_srcptr v) {
    Mpz m;
    mpz_abs(m, v);
    char* digits = mpz_get_str(nullptr, 10, m);
    std::string s = digits;
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, strlen(digits) + 1);
    return s;
}

inline std::string HexOfMagnitude(mpz_srcptr v) {
    Mpz m;
    mpz_abs(m, v);
    return Upper(Hex(m));
}

// The fewest units of `bits` bits (4 for digits, 8 for bytes) whose
// two's-complement range holds v, and v modulo 2^(bits x units).  A value
// v >= 0 needs its bit length plus a sign bit; a negative one its
// magnitude's bit length, plus one unless the magnitude is a power of two.
inline size_t TwosComplementUnits(mpz_srcptr v, unsigned bits, mpz_ptr image) {
    size_t needed = 1;
    if (mpz_sgn(v) != 0) {
        size_t length = mpz_sizeinbase(v, 2);
        bool powerOfTwo = mpz_scan1(v, 0) == length - 1;
        needed = mpz_sgn(v) > 0 || !powerOfTwo ? length + 1 : length;
    }
    size_t units = (needed + bits - 1) / bits;
    Mpz modulus;
    mpz_ui_pow_ui(modulus, 2, bits * units);
    mpz_mod(image, v, modulus);
    return units;
}

inline std::string TwosComplementHex(mpz_srcptr v) {
    Mpz image;
    size_t digits = TwosComplementUnits(v, 4, image);
    std::string s = Upper(Hex(image));
    return std::string(digits - s.size(), '0') + s;
}

inline std::vector<uint8_t> TwosComplementBytes(mpz_srcptr v) {
    Mpz image;
    size_t count = TwosComplementUnits(v, 8, image);
    std::vector<uint8_t> bytes(count, 0);
    size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, image);
    return bytes;
}

inline uint32_t MagnitudeBytes(mpz_srcptr v) {
    return mpz_sgn(v) == 0 ? 1 : uint32_t((mpz_sizeinbase(v, 2) + 7) / 8);
}

// The one-at-a-time hash of the magnitude's significant bytes, negated for
// a negative number.
inline int32_t ExpectedHash(mpz_srcptr v) {
    std::vector<uint8_t> bytes(MagnitudeBytes(v), 0);
    size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, v);
    uint32_t h = 0;
    for (uint8_t b : bytes) {
        h += b;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    if (mpz_sgn(v) < 0) h = 0u - h;
    return int32_t(h);
}

// ---------------------------------------------------------------------------
// The writers and their buffer protocol, then a read-back of each output.

// Text of 8-bit characters widened to characters of `width` bytes.
inline Block Widen(const std::string& text, int width) {
    Block block(text.size() * size_t(width));
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = uint8_t(text[i]);
        memcpy(block.data() + i * size_t(width), &code, size_t(width));  // little-endian
    }
    return block;
}

inline void CheckReadsBack(const std::string& text, int width, OstrevanFlag allowNegative, OstrevanFlag twos,
                           mpz_srcptr expected, const char* what) {
    Block chars = Widen(text, width);
    BigNumber* n = nullptr;
    HRESULT hr = BigNumberFromPChar(&n, chars.data(), int32_t(text.size()), width, allowNegative, twos);
    FUZZ_CHECK(hr == S_OK, "%s: reading back \"%s\" (width %d) gave 0x%08X", what, text.c_str(), width, unsigned(hr));
    CheckValue(n, expected, what);
    Drop(n);
}

// ToDec and ToHex: the count for a null buffer, an exact buffer, one
// character too few, and a negative capacity.
template <typename Write>
inline void CheckText(Write write, const std::string& expected, const char* what) {
    int32_t length = 12345;
    HRESULT hr = write(nullptr, &length);
    FUZZ_CHECK(hr == E_INVALIDARG && length == int32_t(expected.size()),
               "%s, null buffer: 0x%08X, count %d, expected %zu", what, unsigned(hr), length, expected.size());
    Block exact(expected.size());
    length = int32_t(expected.size());
    hr = write(reinterpret_cast<char*>(exact.data()), &length);
    FUZZ_CHECK(hr == S_OK && length == int32_t(expected.size()), "%s: 0x%08X, count %d", what, unsigned(hr), length);
    FUZZ_CHECK(memcmp(exact.data(), expected.data(), expected.size()) == 0, "%s: wrote \"%.*s\", expected \"%s\"", what,
               int(expected.size()), reinterpret_cast<const char*>(exact.data()), expected.c_str());
    Block small(expected.size() - 1);
    length = int32_t(expected.size() - 1);
    hr = write(reinterpret_cast<char*>(small.data()), &length);
    FUZZ_CHECK(hr == E_INVALIDARG && length == int32_t(expected.size()), "%s, one too few: 0x%08X, count %d", what,
               unsigned(hr), length);
    length = -1;
    hr = write(reinterpret_cast<char*>(exact.data()), &length);
    FUZZ_CHECK(hr == E_INVALIDARG && length == int32_t(expected.size()), "%s, negative capacity: 0x%08X, count %d", what,
               unsigned(hr), length);
}

// A flag whose lowest byte alone decides, with other bytes set around it.
inline OstrevanFlag Flag(bool on, unsigned variety) {
    static const OstrevanFlag kOn[] = {1, 0x80, 0x1FF, 0xFFFFFFFF};
    static const OstrevanFlag kOff[] = {0, 0x100, 0xFFFFFF00, 0x8000};
    return on ? kOn[variety % 4] : kOff[variety % 4];
}

// Every writer on n (whose value is v), then each output read back through
// the readers with characters of `width` bytes.
inline void CheckWriters(BigNumber* n, mpz_srcptr v, int width, unsigned variety) {
    const BigNumberMethods* m = n->Methods;
    bool negative = mpz_sgn(v) < 0;
    FUZZ_CHECK(m->GetHashCode(n) == ExpectedHash(v), "GetHashCode of %s", Hex(v).c_str());
    FUZZ_CHECK(uint32_t(m->GetByteLength(n)) == MagnitudeBytes(v) && uint32_t(m->GetByteSize(n)) == MagnitudeBytes(v),
               "byte length of %s", Hex(v).c_str());

    std::string dec = DecimalOfMagnitude(v);
    CheckText([&](char* b, int32_t* l) { return m->ToDec(n, b, l); }, dec, "ToDec");
    std::string hex = HexOfMagnitude(v);
    OstrevanFlag off = Flag(false, variety), on = Flag(true, variety);
    CheckText([&](char* b, int32_t* l) { return m->ToHex(n, b, l, off); }, hex, "ToHex");
    std::string twos = negative ? TwosComplementHex(v) : (hex[0] >= '8' ? "0" + hex : hex);
    CheckText([&](char* b, int32_t* l) { return m->ToHex(n, b, l, on); }, twos, "ToHex two's complement");

    std::vector<uint8_t> bytes = TwosComplementBytes(v);
    uint32_t count = 7;
    HRESULT hr = m->ToPByte(n, nullptr, &count);
    FUZZ_CHECK(hr == E_INVALIDARG && count == bytes.size(), "ToPByte, null buffer: 0x%08X, count %u", unsigned(hr), count);
    Block exact(bytes.size());
    count = uint32_t(bytes.size());
    hr = m->ToPByte(n, exact.data(), &count);
    FUZZ_CHECK(hr == S_OK && count == bytes.size() && memcmp(exact.data(), bytes.data(), bytes.size()) == 0,
               "ToPByte of %s: 0x%08X, count %u", Hex(v).c_str(), unsigned(hr), count);
    Block small(bytes.size() - 1);
    if (small.size() != 0) memset(small.data(), 0x5C, small.size());
    count = uint32_t(bytes.size() - 1);
    hr = m->ToPByte(n, small.data(), &count);
    FUZZ_CHECK(hr == E_INVALIDARG && count == bytes.size(), "ToPByte, one byte too few: 0x%08X", unsigned(hr));
    for (size_t i = 0; i < small.size(); ++i) FUZZ_CHECK(small.data()[i] == 0x5C, "ToPByte wrote into a small buffer");

    // Read-backs.
    std::string sign = negative ? "-" : "";
    CheckReadsBack(sign + dec, width, Flag(negative, variety + 1), Flag(false, variety + 2), v, "decimal read back");
    CheckReadsBack(sign + (variety & 1 ? "$" : "0x") + hex, width, Flag(negative, variety), Flag(false, variety + 3), v,
                   "hexadecimal read back");
    CheckReadsBack("$" + twos, width, Flag(true, variety + 1), Flag(true, variety + 2), v, "two's complement read back");
    Block copy(bytes.data(), bytes.size());
    BigNumber* back = nullptr;
    hr = BigNumberFromPByte(&back, copy.data(), int32_t(copy.size()), Flag(true, variety + 3));
    FUZZ_CHECK(hr == S_OK, "bytes read back: 0x%08X", unsigned(hr));
    CheckValue(back, v, "bytes read back");
    Drop(back);
}

}  // namespace fuzz
