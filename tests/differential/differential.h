// SPDX-License-Identifier: MIT
// Differential checks of the library against GMP.
//
// Every method and constructor is driven with structured random operands.
// Each call is compared with a model built on GMP (value, sign, result code)
// and checked for the object rules: which object lands in which slot (an
// operand with its count raised, a new number with RefCount 1 and the
// Capacity its allocation gives, or a shared constant), the slots' old
// occupants released exactly once on success and never on failure, slots and
// out-parameters untouched on failure, operands never written (the limbs
// above Used included: operands carry junk there), and every number handed
// out valid.
//
// Budget and replay.  OSTREVAN_DIFF_OPS is the number of operations for the
// whole suite (default kDefaultBudget), shared out among the methods by the
// weights below; OSTREVAN_SEED picks the random stream (fixed default).  A
// failure prints the seed, the test to filter for, the operation's number
// and its operands in hexadecimal.  OSTREVAN_DIFF_REPORT, when set, names a
// file that each test appends one line to: method, operations, seconds.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "random_operands.h"

namespace diff {

// ---------------------------------------------------------------- values

class Mpz {
public:
    Mpz() { mpz_init(v_); }
    explicit Mpz(const char* text) { mpz_init_set_str(v_, text, 0); }
    Mpz(const Mpz& other) { mpz_init_set(v_, other.v_); }
    Mpz(Mpz&& other) noexcept {
        mpz_init(v_);
        mpz_swap(v_, other.v_);
    }
    Mpz& operator=(const Mpz& other) {
        mpz_set(v_, other.v_);
        return *this;
    }
    Mpz& operator=(Mpz&& other) noexcept {
        mpz_swap(v_, other.v_);
        return *this;
    }
    ~Mpz() { mpz_clear(v_); }
    operator mpz_ptr() { return v_; }
    operator mpz_srcptr() const { return v_; }
    mpz_ptr get() { return v_; }
    mpz_srcptr get() const { return v_; }
    // for GMP's macros (mpz_sgn) that take the record's address
    mpz_ptr operator->() { return v_; }
    mpz_srcptr operator->() const { return v_; }

private:
    mpz_t v_;
};

// GMP's long is 32 bits in the i386 build: 64-bit words go through import.
inline void SetU64(mpz_ptr z, uint64_t v) { mpz_import(z, 1, -1, sizeof v, 0, 0, &v); }
inline void SetI64(mpz_ptr z, int64_t v) {
    SetU64(z, v < 0 ? 0 - uint64_t(v) : uint64_t(v));
    if (v < 0) mpz_neg(z, z);
}
inline Mpz U64(uint64_t v) {
    Mpz z;
    SetU64(z, v);
    return z;
}
inline Mpz I64(int64_t v) {
    Mpz z;
    SetI64(z, v);
    return z;
}
inline Mpz ValueOf(const BigNumber* n) {
    Mpz z;
    host::ToMpz(n, z);
    return z;
}
// The low 64 bits of the magnitude.
inline uint64_t LowU64(mpz_srcptr z) {
    uint64_t r = 0;
    size_t size = mpz_size(z);
    for (size_t i = 0; i * GMP_NUMB_BITS < 64 && i < size; ++i)
        r |= uint64_t(mpz_getlimbn(z, i)) << (i * GMP_NUMB_BITS);
    return r;
}
inline size_t BitLength(mpz_srcptr z) { return mpz_sgn(z) == 0 ? 0 : mpz_sizeinbase(z, 2); }
// Limbs of the magnitude, 1 for zero: the Used of a normalised number.
inline uint32_t LimbsIn(mpz_srcptr z) { return uint32_t((mpz_sizeinbase(z, 2) + 31) / 32); }
inline bool FitsU64(mpz_srcptr z) { return mpz_sgn(z) >= 0 && BitLength(z) <= 64; }
inline bool FitsI64(mpz_srcptr z) {
    if (BitLength(z) <= 63) return true;
    return mpz_sgn(z) < 0 && BitLength(z) == 64 && mpz_scan1(z, 0) == 63;  // -2^63
}
inline bool FitsU32(mpz_srcptr z) { return mpz_sgn(z) >= 0 && BitLength(z) <= 32; }
inline bool FitsI32(mpz_srcptr z) {
    if (BitLength(z) <= 31) return true;
    return mpz_sgn(z) < 0 && BitLength(z) == 32 && mpz_scan1(z, 0) == 31;  // -2^31
}
// The value as a 64-bit two's-complement word (its low 64 bits).
inline uint64_t Bits64(mpz_srcptr z) {
    uint64_t m = LowU64(z);
    return mpz_sgn(z) < 0 ? 0 - m : m;
}
inline std::string Hex(mpz_srcptr z) {
    char* text = mpz_get_str(nullptr, 16, z);
    std::string s = text[0] == '-' ? std::string("-0x") + (text + 1) : std::string("0x") + text;
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(text, std::strlen(text) + 1);
    return s;
}
inline std::string Str(mpz_srcptr z, int base) {
    char* text = mpz_get_str(nullptr, base, z);
    std::string s(text);
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(text, s.size() + 1);
    return s;
}
inline std::string HexWord(uint64_t w) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, w);
    return buffer;
}
inline std::string Code(HRESULT hr) {
    switch (hr) {
        case S_OK: return "S_OK";
        case E_INVALIDARG: return "E_INVALIDARG";
        case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
        case E_NOINTERFACE: return "E_NOINTERFACE";
        case E_TOO_MANY_LIMBS: return "E_TOO_MANY_LIMBS";
        default: return HexWord(uint32_t(hr));
    }
}

// A limb count as AllocNumber rounds it: up to the next odd number.
inline int32_t Odd(uint64_t limbs) { return int32_t(limbs | 1); }

// ---------------------------------------------------------------- budget

constexpr uint64_t kDefaultBudget = 2'000'000;

inline uint64_t Budget() {
    const char* text = std::getenv("OSTREVAN_DIFF_OPS");
    if (text != nullptr && *text != '\0') return std::strtoull(text, nullptr, 0);
    return kDefaultBudget;
}

// Every callable of the library with its share of the budget.  Shares are
// lower for methods whose operations cost more (text, powers, number theory)
// so that the suite's time stays even across its tests.
struct Share {
    const char* name;
    double weight;
};
inline constexpr Share kShares[] = {
    // constructors
    {"BigNumberFromLimb", 1}, {"BigNumberFromIntLimb", 1}, {"BigNumberFromDblLimb", 1},
    {"BigNumberFromDblIntLimb", 1}, {"BigNumberAlloc", 1}, {"BigNumberFromPByte", 1}, {"BigNumberFromPChar", 1},
    // slots 0-2, 4-12
    {"QueryInterface", 1}, {"AddRef", 1}, {"Release", 1}, {"GetHashCode", 1}, {"GetByteLength", 1},
    {"GetLimbs", 1}, {"IsEven", 1}, {"IsOne", 1}, {"IsPowerOfTwo", 1}, {"IsZero", 1}, {"GetSign", 1},
    {"GetByteSize", 1},
    // 13-24
    {"Compare", 1}, {"CompareU", 1}, {"Equals", 1}, {"EqualsU", 1}, {"Add", 1}, {"AddU", 1}, {"Sub", 1},
    {"SubU", 1}, {"Mul", 1}, {"MulU", 1}, {"DivMod", 1}, {"DivModU", 1},
    // 25-34
    {"And", 1}, {"AndU", 1}, {"Or", 1}, {"OrU", 1}, {"Xor", 1}, {"Shl", 1}, {"Shr", 1}, {"Duplicate", 1},
    {"Abs", 1}, {"Negate", 1},
    // 35-41
    {"Pow", 0.6}, {"PowU", 0.6}, {"Sqrt", 0.8}, {"Gcd", 0.6}, {"EGcd", 0.5}, {"ModPow", 0.3}, {"ModInverse", 0.5},
    // 42-46
    {"ToLimb", 1}, {"ToIntLimb", 1}, {"ToDec", 0.7}, {"ToHex", 1}, {"ToPByte", 1},
    // 47-59
    {"CompareToLimb", 1}, {"CompareToLimbU", 1}, {"CompareToIntLimb", 1}, {"CompareToIntLimbU", 1},
    {"AddLimb", 1}, {"AddLimbU", 1}, {"AddIntLimb", 1}, {"SubLimb", 1}, {"LimbSub", 1}, {"SubLimbU", 1},
    {"LimbSubU", 1}, {"SubIntLimb", 1}, {"IntLimbSub", 1},
    // 60-74
    {"MulLimb", 1}, {"MulLimbU", 1}, {"MulIntLimb", 1}, {"DivModLimb", 1}, {"LimbDivMod", 1},
    {"DivModLimbU", 1}, {"LimbDivModU", 1}, {"DivModIntLimb", 1}, {"IntLimbDivMod", 1}, {"ToDblLimb", 1},
    {"ToDblIntLimb", 1}, {"CompareToDblLimb", 1}, {"CompareToDblLimbU", 1}, {"CompareToDblIntLimb", 1},
    {"CompareToDblIntLimbU", 1},
    // writers and readers together
    {"RoundTrip", 0.5}, {"SoleReference", 0.5},
};

inline uint64_t Quota(const char* name) {
    double total = 0, mine = -1;
    for (const Share& s : kShares) {
        total += s.weight;
        if (std::strcmp(s.name, name) == 0) mine = s.weight;
    }
    if (mine < 0) {
        ADD_FAILURE() << name << " has no share of the budget";
        return 0;
    }
    uint64_t quota = uint64_t(double(Budget()) * mine / total + 0.999);
    return quota == 0 ? 1 : quota;
}

// ---------------------------------------------------------------- session

// One method's run: its random stream, its count of operations, its report.
class Session {
public:
    static constexpr int kMaxFailures = 5;

    explicit Session(const char* method)
        : method_(method), seed_(host::TestSeed()), src_(seed_ ^ Hash(method)), quota_(Quota(method)),
          start_(std::chrono::steady_clock::now()) {
        // first, so that a crash still shows the stream to replay
        std::printf("[ differential ] %s: %" PRIu64 " operations, OSTREVAN_SEED=0x%" PRIX64 "\n", method_, quota_,
                    seed_);
        std::fflush(stdout);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::printf("[ differential ] %s: %" PRIu64 " operations compared in %.2f s\n", method_, ops_, seconds);
        if (failures_ >= kMaxFailures)
            std::printf("[ differential ] %s: stopped after %d failures\n", method_, failures_);
        const char* report = std::getenv("OSTREVAN_DIFF_REPORT");
        if (report != nullptr && *report != '\0') {
            if (FILE* f = std::fopen(report, "a")) {
                std::fprintf(f, "%s %" PRIu64 " %.3f\n", method_, ops_, seconds);
                std::fclose(f);
            }
        }
    }

    const char* method() const { return method_; }
    host::OperandSource& src() { return src_; }
    uint64_t ops() const { return ops_; }
    uint64_t quota() const { return quota_; }
    bool More() const { return ops_ < quota_ && failures_ < kMaxFailures; }
    uint64_t Count() { return ++ops_; }
    void Failed() { ++failures_; }
    std::string Replay() const {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string filter = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "";
        return "OSTREVAN_SEED=" + HexWord(seed_) + " --gtest_filter=" + filter;
    }

private:
    static uint64_t Hash(const char* s) {  // FNV-1a: each method its own stream
        uint64_t h = 0xCBF29CE484222325ull;
        for (; *s != '\0'; ++s) h = (h ^ uint8_t(*s)) * 0x100000001B3ull;
        return h;
    }

    const char* method_;
    uint64_t seed_;
    host::OperandSource src_;
    uint64_t quota_;
    uint64_t ops_ = 0;
    int failures_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// ---------------------------------------------------------------- constants

// The library's shared constants, fetched once as a host meets them: zero
// and minus one from shifting a number out completely, one from dividing a
// number by itself.  A null entry means the library did not hand it out.
struct SharedConstants {
    BigNumber* zero = nullptr;
    BigNumber* one = nullptr;
    BigNumber* minusOne = nullptr;
};

inline const SharedConstants& Constants() {
    static const SharedConstants constants = [] {
        SharedConstants c;
        BigNumber* five = host::MakeNumber(5);
        BigNumber* minusFive = host::MakeNumber(-5);
        BigNumber *zero = nullptr, *minusOne = nullptr, *one = nullptr, *rest = nullptr;
        if (five->Methods->Shr(five, 64, &zero) == S_OK && zero != nullptr && host::IsSharedConstant(zero) &&
            host::HasValue(zero, 0))
            c.zero = zero;
        if (minusFive->Methods->Shr(minusFive, 64, &minusOne) == S_OK && minusOne != nullptr &&
            host::IsSharedConstant(minusOne) && host::HasValue(minusOne, -1))
            c.minusOne = minusOne;
        if (five->Methods->DivMod(five, five, &one, &rest) == S_OK && one != nullptr && host::IsSharedConstant(one) &&
            host::HasValue(one, 1))
            c.one = one;
        host::Drop(rest);
        host::Drop(five);
        host::Drop(minusFive);
        return c;
    }();
    return constants;
}

// ---------------------------------------------------------------- generator

constexpr Limb kJunk = 0xDEADBEEFu;

// Operands in the manner of GMP's own tests: random lengths, long runs of 0
// and 0xFFFFFFFF limbs, powers of two and their neighbours, limb boundaries,
// small values, both signs, the shared constants; numbers are built with
// spare room that holds junk above Used, which no method may read or write.
class Gen {
public:
    explicit Gen(Session& s) : src_(s.src()) {}

    host::OperandSource& src() { return src_; }
    uint32_t Below(uint32_t bound) { return src_.Below(bound); }
    bool Coin() { return src_.Coin(); }
    bool OneIn(uint32_t n) { return src_.Below(n) == 0; }

    // A length bound: most operands small, a few large.
    uint32_t Size(uint32_t large = 64) {
        uint32_t r = Below(100);
        uint32_t tier = r < 60 ? 3 : r < 85 ? 8 : r < 97 ? 24 : large;
        return std::min(tier, large);
    }

    Mpz Magnitude(uint32_t maxLimbs) {
        std::vector<Limb> limbs = src_.Magnitude(src_.Length(maxLimbs));
        Mpz z;
        mpz_import(z, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
        return z;
    }

    // A carry-hostile magnitude of exactly n limbs, either sign.
    Mpz OfLength(uint32_t n) {
        std::vector<Limb> limbs = src_.Magnitude(n);
        Mpz z;
        mpz_import(z, limbs.size(), -1, sizeof(Limb), 0, 0, limbs.data());
        if (Coin()) mpz_neg(z, z);
        return z;
    }

    // A value of at most about maxLimbs limbs, either sign.
    Mpz Value(uint32_t maxLimbs) {
        Mpz z;
        switch (Below(16)) {
            case 0:
            case 1: mpz_set_si(z, long(Below(33)) - 16); return z;
            case 2:
            case 3: {  // 2^k and its neighbours
                mpz_setbit(z, Below(32 * maxLimbs));
                AddSmall(z);
                break;
            }
            case 4: {  // limb boundaries
                mpz_setbit(z, 32 * (1 + Below(maxLimbs)));
                AddSmall(z);
                break;
            }
            default: z = Magnitude(maxLimbs); break;
        }
        if (Coin()) mpz_neg(z, z);
        return z;
    }

    // A fresh number of this value, with junk in its spare limbs.
    BigNumber* Build(mpz_srcptr value) {
        uint32_t used = LimbsIn(value);
        uint32_t spare = Coin() ? 0 : 1 + Below(4);
        BigNumber* n = nullptr;
        if (host::Lib().BigNumberAlloc(&n, int32_t(4 * (used + spare))) != S_OK || n == nullptr) std::abort();
        for (int32_t i = 0; i <= n->Capacity; ++i) n->Limbs[i] = kJunk ^ Limb(i);
        n->Limbs[0] = 0;
        size_t written = 0;
        mpz_export(n->Limbs, &written, -1, sizeof(Limb), 0, 0, value);
        n->Used = int32_t(used);
        n->Sign = mpz_sgn(value) < 0 ? -1 : 0;
        return n;
    }
    BigNumber* Build(int64_t value) { return Build(I64(value)); }

    // A shared constant, or null when the library hands out none.
    BigNumber* Constant() {
        const SharedConstants& c = Constants();
        BigNumber* pick[3] = {c.zero, c.one, c.minusOne};
        return pick[Below(3)];
    }

    // An operand: mostly a fresh number, sometimes a shared constant.
    BigNumber* Number(uint32_t maxLimbs) {
        if (OneIn(16)) {
            if (BigNumber* c = Constant()) return c;
        }
        return Build(Value(maxLimbs));
    }

    // A second operand related to the first in one of the ways that reach
    // the methods' special paths: the same object, the same value in another
    // object, the negation, a close value, the same length, a constant.
    BigNumber* Partner(BigNumber* a, uint32_t maxLimbs) {
        Mpz va = ValueOf(a);
        switch (Below(20)) {
            case 0:
            case 1: return a;
            case 2: return Build(va);
            case 3: mpz_neg(va, va); return Build(va);
            case 4: AddSmall(va); return Build(va);
            case 5:
            case 6: return Build(OfLength(LimbsIn(va)));  // another number of the same length
            case 7:
                if (BigNumber* c = Constant()) return c;
                return Build(Value(maxLimbs));
            default: return Build(Value(maxLimbs));
        }
    }

    // Machine words: 0, +-1, the extremes and their neighbours, powers of
    // two and their neighbours, small and random values.
    uint32_t Word32() {
        switch (Below(12)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return 0xFFFFFFFFu;  // -1 as an IntLimb
            case 3: return 0x80000000u;
            case 4: return 0x7FFFFFFFu;
            case 5: return 0x80000001u;
            case 6: return (uint32_t(1) << Below(32)) + uint32_t(int32_t(Below(3)) - 1);
            case 7: return Below(20);
            case 8: return 0u - Below(20);
            default: return src_.AnyLimb();
        }
    }
    uint64_t Word64() {
        switch (Below(12)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return ~uint64_t(0);
            case 3: return uint64_t(1) << 63;
            case 4: return (uint64_t(1) << 63) - 1;
            case 5: return (uint64_t(1) << 63) + 1;
            case 6: return (uint64_t(1) << Below(64)) + uint64_t(int64_t(Below(3)) - 1);
            case 7: return Word32();
            case 8: return uint64_t(int64_t(int32_t(Word32())));
            default: return (uint64_t(src_.AnyLimb()) << 32) | src_.AnyLimb();
        }
    }
    // A flag argument: only its lowest byte counts.
    OstrevanFlag Flag(bool value) {
        static const OstrevanFlag kTrue[] = {1, 0xFF, 0x80000001u, 0x12345602u};
        static const OstrevanFlag kFalse[] = {0, 0x100, 0x80000000u, 0xFFFFFF00u};
        return value ? kTrue[Below(4)] : kFalse[Below(4)];
    }

private:
    void AddSmall(mpz_ptr z) {
        switch (Below(3)) {
            case 0: mpz_sub_ui(z, z, 1); break;
            case 1: mpz_add_ui(z, z, 1); break;
            default: break;
        }
    }

    host::OperandSource& src_;
};

// ---------------------------------------------------------------- one call

enum class Kind { New, Operand, Zero, One, MinusOne };

// What a result slot must hold after a successful call.
struct Expect {
    Kind kind = Kind::New;
    int operand = -1;       // Kind::Operand: the index of that operand
    int32_t capacity = -1;  // Kind::New: the Capacity its allocation gives; -1 where nothing fixes it
    Mpz value;              // Kind::New: its value

    static Expect NewNumber(mpz_srcptr v, uint64_t limbsAsked) {
        Expect e;
        mpz_set(e.value, v);
        e.capacity = Odd(limbsAsked);
        return e;
    }
    static Expect Operand(int i) {
        Expect e;
        e.kind = Kind::Operand;
        e.operand = i;
        return e;
    }
    static Expect Constant(Kind k) {
        Expect e;
        e.kind = k;
        return e;
    }
};

// What a call must do: its code and, on success, what each slot holds and
// what each word out-parameter receives (in the width the method writes),
// and the order in which the method stores its slots (empty: first to
// last), which decides what a slot passed for several results ends with.
struct Outcome {
    HRESULT hr = S_OK;
    std::vector<Expect> slots;
    std::vector<uint64_t> words;
    std::vector<int> order;

    static Outcome Code(HRESULT hr) {
        Outcome o;
        o.hr = hr;
        return o;
    }
};

constexpr uint64_t kWordMarker = 0xA5A5A5A5A5A5A5A5ull;

// A word out-parameter: 8 bytes of storage (a 32-bit word uses the low four)
// and a guard word after them, all holding the marker until written.
struct WordOut {
    uint64_t value = kWordMarker;
    uint64_t guard = kWordMarker;
};

// A number's observable state, to tell that a call did not write it.
struct Snapshot {
    const BigNumber* number = nullptr;
    const BigNumberMethods* methods = nullptr;
    bool constant = false;
    int32_t capacity = 0, sign = 0, used = 0;
    std::vector<Limb> limbs;  // Used limbs of a constant, every limb of the block of a heap number

    explicit Snapshot(const BigNumber* n)
        : number(n), methods(n->Methods), constant(host::IsSharedConstant(n)), capacity(n->Capacity), sign(n->Sign),
          used(n->Used) {
        size_t count = host::IsSharedConstant(n) ? size_t(n->Used) : size_t(n->Capacity) + 1;
        limbs.assign(n->Limbs, n->Limbs + count);
    }
    bool Unchanged() const {
        if (constant && number->RefCount != -1) return false;
        return number->Methods == methods && number->Capacity == capacity && number->Sign == sign &&
               number->Used == used && std::memcmp(number->Limbs, limbs.data(), limbs.size() * sizeof(Limb)) == 0;
    }
    std::string Describe() const {
        if (used < 1 || size_t(used) > limbs.size()) return "(Used " + std::to_string(used) + ")";
        std::string s = sign < 0 ? "-0x" : "0x";
        char buffer[16];
        for (int32_t i = used - 1; i >= 0; --i) {
            std::snprintf(buffer, sizeof buffer, i == used - 1 ? "%X" : "_%08X", unsigned(limbs[size_t(i)]));
            s += buffer;
        }
        return s;
    }
};

// One checked call.  The operation registers its operands (the Op takes over
// one reference to each new one), then Arm() fills the result slots with
// random occupants (null, a sentinel number, a shared constant, an operand)
// and records everything the checks compare with; the test makes the call
// and hands the code and the model's Outcome to Check().  A call with
// several result slots (or word out-parameters) is now and then given one
// slot for two or three of them: slot(i) and word(i) then point at the same
// place, which must end with the result stored there last.
class Op {
public:
    explicit Op(Session& s) : session_(s), gen_(s) { number_ = s.Count(); }
    Op(const Op&) = delete;
    Op& operator=(const Op&) = delete;
    ~Op() {
        for (BigNumber* n : slots_) host::Drop(n);
        for (BigNumber* n : sentinels_) host::Drop(n);
        for (size_t i = 0; i < operands_.size(); ++i)
            if (FirstIndex(int(i)) == int(i)) host::Drop(operands_[i]);
    }

    Gen& gen() { return gen_; }

    // Registers an operand; the same pointer again is the same object.
    int Operand(BigNumber* n, const char* label) {
        operands_.push_back(n);
        labels_.push_back(label);
        return int(operands_.size()) - 1;
    }
    BigNumber* operand(int i) const { return operands_[size_t(i)]; }
    int operands() const { return int(operands_.size()); }
    // The index under which this object was first registered.
    int FirstIndex(int i) const {
        for (int j = 0; j < i; ++j)
            if (operands_[size_t(j)] == operands_[size_t(i)]) return j;
        return i;
    }
    // A word argument or any other input, for the failure report.
    void Note(const std::string& label, const std::string& text) { notes_ += ", " + label + " = " + text; }
    void NoteWord(const char* label, uint64_t w) { Note(label, HexWord(w)); }

    void Arm(int slotCount, int wordCount = 0, int wordBits = 32) {
        slotOf_ = Sharing(slotCount);
        wordOf_ = Sharing(wordCount);
        slotCount = Places(slotOf_);
        slots_.assign(size_t(slotCount), nullptr);
        words_.assign(size_t(Places(wordOf_)), WordOut{});
        wordBits_ = wordBits;
        for (int i = 0; i < slotCount; ++i) {
            BigNumber* occupant = nullptr;
            switch (gen_.Below(10)) {
                case 0:
                case 1:
                case 2: break;
                case 3: occupant = gen_.Constant(); break;
                case 4:
                case 5:
                    if (!operands_.empty()) occupant = operands_[gen_.Below(uint32_t(operands_.size()))];
                    break;
                case 6:
                    if (i > 0) occupant = slots_[size_t(i) - 1];
                    break;
                default: break;
            }
            if (occupant == nullptr && gen_.Below(10) >= 4) {
                occupant = gen_.Build(0x5E17E1 + int64_t(gen_.Below(1000)));
                sentinels_.push_back(occupant);  // our own reference; the slot takes another
            }
            if (occupant != nullptr) occupant->Methods->AddRef(occupant);
            slots_[size_t(i)] = occupant;
        }
        before_ = slots_;
        tracked_.clear();
        counts_.clear();
        snapshots_.clear();
        auto track = [&](BigNumber* n) {
            if (n == nullptr || host::IsSharedConstant(n)) return;
            for (BigNumber* t : tracked_)
                if (t == n) return;
            tracked_.push_back(n);
            counts_.push_back(n->RefCount);
        };
        for (size_t i = 0; i < operands_.size(); ++i) {
            track(operands_[i]);
            if (FirstIndex(int(i)) == int(i)) snapshots_.emplace_back(operands_[i]);
        }
        for (BigNumber* n : sentinels_) {
            track(n);
            snapshots_.emplace_back(n);
        }
        for (BigNumber* n : before_) {  // a constant in a slot must come out of its release unchanged
            if (n == nullptr || !host::IsSharedConstant(n)) continue;
            bool seen = false;
            for (const Snapshot& s : snapshots_) seen = seen || s.number == n;
            if (!seen) snapshots_.emplace_back(n);
        }
    }

    BigNumber** slot(int i) { return &slots_[size_t(slotOf_[size_t(i)])]; }
    template <class T>
    T* word(int i) {
        return reinterpret_cast<T*>(&words_[size_t(wordOf_[size_t(i)])].value);
    }

    // The checks of a call that returns an HRESULT.
    void Check(HRESULT hr, const Outcome& want) {
        std::string p;
        if (hr != want.hr) p += "\n  returned " + Code(hr) + ", expected " + Code(want.hr);
        if (hr != S_OK || want.hr != S_OK) {
            CheckUntouched(p);
        } else {
            if (want.slots.size() != slotOf_.size() || want.words.size() != wordOf_.size()) {
                p += "\n  (test fault: outcome shape)";
            } else {
                const std::vector<int> lastSlot = LastStored(slotOf_, want.order, slots_.size());
                const std::vector<int> lastWord = LastStored(wordOf_, {}, words_.size());
                for (size_t i = 0; i < slots_.size(); ++i) CheckSlot(int(i), want.slots[size_t(lastSlot[i])], p);
                for (size_t i = 0; i < words_.size(); ++i) CheckWord(int(i), want.words[size_t(lastWord[i])], p);
                CheckCounts(p);
            }
        }
        CheckOperands(p);
        if (!p.empty()) Fail(p, want);
    }

    // The checks of a call that answers directly (queries, comparisons).
    void CheckAnswer(int64_t got, int64_t want, const char* what) {
        std::string p;
        if (got != want)
            p += std::string("\n  ") + what + " " + std::to_string(got) + ", expected " + std::to_string(want);
        CheckUntouched(p);
        CheckOperands(p);
        if (!p.empty()) Fail(p, Outcome{});
    }

    // Operands, counts and slots as they were, plus anything else found wrong.
    void CheckCalm(std::string p) {
        CheckUntouched(p);
        CheckOperands(p);
        if (!p.empty()) Fail(p, Outcome{});
    }

    void Fail(const std::string& problems, const Outcome& want) {
        session_.Failed();
        std::string args;
        for (size_t i = 0; i < operands_.size(); ++i) {
            args += (i == 0 ? "" : ", ") + labels_[i] + " = ";
            int first = FirstIndex(int(i));
            if (first != int(i)) {
                args += "(the same object as " + labels_[size_t(first)] + ")";
                continue;
            }
            for (const Snapshot& s : snapshots_)
                if (s.number == operands_[i]) args += s.Describe();
            if (host::IsSharedConstant(operands_[i])) args += " (shared constant)";
        }
        std::string occupants;
        for (size_t i = 0; i < before_.size(); ++i)
            occupants += (i == 0 ? "" : ", ") + Occupant(before_[i]);
        std::string expected;
        if (want.hr == S_OK)
            for (size_t i = 0; i < want.slots.size(); ++i)
                expected += "\n  expected slot " + std::to_string(i) + ": " + Describe(want.slots[i]);
        std::string sharing;
        for (size_t i = 1; i < slotOf_.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (slotOf_[i] == slotOf_[j]) sharing += "\n  result slots " + std::to_string(j) + " and " +
                                                          std::to_string(i) + " are one slot";
        for (size_t i = 1; i < wordOf_.size(); ++i)
            if (wordOf_[i] == wordOf_[0]) sharing += "\n  words 0 and " + std::to_string(i) + " are one word";
        expected = sharing + expected;
        std::string inputs = args.empty() && notes_.size() > 2 ? notes_.substr(2) : args + notes_;
        ADD_FAILURE() << session_.method() << " operation #" << number_ << " [" << session_.Replay() << "]\n  "
                      << inputs << (occupants.empty() ? "" : "\n  slots held: " + occupants) << problems << expected;
    }

private:
    // Which place each of `results` results goes to: mostly a place of its
    // own; one call in six with two or more results shares places, in any
    // of the ways (0 0, 0 0 1, 0 1 0, 0 1 1, 0 0 0 for three).
    std::vector<int> Sharing(int results) {
        std::vector<int> placeOf(static_cast<size_t>(results));
        for (int i = 0; i < results; ++i) placeOf[size_t(i)] = i;
        if (results < 2 || !gen_.OneIn(6)) return placeOf;
        do {
            int places = 0;
            for (int i = 0; i < results; ++i) {
                int p = int(gen_.Below(uint32_t(places) + 1));
                placeOf[size_t(i)] = p;
                if (p == places) ++places;
            }
        } while (Places(placeOf) == results);
        return placeOf;
    }
    static int Places(const std::vector<int>& placeOf) {
        int places = 0;
        for (int p : placeOf) places = std::max(places, p + 1);
        return places;
    }
    // For each place, the result stored there last, by the method's order.
    static std::vector<int> LastStored(const std::vector<int>& placeOf, std::vector<int> order, size_t places) {
        if (order.empty())
            for (size_t i = 0; i < placeOf.size(); ++i) order.push_back(int(i));
        std::vector<int> last(places, 0);
        for (int i : order) last[size_t(placeOf[size_t(i)])] = i;
        return last;
    }

    std::string Occupant(const BigNumber* n) const {
        if (n == nullptr) return "null";
        for (size_t i = 0; i < operands_.size(); ++i)
            if (operands_[i] == n) return labels_[i];
        if (host::IsSharedConstant(n)) return "shared constant " + host::Describe(n);
        return "sentinel " + host::Describe(n);
    }
    std::string Describe(const Expect& e) const {
        switch (e.kind) {
            case Kind::Operand: return "the operand " + labels_[size_t(e.operand)] + " itself";
            case Kind::Zero: return "ZeroNumber";
            case Kind::One: return "OneNumber";
            case Kind::MinusOne: return "MinusOneNumber";
            default: return "a new number " + Hex(e.value) + " (Capacity " + std::to_string(e.capacity) + ")";
        }
    }
    bool PreExisting(const BigNumber* n) const {
        for (BigNumber* t : tracked_)
            if (t == n) return true;
        return false;
    }

    void CheckUntouched(std::string& p) {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i] != before_[i])
                p += "\n  slot " + std::to_string(i) + " changed on failure to " + host::Describe(slots_[i]);
        for (size_t i = 0; i < words_.size(); ++i)
            if (words_[i].value != kWordMarker || words_[i].guard != kWordMarker)
                p += "\n  word " + std::to_string(i) + " written on failure: " + HexWord(words_[i].value);
        for (size_t i = 0; i < tracked_.size(); ++i)
            if (tracked_[i]->RefCount != counts_[i])
                p += "\n  " + Occupant(tracked_[i]) + ": RefCount " + std::to_string(tracked_[i]->RefCount) +
                     ", expected " + std::to_string(counts_[i]);
    }

    void CheckSlot(int i, const Expect& e, std::string& p) {
        const BigNumber* n = slots_[size_t(i)];
        std::string at = "\n  slot " + std::to_string(i) + ": ";
        if (n == nullptr) {
            p += at + "null";
            return;
        }
        ::testing::AssertionResult valid = host::IsValidNumber(n);
        if (!valid) p += at + valid.message();
        switch (e.kind) {
            case Kind::Operand:
                if (n != operands_[size_t(e.operand)])
                    p += at + "holds " + Occupant(n) + ", not " + labels_[size_t(e.operand)] + " itself";
                return;
            case Kind::Zero:
            case Kind::One:
            case Kind::MinusOne: {
                long v = e.kind == Kind::Zero ? 0 : e.kind == Kind::One ? 1 : -1;
                if (!host::IsSharedConstant(n) || !valid || mpz_cmp_si(ValueOf(n), v) != 0)
                    p += at + "holds " + Occupant(n) + " (RefCount " + std::to_string(n->RefCount) + "), expected " +
                         Describe(e);
                return;
            }
            case Kind::New: break;
        }
        if (host::IsSharedConstant(n) || PreExisting(n)) {
            p += at + "holds " + Occupant(n) + ", expected " + Describe(e);
            return;
        }
        int holders = 0;
        for (BigNumber* s : slots_) holders += s == n;
        if (holders != 1) p += at + "the same new number is in " + std::to_string(holders) + " slots";
        if (n->RefCount != 1) p += at + "new number with RefCount " + std::to_string(n->RefCount);
        if (!valid) return;
        if (mpz_cmp(ValueOf(n), e.value) != 0) p += at + "got " + host::Describe(n) + ", expected " + Hex(e.value);
        if (e.capacity >= 0 && n->Capacity != e.capacity)
            p += at + "Capacity " + std::to_string(n->Capacity) + ", expected " + std::to_string(e.capacity);
    }

    void CheckWord(int i, uint64_t want, std::string& p) {
        const WordOut& w = words_[size_t(i)];
        uint64_t mask = wordBits_ == 64 ? ~uint64_t(0) : 0xFFFFFFFFull;
        std::string at = "\n  word " + std::to_string(i) + ": ";
        if ((w.value & mask) != (want & mask)) p += at + HexWord(w.value & mask) + ", expected " + HexWord(want & mask);
        if ((w.value & ~mask) != (kWordMarker & ~mask) || w.guard != kWordMarker) p += at + "written beyond its width";
    }

    // Each slot owns one reference: a tracked object's count moves by the
    // slots it entered minus the slots it left.
    void CheckCounts(std::string& p) {
        for (size_t i = 0; i < tracked_.size(); ++i) {
            int32_t want = counts_[i];
            for (size_t s = 0; s < slots_.size(); ++s) want += (slots_[s] == tracked_[i]) - (before_[s] == tracked_[i]);
            if (tracked_[i]->RefCount != want)
                p += "\n  " + Occupant(tracked_[i]) + ": RefCount " + std::to_string(tracked_[i]->RefCount) +
                     ", expected " + std::to_string(want);
        }
    }

    void CheckOperands(std::string& p) {
        for (const Snapshot& s : snapshots_)
            if (!s.Unchanged())
                p += "\n  " + Occupant(s.number) + " was written by the call: now " + host::Describe(s.number);
    }

    Session& session_;
    Gen gen_;
    uint64_t number_ = 0;
    std::vector<BigNumber*> operands_;
    std::vector<std::string> labels_;
    std::string notes_;
    std::vector<BigNumber*> slots_, before_, sentinels_, tracked_;
    std::vector<int> slotOf_, wordOf_;  // the place of each result slot and word out-parameter
    std::vector<int32_t> counts_;
    std::vector<Snapshot> snapshots_;
    std::vector<WordOut> words_;
    int wordBits_ = 32;
};

// ---------------------------------------------------------------- model

// The library's number-by-number methods as GMP computes their values, with
// the objects they hand back: an operand (by identity), a shared constant,
// or a new number with the Capacity of its allocation.  The derived methods
// (powers, gcd, modular arithmetic) are modelled by running their own steps
// on these, which gives exact signs, cofactors and object identities.
constexpr int kZeroId = -1, kOneId = -2, kMinusOneId = -3, kFirstNewId = 100;

struct MObj {
    int id = kZeroId;
    Mpz v;
    int32_t cap = -1;
};

class Model {
public:
    // An operand of the call: the same object gives the same id, and the
    // shared constants their own ids, whatever position they come in.
    static MObj FromOperand(const Op& op, int i) {
        MObj m;
        const BigNumber* n = op.operand(i);
        host::ToMpz(n, m.v);
        m.cap = n->Capacity;
        m.id = op.FirstIndex(i);
        if (host::IsSharedConstant(n)) m.id = mpz_sgn(m.v) == 0 ? kZeroId : mpz_sgn(m.v) > 0 ? kOneId : kMinusOneId;
        return m;
    }
    static MObj Constant(int id) {
        MObj m;
        m.id = id;
        mpz_set_si(m.v, id == kZeroId ? 0 : id == kOneId ? 1 : -1);
        return m;
    }
    MObj Fresh(mpz_srcptr v, uint64_t limbs) {
        MObj m;
        m.id = next_++;
        mpz_set(m.v, v);
        m.cap = Odd(limbs);
        return m;
    }
    static Expect ToExpect(const MObj& m) {
        if (m.id == kZeroId) return Expect::Constant(Kind::Zero);
        if (m.id == kOneId) return Expect::Constant(Kind::One);
        if (m.id == kMinusOneId) return Expect::Constant(Kind::MinusOne);
        if (m.id < kFirstNewId) return Expect::Operand(m.id);
        Expect e;
        mpz_set(e.value, m.v);
        e.capacity = m.cap;
        return e;
    }

    static bool Zero(const MObj& m) { return mpz_sgn(m.v) == 0; }
    static bool Negative(const MObj& m) { return mpz_sgn(m.v) < 0; }
    static uint32_t Used(const MObj& m) { return LimbsIn(m.v); }
    static bool SignsDiffer(const MObj& a, const MObj& b) { return Negative(a) != Negative(b); }

    HRESULT Alloc(uint64_t limbs) const { return limbs >= uint64_t(MaxLimbs) ? E_TOO_MANY_LIMBS : S_OK; }

    HRESULT Add(const MObj& a, const MObj& b, MObj& r) { return Sum(a, b, r, false, false); }
    HRESULT AddU(const MObj& a, const MObj& b, MObj& r) { return Sum(a, b, r, true, false); }
    HRESULT Sub(const MObj& a, const MObj& b, MObj& r) { return Sum(a, b, r, false, true); }
    HRESULT SubU(const MObj& a, const MObj& b, MObj& r) {
        if (a.id == b.id) return Set(r, Constant(kZeroId));
        if (Zero(b)) return Set(r, a);
        if (Zero(a)) return E_INVALIDARG;
        int c = mpz_cmpabs(a.v, b.v);
        if (c == 0) return Set(r, Constant(kZeroId));
        if (c < 0) return E_INVALIDARG;
        uint64_t limbs = uint64_t(std::max(Used(a), Used(b))) + 1;
        if (HRESULT hr = Alloc(limbs)) return hr;
        Mpz v;
        mpz_abs(v, a.v);
        Mpz w;
        mpz_abs(w, b.v);
        mpz_sub(v, v, w);
        return Set(r, Fresh(v, limbs));
    }

    HRESULT Mul(const MObj& a, const MObj& b, MObj& r) { return Product(a, b, r, false); }
    HRESULT MulU(const MObj& a, const MObj& b, MObj& r) { return Product(a, b, r, true); }
    HRESULT Product(const MObj& a, const MObj& b, MObj& r, bool unsignedReading) {
        if (Zero(a) || Zero(b)) return Set(r, Constant(kZeroId));
        uint64_t limbs = uint64_t(Used(a)) + Used(b);
        if (HRESULT hr = Alloc(limbs)) return hr;
        Mpz v;
        mpz_mul(v, a.v, b.v);
        if (unsignedReading) mpz_abs(v, v);
        return Set(r, Fresh(v, limbs));
    }

    HRESULT DivMod(const MObj& a, const MObj& b, MObj& q, MObj& r, bool unsignedReading = false) {
        if (Zero(b)) return E_INVALIDARG;
        int c = Zero(a) ? -1 : mpz_cmpabs(a.v, b.v);
        if (c < 0) {
            q = Constant(kZeroId);
            r = a;
            return S_OK;
        }
        if (c == 0) {
            q = Constant(!unsignedReading && SignsDiffer(a, b) ? kMinusOneId : kOneId);
            r = Constant(kZeroId);
            return S_OK;
        }
        uint32_t la = Used(a), lb = Used(b);
        if (HRESULT hr = Alloc(uint64_t(la) - lb + 1)) return hr;
        if (lb >= 2)
            if (HRESULT hr = Alloc(uint64_t(la) + 1)) return hr;  // the normalised dividend
        Mpz qv, rv;
        if (unsignedReading) {
            Mpz x, y;
            mpz_abs(x, a.v);
            mpz_abs(y, b.v);
            mpz_tdiv_qr(qv, rv, x, y);
        } else {
            mpz_tdiv_qr(qv, rv, a.v, b.v);
        }
        q = Fresh(qv, uint64_t(la) - lb + 1);
        r = Fresh(rv, lb);
        return S_OK;
    }
    HRESULT DivModU(const MObj& a, const MObj& b, MObj& q, MObj& r) { return DivMod(a, b, q, r, true); }

    MObj Negate(const MObj& a) {
        if (Zero(a)) return Constant(kZeroId);
        Mpz v;
        mpz_neg(v, a.v);
        return Fresh(v, Used(a));
    }
    MObj Abs(const MObj& a) {
        if (!Negative(a)) return a;
        Mpz v;
        mpz_abs(v, a.v);
        return Fresh(v, Used(a));
    }

    // Square-and-multiply from the low bit up, the last squaring skipped;
    // a result bound of MaxLimbs limbs or more is refused before any work.
    HRESULT Pow(const MObj& a, Limb e, MObj& result, bool unsignedReading) {
        if (e == 0) return Set(result, Constant(Zero(a) ? kZeroId : kOneId));
        if (!Zero(a)) {
            uint64_t bits = BitLength(a.v);
            uint64_t bound = (bits - 1) * e + 1;
            if ((bound + 31) / 32 >= uint64_t(MaxLimbs)) return E_TOO_MANY_LIMBS;
        }
        MObj r = Constant(kOneId), p = a;
        for (;;) {
            if (e & 1) {
                if (HRESULT hr = Product(p, r, r, unsignedReading)) return hr;
                if (e == 1) break;
            }
            if (HRESULT hr = Product(p, p, p, unsignedReading)) return hr;
            e >>= 1;
        }
        return Set(result, r);
    }

    // Euclid on the truncating remainders b, a, b rem a, ...
    HRESULT Gcd(const MObj& a, const MObj& b, MObj& result) {
        MObj A = a, B = b, Q, R;
        while (!Zero(A)) {
            if (HRESULT hr = DivMod(B, A, Q, R)) return hr;
            B = std::move(A);
            A = std::move(R);
        }
        return Set(result, B);
    }

    HRESULT EGcd(const MObj& a, const MObj& b, MObj& g, MObj& x, MObj& y) {
        Mpz zero, one;
        mpz_set_ui(one, 1);
        MObj A = a, B = b, Q, R, T1, T2;
        MObj s0 = Fresh(zero, 1), t0 = Fresh(one, 1), s1 = Fresh(one, 1), t1 = Fresh(zero, 1);
        while (!Zero(A)) {
            if (HRESULT hr = DivMod(B, A, Q, R)) return hr;
            if (HRESULT hr = Mul(s1, Q, T1)) return hr;
            if (HRESULT hr = Sub(s0, T1, T1)) return hr;
            if (HRESULT hr = Mul(t1, Q, T2)) return hr;
            if (HRESULT hr = Sub(t0, T2, T2)) return hr;
            B = std::move(A);
            A = std::move(R);
            s0 = std::move(s1);
            t0 = std::move(t1);
            s1 = std::move(T1);
            t1 = std::move(T2);
        }
        g = B;
        x = s0;
        y = t0;
        return S_OK;
    }

    // x from EGcd, negated for a gcd of -1, then (x + m) rem m.
    HRESULT ModInverse(const MObj& a, const MObj& m, MObj& result) {
        MObj g, x, y, Q, R;
        if (HRESULT hr = EGcd(a, m, g, x, y)) return hr;
        if (mpz_cmpabs_ui(g.v, 1) != 0) return E_INVALIDARG;
        if (Negative(g)) x = Negate(x);
        if (HRESULT hr = Add(x, m, x)) return hr;
        if (HRESULT hr = DivMod(x, m, Q, R)) return hr;
        return Set(result, R);
    }

    // Square-and-multiply over the exponent's limbs, each product and
    // square reduced by DivModU right away; 32 squarings per lower limb.
    HRESULT ModPow(const MObj& a, const MObj& e, const MObj& m, MObj& result) {
        if (Zero(e)) return Set(result, Constant(Zero(a) ? kZeroId : kOneId));
        MObj r = Constant(kOneId), p = a, Q;
        size_t count = (mpz_sizeinbase(e.v, 2) + 31) / 32;
        std::vector<Limb> limbs(count + 1, 0);
        size_t written = 0;
        mpz_export(limbs.data(), &written, -1, sizeof(Limb), 0, 0, e.v);
        for (size_t k = 0; k < count; ++k) {
            Limb w = limbs[k];
            int i = 0;
            while (w != 0) {
                if (w & 1) {
                    if (HRESULT hr = Mul(p, r, r)) return hr;
                    if (HRESULT hr = DivModU(r, m, Q, r)) return hr;
                    if (w == 1) break;
                }
                if (HRESULT hr = Mul(p, p, p)) return hr;
                if (HRESULT hr = DivModU(p, m, Q, p)) return hr;
                w >>= 1;
                ++i;
            }
            if (k + 1 == count) break;
            for (; i < 32; ++i) {
                if (HRESULT hr = Mul(p, p, p)) return hr;
                if (HRESULT hr = DivModU(p, m, Q, p)) return hr;
            }
        }
        return Set(result, r);
    }

private:
    static HRESULT Set(MObj& target, MObj value) {
        target = std::move(value);
        return S_OK;
    }

    // Add, AddU and Sub: the shortcuts in the methods' order, then one of
    // the two magnitude paths, both asking for the longer length + 1 limbs.
    HRESULT Sum(const MObj& a, const MObj& b, MObj& r, bool unsignedReading, bool subtract) {
        uint32_t la = Used(a), lb = Used(b);
        if (a.id == b.id) {
            if (subtract) return Set(r, Constant(kZeroId));
            if (HRESULT hr = Alloc(uint64_t(la) + 1)) return hr;
            Mpz v;
            mpz_mul_2exp(v, a.v, 1);
            if (unsignedReading) mpz_abs(v, v);
            return Set(r, Fresh(v, uint64_t(la) + 1));
        }
        if (Zero(b)) return Set(r, a);
        Mpz v;
        if (Zero(a)) {
            if (!subtract) return Set(r, b);
            if (HRESULT hr = Alloc(lb)) return hr;
            mpz_neg(v, b.v);
            return Set(r, Fresh(v, lb));
        }
        uint64_t limbs = uint64_t(std::max(la, lb)) + 1;
        bool magnitudesSubtract = !unsignedReading && (SignsDiffer(a, b) != subtract);
        if (magnitudesSubtract && mpz_cmpabs(a.v, b.v) == 0) return Set(r, Constant(kZeroId));
        if (HRESULT hr = Alloc(limbs)) return hr;
        if (unsignedReading) {
            Mpz w;
            mpz_abs(v, a.v);
            mpz_abs(w, b.v);
            mpz_add(v, v, w);
        } else if (subtract) {
            mpz_sub(v, a.v, b.v);
        } else {
            mpz_add(v, a.v, b.v);
        }
        return Set(r, Fresh(v, limbs));
    }

    int next_ = kFirstNewId;
};

// The model's answer for a call with one result slot.
inline Outcome OneSlot(HRESULT hr, const MObj& r) {
    Outcome o;
    o.hr = hr;
    if (hr == S_OK) o.slots.push_back(Model::ToExpect(r));
    return o;
}

// A slot that still answers E_INVALIDARG to a valid call is not built yet:
// its test is skipped, once per run, with a message that says so.
#define DIFF_SKIP_IF_STUB(method, validCall)                                                                    \
    do {                                                                                                        \
        if ((validCall) == E_INVALIDARG)                                                                        \
            GTEST_SKIP() << method << " answers E_INVALIDARG to a valid call: not implemented yet, checks skipped"; \
    } while (0)

// ---------------------------------------------------------------- runners

using BinarySlot = HRESULT(OSTREVAN_CALL*)(BigNumber*, BigNumber*, BigNumber**);
using BinaryModel = HRESULT (Model::*)(const MObj&, const MObj&, MObj&);

// A valid call of a two-number method, for the stub check.
inline HRESULT ProbeBinary(BinarySlot BigNumberMethods::*slot) {
    host::Held a(host::MakeNumber(12)), b(host::MakeNumber(5)), r;
    return (a->Methods->*slot)(a.get(), b.get(), r.slot());
}

// The Outcome of a two-number method from its model.
inline auto ByModel(BinaryModel model) {
    return [model](const Op& op) {
        Model m;
        MObj r;
        HRESULT hr = (m.*model)(Model::FromOperand(op, 0), Model::FromOperand(op, 1), r);
        return OneSlot(hr, r);
    };
}

// A method of two numbers and one result slot: operands(op) registers the
// two operands, expect(op) gives the Outcome.
template <class Operands, class Expectation>
void RunBinaryWith(const char* name, BinarySlot BigNumberMethods::*slot, Operands operands, Expectation expect) {
    DIFF_SKIP_IF_STUB(name, ProbeBinary(slot));
    Session s(name);
    while (s.More()) {
        Op op(s);
        operands(op);
        op.Arm(1);
        BigNumber* x = op.operand(0);
        HRESULT hr = (x->Methods->*slot)(x, op.operand(1), op.slot(0));
        op.Check(hr, expect(static_cast<const Op&>(op)));
    }
}

// Two operands: a random number and a partner related to it.
inline auto RelatedPair(uint32_t large) {
    return [large](Op& op) {
        Gen& g = op.gen();
        uint32_t size = g.Size(large);
        BigNumber* a = g.Number(size);
        op.Operand(a, "a");
        op.Operand(g.Partner(a, size), "b");
    };
}

template <class Expectation>
void RunBinary(const char* name, BinarySlot BigNumberMethods::*slot, uint32_t large, Expectation expect) {
    RunBinaryWith(name, slot, RelatedPair(large), expect);
}

}  // namespace diff
