// SPDX-License-Identifier: MIT
// GMP as the oracle of the C++ interface's tests, through text (no
// dlopen-based helpers here), and random operands from a fixed seed.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ostrevan.hpp"

namespace oracle {

using ostrevan::Integer;

class Mpz {
public:
    Mpz() { mpz_init(v_); }
    explicit Mpz(const Integer& x) {
        mpz_init(v_);
        EXPECT_EQ(mpz_set_str(v_, x.to_string(16).c_str(), 16), 0);
    }
    explicit Mpz(const char* decimal) { mpz_init_set_str(v_, decimal, 10); }
    Mpz(const Mpz& other) { mpz_init_set(v_, other.v_); }
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(v_); }
    mpz_ptr get() { return v_; }
    mpz_srcptr get() const { return v_; }
    std::string hex() const {
        char* text = mpz_get_str(nullptr, 16, v_);
        std::string s(text);
        free(text);
        return s;
    }
    Integer integer() const {
        std::string s = hex();
        return s[0] == '-' ? Integer("-0x" + s.substr(1)) : Integer("0x" + s);
    }

private:
    mpz_t v_;
};

inline bool Same(const Integer& x, const Mpz& expected) { return mpz_cmp(Mpz(x).get(), expected.get()) == 0; }

inline std::string Hex(const Integer& x) { return x.to_string(16); }

inline uint64_t Seed() {
    const char* text = std::getenv("OSTREVAN_SEED");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 0xC0FFEE5EEDull;
}

// Random signed operands of 1 to maxLimbs limbs, with runs of zero and
// all-ones limbs that push carries and borrows across limb boundaries.
class Operands {
public:
    Operands() : seed_(Seed()), rng_(seed_) {}
    std::string Replay() const { return "OSTREVAN_SEED=" + std::to_string(seed_); }
    std::mt19937_64& engine() { return rng_; }
    uint32_t Below(uint32_t n) { return uint32_t(rng_() % n); }

    Integer Next(uint32_t maxLimbs = 6) {
        uint32_t n = 1 + Below(maxLimbs);
        std::string hex = "0x";
        for (uint32_t i = 0; i < n; ++i) {
            static const char* const shapes[] = {"00000000", "FFFFFFFF", "00000001", "80000000"};
            uint32_t pick = Below(6);
            char limb[9];
            if (pick < 4) snprintf(limb, sizeof limb, "%s", shapes[pick]);
            else snprintf(limb, sizeof limb, "%08X", uint32_t(rng_()));
            hex += limb;
        }
        Integer x(hex);
        return Below(2) ? -x : x;
    }

private:
    uint64_t seed_;
    std::mt19937_64 rng_;
};

}  // namespace oracle
