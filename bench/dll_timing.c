// SPDX-License-Identifier: MIT
// A plain C host that times a few methods of the library it loads, for the
// builds that have no Google Benchmark or GMP beside them (the Windows x86
// DLL under Wine): the same program built for Linux i386 and for Windows
// x86 tells whether the DLL's times under Wine match the Linux library's
// and how much they spread from round to round.
//
//   dll_timing LIBRARY [ROUNDS]
//
// Prints one line per operation and size: the median time per call over
// the rounds (each round as many calls as last at least 20 ms) and the
// spread, (slowest - fastest) / median.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "ostrevan.h"

#if defined(_WIN32)
#  include <windows.h>
static void* OpenLibrary(const char* path) { return (void*)LoadLibraryA(path); }
static void* Symbol(void* library, const char* name) { return (void*)GetProcAddress((HMODULE)library, name); }
static double Seconds(void) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}
#else
#  include <dlfcn.h>
#  include <time.h>
static void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW); }
static void* Symbol(void* library, const char* name) { return dlsym(library, name); }
static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}
#endif

typedef HRESULT(OSTREVAN_CALL* AllocFn)(BigNumber** result, int32_t size);
static AllocFn alloc;

// n limbs from a fixed xorshift sequence, the top limb non-zero.
static BigNumber* Random(uint32_t n, uint32_t seed) {
    BigNumber* number = NULL;
    if (alloc(&number, (int32_t)(4 * n)) != S_OK) exit(1);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        number->Limbs[i] = x;
    }
    number->Limbs[n - 1] |= 1;
    number->Used = (int32_t)n;
    return number;
}

enum Operation { kMul, kDivMod, kToDec, kOperations };
static const char* const kNames[kOperations] = {"Mul", "DivMod", "ToDec"};

struct Operands {
    BigNumber *a, *b, *wide;
    char* text;
    int32_t capacity;
};

static void Call(enum Operation op, struct Operands* o) {
    BigNumber *r = NULL, *q = NULL;
    int32_t length = o->capacity;
    HRESULT hr = S_OK;
    switch (op) {
        case kMul: hr = o->a->Methods->Mul(o->a, o->b, &r); break;
        case kDivMod: hr = o->wide->Methods->DivMod(o->wide, o->a, &q, &r); break;
        default: hr = o->a->Methods->ToDec(o->a, o->text, &length); break;
    }
    if (hr != S_OK) exit(1);
    if (r != NULL) r->Methods->Release(r);
    if (q != NULL) q->Methods->Release(q);
}

static int Compare(const void* x, const void* y) {
    double a = *(const double*)x, b = *(const double*)y;
    return a < b ? -1 : a > b;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dll_timing LIBRARY [ROUNDS]\n");
        return 2;
    }
    void* library = OpenLibrary(argv[1]);
    if (library == NULL || (alloc = (AllocFn)Symbol(library, "BigNumberAlloc")) == NULL) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 7;
    if (rounds < 1 || rounds > 99) rounds = 7;
    static const uint32_t kSizes[] = {16, 256, 4096};
    printf("%-8s %6s %14s %8s\n", "op", "limbs", "median ns", "spread");
    for (int op = 0; op < kOperations; ++op) {
        for (size_t s = 0; s < sizeof kSizes / sizeof kSizes[0]; ++s) {
            const uint32_t n = kSizes[s];
            struct Operands o = {Random(n, 1), Random(n, 2), Random(2 * n, 3), NULL, (int32_t)(10 * n + 16)};
            o.text = (char*)malloc((size_t)o.capacity);
            long calls = 1;
            for (;;) {  // calls per round: at least 20 ms
                const double start = Seconds();
                for (long i = 0; i < calls; ++i) Call((enum Operation)op, &o);
                if (Seconds() - start >= 0.02) break;
                calls *= 2;
            }
            double times[99];
            for (int r = 0; r < rounds; ++r) {
                const double start = Seconds();
                for (long i = 0; i < calls; ++i) Call((enum Operation)op, &o);
                times[r] = (Seconds() - start) / (double)calls * 1e9;
            }
            qsort(times, (size_t)rounds, sizeof times[0], Compare);
            const double median = times[rounds / 2];
            printf("%-8s %6u %14.1f %8.3f\n", kNames[op], (unsigned)n, median, (times[rounds - 1] - times[0]) / median);
            o.a->Methods->Release(o.a);
            o.b->Methods->Release(o.b);
            o.wide->Methods->Release(o.wide);
            free(o.text);
        }
    }
    return 0;
}
