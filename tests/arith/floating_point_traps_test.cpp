// SPDX-License-Identifier: MIT
// The library under a host that traps floating-point faults.  Pascal and
// Delphi programs run with the invalid-operation, division-by-zero and
// overflow exceptions unmasked, so a conversion of an out-of-range double
// (which a compiler may emit speculatively for a double-to-unsigned cast)
// becomes SIGFPE in the host.  The places the library computes with doubles,
// the square roots and the decimal writer's count of digits, must raise none
// of these flags for any operand.
#include <fenv.h>
#include <gmp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

namespace {

using host::Held;

// Unmasks the three traps for the life of the object, as such a host does.
class TrappingFloatingPoint {
public:
    TrappingFloatingPoint() {
#if defined(__GLIBC__)
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
    }
    ~TrappingFloatingPoint() {
#if defined(__GLIBC__)
        fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
    }
};

// Zero and the smallest radicands, then radicands whose roots sit at the top of a word, where a double estimate
// reaches 2^63 and beyond: all-ones runs, a top bit alone, and their
// neighbours, from one limb to the recursive root's lengths.
std::vector<std::vector<Limb>> HighRadicands() {
    std::vector<std::vector<Limb>> found = {{0}, {1}, {2}, {0, 1}, {0, 0, 1}};
    for (size_t n = 1; n <= 40; ++n) {
        found.push_back(std::vector<Limb>(n, 0xFFFFFFFFu));
        std::vector<Limb> top(n, 0);
        top.back() = 0x80000000u;
        found.push_back(top);
        std::vector<Limb> below = top;
        below.back() = 0xC0000000u;
        for (size_t i = 0; i + 1 < n; ++i) below[i] = 0x9E3779B9u * Limb(i + 1);
        found.push_back(below);
    }
    return found;
}

TEST(FloatingPointTraps, RootsAndDigitCountsRaiseNoUnmaskedFault) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "no feenableexcept in this C library";
#endif
    const BigNumberMethods* m = host::Table();
    for (const auto& limbs : HighRadicands()) {
        Held a(host::MakeNumber(limbs));
        BigNumber* root = nullptr;
        HRESULT hr;
        int32_t digits = 0;
        {
            TrappingFloatingPoint traps;
            hr = m->Sqrt(a.get(), &root);
            m->ToDec(a.get(), nullptr, &digits);  // the size query counts from the bit length
        }
        Held held(root);
        ASSERT_EQ(hr, S_OK) << host::Describe(a.get());
        mpz_t x, r;
        mpz_inits(x, r, nullptr);
        host::ToMpz(a.get(), x);
        std::string buffer(mpz_sizeinbase(x, 10) + 2, '\0');
        mpz_sqrt(r, x);
        Held expected(host::FromMpz(r));
        EXPECT_EQ(m->Compare(root, expected.get()), 0) << host::Describe(a.get());
        const std::string text = mpz_get_str(&buffer[0], 10, x);
        EXPECT_EQ(size_t(digits), text.size()) << host::Describe(a.get());
        mpz_clears(x, r, nullptr);
    }
}

}  // namespace
