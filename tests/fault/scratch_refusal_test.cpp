// SPDX-License-Identifier: MIT
// Long operands with their scratch blocks refused.
//
// The failing heap refuses every scratch block above a limit: a fraction of
// the largest block the call asks for when nothing is refused, or every one.
// Each call must then give exactly GMP's result, or E_OUTOFMEMORY with its
// result slot still holding its old occupant (alive, its count unchanged)
// and the heap holding exactly the blocks it held before.  Where the table
// says the method has a way with less scratch, it must succeed with that
// share of its block; and with no scratch at all, only a call short enough
// for the quadratic way may succeed.
#include <gmp.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failing_heap.h"
#include "limbs/limbs.h"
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

HRESULT GreatestCommonDivisor(const Operands& o, BigNumber* held) {
    Mpz expected;
    mpz_gcd(expected.z, Mpz(o.a).z, Mpz(o.b).z);
    BigNumber* r = held;
    AddRef(held);
    const HRESULT hr = Gcd(o.a, o.b, &r);
    return CheckSlot(hr, r, held, expected);
}

// EGcd's cofactors are Euclid's, not GMP's: on success they must give g.
HRESULT ExtendedGcd(const Operands& o, BigNumber* held) {
    Mpz expected;
    mpz_gcd(expected.z, Mpz(o.a).z, Mpz(o.b).z);
    BigNumber* slot[3] = {held, held, held};
    for (BigNumber*& s : slot) AddRef(s);
    const HRESULT hr = EGcd(o.a, o.b, &slot[0], &slot[1], &slot[2]);
    if (hr == S_OK) {
        Mpz sum, term;
        mpz_mul(sum.z, Mpz(slot[1]).z, Mpz(o.a).z);
        mpz_mul(term.z, Mpz(slot[2]).z, Mpz(o.b).z);
        mpz_add(sum.z, sum.z, term.z);
        EXPECT_EQ(mpz_cmp(sum.z, expected.z), 0) << "x a + y b is not g";
    }
    for (int i = 2; i >= 1; --i) {
        if (hr != S_OK) EXPECT_EQ(slot[i], held);
        Release(slot[i]);
    }
    return CheckSlot(hr, slot[0], held, expected);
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

// The same digits as 16-bit characters, which the reader narrows into its block.
HRESULT WideReader(const Operands& o, BigNumber* held) {
    const std::string digits = Digits(o.a);
    const std::vector<uint16_t> wide(digits.begin(), digits.end());
    BigNumber* r = held;
    AddRef(held);
    HRESULT hr = BigNumberFromPChar(&r, wide.data(), int32_t(wide.size()), 2, 0, 0);
    return CheckSlot(hr, r, held, Mpz(o.a));
}

struct Case {
    const char* name;
    uint32_t lenA, lenB, lenC;
    Call call;
    int leanerPercent;    // succeeds with this share of its largest block (0: need not)
    bool withoutScratch;  // succeeds with no scratch at all
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"MulTransform", 262144, 200000, 0, Product, 50, false},
    {"MulUnbalanced", 262144, 3000, 0, Product, 50, false},
    {"MulToom", 5000, 4000, 0, Product, 50, false},
    {"MulShortFactor", 30000, 300, 0, Product, 50, true},
    {"SquareTransform", 262144, 0, 0, Square, 50, false},
    {"SquareToom", 6000, 0, 0, Square, 50, false},
    {"DivModNewton", 262144 + 140000, 140000, 0, Division, 50, false},
    {"DivModRecursive", 9000, 5000, 0, Division, 50, false},
    {"DivModLongQuotient", 262144, 3000, 0, Division, 50, false},
    {"DivModShortDivisor", 40000, 400, 0, Division, 50, true},
    {"Sqrt", 262144, 0, 0, Root, 80, false},
    {"Pow", 20000, 0, 0, Power, 50, false},
    {"ModPowOdd", 1000, 4, 1000, ModularPower, 50, false},
    {"ModPowShort", 500, 4, 500, ModularPower, 50, true},
    {"ToDec", 262144, 0, 0, Decimal, 88, false},  // its text is a fixed 40% of the block
    {"ToDecShort", 44, 0, 0, Decimal, 50, true},
    {"DecimalReader", 262144, 0, 0, Reader, 80, false},
    {"DecimalReaderWide", 262144, 0, 0, WideReader, 80, false},
    {"DecimalReaderShort", 900, 0, 0, Reader, 50, true},
    {"DecimalReaderWideShort", 900, 0, 0, WideReader, 50, true},
    // the half-gcd's kept transforms refused, it runs with plain products
    {"GcdHalf", 40000, 39990, 0, GreatestCommonDivisor, 90, false},
    {"EGcdHalf", 40000, 39990, 0, ExtendedGcd, 95, false},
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
    const size_t leaner = largest / 100 * size_t(c.leanerPercent);
    for (size_t limit : {leaner, largest / 2, largest / 8, largest / 64, size_t(0)}) {
        SCOPED_TRACE("scratch above " + std::to_string(limit) + " bytes refused");
        fault::RefuseScratchAbove(limit);
        const HRESULT hr = c.call(o, held);
        fault::RefuseScratchAbove(SIZE_MAX);
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << hr;
        if (limit == leaner && limit != 0) EXPECT_EQ(hr, S_OK);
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

// The kernels of the ways with less scratch, on the shapes their callers do
// not all reach: slices that do not divide the lengths, wider than a run,
// of one limb; squares; division blocks of every size up to the divisor.
TEST(ProductInSlices, MatchesGmpForEveryShape) {
    struct Shape {
        uint32_t lenA, lenB, slice;
        bool square;
    } shapes[] = {{1, 1, 1, false},      {7, 3, 1, false},       {100, 100, 33, false},  {100, 100, 33, true},
                  {257, 64, 300, false}, {3001, 2999, 1000, false}, {3001, 3001, 751, true}, {5000, 40, 7, false},
                  {40, 5000, 1250, false}, {20000, 20000, 5001, true}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(std::to_string(sh.lenA) + " x " + std::to_string(sh.lenB) + " in slices of " +
                     std::to_string(sh.slice) + (sh.square ? ", square" : ""));
        BigNumber* a = Number(sh.lenA, sh.lenA);
        BigNumber* b = sh.square ? a : Number(sh.lenB, sh.lenB + 1);
        const uint32_t lenB = sh.square ? sh.lenA : sh.lenB;
        std::vector<Limb> scratch(LimbsMulSlicedScratch(sh.lenA, lenB, sh.slice) + 1);
        std::vector<Limb> dest(size_t(sh.lenA) + lenB, 0xA5A5A5A5u);
        LimbsMulSliced(a->Limbs, b->Limbs, dest.data(), sh.lenA, lenB, sh.slice, scratch.data());
        Mpz expected, got;
        mpz_mul(expected.z, Mpz(a).z, Mpz(b).z);
        mpz_import(got.z, dest.size(), -1, sizeof(Limb), 0, 0, dest.data());
        EXPECT_EQ(mpz_cmp(got.z, expected.z), 0);
        if (!sh.square) Release(b);
        Release(a);
    }
}

TEST(DivisionInBlocks, MatchesGmpForEveryBlockLength) {
    struct Shape {
        uint32_t lenU, lenV;
    } shapes[] = {{600, 300}, {3000, 400}, {1000, 900}};
    for (const Shape& sh : shapes) {
        BigNumber* u = Number(sh.lenU, sh.lenU);
        BigNumber* v = Number(sh.lenV, sh.lenV + 1);
        v->Limbs[sh.lenV - 1] |= 1u << 31;  // normalised, as the division wants
        Mpz q, r;
        mpz_tdiv_qr(q.z, r.z, Mpz(u).z, Mpz(v).z);
        for (uint32_t block : {1u, 2u, 3u, 17u, sh.lenV / 8, sh.lenV / 2 + 1, sh.lenV}) {
            SCOPED_TRACE(std::to_string(sh.lenU) + " / " + std::to_string(sh.lenV) + " in blocks of " +
                         std::to_string(block));
            std::vector<Limb> work(u->Limbs, u->Limbs + sh.lenU), quotient(sh.lenU - sh.lenV + 1, 0);
            std::vector<Limb> scratch(LimbsDivRemBlocksScratch(sh.lenU, sh.lenV, block));
            quotient.back() = LimbsDivRemBlocks(work.data(), v->Limbs, quotient.data(), sh.lenU, sh.lenV, block,
                                                scratch.data()) ? 1 : 0;
            Mpz gotQ, gotR;
            mpz_import(gotQ.z, quotient.size(), -1, sizeof(Limb), 0, 0, quotient.data());
            mpz_import(gotR.z, sh.lenV, -1, sizeof(Limb), 0, 0, work.data());
            EXPECT_EQ(mpz_cmp(gotQ.z, q.z), 0);
            EXPECT_EQ(mpz_cmp(gotR.z, r.z), 0);
            for (uint32_t i = sh.lenV; i < sh.lenU; ++i) ASSERT_EQ(work[i], 0u) << "limb " << i;
        }
        Release(v);
        Release(u);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Methods, ScratchRefused, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace ostrevan
