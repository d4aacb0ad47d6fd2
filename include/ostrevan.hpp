// SPDX-License-Identifier: MIT
// ostrevan.hpp: a C++17 value type over the ostrevan C interface.
//
// Everything here lives in the host.  An ostrevan::Integer holds a library
// number and reaches every operation through that number's method table;
// results come back through a result slot of the call, and a new Integer
// takes them over.  No C++ type and no exception ever crosses into the
// library: a failed call returns its HRESULT and is thrown here, as an
// exception that carries the code.
//
// Integer follows C++'s built-in integers and the standard library: / and %
// truncate (as int does), >> floors (as C++20 defines it, -3 >> 1 == -2),
// &, |, ^ and ~ work on infinite two's complement, gcd and lcm are never
// negative (as std::gcd), pow(0, 0) == 1, and mod_pow lies in [0, |m|).
// The C interface keeps its own rules; this header adapts around them.
// There are no expression templates: every operator returns a plain Integer.
//
// The number theory (primality, roots, symbols, factorials), the text of
// every base and the std::format forms live in the headers under ostrevan/,
// which this one includes.
//
// Link with -lostrevan (the default).  A host that loads the library at run
// time instead defines OSTREVAN_HPP_DYNAMIC before including this header and
// calls ostrevan::bind_exports once, with a function that finds an export by
// name (dlsym, GetProcAddress), before it builds its first Integer.
//
// Threads: a const Integer may be used by any number of threads at once, as
// a const std::shared_ptr may: copied, its copies destroyed, and passed to
// every operator and function.  The library's own reference counts are not
// atomic, so the numbers an Integer holds are taken out of the library's
// counting (their RefCount is -1, which AddRef and Release leave alone) and
// the Integers count their owners themselves, atomically (see "Ownership"
// below).  Different threads may not write one Integer at once, as with any
// standard type.
#ifndef OSTREVAN_HPP
#define OSTREVAN_HPP

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ostrevan.h"

#if defined(__cpp_impl_three_way_comparison) && __cpp_impl_three_way_comparison >= 201907L && \
    __has_include(<compare>)
#  include <compare>
#  if defined(__cpp_lib_three_way_comparison) && __cpp_lib_three_way_comparison >= 201907L
#    define OSTREVAN_HPP_SPACESHIP 1
#  endif
#endif

namespace ostrevan {

// ---------------------------------------------------------------------------
// Errors.  Every exception thrown by this header is an ostrevan::error
// (carrying the HRESULT) and also one of the standard kinds:
//   invalid_argument  malformed text, a bad base, a negative shift count
//   domain_error      division by zero, no inverse, a root or power outside
//                     the integers
//   out_of_range      a value that does not fit the machine type asked for
//   length_error      a result of the library's size limit or more
//   bad_alloc         the library's heap failed
// ---------------------------------------------------------------------------
class error {
public:
    explicit error(HRESULT code) noexcept : code_(code) {}
    virtual ~error() = default;
    HRESULT code() const noexcept { return code_; }
    virtual const char* what() const noexcept = 0;

private:
    HRESULT code_;
};

class invalid_argument : public std::invalid_argument, public error {
public:
    explicit invalid_argument(const std::string& message, HRESULT code = E_INVALIDARG)
        : std::invalid_argument(message), error(code) {}
    const char* what() const noexcept override { return std::invalid_argument::what(); }
};

class domain_error : public std::domain_error, public error {
public:
    explicit domain_error(const std::string& message, HRESULT code = E_INVALIDARG)
        : std::domain_error(message), error(code) {}
    const char* what() const noexcept override { return std::domain_error::what(); }
};

class out_of_range : public std::out_of_range, public error {
public:
    explicit out_of_range(const std::string& message, HRESULT code = E_INVALIDARG)
        : std::out_of_range(message), error(code) {}
    const char* what() const noexcept override { return std::out_of_range::what(); }
};

class length_error : public std::length_error, public error {
public:
    explicit length_error(const std::string& message, HRESULT code = E_TOO_MANY_LIMBS)
        : std::length_error(message), error(code) {}
    const char* what() const noexcept override { return std::length_error::what(); }
};

class bad_alloc : public std::bad_alloc, public error {
public:
    bad_alloc() noexcept : error(E_OUTOFMEMORY) {}
    const char* what() const noexcept override { return "ostrevan: out of memory"; }
};

class Integer;

enum class byte_order { little, big };

namespace detail {

// What an E_INVALIDARG means at the call that returned it.
enum class fault { argument, domain, range };

[[noreturn]] inline void raise(HRESULT code, fault kind, const char* what) {
    std::string message = std::string("ostrevan: ") + what;
    if (code == E_OUTOFMEMORY) throw bad_alloc();
    if (code == E_TOO_MANY_LIMBS) throw length_error(message + ": the result is too large");
    switch (kind) {
    case fault::domain: throw domain_error(message, code);
    case fault::range: throw out_of_range(message, code);
    default: throw invalid_argument(message, code);
    }
}

inline void check(HRESULT code, fault kind, const char* what) {
    if (code != S_OK) raise(code, kind, what);
}

template <class T>
constexpr bool is_machine_integer = std::is_integral_v<T> && !std::is_same_v<std::remove_cv_t<T>, bool> &&
                                    sizeof(T) <= 8;
template <class T>
using if_machine_integer = std::enable_if_t<is_machine_integer<T>, int>;

template <class T>
constexpr bool is_negative(T value) noexcept {
    if constexpr (std::is_signed_v<T>) return value < 0;
    else return false;
}

// The exports the header builds numbers with, and the library's zero.
struct exports_table {
    decltype(&BigNumberFromPChar) from_text;
    decltype(&BigNumberFromPByte) from_bytes;
    decltype(&BigNumberFromDblIntLimb) from_int64;
    decltype(&BigNumberFromDblLimb) from_uint64;
    BigNumber* zero;
};

// The byte reader answers the string 00 with the shared constant zero, so
// this never allocates and never fails.
inline BigNumber* zero_constant(decltype(&BigNumberFromPByte) from_bytes) noexcept {
    BigNumber* number = nullptr;
    const uint8_t byte = 0;
    from_bytes(&number, &byte, 1, 1);
    return number;
}

#if defined(OSTREVAN_HPP_DYNAMIC)
constexpr bool linked = false;
inline exports_table& bound_exports() noexcept {
    static exports_table table{};
    return table;
}
inline const exports_table& exports() {
    const exports_table& table = bound_exports();
    if (table.from_text == nullptr) throw std::logic_error("ostrevan: bind_exports has not been called");
    return table;
}
// Every Integer that exists was built after bind_exports, so the zero is there.
inline BigNumber* zero_number() noexcept { return bound_exports().zero; }
#else
constexpr bool linked = true;
inline const exports_table& exports() noexcept {
    static const exports_table table{&BigNumberFromPChar, &BigNumberFromPByte, &BigNumberFromDblIntLimb,
                                     &BigNumberFromDblLimb, zero_constant(&BigNumberFromPByte)};
    return table;
}
inline BigNumber* zero_number() noexcept { return exports().zero; }
#endif

// The owners of one number that several Integers share.  An Integer that
// holds a number alone has no such block (it is made when the first copy is,
// see "Ownership" in Integer); the library's constants have the one block
// below, which is never counted.
struct shares {
    std::atomic<std::size_t> owners;
};
inline shares uncounted{0};

#if defined(__GNUC__) || defined(__clang__)
inline unsigned limb_bit_length(Limb limb) noexcept { return limb == 0 ? 0 : 32 - unsigned(__builtin_clz(limb)); }
inline unsigned limb_popcount(Limb limb) noexcept { return unsigned(__builtin_popcount(limb)); }
inline unsigned limb_trailing_zeros(Limb limb) noexcept { return unsigned(__builtin_ctz(limb)); }  // limb != 0
#else
inline unsigned limb_bit_length(Limb limb) noexcept {
    unsigned bits = 0;
    for (; limb != 0; limb >>= 1) ++bits;
    return bits;
}

inline unsigned limb_popcount(Limb limb) noexcept {
    limb = limb - ((limb >> 1) & 0x55555555u);
    limb = (limb & 0x33333333u) + ((limb >> 2) & 0x33333333u);
    limb = (limb + (limb >> 4)) & 0x0F0F0F0Fu;
    return (limb * 0x01010101u) >> 24;
}

inline unsigned limb_trailing_zeros(Limb limb) noexcept {  // limb != 0
    unsigned zeros = 0;
    for (; (limb & 1) == 0; limb >>= 1) ++zeros;
    return zeros;
}
#endif

// A bijective 64-bit mixer whose every input bit affects every output bit
// (the finaliser of the SplitMix64 generator).
constexpr uint64_t mix64(uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline int digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

inline void check_base(int base) {
    if (base < 2 || base > 36) throw invalid_argument("ostrevan: the base must lie in 2..36");
}

}  // namespace detail

#if defined(OSTREVAN_HPP_DYNAMIC)
// Binds the exports this header calls, found by name; lookup is dlsym bound
// to the library's handle, or GetProcAddress bound to its module.
template <class Lookup>
void bind_exports(Lookup lookup) {
    detail::exports_table table{};
    table.from_text = reinterpret_cast<decltype(table.from_text)>(lookup("BigNumberFromPChar"));
    table.from_bytes = reinterpret_cast<decltype(table.from_bytes)>(lookup("BigNumberFromPByte"));
    table.from_int64 = reinterpret_cast<decltype(table.from_int64)>(lookup("BigNumberFromDblIntLimb"));
    table.from_uint64 = reinterpret_cast<decltype(table.from_uint64)>(lookup("BigNumberFromDblLimb"));
    if (!table.from_text || !table.from_bytes || !table.from_int64 || !table.from_uint64)
        throw std::invalid_argument("ostrevan: the library lacks an export");
    table.zero = detail::zero_constant(table.from_bytes);
    detail::bound_exports() = table;
}
#endif

// ---------------------------------------------------------------------------
// Integer: an immutable arbitrary-precision integer with value semantics.
//
// Ownership.  The library counts references without atomics, so a number
// that two threads can reach must never have its count changed by the
// library.  An Integer therefore takes every number it receives out of the
// library's counting and counts its owners itself:
//   - a new result (RefCount 1, this Integer its only holder) gets RefCount
//     -1, which AddRef and Release never change, so the library may hand
//     the number back, share it and "release" it as often as it likes;
//   - while one Integer holds the number alone it needs nothing else; the
//     first copy makes a small block with an atomic count of owners, which
//     every copy then shares (the one block made first wins when two threads
//     copy a lone Integer at once);
//   - a result that is one of the call's operands shares that operand's
//     owners; any other result with RefCount -1 is one of the library's
//     constants (zero, one, minus one), owned by nobody and never freed;
//   - when the last owner goes, the count is set back to 1 and the number
//     Released, which frees it.
// Moving hands the number over and leaves zero behind.
// ---------------------------------------------------------------------------
class Integer {
public:
    // Zero.  With OSTREVAN_HPP_DYNAMIC it throws std::logic_error until
    // bind_exports has been called.
    Integer() noexcept(detail::linked) : number_(detail::exports().zero), shares_(&detail::uncounted) {}

    template <class T, detail::if_machine_integer<T> = 0>
    Integer(T value) : Integer() {  // NOLINT: implicit, so that a + 1 reads naturally
        BigNumber* r = nullptr;
        HRESULT code;
        if constexpr (std::is_signed_v<T>) code = detail::exports().from_int64(&r, DblIntLimb(value));
        else code = detail::exports().from_uint64(&r, DblLimb(value));
        detail::check(code, detail::fault::argument, "machine integer");
        hold(r);
    }

    // Decimal, or hexadecimal after "0x" or "$", with an optional leading "-".
    explicit Integer(std::string_view text) : Integer() { read_library_text(text); }
    explicit Integer(const char* text) : Integer(std::string_view(text)) {}
    explicit Integer(const std::string& text) : Integer(std::string_view(text)) {}
    // Digits of base 2 to 36 (letters in either case), with an optional "-".
    Integer(std::string_view text, int base);

    // A copy may allocate the count of owners (at the first copy of a number
    // held alone), so it can throw std::bad_alloc.
    Integer(const Integer& other) : number_(other.number_), shares_(other.share()) {}
    // Moving writes both Integers, so no other thread uses them meanwhile:
    // plain loads and stores suffice (an exchange would lock the bus).
    Integer(Integer&& other) noexcept
        : number_(std::exchange(other.number_, detail::zero_number())),
          shares_(other.shares_.load(std::memory_order_relaxed)) {
        other.shares_.store(&detail::uncounted, std::memory_order_relaxed);
    }
    Integer& operator=(const Integer& other) {
        Integer copy(other);
        swap(copy);
        return *this;
    }
    Integer& operator=(Integer&& other) noexcept {
        if (this != &other) {
            drop();
            number_ = std::exchange(other.number_, detail::zero_number());
            shares_.store(other.shares_.load(std::memory_order_relaxed), std::memory_order_relaxed);
            other.shares_.store(&detail::uncounted, std::memory_order_relaxed);
        }
        return *this;
    }
    ~Integer() { drop(); }
    void swap(Integer& other) noexcept {
        std::swap(number_, other.number_);
        detail::shares* mine = shares_.load(std::memory_order_relaxed);
        shares_.store(other.shares_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.shares_.store(mine, std::memory_order_relaxed);
    }

    // Interoperation with C code.  get() lends the number: it stays valid
    // while an Integer holds it, and C code must not keep it beyond that
    // (AddRef does nothing to a number an Integer holds).  release() hands
    // the caller one reference of its own, counted by the library as usual
    // (a private copy when other Integers share the number), and leaves zero.
    // adopt() takes over one reference that a C call stored in a result slot;
    // when that call had Integers among its operands, pass them too, so that
    // a result that is one of them shares its owners.
    BigNumber* get() const noexcept { return number_; }
    template <class... Operands>
    static Integer adopt(BigNumber* number, const Operands&... operands);
    BigNumber* release();
    // The Integers that share this one's number, itself included, as
    // std::shared_ptr::use_count counts; 0 for a library constant.
    std::size_t use_count() const noexcept {
        detail::shares* s = shares_.load(std::memory_order_acquire);
        return s == nullptr ? 1 : s->owners.load(std::memory_order_relaxed);
    }
    const BigNumberMethods& methods() const noexcept { return *number_->Methods; }

    // Queries.
    int sign() const noexcept { return methods().GetSign(number_); }  // -1, 0 or 1
    bool is_zero() const noexcept { return methods().IsZero(number_) != 0; }
    bool is_one() const noexcept { return methods().IsOne(number_) != 0; }
    bool is_even() const noexcept { return methods().IsEven(number_) != 0; }
    bool is_odd() const noexcept { return !is_even(); }
    bool is_power_of_two() const noexcept { return methods().IsPowerOfTwo(number_) != 0; }  // never for x <= 0
    explicit operator bool() const noexcept { return !is_zero(); }
    // Bytes of the magnitude, at least 1.
    std::size_t byte_length() const noexcept { return std::size_t(methods().GetByteLength(number_)); }
    // The magnitude's limbs (32 bits each, least significant first): limb(i)
    // is 0 for i >= limb_count(), and zero has one limb.
    Limb limb(std::size_t i) const noexcept;
    std::size_t limb_count() const noexcept { return std::size_t(number_->Used); }
    // Bits of the magnitude: 0 for 0, and bit_length(-x) == bit_length(x).
    std::size_t bit_length() const noexcept;
    // Set bits of the magnitude: popcount(-x) == popcount(x).
    std::size_t popcount() const noexcept;
    // Zero bits below the lowest set bit, the same for x, -x and the
    // two's-complement form of -x; 0 for 0.
    std::size_t trailing_zeros() const noexcept;
    // The bits of infinite two's complement, as &, | and ^ see them (a
    // negative number has infinitely many ones on top).  scan1 and scan0
    // give the index of the first one or zero bit at from or above, npos
    // when there is none (no one above a non-negative number's top, no zero
    // above a negative number's).
    static constexpr std::size_t npos = std::size_t(-1);
    bool test_bit(std::size_t index) const noexcept;
    std::size_t scan1(std::size_t from = 0) const noexcept;
    std::size_t scan0(std::size_t from = 0) const noexcept;

    // Baillie-PSW after trial division: a strong probable-prime test to base
    // 2 and a strong Lucas test with Selfridge's parameters.  No composite is
    // known to pass both, and none below 2^64 does.  The second form adds
    // Miller-Rabin rounds with bases drawn from the engine.  Numbers below 2
    // are not prime.
    bool is_probable_prime() const;
    template <class Engine>
    bool is_probable_prime(Engine& engine, int extra_rounds) const;

    // Conversions.  to<T>() of a machine integer type throws out_of_range
    // when the value does not fit T; to<float>() and to<double>() round as
    // to_double() does and never throw.
    template <class T>
    T to() const;
    // Correctly rounded, ties to even; infinity beyond the type's range.
    double to_double() const { return to_floating<double>(); }
    // The integer part of a finite double (truncated toward zero), exactly.
    static Integer from_double(double value);
    // Upper-case digits of base 2 to 36, with "-" for a negative number and
    // no prefix: to_string(16) of -255 is "-FF".
    std::string to_string(int base = 10) const;

    // Bytes.  to_bytes writes the magnitude (the sign is dropped, as GMP's
    // mpz_export does), at least one byte; to_signed_bytes the shortest
    // two's complement (128 is 00 80 big-endian, -128 is 80).  from_bytes
    // reads a magnitude, from_signed_bytes two's complement.
    std::vector<uint8_t> to_bytes(byte_order order = byte_order::big) const;
    std::vector<uint8_t> to_signed_bytes(byte_order order = byte_order::big) const;
    static Integer from_bytes(const void* bytes, std::size_t count, byte_order order = byte_order::big);
    static Integer from_signed_bytes(const void* bytes, std::size_t count, byte_order order = byte_order::big);

    // Arithmetic, by the rules at the top of this header.
    friend Integer operator+(const Integer& a, const Integer& b) { return a.binary(&BigNumberMethods::Add, b, "add"); }
    friend Integer operator-(const Integer& a, const Integer& b) { return a.binary(&BigNumberMethods::Sub, b, "subtract"); }
    friend Integer operator*(const Integer& a, const Integer& b) { return a.binary(&BigNumberMethods::Mul, b, "multiply"); }
    friend Integer operator/(const Integer& a, const Integer& b) { return a.divide(b, true); }
    friend Integer operator%(const Integer& a, const Integer& b) { return a.divide(b, false); }
    friend Integer operator&(const Integer& a, const Integer& b) { return a.binary(&BigNumberMethods::And, b, "and"); }
    friend Integer operator|(const Integer& a, const Integer& b) { return a.binary(&BigNumberMethods::Or, b, "or"); }
    friend Integer operator^(const Integer& a, const Integer& b) { return a.binary(&BigNumberMethods::Xor, b, "xor"); }
    template <class T, detail::if_machine_integer<T> = 0>
    friend Integer operator<<(const Integer& a, T count) {
        return a.shift(&BigNumberMethods::Shl, left_count(count));
    }
    template <class T, detail::if_machine_integer<T> = 0>
    friend Integer operator>>(const Integer& a, T count) {
        return a.shift_floor(right_count(count));
    }
    Integer operator-() const { return unary(&BigNumberMethods::Negate, "negate"); }
    Integer operator+() const { return *this; }
    Integer operator~() const {  // -x - 1
        BigNumber* r = nullptr;
        detail::check(methods().IntLimbSub(number_, -1, &r), detail::fault::argument, "not");
        return adopt(r, *this);
    }

    Integer& operator+=(const Integer& b) { return update(&BigNumberMethods::Add, b, "add"); }
    Integer& operator-=(const Integer& b) { return update(&BigNumberMethods::Sub, b, "subtract"); }
    Integer& operator*=(const Integer& b) { return update(&BigNumberMethods::Mul, b, "multiply"); }
    Integer& operator/=(const Integer& b) { return *this = *this / b; }
    Integer& operator%=(const Integer& b) { return *this = *this % b; }
    Integer& operator&=(const Integer& b) { return update(&BigNumberMethods::And, b, "and"); }
    Integer& operator|=(const Integer& b) { return update(&BigNumberMethods::Or, b, "or"); }
    Integer& operator^=(const Integer& b) { return update(&BigNumberMethods::Xor, b, "xor"); }
    template <class T, detail::if_machine_integer<T> = 0>
    Integer& operator<<=(T count) { return *this = *this << count; }
    template <class T, detail::if_machine_integer<T> = 0>
    Integer& operator>>=(T count) { return *this = *this >> count; }
    Integer& operator++() { return step(&BigNumberMethods::AddLimb); }
    Integer& operator--() { return step(&BigNumberMethods::SubLimb); }
    Integer operator++(int) { Integer old = *this; ++*this; return old; }
    Integer operator--(int) { Integer old = *this; --*this; return old; }

    // The order of a and b as a value whose sign alone carries it.
    friend int compare(const Integer& a, const Integer& b) noexcept { return a.methods().Compare(a.number_, b.number_); }
    template <class T, detail::if_machine_integer<T> = 0>
    friend int compare(const Integer& a, T b) noexcept {
        if constexpr (std::is_signed_v<T>) return a.methods().CompareToDblIntLimb(a.number_, DblIntLimb(b));
        else return a.methods().CompareToDblLimb(a.number_, DblLimb(b));
    }
    friend bool operator==(const Integer& a, const Integer& b) noexcept { return a.methods().Equals(a.number_, b.number_) != 0; }
    template <class T, detail::if_machine_integer<T> = 0>
    friend bool operator==(const Integer& a, T b) noexcept { return compare(a, b) == 0; }
#if defined(OSTREVAN_HPP_SPACESHIP)
    friend std::strong_ordering operator<=>(const Integer& a, const Integer& b) noexcept { return compare(a, b) <=> 0; }
    template <class T, detail::if_machine_integer<T> = 0>
    friend std::strong_ordering operator<=>(const Integer& a, T b) noexcept { return compare(a, b) <=> 0; }
#endif

private:
    Integer(BigNumber* number, detail::shares* shares) noexcept : number_(number), shares_(shares) {}

    // Takes over a result the library stored for this Integer (which holds
    // zero until then): see "Ownership" above.
    void hold(BigNumber* r) { *this = adopt(r); }
    // The owners' block for a copy, made at the first copy.
    detail::shares* share() const {
        detail::shares* s = shares_.load(std::memory_order_acquire);
        if (s == &detail::uncounted) return s;
        if (s == nullptr) {
            // the holder and this copy: no other thread sees the block before
            // the exchange publishes it, so it starts at two
            detail::shares* made = new detail::shares{{2}};
            if (shares_.compare_exchange_strong(s, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
            delete made;  // another thread's copy made one first
        }
        s->owners.fetch_add(1, std::memory_order_relaxed);
        return s;
    }
    void drop() noexcept {
        detail::shares* s = shares_.load(std::memory_order_acquire);
        if (s == &detail::uncounted) return;
        if (s != nullptr) {
            if (s->owners.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
            delete s;
        }
        number_->RefCount = 1;  // the library's count again, and its last reference
        number_->Methods->Release(number_);
    }
    // A new number equal to this one, counted by the library (AddLimb of 0
    // always builds one).
    BigNumber* library_copy() const {
        BigNumber* r = nullptr;
        detail::check(methods().AddLimb(number_, 0, &r), detail::fault::argument, "copy");
        return r;
    }

    void read_library_text(std::string_view text);
    template <class F>
    F to_floating() const;
    Limb bit_field(std::size_t offset, unsigned width) const noexcept;
    std::size_t magnitude_scan(std::size_t from, bool want_one) const noexcept;
    bool any_bit_below(std::size_t offset) const noexcept;
    std::string library_digits(int base) const;

    template <class Slot>
    Integer binary(Slot BigNumberMethods::*slot, const Integer& b, const char* what) const {
        BigNumber* r = nullptr;
        detail::check((methods().*slot)(number_, b.number_, &r), detail::fault::argument, what);
        return adopt(r, *this, b);
    }
    // A new result replaces this Integer's number without a temporary.
    template <class Slot>
    Integer& update(Slot BigNumberMethods::*slot, const Integer& b, const char* what) {
        BigNumber* r = nullptr;
        detail::check((methods().*slot)(number_, b.number_, &r), detail::fault::argument, what);
        if (r->RefCount != 1) return *this = adopt(r, *this, b);
        r->RefCount = -1;
        drop();
        number_ = r;
        shares_.store(nullptr, std::memory_order_relaxed);
        return *this;
    }
    template <class Slot>
    Integer unary(Slot BigNumberMethods::*slot, const char* what) const {
        BigNumber* r = nullptr;
        detail::check((methods().*slot)(number_, &r), detail::fault::argument, what);
        return adopt(r, *this);
    }
    template <class Slot>
    Integer& step(Slot BigNumberMethods::*slot) {
        BigNumber* r = nullptr;
        detail::check((methods().*slot)(number_, 1, &r), detail::fault::argument, "step by one");
        return *this = adopt(r, *this);
    }
    Integer divide(const Integer& b, bool quotient) const {
        BigNumber* q = nullptr;
        BigNumber* r = nullptr;
        detail::check(methods().DivMod(number_, b.number_, &q, &r), detail::fault::domain, "division by zero");
        // the unwanted result is freed when new; an operand (RefCount -1) or
        // a constant stays as it is
        BigNumber* unwanted = quotient ? r : q;
        if (unwanted->RefCount == 1) unwanted->Methods->Release(unwanted);
        return adopt(quotient ? q : r, *this, b);
    }
    template <class Slot>
    Integer shift(Slot BigNumberMethods::*slot, Limb count) const {
        BigNumber* r = nullptr;
        detail::check((methods().*slot)(number_, count, &r), detail::fault::argument, "shift");
        return adopt(r, *this);
    }
    // The library's Shr truncates the magnitude and keeps the sign, but never
    // takes a negative number past -1: for x < 0 that is the floor whenever
    // |x| < 2^count (both -1) or no set bit is shifted out; otherwise the
    // floor is one less.
    Integer shift_floor(Limb count) const {
        Integer r = shift(&BigNumberMethods::Shr, count);
        if (sign() < 0 && count != 0 && bit_length() > count && trailing_zeros() < count) --r;
        return r;
    }
    // Shift counts beyond 32 bits: any left shift that large exceeds the size
    // limit, and a right shift by 2^32 - 1 already clears every number.
    template <class T>
    static Limb left_count(T count) {
        if (detail::is_negative(count)) throw invalid_argument("ostrevan: negative shift count");
        if (uint64_t(count) > 0xFFFFFFFFu) throw length_error("ostrevan: shift: the result is too large");
        return Limb(count);
    }
    template <class T>
    static Limb right_count(T count) {
        if (detail::is_negative(count)) throw invalid_argument("ostrevan: negative shift count");
        return uint64_t(count) > 0xFFFFFFFFu ? Limb(0xFFFFFFFFu) : Limb(count);
    }

    BigNumber* number_;  // never null: zero is the library's constant
    // null: this Integer holds number_ alone; &detail::uncounted: number_ is
    // a library constant; otherwise the owners of number_.  Only a copy of a
    // const Integer writes it, from null to a new block, so two threads that
    // copy one Integer at once agree on one block.
    mutable std::atomic<detail::shares*> shares_;
};

template <class... Operands>
Integer Integer::adopt(BigNumber* r, const Operands&... operands) {
    if (r->RefCount == 1) {  // new: only this Integer holds it
        r->RefCount = -1;
        return Integer(r, nullptr);
    }
    if (r->RefCount < 0) {
        const Integer* operand = nullptr;
        ((operand = operand == nullptr && r == operands.number_ ? &operands : operand), ...);
        if (operand != nullptr) return *operand;
        if (r->Capacity == 0) return Integer(r, &detail::uncounted);  // a library constant
    }
    // A number other holders may reach and count (another Integer's, or one
    // with references held outside): a private copy, and the reference given
    // back.
    Integer lent(r, &detail::uncounted);
    BigNumber* copy = lent.library_copy();
    if (r->RefCount > 0) r->Methods->Release(r);
    return adopt(copy);
}

inline BigNumber* Integer::release() {
    BigNumber* r;
    detail::shares* s = shares_.load(std::memory_order_acquire);
    if (s == &detail::uncounted) {
        r = number_;
    } else if (s == nullptr || s->owners.load(std::memory_order_acquire) == 1) {
        // alone: no other Integer can copy it meanwhile
        delete s;
        r = number_;
        r->RefCount = 1;
        s = &detail::uncounted;
    } else {
        r = library_copy();
    }
    Integer left;
    swap(left);
    // left holds what this Integer held: it forgets a number handed over
    // and drops one share of a number copied
    if (s == &detail::uncounted) left.shares_.store(&detail::uncounted, std::memory_order_relaxed);
    return r;
}

inline void swap(Integer& a, Integer& b) noexcept { a.swap(b); }

#if !defined(OSTREVAN_HPP_SPACESHIP)
// Without <=>: the six relations, for Integer against Integer and against
// machine integers on either side.
#  define OSTREVAN_HPP_RELATION(op)                                                            \
      inline bool operator op(const Integer& a, const Integer& b) noexcept {                   \
          return compare(a, b) op 0;                                                           \
      }                                                                                        \
      template <class T, detail::if_machine_integer<T> = 0>                                    \
      bool operator op(const Integer& a, T b) noexcept {                                       \
          return compare(a, b) op 0;                                                           \
      }                                                                                        \
      template <class T, detail::if_machine_integer<T> = 0>                                    \
      bool operator op(T a, const Integer& b) noexcept {                                       \
          return 0 op compare(b, a);                                                           \
      }
OSTREVAN_HPP_RELATION(<)
OSTREVAN_HPP_RELATION(<=)
OSTREVAN_HPP_RELATION(>)
OSTREVAN_HPP_RELATION(>=)
#  undef OSTREVAN_HPP_RELATION
template <class T, detail::if_machine_integer<T> = 0>
bool operator==(T a, const Integer& b) noexcept { return b == a; }
inline bool operator!=(const Integer& a, const Integer& b) noexcept { return !(a == b); }
template <class T, detail::if_machine_integer<T> = 0>
bool operator!=(const Integer& a, T b) noexcept { return !(a == b); }
template <class T, detail::if_machine_integer<T> = 0>
bool operator!=(T a, const Integer& b) noexcept { return !(b == a); }
#endif

namespace detail {
// One call of the table that fills one result slot; the result may be one of
// the operands.
template <class Call, class... Operands>
Integer result_of(fault kind, const char* what, Call call, const Operands&... operands) {
    BigNumber* r = nullptr;
    check(call(&r), kind, what);
    return Integer::adopt(r, operands...);
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Functions of the table.
// ---------------------------------------------------------------------------
struct divmod_result {
    Integer quotient, remainder;
};
struct egcd_result {
    Integer gcd, x, y;  // gcd == x * a + y * b
};

// Both results of one truncating division.
inline divmod_result divmod(const Integer& a, const Integer& b) {
    BigNumber* q = nullptr;
    BigNumber* r = nullptr;
    detail::check(a.methods().DivMod(a.get(), b.get(), &q, &r), detail::fault::domain, "division by zero");
    Integer quotient = Integer::adopt(q, a, b);
    return {std::move(quotient), Integer::adopt(r, a, b)};
}

inline Integer abs(const Integer& x) {
    return detail::result_of(detail::fault::argument, "abs", [&](BigNumber** r) { return x.methods().Abs(x.get(), r); }, x);
}

// The largest integer whose square does not exceed x.
inline Integer sqrt(const Integer& x) {
    return detail::result_of(detail::fault::domain, "square root of a negative number",
                             [&](BigNumber** r) { return x.methods().Sqrt(x.get(), r); }, x);
}

// Division with the quotient rounded toward zero (the remainder has the
// dividend's sign, as / and % do) or toward minus infinity (the remainder has
// the divisor's sign, or is 0).
inline Integer div_trunc(const Integer& a, const Integer& b) { return a / b; }
inline Integer mod_trunc(const Integer& a, const Integer& b) { return a % b; }
inline divmod_result divmod_floor(const Integer& a, const Integer& b) {
    divmod_result r = divmod(a, b);
    if (!r.remainder.is_zero() && r.remainder.sign() != b.sign()) {
        --r.quotient;
        r.remainder += b;
    }
    return r;
}
inline Integer div_floor(const Integer& a, const Integer& b) { return divmod_floor(a, b).quotient; }
inline Integer mod_floor(const Integer& a, const Integer& b) { return divmod_floor(a, b).remainder; }

// base to the power exponent; pow(0, 0) == 1.
template <class T, detail::if_machine_integer<T> = 0>
Integer pow(const Integer& base, T exponent) {
    if (detail::is_negative(exponent)) throw domain_error("ostrevan: negative exponent");
    if (exponent == 0) return 1;  // the library's Pow makes 0^0 zero
    // 0, 1 and -1 stay small for any exponent; any other base of b bits has
    // a power of more than (b - 1) * exponent bits, which is refused before
    // a long computation ends in the size limit anyway.
    bool small_base = compare(abs(base), 1) <= 0;
    uint64_t e = uint64_t(exponent);
    if (small_base && e > 0xFFFFFFFFu) return base.is_zero() || (e & 1) != 0 ? base : Integer(1);
    uint64_t bits = uint64_t(base.bit_length());
    if (!small_base && (e > 0xFFFFFFFFu || (bits - 1) * e >= uint64_t(MaxLimbs - 1) * 32u))
        throw length_error("ostrevan: power: the result is too large");
    return detail::result_of(detail::fault::argument, "power",
                             [&](BigNumber** r) { return base.methods().Pow(base.get(), Limb(e), r); }, base);
}

// The same with a number as the exponent.
inline Integer pow(const Integer& base, const Integer& exponent) {
    if (exponent.sign() < 0) throw domain_error("ostrevan: negative exponent");
    DblLimb e;
    if (exponent.methods().ToDblLimb(exponent.get(), &e) == S_OK) return pow(base, e);
    // beyond 64 bits only 0, 1 and -1 have a power below the size limit
    if (compare(abs(base), 1) > 0) throw length_error("ostrevan: power: the result is too large");
    return base.is_zero() || exponent.is_odd() ? base : Integer(1);
}

// The greatest common divisor, never negative; gcd(0, 0) == 0.  (The
// table's Gcd ends its remainder sequence with either sign.)
inline Integer gcd(const Integer& a, const Integer& b) {
    return abs(detail::result_of(detail::fault::argument, "gcd",
                                 [&](BigNumber** r) { return a.methods().Gcd(a.get(), b.get(), r); }, a, b));
}

// The least common multiple, never negative; 0 when a or b is 0.
inline Integer lcm(const Integer& a, const Integer& b) {
    if (a.is_zero() || b.is_zero()) return Integer();
    return abs(a / gcd(a, b) * b);
}

// g, x, y with g == x * a + y * b and g == gcd(a, b), never negative.
inline egcd_result egcd(const Integer& a, const Integer& b) {
    BigNumber* g = nullptr;
    BigNumber* x = nullptr;
    BigNumber* y = nullptr;
    detail::check(a.methods().EGcd(a.get(), b.get(), &g, &x, &y), detail::fault::argument, "egcd");
    Integer gcd = Integer::adopt(g, a, b);
    Integer first = Integer::adopt(x, a, b);
    egcd_result r{std::move(gcd), std::move(first), Integer::adopt(y, a, b)};
    if (r.gcd.sign() < 0) r = {-r.gcd, -r.x, -r.y};
    return r;
}

// The x in [0, |m|) with a * x congruent to 1 modulo m (0 when |m| is 1); a
// domain_error when there is none (gcd(a, m) is not 1, or m is 0).
inline Integer mod_inverse(const Integer& a, const Integer& modulus) {
    Integer r = detail::result_of(detail::fault::domain, "no modular inverse",
                                  [&](BigNumber** slot) { return a.methods().ModInverse(a.get(), modulus.get(), slot); },
                                  a, modulus);
    return r.sign() < 0 ? r + abs(modulus) : r;  // a negative modulus gives (m, 0]
}

// base to the power exponent modulo m, always in [0, |m|) for every sign of
// base; a negative exponent raises the inverse of base (a domain_error when
// there is none), and m == 0 is a domain_error.  (The table's ModPow works
// on |base| and gives 1 for a zero exponent whatever the modulus.)
inline Integer mod_pow(const Integer& base, const Integer& exponent, const Integer& modulus) {
    if (modulus.is_zero()) throw domain_error("ostrevan: zero modulus");
    if (exponent.sign() < 0) return mod_pow(mod_inverse(base, modulus), -exponent, modulus);
    if (exponent.is_zero()) return compare(abs(modulus), 1) == 0 ? Integer() : Integer(1);
    // the power of |base|, in [0, |m|); an odd power of a negative base is
    // the other residue
    const Integer magnitude = abs(base);
    Integer r = detail::result_of(
        detail::fault::domain, "zero modulus",
        [&](BigNumber** slot) { return magnitude.methods().ModPow(magnitude.get(), exponent.get(), modulus.get(), slot); },
        magnitude, exponent, modulus);
    if (r.sign() < 0) r += abs(modulus);
    if (base.sign() < 0 && exponent.is_odd() && !r.is_zero()) return abs(modulus) - r;
    return r;
}

namespace detail {

// Reads a magnitude from little-endian bytes: the zero byte on top keeps the
// two's-complement reader from seeing a sign.
inline Integer from_magnitude_bytes(std::vector<uint8_t>& bytes) {
    bytes.push_back(0);
    if (bytes.size() > 0x7FFFFFFFu) throw length_error("ostrevan: number too large");
    return result_of(fault::argument, "bytes",
                     [&](BigNumber** r) { return exports().from_bytes(r, bytes.data(), int32_t(bytes.size()), 0); });
}

// The remainder of |x| by a non-zero limb.
inline Limb remainder_of(const Integer& x, Limb divisor) {
    BigNumber* quotient = nullptr;
    Limb remainder = 0;
    check(x.methods().DivModLimbU(x.get(), divisor, &quotient, &remainder), fault::domain, "division by zero");
    quotient->Methods->Release(quotient);
    return remainder;
}

}  // namespace detail

// A uniformly distributed Integer in [0, bound), drawn from a standard
// random engine: candidates of bound's bit length are drawn until one lies
// below bound (each try succeeds with a chance of more than one half).
template <class Engine>
Integer random_below(const Integer& bound, Engine& engine) {
    if (bound.sign() <= 0) throw invalid_argument("ostrevan: random_below needs a positive bound");
    std::size_t bits = (bound - 1).bit_length();
    std::size_t words = (bits + 31) / 32;
    std::uniform_int_distribution<uint32_t> word(0, 0xFFFFFFFFu);
    for (;;) {
        std::vector<uint8_t> bytes;
        bytes.reserve(words * 4 + 1);
        for (std::size_t i = 0; i < words; ++i) {
            uint32_t w = word(engine);
            if (i + 1 == words && bits % 32 != 0) w &= (uint32_t(1) << (bits % 32)) - 1;
            for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
        }
        Integer candidate = detail::from_magnitude_bytes(bytes);
        if (candidate < bound) return candidate;
    }
}

// ---------------------------------------------------------------------------
// Integer members built on the table.
// ---------------------------------------------------------------------------
inline Limb Integer::limb(std::size_t i) const noexcept {
    return i < limb_count() ? number_->Limbs[i] : 0;
}

inline std::size_t Integer::bit_length() const noexcept {
    std::size_t n = limb_count();
    return 32 * (n - 1) + detail::limb_bit_length(limb(n - 1));
}

inline std::size_t Integer::popcount() const noexcept {
    const Limb* limbs = number_->Limbs;
    std::size_t ones = 0;
    for (std::size_t i = 0, n = limb_count(); i < n; ++i) ones += detail::limb_popcount(limbs[i]);
    return ones;
}

inline std::size_t Integer::trailing_zeros() const noexcept {
    const Limb* limbs = number_->Limbs;
    for (std::size_t i = 0, n = limb_count(); i < n; ++i)
        if (limbs[i] != 0) return 32 * i + detail::limb_trailing_zeros(limbs[i]);
    return 0;
}

// The first bit of the magnitude at from or above that is one (want_one) or
// zero; the magnitude has zeros without end above its top limb.
inline std::size_t Integer::magnitude_scan(std::size_t from, bool want_one) const noexcept {
    const Limb* limbs = number_->Limbs;
    std::size_t n = limb_count();
    for (std::size_t i = from / 32; i < n; ++i) {
        Limb word = want_one ? limbs[i] : ~limbs[i];
        if (i == from / 32) word &= ~Limb(0) << (from % 32);
        if (word != 0) return 32 * i + detail::limb_trailing_zeros(word);
    }
    if (want_one) return npos;
    return std::max(from, 32 * n);
}

// A negative x is ~(|x| - 1) in two's complement: below the magnitude's
// lowest one (index t) its bits are zeros, at t a one, above t the
// magnitude's bits inverted.
inline bool Integer::test_bit(std::size_t index) const noexcept {
    bool magnitude_bit = (limb(index / 32) >> (index % 32) & 1) != 0;
    if (sign() >= 0) return magnitude_bit;
    std::size_t t = trailing_zeros();
    return index < t ? false : index == t ? true : !magnitude_bit;
}

inline std::size_t Integer::scan1(std::size_t from) const noexcept {
    if (sign() >= 0) return magnitude_scan(from, true);
    std::size_t t = trailing_zeros();
    return from <= t ? t : magnitude_scan(from, false);
}

inline std::size_t Integer::scan0(std::size_t from) const noexcept {
    if (sign() >= 0) return magnitude_scan(from, false);
    std::size_t t = trailing_zeros();
    return from < t ? from : magnitude_scan(std::max(from, t + 1), true);
}

inline std::vector<uint8_t> Integer::to_bytes(byte_order order) const {
    std::vector<uint8_t> bytes(byte_length());
    const Limb* limbs = number_->Limbs;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(limbs[i / 4] >> (8 * (i % 4)));
    if (order == byte_order::big) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

inline std::vector<uint8_t> Integer::to_signed_bytes(byte_order order) const {
    uint32_t count = 0;
    methods().ToPByte(number_, nullptr, &count);  // asks for the size
    std::vector<uint8_t> bytes(count);
    detail::check(methods().ToPByte(number_, bytes.data(), &count), detail::fault::argument, "bytes");
    if (order == byte_order::big) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

namespace detail {
// The library reads little-endian two's complement: a magnitude gets a zero
// byte on top, so that its top bit is not read as a sign.
inline Integer read_bytes(const void* data, std::size_t count, byte_order order, bool twos_complement) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (count >= 0x7FFFFFFFu) throw length_error("ostrevan: number too large");
    std::vector<uint8_t> little(bytes, bytes + count);
    if (order == byte_order::big) std::reverse(little.begin(), little.end());
    if (!twos_complement || little.empty()) little.push_back(0);
    return result_of(fault::argument, "bytes", [&](BigNumber** r) {
        return exports().from_bytes(r, little.data(), int32_t(little.size()), twos_complement ? 1 : 0);
    });
}
}  // namespace detail

inline Integer Integer::from_bytes(const void* bytes, std::size_t count, byte_order order) {
    return detail::read_bytes(bytes, count, order, false);
}
inline Integer Integer::from_signed_bytes(const void* bytes, std::size_t count, byte_order order) {
    return detail::read_bytes(bytes, count, order, true);
}

// x with bit index set, cleared or flipped, in two's complement.
inline Integer set_bit(const Integer& x, std::size_t index) {
    return x.test_bit(index) ? x : x | Integer(1) << index;
}
inline Integer clear_bit(const Integer& x, std::size_t index) {
    return x.test_bit(index) ? x ^ Integer(1) << index : x;
}
inline Integer flip_bit(const Integer& x, std::size_t index) { return x ^ Integer(1) << index; }

// The bits in which a and b differ; npos when their signs differ (then
// infinitely many do).
inline std::size_t hamming_distance(const Integer& a, const Integer& b) {
    if ((a.sign() < 0) != (b.sign() < 0)) return Integer::npos;
    return (a ^ b).popcount();  // non-negative: the signs agree
}

// Bits offset to offset + width - 1 of the magnitude (width 1 to 32).
inline Limb Integer::bit_field(std::size_t offset, unsigned width) const noexcept {
    std::size_t index = offset / 32;
    unsigned shift = unsigned(offset % 32);
    uint64_t pair = uint64_t(limb(index)) | uint64_t(limb(index + 1)) << 32;
    uint64_t mask = (uint64_t(1) << width) - 1;
    return Limb((pair >> shift) & mask);
}

inline bool Integer::any_bit_below(std::size_t offset) const noexcept {
    for (std::size_t i = 0; i < offset / 32; ++i)
        if (limb(i) != 0) return true;
    return offset % 32 != 0 && bit_field(offset - offset % 32, unsigned(offset % 32)) != 0;
}

// Rounds the magnitude to the type's significand, ties to even: the top 64
// bits decide, and every bit below them counts only as "something was cut"
// (the sticky bit).  The significand is then scaled by the dropped bits.
template <class F>
F Integer::to_floating() const {
    constexpr int digits = std::numeric_limits<F>::digits;  // 24 or 53
    std::size_t bits = bit_length();
    if (bits == 0) return F(0);
    std::size_t low = bits > 64 ? bits - 64 : 0;  // bits below the window
    unsigned width = unsigned(bits - low);
    uint64_t window = bit_field(low, width > 32 ? 32 : width);
    if (width > 32) window |= uint64_t(bit_field(low + 32, width - 32)) << 32;
    uint64_t significand = window;
    int dropped = int(width) > digits ? int(width) - digits : 0;
    if (dropped > 0) {
        uint64_t cut = window & ((uint64_t(1) << dropped) - 1);
        uint64_t half = uint64_t(1) << (dropped - 1);
        significand = window >> dropped;
        bool sticky = low > 0 && any_bit_below(low);
        if (cut > half || (cut == half && (sticky || (significand & 1) != 0))) ++significand;
    }
    F magnitude = std::ldexp(F(significand), int(low) + dropped);
    return sign() < 0 ? -magnitude : magnitude;
}

template <class T>
T Integer::to() const {
    if constexpr (std::is_floating_point_v<T>) {
        static_assert(std::numeric_limits<T>::digits <= 53, "to<T>: float or double");
        return to_floating<T>();
    } else {
        static_assert(detail::is_machine_integer<T>, "to<T>: a machine integer or floating-point type");
        if constexpr (std::is_signed_v<T>) {
            DblIntLimb v;
            if (methods().ToDblIntLimb(number_, &v) == S_OK && v >= DblIntLimb(std::numeric_limits<T>::min()) &&
                v <= DblIntLimb(std::numeric_limits<T>::max()))
                return T(v);
        } else {
            DblLimb v;
            if (methods().ToDblLimb(number_, &v) == S_OK && v <= DblLimb(std::numeric_limits<T>::max())) return T(v);
        }
        throw out_of_range("ostrevan: " + to_string() + " does not fit the machine type");
    }
}

inline Integer Integer::from_double(double value) {
    if (!std::isfinite(value)) throw invalid_argument("ostrevan: from_double needs a finite value");
    double whole = std::trunc(std::fabs(value));
    if (whole == 0) return Integer();
    int exponent;
    double fraction = std::frexp(whole, &exponent);                 // whole = fraction * 2^exponent
    Integer magnitude(uint64_t(std::ldexp(fraction, 53)));          // an exact 53-bit integer
    magnitude = exponent >= 53 ? magnitude << (exponent - 53) : magnitude >> (53 - exponent);  // drops zeros only
    return value < 0 ? -magnitude : magnitude;
}

inline void Integer::read_library_text(std::string_view text) {
    if (text.size() > 0x7FFFFFFFu) throw length_error("ostrevan: number text too long");
    BigNumber* r = nullptr;
    HRESULT code = detail::exports().from_text(&r, text.data(), int32_t(text.size()), 1, 1, 0);
    if (code == S_OK) {
        hold(r);
    } else {
        std::string shown(text.substr(0, 40));
        if (text.size() > 40) shown += "...";
        detail::raise(code, detail::fault::argument, ("not a number: \"" + shown + "\"").c_str());
    }
}

// Honours std::hex, std::oct, std::uppercase and std::showbase.
inline std::ostream& operator<<(std::ostream& out, const Integer& x) {
    std::ios_base::fmtflags flags = out.flags();
    std::ios_base::fmtflags field = flags & std::ios_base::basefield;
    int base = field == std::ios_base::hex ? 16 : field == std::ios_base::oct ? 8 : 10;
    std::string text = x.to_string(base);
    if (base == 16 && !(flags & std::ios_base::uppercase))
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if ((flags & std::ios_base::showbase) && base != 10 && !x.is_zero())
        text.insert(x.sign() < 0 ? 1 : 0, base == 16 ? ((flags & std::ios_base::uppercase) ? "0X" : "0x") : "0");
    if ((flags & std::ios_base::showpos) && x.sign() >= 0) text.insert(0, "+");
    return out << text;
}

inline std::string to_string(const Integer& x, int base = 10) { return x.to_string(base); }

namespace literals {
// 123456789012345678901234567890_big, 0xFFFF'FFFF'FFFF'FFFF'FFFF_big,
// 0b1011_big, 0777_big: the C++ integer literal forms, at any length.
inline Integer operator""_big(const char* literal) {
    std::string text;
    for (const char* c = literal; *c != '\0'; ++c)
        if (*c != '\'') text.push_back(*c);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return Integer(text.substr(2), 16);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) return Integer(text.substr(2), 2);
    if (text.size() > 1 && text[0] == '0') return Integer(text.substr(1), 8);
    return Integer(text, 10);
}
}  // namespace literals

}  // namespace ostrevan

namespace std {
template <>
struct hash<ostrevan::Integer> {
    // Every limb pair, in order, through a well-mixed 64-bit function, after
    // the sign and the length: equal numbers hash alike, and numbers that
    // differ in any limb or its place (m and m * 256^k) apart.
    size_t operator()(const ostrevan::Integer& x) const noexcept {
        const BigNumber* n = x.get();
        uint64_t h = ostrevan::detail::mix64(uint64_t(uint32_t(n->Used)) << 1 | uint64_t(n->Sign & 1));
        for (int32_t i = 0; i < n->Used; i += 2) {
            uint64_t pair = n->Limbs[i] | (i + 1 < n->Used ? uint64_t(n->Limbs[i + 1]) << 32 : 0);
            h = ostrevan::detail::mix64(h ^ pair);
        }
        return sizeof(size_t) >= 8 ? size_t(h) : size_t(h ^ h >> 32);
    }
};
}  // namespace std

#include "ostrevan/number_theory.hpp"
#include "ostrevan/radix.hpp"
#include "ostrevan/format.hpp"

#endif  // OSTREVAN_HPP
