/* The demo host: loads libostrevan as any host would, by path, and works
 * only through its exports and the method table. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "ostrevan.h"

typedef HRESULT(OSTREVAN_CALL *FromDblIntLimbFn)(BigNumber **, DblIntLimb);
typedef HRESULT(OSTREVAN_CALL *VersionFn)(int32_t *);

static void *resolve(void *library, const char *name) {
    void *symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "missing export %s\n", name);
        exit(1);
    }
    return symbol;
}

static void show(const char *label, BigNumber *n) {
    const BigNumberMethods *m = n->Methods;
    DblIntLimb value = 0;
    printf("%-10s sign %2d, %d byte(s), hash %08X, even %d, power of two %d", label, m->GetSign(n),
           m->GetByteLength(n), (unsigned)m->GetHashCode(n), m->IsEven(n), m->IsPowerOfTwo(n));
    if (m->ToDblIntLimb(n, &value) == S_OK) printf(", value %lld", (long long)value);
    printf("\n");
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : OSTREVAN_LIBRARY_PATH;
    void *library = dlopen(path, RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    VersionFn version = (VersionFn)resolve(library, "GetOstrevanVersion");
    FromDblIntLimbFn fromInt64 = (FromDblIntLimbFn)resolve(library, "BigNumberFromDblIntLimb");

    int32_t v = 0;
    version(&v);
    printf("ostrevan version %d\n", v);

    const DblIntLimb samples[] = {0, 1, -1, 4096, -9223372036854775807LL - 1};
    const char *labels[] = {"zero", "one", "minus one", "4096", "-2^63"};
    for (int i = 0; i < 5; ++i) {
        BigNumber *n = NULL;
        if (fromInt64(&n, samples[i]) != S_OK) return 1;
        show(labels[i], n);
        n->Methods->Release(n);
    }
    return 0;
}
