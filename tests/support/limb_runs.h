// SPDX-License-Identifier: MIT
// Limb runs in kernel tests: hexadecimal for failure messages, and the way
// to and from the GMP oracle.
#pragma once

#include <gmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ostrevan.h"

namespace kernel {

using LimbRun = std::vector<Limb>;

// Most significant limb first, one group of eight digits per limb.
inline std::string Hex(const LimbRun& run) {
    std::string text;
    for (size_t i = run.size(); i-- > 0;) {
        char limb[12];
        std::snprintf(limb, sizeof limb, "%08X%s", unsigned(run[i]), i ? "_" : "");
        text += limb;
    }
    return text;
}

// An mpz_t that clears itself.
struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(const LimbRun& run) : Mpz() { mpz_import(z, run.size(), -1, sizeof(Limb), 0, 0, run.data()); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(z); }
    operator mpz_ptr() { return z; }
    operator mpz_srcptr() const { return z; }
};

// The value's limbs, zero-padded to at least minLimbs (and at least one).
inline LimbRun RunOf(mpz_srcptr value, size_t minLimbs = 1) {
    size_t count = (mpz_sizeinbase(value, 2) + 31) / 32;
    LimbRun run(count > minLimbs ? count : minLimbs, 0);
    if (mpz_sgn(value) != 0) mpz_export(run.data(), nullptr, -1, sizeof(Limb), 0, 0, value);
    return run;
}

// a b as GMP computes it, in lenA + lenB limbs.
inline LimbRun GmpProduct(const LimbRun& a, const LimbRun& b) {
    Mpz x(a), y(b), p;
    mpz_mul(p, x, y);
    return RunOf(p, a.size() + b.size());
}

}  // namespace kernel
