/* SPDX-License-Identifier: MIT */
/* A plain C host: linked with -lostrevan, it calls the exports by name and
 * everything else through the method table that every number points to.
 *
 *   cc c_host.c -lostrevan        (or: pkg-config --cflags --libs ostrevan)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostrevan.h"

static void check(HRESULT hr, const char *what) {
    if (hr != S_OK) {
        fprintf(stderr, "%s failed: 0x%08X\n", what, (unsigned)hr);
        exit(1);
    }
}

/* Decimal, or hexadecimal after "0x" or "$", with an optional "-". */
static BigNumber *parse(const char *text) {
    BigNumber *n = NULL;
    check(BigNumberFromPChar(&n, text, (int32_t)strlen(text), 1, 1, 0), text);
    return n;
}

/* The writers give the magnitude and no terminator; a first call with a null
 * buffer asks for the length, and the sign comes from GetSign. */
static void print(const char *label, BigNumber *n, int hex) {
    const BigNumberMethods *m = n->Methods;
    int32_t length = 0;
    if (hex) m->ToHex(n, NULL, &length, 0);
    else m->ToDec(n, NULL, &length);
    char *text = malloc((size_t)length + 1);
    check(hex ? m->ToHex(n, text, &length, 0) : m->ToDec(n, text, &length), label);
    text[length] = '\0';
    printf("%-16s %s%s%s\n", label, m->GetSign(n) < 0 ? "-" : "", hex ? "0x" : "", text);
    free(text);
}

int main(void) {
    int32_t version = 0;
    GetOstrevanVersion(&version);
    printf("ostrevan %d\n", version);

    /* Fibonacci numbers.  A result slot may hold a number you own: the call
     * releases it once the new result is in place, so a = a + b needs no
     * temporary and leaks nothing. */
    BigNumber *a = NULL, *b = NULL;
    check(BigNumberFromLimb(&a, 0), "BigNumberFromLimb");
    check(BigNumberFromLimb(&b, 1), "BigNumberFromLimb");
    const BigNumberMethods *m = a->Methods;   /* the one table of every number */
    for (int i = 0; i < 300; ++i) {
        check(m->Add(a, b, &a), "Add");       /* a, b = b, a + b */
        BigNumber *t = a; a = b; b = t;
    }
    print("fib(300)", a, 0);

    /* Text in, arithmetic, truncating division (the remainder takes the
     * sign of the dividend). */
    BigNumber *x = parse("-123456789012345678901234567890");
    BigNumber *y = parse("0xDEADBEEF");
    BigNumber *q = NULL, *r = NULL, *p = NULL;
    check(m->Mul(x, y, &p), "Mul");
    print("x * y", p, 0);
    check(m->DivMod(x, y, &q, &r), "DivMod");
    print("x / y", q, 0);
    print("x % y", r, 0);

    /* A Mersenne prime, a modular inverse and a modular power. */
    BigNumber *prime = NULL, *inverse = NULL, *power = NULL;
    check(BigNumberFromLimb(&prime, 1), "BigNumberFromLimb");
    check(m->Shl(prime, 127, &prime), "Shl");
    check(m->SubLimb(prime, 1, &prime), "SubLimb");
    print("2^127 - 1", prime, 1);
    check(m->ModInverse(y, prime, &inverse), "ModInverse");
    print("1/y mod p", inverse, 0);
    check(m->ModPow(y, prime, prime, &power), "ModPow");   /* Fermat: y^p = y mod p */
    printf("%-16s %d\n", "y^p == y mod p", m->Equals(power, y));

    /* Two's-complement bytes out and back in. */
    uint8_t bytes[64];
    uint32_t count = sizeof bytes;
    BigNumber *back = NULL;
    check(m->ToPByte(x, bytes, &count), "ToPByte");
    check(BigNumberFromPByte(&back, bytes, (int32_t)count, 1), "BigNumberFromPByte");
    printf("%-16s %u bytes, read back equal: %d\n", "x as bytes", count, m->Equals(back, x));

    /* Machine integers back out, with range checks. */
    DblIntLimb value = 0;
    printf("%-16s %s\n", "fib(300) fits?", m->ToDblIntLimb(a, &value) == S_OK ? "yes" : "no");
    check(m->ToDblIntLimb(r, &value), "ToDblIntLimb");
    printf("%-16s %lld\n", "x % y as int64", (long long)value);

    /* Errors come back as codes, and the slots keep what they held. */
    BigNumber *zero = NULL;
    check(BigNumberFromLimb(&zero, 0), "BigNumberFromLimb");
    HRESULT hr = m->DivMod(x, zero, &q, &r);
    printf("%-16s 0x%08X, quotient slot kept: %d\n", "x / 0", (unsigned)hr, m->CompareToIntLimb(q, 0) != 0);

    /* Sharing: Duplicate hands out the same object with one more reference. */
    BigNumber *copy = NULL;
    check(m->Duplicate(x, &copy), "Duplicate");
    printf("%-16s same object: %d, references: %d\n", "duplicate of x", copy == x, x->RefCount);

    /* Every slot filled above holds one reference; give each back. */
    BigNumber *all[] = {a, b, x, y, q, r, p, prime, inverse, power, back, zero, copy};
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) m->Release(all[i]);
    return 0;
}
