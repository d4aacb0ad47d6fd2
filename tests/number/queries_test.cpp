// SPDX-License-Identifier: MIT
// The nine queries and the four machine-integer conversions, through the table.
#include <gtest/gtest.h>

#include <vector>

#include "host.h"

namespace {

using host::Held;

// Sign and magnitude, lowest limb first: {0, 1} is 2^32, and with negative set it is -2^32.
struct Value {
    std::vector<Limb> limbs;
    bool negative;
};

// The caller owns the returned reference; the tests hand it straight to a Held.
BigNumber* Make(const Value& v) { return host::MakeNumber(v.limbs, v.negative); }

// The sign is applied last, as a 32-bit negation: 0x124EA49D and 0xEDB15B63 add up to 2^32.
// Unequal numbers may share a hash, as 1, 256 and 2^32 do here, so a match never proves equality.
TEST(GetHashCode, HashesTheMagnitudeBytesAndNegatesForNegatives) {
    const struct {
        Value v;
        uint32_t hash;
    } cases[] = {
        {{{0}, false}, 0},
        {{{1}, false}, 0x124EA49Du},
        {{{1}, true}, 0xEDB15B63u},
        {{{255}, false}, 0xC7B20F1Du},
        {{{256}, false}, 0x124EA49Du},    // low zero bytes leave the hash alone
        {{{0, 1}, false}, 0x124EA49Du},   // 2^32
        {{{0, 1}, true}, 0xEDB15B63u},    // -2^32
    };
    for (const auto& c : cases) {
        Held n(Make(c.v));
        // The cast compares bit patterns, so a hash with its top bit set matches the unsigned
        // table entry.
        EXPECT_EQ(uint32_t(n->Methods->GetHashCode(n.get())), c.hash) << host::Describe(n.get());
    }
}

// Zero still counts as one byte, and the sign adds none: -255 takes 1, though two's complement
// would need 2. In the last row two full low limbs give 8 bytes and 0x10000 gives 3 more, hence
// 11.
TEST(ByteCounts, CountTheMagnitudesSignificantBytes) {
    const struct {
        Value v;
        int32_t bytes;
    } cases[] = {
        {{{0}, false}, 1}, {{{255}, false}, 1}, {{{255}, true}, 1}, {{{256}, false}, 2},
        {{{0xFFFFFF}, false}, 3}, {{{0x1000000}, false}, 4}, {{{0, 1}, false}, 5},
        {{{0, 0, 0x10000}, true}, 11},
    };
    for (const auto& c : cases) {
        Held n(Make(c.v));
        EXPECT_EQ(n->Methods->GetByteLength(n.get()), c.bytes) << host::Describe(n.get());
        EXPECT_EQ(n->Methods->GetByteSize(n.get()), c.bytes) << host::Describe(n.get());
    }
}

// The multi-limb rows catch a test that stops at one limb. 2^32 has a zero low limb yet is neither
// zero nor short of being a power of two, and 2^32 + 1 has a single bit in each limb but two in
// all. Negative numbers are never one or a power of two, whatever their magnitude.
TEST(Predicates, ReadParitySignOneZeroAndPowersOfTwo) {
    const struct {
        Value v;
        bool even, one, powerOfTwo, zero;
        int32_t sign;
    } cases[] = {
        {{{0}, false}, true, false, false, true, 0},
        {{{1}, false}, false, true, true, false, 1},
        {{{1}, true}, false, false, false, false, -1},
        {{{2}, false}, true, false, true, false, 1},
        {{{3}, false}, false, false, false, false, 1},
        {{{2}, true}, true, false, false, false, -1},
        {{{4}, true}, true, false, false, false, -1},
        {{{0x80000000u}, false}, true, false, true, false, 1},
        {{{0, 1}, false}, true, false, true, false, 1},          // 2^32
        {{{1, 1}, false}, false, false, false, false, 1},        // 2^32 + 1
        {{{0, 3}, false}, true, false, false, false, 1},         // 3 x 2^32
        {{{0, 0, 1}, false}, true, false, true, false, 1},       // 2^64
        {{{0, 1}, true}, true, false, false, false, -1},
    };
    for (const auto& c : cases) {
        Held n(Make(c.v));
        const BigNumberMethods* m = n->Methods;
        SCOPED_TRACE(host::Describe(n.get()));
        EXPECT_EQ(m->IsEven(n.get()), c.even);
        EXPECT_EQ(m->IsOne(n.get()), c.one);
        EXPECT_EQ(m->IsPowerOfTwo(n.get()), c.powerOfTwo);
        EXPECT_EQ(m->IsZero(n.get()), c.zero);
        EXPECT_EQ(m->GetSign(n.get()), c.sign);
        // The pointer leads into the number itself, not to a copy, so it is good only while the
        // number lives.
        EXPECT_EQ(m->GetLimbs(n.get()), n->Limbs);
    }
}

// Each conversion writes its target only when the value fits the target type.
template <typename T>
void ExpectConversion(HRESULT(OSTREVAN_CALL* convert)(BigNumber*, T*), const Value& v, bool fits, T expected) {
    Held n(Make(v));
    // 0x5A fits all four target types and equals none of the expected results, so a stray write
    // shows. When fits is false, expected is not looked at and the rows pass 0.
    const T untouched = T(0x5A);
    T target = untouched;
    HRESULT hr = convert(n.get(), &target);
    SCOPED_TRACE(host::Describe(n.get()));
    if (fits) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(target, expected);
    } else {
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_EQ(target, untouched);
    }
}

TEST(Conversions, AcceptExactlyTheTargetTypesRange) {
    // Methods are taken from the shared table before any number exists, which works because all
    // numbers use the same one.
    const BigNumberMethods* m = host::Table();
    ExpectConversion<Limb>(m->ToLimb, {{0xFFFFFFFFu}, false}, true, 0xFFFFFFFFu);
    ExpectConversion<Limb>(m->ToLimb, {{0}, false}, true, 0);
    ExpectConversion<Limb>(m->ToLimb, {{0, 1}, false}, false, 0);
    // An unsigned target refuses every negative value, even one whose magnitude would fit.
    ExpectConversion<Limb>(m->ToLimb, {{1}, true}, false, 0);

    ExpectConversion<IntLimb>(m->ToIntLimb, {{0x7FFFFFFFu}, false}, true, INT32_MAX);
    // The signed range is lopsided: magnitude 2^31 fits only with a minus sign, and 2^31 + 1 does
    // not fit even then.
    ExpectConversion<IntLimb>(m->ToIntLimb, {{0x80000000u}, true}, true, INT32_MIN);
    ExpectConversion<IntLimb>(m->ToIntLimb, {{5}, true}, true, -5);
    ExpectConversion<IntLimb>(m->ToIntLimb, {{0x80000000u}, false}, false, 0);
    ExpectConversion<IntLimb>(m->ToIntLimb, {{0x80000001u}, true}, false, 0);
    ExpectConversion<IntLimb>(m->ToIntLimb, {{0, 1}, true}, false, 0);

    ExpectConversion<DblLimb>(m->ToDblLimb, {{5}, false}, true, 5);
    ExpectConversion<DblLimb>(m->ToDblLimb, {{0xFFFFFFFFu, 0xFFFFFFFFu}, false}, true, ~DblLimb(0));
    ExpectConversion<DblLimb>(m->ToDblLimb, {{0, 0, 1}, false}, false, 0);
    ExpectConversion<DblLimb>(m->ToDblLimb, {{1}, true}, false, 0);

    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{1}, true}, true, -1);
    // One limb of magnitude can already exceed the 32-bit signed range, so the sign must be
    // applied after widening to 64 bits.
    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{0xFFFFFFFFu}, true}, true, -4294967295LL);
    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{0xFFFFFFFFu, 0x7FFFFFFFu}, false}, true, INT64_MAX);
    // Magnitude 2^63 is accepted only as a negative; the two rows after it try the positive twin
    // and one step further down.
    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{0, 0x80000000u}, true}, true, INT64_MIN);
    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{0, 0x80000000u}, false}, false, 0);
    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{1, 0x80000000u}, true}, false, 0);
    ExpectConversion<DblIntLimb>(m->ToDblIntLimb, {{0, 0, 1}, false}, false, 0);
}

}  // namespace
