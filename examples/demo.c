/* SPDX-License-Identifier: MIT */
/* The demo host: loads libostrevan as any host would, by path, and works
 * only through its exports and the method table. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostrevan.h"

typedef HRESULT(OSTREVAN_CALL *FromPCharFn)(BigNumber **, const void *, int32_t, int32_t, OstrevanFlag, OstrevanFlag);
typedef HRESULT(OSTREVAN_CALL *FromLimbFn)(BigNumber **, Limb);
typedef HRESULT(OSTREVAN_CALL *VersionFn)(int32_t *);

static FromPCharFn fromText;
static FromLimbFn fromLimb;

static void *resolve(void *library, const char *name) {
    void *symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "missing export %s\n", name);
        exit(1);
    }
    return symbol;
}

static void check(HRESULT hr, const char *what) {
    if (hr != S_OK) {
        fprintf(stderr, "%s failed: 0x%08X\n", what, (unsigned)hr);
        exit(1);
    }
}

/* Decimal, or hexadecimal after "0x" or "$", with an optional "-". */
static BigNumber *parse(const char *text) {
    BigNumber *n = NULL;
    check(fromText(&n, text, (int32_t)strlen(text), 1, 1, 0), text);
    return n;
}

static BigNumber *word(Limb value) {
    BigNumber *n = NULL;
    check(fromLimb(&n, value), "BigNumberFromLimb");
    return n;
}

/* Prints the number in decimal (or hexadecimal), with its sign.  The writers
 * give the magnitude; a first call with a null buffer asks for the size. */
static void print(const char *label, BigNumber *n, int hex) {
    const BigNumberMethods *m = n->Methods;
    int32_t length = 0;
    if (hex) m->ToHex(n, NULL, &length, 0);
    else m->ToDec(n, NULL, &length);
    char *text = malloc((size_t)length + 1);
    check(hex ? m->ToHex(n, text, &length, 0) : m->ToDec(n, text, &length), "output");
    text[length] = '\0';
    printf("%-18s %s%s%s\n", label, m->GetSign(n) < 0 ? "-" : "", hex ? "0x" : "", text);
    free(text);
}

static void drop(BigNumber *n) {
    if (n != NULL) n->Methods->Release(n);
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : OSTREVAN_LIBRARY_PATH;
    void *library = dlopen(path, RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    VersionFn version = (VersionFn)resolve(library, "GetOstrevanVersion");
    fromText = (FromPCharFn)resolve(library, "BigNumberFromPChar");
    fromLimb = (FromLimbFn)resolve(library, "BigNumberFromLimb");

    int32_t v = 0;
    version(&v);
    printf("ostrevan version %d\n\n", v);

    BigNumber *a = parse("123456789012345678901234567890123456789012345678901234567890");
    BigNumber *b = parse("-0xFEDCBA9876543210FEDCBA9876543210FEDCBA98765");
    const BigNumberMethods *m = a->Methods;
    BigNumber *r = NULL, *q = NULL;
    print("a", a, 0);
    print("b", b, 0);
    check(m->Add(a, b, &r), "Add");
    print("a + b", r, 0);
    check(m->Sub(a, b, &r), "Sub");
    print("a - b", r, 0);
    check(m->Mul(a, b, &r), "Mul");
    print("a * b", r, 0);
    check(m->DivMod(a, b, &q, &r), "DivMod");
    print("a / b", q, 0);
    print("a % b", r, 0);

    /* 200! with one multiplication by a machine word per factor */
    BigNumber *f = word(1);
    for (Limb k = 2; k <= 200; ++k) check(m->MulLimb(f, k, &f), "MulLimb");
    print("200!", f, 0);

    /* a mask and a shift of a large number, in hexadecimal */
    BigNumber *mask = parse("0xFFFF0000FFFF0000FFFF0000FFFF");
    check(m->And(a, mask, &r), "And");
    print("a & mask", r, 1);
    check(m->Shl(a, 100, &r), "Shl");
    print("a << 100", r, 1);
    check(m->Shr(b, 70, &r), "Shr");
    print("b >> 70", r, 1);

    /* the Mersenne prime 2^521 - 1, its square root, and modular arithmetic */
    BigNumber *two = word(2), *p = NULL;
    check(m->Pow(two, 521, &p), "Pow");
    check(m->SubLimb(p, 1, &p), "SubLimb");
    print("2^521 - 1", p, 0);
    check(m->Sqrt(p, &r), "Sqrt");
    print("isqrt(2^521 - 1)", r, 0);
    BigNumber *modulus = parse("0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    check(m->ModInverse(a, modulus, &r), "ModInverse");
    print("1/a mod p256", r, 1);
    check(m->ModPow(a, b, modulus, &r), "ModPow");
    print("a^|b| mod p256", r, 1);

    BigNumber *all[] = {a, b, r, q, f, mask, two, p, modulus};
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) drop(all[i]);
    return 0;
}
