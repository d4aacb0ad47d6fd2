// SPDX-License-Identifier: MIT
#ifdef _WIN32
// Before ostrevan.h, so that the system's own result-code macros stand.
#  define WIN32_LEAN_AND_MEAN
#  define NOMINMAX
#  include <windows.h>
#endif

#include "host.h"

#ifndef _WIN32
#  include <dlfcn.h>
#endif

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

#ifdef _WIN32
// A Windows host: LoadLibrary, then GetProcAddress by name.
void* Resolve(HMODULE library, const char* name) {
    FARPROC symbol = GetProcAddress(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "export %s missing: error %lu\n", name, static_cast<unsigned long>(GetLastError()));
        std::abort();
    }
    // The cast to void* gives both platform variants one return type, so Load can convert the
    // result the same way on either.
    return reinterpret_cast<void*>(symbol);
}
#else
void* Resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "export %s missing: %s\n", name, dlerror());
        // Aborting here names the absent export at once; a null pointer would otherwise surface
        // only when some test called it.
        std::abort();
    }
    return symbol;
}
#endif

Exports Load() {
#ifdef _WIN32
    HMODULE library = LoadLibraryA(OSTREVAN_LIBRARY_PATH);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: error %lu\n", OSTREVAN_LIBRARY_PATH,
                     static_cast<unsigned long>(GetLastError()));
        std::abort();
    }
#else
    // RTLD_NOW binds the library's undefined symbols during loading, so an unresolved function
    // fails here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of later
    // lookups by other libraries. The handle is not closed, which keeps the resolved pointers
    // valid for the whole run.
    void* library = dlopen(OSTREVAN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", OSTREVAN_LIBRARY_PATH, dlerror());
        std::abort();
    }
#endif
    Exports e;
// The name serves twice, as the struct member and, through #name, as the string looked up. The
// cast takes its type from the member, so signatures follow the header; an export added to Exports
// needs its own line below.
#define OSTREVAN_RESOLVE(name) e.name = reinterpret_cast<decltype(e.name)>(Resolve(library, #name))
    OSTREVAN_RESOLVE(BigNumberAlloc);
    OSTREVAN_RESOLVE(BigNumberFromPByte);
    OSTREVAN_RESOLVE(BigNumberFromPChar);
    OSTREVAN_RESOLVE(BigNumberFromDblIntLimb);
    OSTREVAN_RESOLVE(BigNumberFromDblLimb);
    OSTREVAN_RESOLVE(BigNumberFromIntLimb);
    OSTREVAN_RESOLVE(BigNumberFromLimb);
    OSTREVAN_RESOLVE(GetOstrevanVersion);
#undef OSTREVAN_RESOLVE
    return e;
}

}  // namespace

const Exports& Lib() {
    // The static local makes the first call do the loading, and later calls reuse the same
    // pointers.
    static const Exports exports = Load();
    return exports;
}

const BigNumberMethods* Table() {
    static const BigNumberMethods* table = [] {
        BigNumber* n = nullptr;
        if (Lib().BigNumberFromLimb(&n, 0) != S_OK) std::abort();
        // The pointer is copied out before Release, because n must not be read once its only
        // reference is gone. The table itself belongs to the loaded library and outlives the
        // number.
        const BigNumberMethods* t = n->Methods;
        t->Release(n);
        return t;
    }();
    return table;
}

void Drop(BigNumber* number) {
    if (number != nullptr) number->Methods->Release(number);
}

BigNumber* MakeNumber(const std::vector<Limb>& limbs, bool negative) {
    BigNumber* n = nullptr;
    size_t count = limbs.empty() ? 1 : limbs.size();
    if (Lib().BigNumberAlloc(&n, int32_t(4 * count)) != S_OK) std::abort();
    n->Used = int32_t(count);
    // This gives an empty vector its single zero limb, since the loop below then writes nothing.
    n->Limbs[0] = 0;
    for (size_t i = 0; i < limbs.size(); ++i) n->Limbs[i] = limbs[i];
    // A zero never gets a negative sign: {0} with negative set still ends with Sign 0. Only the
    // one-limb form is recognised, so a longer run of zeros would stay unnormalised.
    bool zero = count == 1 && n->Limbs[0] == 0;
    n->Sign = negative && !zero ? -1 : 0;
    return n;
}

BigNumber* MakeNumber(int64_t value) {
    BigNumber* n = nullptr;
    if (Lib().BigNumberFromDblIntLimb(&n, value) != S_OK) std::abort();
    return n;
}

BigNumber* FromMpz(const mpz_t value) {
    // Rounds the bit length up to whole limbs: 2^32 has 33 bits, and (33 + 31) / 32 gives 2.
    size_t count = (mpz_sizeinbase(value, 2) + 31) / 32;
    std::vector<Limb> limbs(count == 0 ? 1 : count, 0);
    size_t written = 0;
    // Order -1 puts the least significant limb first, as Limbs expects. The export drops the sign,
    // which is passed separately below, and writes nothing for zero, so the vector must start out
    // zeroed.
    mpz_export(limbs.data(), &written, -1, sizeof(Limb), 0, 0, value);
    return MakeNumber(limbs, mpz_sgn(value) < 0);
}

BigNumber* FromDecimal(const char* text) {
    mpz_t v;
    // Base 0 lets the prefix choose the base, so "0x10" is 16, but a leading zero means octal and
    // "010" is 8.
    mpz_init_set_str(v, text, 0);
    BigNumber* n = FromMpz(v);
    mpz_clear(v);
    return n;
}

void ToMpz(const BigNumber* number, mpz_t value) {
    // The caller must have initialised value. The import yields a magnitude only, hence the
    // negation that follows.
    mpz_import(value, size_t(number->Used), -1, sizeof(Limb), 0, 0, number->Limbs);
    if (number->Sign < 0) mpz_neg(value, value);
}

std::vector<Limb> LimbsOf(const BigNumber* number) {
    return std::vector<Limb>(number->Limbs, number->Limbs + number->Used);
}

std::string Describe(const BigNumber* number) {
    if (number == nullptr) return "(null)";
    std::string s = number->Sign < 0 ? "-0x" : "0x";
    char buffer[16];
    for (int32_t i = number->Used - 1; i >= 0; --i) {
        // Only the top limb goes unpadded; lower ones need all eight digits, or {5, 1} would print
        // as 0x1_5 and hide seven zeros.
        std::snprintf(buffer, sizeof buffer, i == number->Used - 1 ? "%X" : "_%08X", unsigned(number->Limbs[i]));
        s += buffer;
    }
    // An invalid Sign is spelled out, because IsValidNumber and HasMpz use this text in failure
    // messages.
    if (number->Sign != 0 && number->Sign != -1) s += " (Sign " + std::to_string(number->Sign) + ")";
    return s;
}

std::string Describe(const mpz_t value) {
    // Going through a number gives expected and actual values the same format in a failure
    // message.
    BigNumber* n = FromMpz(value);
    std::string s = Describe(n);
    Drop(n);
    return s;
}

::testing::AssertionResult IsValidNumber(const BigNumber* n) {
    // The order of the checks matters: null comes before any field is read, and Used is bounded on
    // both sides before it indexes Limbs.
    if (n == nullptr) return ::testing::AssertionFailure() << "null number";
    if (n->Methods != Table()) return ::testing::AssertionFailure() << "Methods is not the library's table";
    if (n->RefCount < 1 && n->RefCount != -1)
        return ::testing::AssertionFailure() << "RefCount " << n->RefCount;
    if (n->Sign != 0 && n->Sign != -1) return ::testing::AssertionFailure() << "Sign " << n->Sign;
    if (n->Used < 1) return ::testing::AssertionFailure() << "Used " << n->Used;
    // A block holds one limb more than Capacity says, so Capacity 3 allows Used up to 4. A count
    // of -1 marks a shared constant, which is allowed a single limb whatever its Capacity.
    int32_t room = n->RefCount == -1 ? 1 : n->Capacity + 1;
    if (n->Used > room)
        return ::testing::AssertionFailure() << "Used " << n->Used << " beyond the block (Capacity " << n->Capacity << ")";
    if (n->Limbs[n->Used - 1] == 0 && n->Used > 1)
        return ::testing::AssertionFailure() << "not normalised: " << Describe(n);
    if (n->Used == 1 && n->Limbs[0] == 0 && n->Sign != 0) return ::testing::AssertionFailure() << "negative zero";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HasMpz(const BigNumber* number, const mpz_t expected) {
    ::testing::AssertionResult valid = IsValidNumber(number);
    // An invalid number stops here, before ToMpz would read as many limbs as Used claims.
    if (!valid) return valid;
    mpz_t actual;
    mpz_init(actual);
    ToMpz(number, actual);
    bool equal = mpz_cmp(actual, expected) == 0;
    mpz_clear(actual);
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(number) << ", expected " << Describe(expected);
}

::testing::AssertionResult HasValue(const BigNumber* number, int64_t expected) {
    mpz_t e;
    mpz_init(e);
    // Long has 32 bits on Windows, so the value is assembled from halves: a signed high part and
    // an unsigned low part. For -3 the high part is -1 and the low part 4294967293, and
    // -4294967296 + 4294967293 gives -3.
    mpz_set_si(e, long(expected >> 32));
    mpz_mul_2exp(e, e, 32);
    mpz_add_ui(e, e, static_cast<unsigned long>(uint32_t(expected)));
    ::testing::AssertionResult r = HasMpz(number, e);
    mpz_clear(e);
    return r;
}

::testing::AssertionResult HasDecimal(const BigNumber* number, const char* expectedDecimal) {
    mpz_t e;
    mpz_init_set_str(e, expectedDecimal, 0);
    ::testing::AssertionResult r = HasMpz(number, e);
    mpz_clear(e);
    return r;
}

::testing::AssertionResult IsNewNumberOf(const BigNumber* number, int32_t capacity) {
    if (number->RefCount != 1) return ::testing::AssertionFailure() << "RefCount " << number->RefCount;
    if (number->Capacity != capacity)
        return ::testing::AssertionFailure() << "Capacity " << number->Capacity << ", expected " << capacity;
    return ::testing::AssertionSuccess();
}

#if defined(_WIN32)
size_t HeapInUse() {
    _HEAPINFO entry;
    entry._pentry = nullptr;
    size_t used = 0;
    // A null _pentry starts the walk at the first heap entry, and any status other than _HEAPOK
    // ends it. Freed entries are visited too, so only those marked used are added.
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
}
#else
size_t HeapInUse() {
    // The fields of mallinfo2 are size_t, so totals beyond 2 GB do not wrap as the int fields of
    // mallinfo would.
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and mapped ones alike
}
#endif

}  // namespace host
