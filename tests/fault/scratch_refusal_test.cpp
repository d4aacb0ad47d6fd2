// SPDX-License-Identifier: MIT
// Long operands with their scratch blocks refused.
//
// The failing heap refuses every scratch block above a limit: a fraction of
// the largest block the call asks for when nothing is refused, or every one.
// Each call must then give exactly GMP's result, or E_OUTOFMEMORY with its
// result slot still holding its old occupant (alive, its count unchanged)
// and the heap holding exactly the blocks it held before.  Where the table
// says the method has a way with less scratch, it must succeed with half of
// its block; and with no scratch at all, only a call short enough for the
// quadratic way may succeed.
#include <gmp.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failing_heap.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {
namespace {

// Pseudo-random limbs, with runs of all-ones and zero limbs; top limb non-zero.
BigNumber* Number(uint32_t limbs, uint64_t seed) {
    BigNumber* n = nullptr;
    EXPECT_EQ(AllocNumber(&n, limbs), S_OK);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
    for (uint32_t i = 0; i < limbs; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const uint32_t phase = i / 1000 % 5;
        n->Limbs[i] = phase == 1 ? 0xFFFFFFFFu : phase == 3 ? 0u : Limb(x >> 16);
    }
    n->Limbs[limbs - 1] |= 1u << 30;
    n->Used = int32_t(limbs);
    return n;
}

struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(const BigNumber* n) {
        mpz_init(z);
        mpz_import(z, size_t(n->Used), -1, sizeof(Limb), 0, 0, n->Limbs);
        if (n->Sign < 0) mpz_neg(z, z);
    }
    ~Mpz() { mpz_clear(z); }
};

bool SameValue(const BigNumber* n, const Mpz& expected) { return mpz_cmp(Mpz(n).z, expected.z) == 0; }

// The operands of one case and what GMP says of them.
struct Operands {
    BigNumber* a;
    BigNumber* b;
    BigNumber* c;
};

// Runs the method with result slots holding `held`; on S_OK checks the
// results against GMP and puts them back.  Returns the method's code.
using Call = HRESULT (*)(const Operands& o, BigNumber* held);

// A result slot after the call: the expected value, or on failure still
// `held`, which the slot took a reference to before the call.  Either way the
// slot's reference is given back, so that held's count tells whether the
// call left it alone.
HRESULT CheckSlot(HRESULT hr, BigNumber* slot, BigNumber* held, const Mpz& expected) {
    if (hr == S_OK) {
        EXPECT_TRUE(SameValue(slot, expected));
    } else {
        EXPECT_EQ(slot, held);
    }
    Release(slot);
    return hr;
}

HRESULT Product(const Operands& o, BigNumber* held) {
    Mpz expected;
    mpz_mul(expected.z, Mpz(o.a).z, Mpz(o.b).z);
    BigNumber* r = held;
    AddRef(held);
    const HRESULT hr = Mul(o.a, o.b, &r);
    return CheckSlot(hr, r, held, expected);
}

HRESULT Square(const Operands& o, BigNumber* held) {
    Mpz expected, a(o.a);
    mpz_mul(expected.z, a.z, a.z);
    BigNumber* r = held;
    AddRef(held);
    const HRESULT hr = Mul(o.a, o.a, &r);
    return CheckSlot(hr, r, held, expected);
}

HRESULT Division(const Operands& o, BigNumber* held) {
    Mpz q, r;
    mpz_tdiv_qr(q.z, r.z, Mpz(o.a).z, Mpz(o.b).z);
    BigNumber* quotient = held;
    BigNumber* remainder = held;
    AddRef(held);
    AddRef(held);
    HRESULT hr = DivMod(o.a, o.b, &quotient, &remainder);
    CheckSlot(hr, quotient, held, q);
    return CheckSlot(hr, remainder, held, r);
}

HRESULT Root(const Operands& o, BigNumber* held) {
    Mpz expected;
    mpz_sqrt(expected.z, Mpz(o.a).z);
    BigNumber* r = held;
    AddRef(held);
    const HRESULT hr = Sqrt(o.a, &r);
    return CheckSlot(hr, r, held, expected);
}

HRESULT Power(const Operands& o, BigNumber* held) {
    Mpz expected;
    mpz_pow_ui(expected.z, Mpz(o.a).z, 7);
    BigNumber* r = held;
    AddRef(held);
    const HRESULT hr = Pow(o.a, 7, &r);
    return CheckSlot(hr, r, held, expected);
}

HRESULT ModularPower(const Operands& o, BigNumber* held) {
    Mpz expected;
    mpz_powm(expected.z, Mpz(o.a).z, Mpz(o.b).z, Mpz(o.c).z);
    BigNumber* r = held;
    AddRef(held);
    const HRESULT hr = ModPow(o.a, o.b, o.c, &r);
    return CheckSlot(hr, r, held, expected);
}

std::string Digits(const BigNumber* n) {
    Mpz v(n);
    std::string text(mpz_sizeinbase(v.z, 10) + 2, '\0');
    mpz_get_str(&text[0], 10, v.z);
    text.resize(strlen(text.c_str()));
    return text;
}

// ToDec into a buffer of the right size; the count must stay as it was on failure.
HRESULT Decimal(const Operands& o, BigNumber* held) {
    (void)held;
    const std::string expected = Digits(o.a);
    std::vector<char> text(expected.size());
    int32_t length = int32_t(text.size());
    HRESULT hr = ToDec(o.a, text.data(), &length);
    if (hr == S_OK) {
        EXPECT_EQ(std::string(text.data(), size_t(length)), expected);
    } else {
        EXPECT_EQ(length, int32_t(text.size()));
    }
    return hr;
}

HRESULT Reader(const Operands& o, BigNumber* held) {
    const std::string digits = Digits(o.a);
    BigNumber* r = held;
    AddRef(held);
    HRESULT hr = BigNumberFromPChar(&r, digits.data(), int32_t(digits.size()), 1, 0, 0);
    return CheckSlot(hr, r, held, Mpz(o.a));
}

struct Case {
    const char* name;
    uint32_t lenA, lenB, lenC;
    Call call;
    bool leanerWay;       // succeeds with half of its largest block
    bool withoutScratch;  // succeeds with no scratch at all
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"MulTransform", 262144, 200000, 0, Product, true, false},
    {"MulUnbalanced", 262144, 3000, 0, Product, true, false},
    {"MulToom", 5000, 4000, 0, Product, true, false},
    {"MulShortFactor", 30000, 300, 0, Product, true, true},
    {"SquareTransform", 262144, 0, 0, Square, true, false},
    {"SquareToom", 6000, 0, 0, Square, true, false},
    {"DivModNewton", 262144 + 140000, 140000, 0, Division, true, false},
    {"DivModRecursive", 9000, 5000, 0, Division, true, false},
    {"DivModLongQuotient", 262144, 1500, 0, Division, true, false},
    {"DivModShortDivisor", 40000, 400, 0, Division, true, true},
    {"Sqrt", 262144, 0, 0, Root, false, false},
    {"Pow", 20000, 0, 0, Power, true, false},
    {"ModPowOdd", 600, 8, 600, ModularPower, true, false},
    {"ToDec", 262144, 0, 0, Decimal, false, false},
    {"ToDecShort", 60, 0, 0, Decimal, true, true},
    {"DecimalReader", 262144, 0, 0, Reader, false, false},
    {"DecimalReaderShort", 900, 0, 0, Reader, true, true},
};

class ScratchRefused : public ::testing::TestWithParam<Case> {};

TEST_P(ScratchRefused, GivesTheResultOrFailsLeavingEverythingAsItWas) {
    const Case& c = GetParam();
    Operands o{Number(c.lenA, 1), c.lenB ? Number(c.lenB, 2) : nullptr, c.lenC ? Number(c.lenC, 3) : nullptr};
    if (o.c != nullptr) o.c->Limbs[0] |= 1;  // an odd modulus
    BigNumber* held = Number(3, 4);
    fault::RefuseScratchAbove(SIZE_MAX);
    ASSERT_EQ(c.call(o, held), S_OK);
    const size_t largest = fault::LargestScratchAsked();
    ASSERT_GT(largest, 0u) << "the case should ask for scratch";
    const size_t blocks = fault::LiveBlocks();
    for (size_t limit : {largest / 2, largest / 8, largest / 64, size_t(0)}) {
        SCOPED_TRACE("scratch above " + std::to_string(limit) + " bytes refused");
        fault::RefuseScratchAbove(limit);
        const HRESULT hr = c.call(o, held);
        fault::RefuseScratchAbove(SIZE_MAX);
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << hr;
        if (limit == largest / 2 && c.leanerWay) EXPECT_EQ(hr, S_OK);
        if (limit == 0) EXPECT_EQ(hr == S_OK, c.withoutScratch);
        EXPECT_EQ(held->RefCount, 1);
        EXPECT_EQ(fault::LiveBlocks(), blocks);
    }
    EXPECT_EQ(fault::ForeignReleases(), 0u);
    Release(held);
    Release(o.a);
    if (o.b) Release(o.b);
    if (o.c) Release(o.c);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Methods, ScratchRefused, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace ostrevan
