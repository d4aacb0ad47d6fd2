// SPDX-License-Identifier: MIT
// BigNumberFromPByte: little-endian two's-complement byte strings, as a host
// calls the export.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host.h"

namespace {

using host::Lib;

// The flag is wider than one byte, but the reader looks only at its lowest byte, so 0 refuses
// negative values and 1 admits them.
constexpr OstrevanFlag kNo = 0, kYes = 1;

// The count goes over as int32_t, so a vector passed here must stay below 2^31 bytes. The HRESULT
// is returned unchecked because some callers expect a refusal.
HRESULT ReadBytes(BigNumber** slot, const std::vector<uint8_t>& bytes, OstrevanFlag allowNegative) {
    return Lib().BigNumberFromPByte(slot, bytes.data(), int32_t(bytes.size()), allowNegative);
}

// A slot holding a number of our own, to see that a failed call neither
// replaces nor releases it.
struct OccupiedSlot {
    // Must stay declared before original: members are initialised in declaration order, and
    // original is read from held.
    host::Held held{host::MakeNumber(12345)};
    BigNumber* original = held.get();
    ::testing::AssertionResult Untouched() const {
        // The pointer is compared first because a replaced number may already have been released,
        // and then its RefCount could not be read.
        if (held.get() != original) return ::testing::AssertionFailure() << "slot replaced";
        if (original->RefCount != 1) return ::testing::AssertionFailure() << "RefCount " << original->RefCount;
        return host::HasValue(original, 12345);
    }
};

// Tells whether the result is one of the library's shared constants or a number allocated for this
// call. The value alone does not decide it: the single byte 00 yields the constant zero, while 00
// 00 yields a fresh zero.
enum class Kind { Constant, Fresh };

struct ByteCase {
    // Least significant byte first, with the top bit of the last byte as the sign: 7F FF is 0xFF7F
    // = 65407, less 65536, which makes -129.
    std::vector<uint8_t> bytes;
    OstrevanFlag allowNegative;
    const char* value;  // decimal, as GMP reads it
    Kind kind;
    // Count of 32-bit limbs in the normalised magnitude, not in the input. The five bytes 01 00 00
    // 00 FF are 1 - 2^32, whose magnitude 4294967295 fits one limb, while 00 00 00 00 FF is -2^32
    // and needs two.
    int32_t used;
};

TEST(BigNumberFromPByte, ReadsTwosComplementStrings) {
    const ByteCase cases[] = {
        {{0x00}, kNo, "0", Kind::Constant, 1},
        {{0x00}, kYes, "0", Kind::Constant, 1},
        {{0x00, 0x00}, kNo, "0", Kind::Fresh, 1},
        {{0x00, 0x00}, kYes, "0", Kind::Fresh, 1},
        {{0x7F}, kNo, "127", Kind::Fresh, 1},
        {{0x7F}, kYes, "127", Kind::Fresh, 1},
        {{0x80, 0x00}, kNo, "128", Kind::Fresh, 1},
        {{0xFF}, kYes, "-1", Kind::Constant, 1},
        {{0x80}, kYes, "-128", Kind::Fresh, 1},
        {{0x7F, 0xFF}, kYes, "-129", Kind::Fresh, 1},
        {{0x00, 0xFF}, kYes, "-256", Kind::Fresh, 1},
        {{0x00, 0x00, 0x00, 0x80}, kYes, "-2147483648", Kind::Fresh, 1},
        {{0x00, 0x00, 0x00, 0x00, 0xFF}, kYes, "-4294967296", Kind::Fresh, 2},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, kNo, "4294967296", Kind::Fresh, 2},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, kYes, "4294967296", Kind::Fresh, 2},
        // The +1 of the negation carries into the spare limb: -2^64.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, kYes, "-18446744073709551616", Kind::Fresh, 3},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00}, kNo, "4294967295", Kind::Fresh, 1},
        {{0x01, 0x00, 0x00, 0x00, 0xFF}, kYes, "-4294967295", Kind::Fresh, 1},
        // Longer than the shortest form: normalised, never a zero top limb.
        {{0x00, 0x00, 0x00, 0x00, 0x00}, kNo, "0", Kind::Fresh, 1},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0}, kNo, "9223372036854775808", Kind::Fresh, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kYes, "-1", Kind::Fresh, 1},
        {{0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kYes, "-128", Kind::Fresh, 1},
        {{0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kNo, "5", Kind::Fresh, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SCOPED_TRACE(::testing::Message() << c.bytes.size() << " bytes, AllowNegative " << c.allowNegative);
        host::Held n;
        // ASSERT rather than EXPECT, since the checks below dereference n, which would still be
        // null after a failed read.
        ASSERT_EQ(ReadBytes(n.slot(), c.bytes, c.allowNegative), S_OK);
        EXPECT_TRUE(host::HasDecimal(n.get(), c.value));
        EXPECT_EQ(host::IsSharedConstant(n.get()), c.kind == Kind::Constant);
        EXPECT_EQ(n->Used, c.used);
    }
}

TEST(BigNumberFromPByte, RefusesBadArgumentsAndLeavesTheSlotAlone) {
    // Both uses of these bytes are negative: 01 FF is -255, and the lone FF at bytes + 1 is -1.
    // That is why the flag matters in the first two rows.
    const uint8_t bytes[] = {0x01, 0xFF};
    const struct {
        const char* name;
        const uint8_t* bytes;
        int32_t count;
        OstrevanFlag allowNegative;
    } cases[] = {
        {"negative without AllowNegative", bytes + 1, 1, kNo},
        {"negative, AllowNegative in a higher byte only", bytes, 2, 0x100},
        {"count 0", bytes, 0, kYes},
        {"count -1", bytes, -1, kYes},
        {"count INT32_MIN", bytes, INT32_MIN, kYes},
        {"null bytes", nullptr, 2, kYes},
    };
    // Each row has just one bad argument, so a refusal cannot be owed to some other check. The
    // slot is occupied anew for each row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OccupiedSlot slot;
        EXPECT_EQ(Lib().BigNumberFromPByte(slot.held.slot(), c.bytes, c.count, c.allowNegative), E_INVALIDARG);
        EXPECT_TRUE(slot.Untouched());
    }
    // A null slot has no occupant to compare, so it stands outside the table.
    EXPECT_EQ(Lib().BigNumberFromPByte(nullptr, bytes, 2, kYes), E_INVALIDARG);
}

TEST(BigNumberFromPByte, ReadsOnlyTheLowestByteOfTheFlag) {
    const std::vector<uint8_t> minusOne = {0xFF};
    // Each of these has a nonzero lowest byte, and any nonzero value there counts as yes, not just
    // 1: 0x80 works, and so does 0x101 through its low 01.
    for (OstrevanFlag flag : {OstrevanFlag(0x1), OstrevanFlag(0x80), OstrevanFlag(0x101), OstrevanFlag(0xFFFFFFFF)}) {
        SCOPED_TRACE(flag);
        host::Held n;
        ASSERT_EQ(ReadBytes(n.slot(), minusOne, flag), S_OK);
        EXPECT_TRUE(host::HasValue(n.get(), -1));
    }
    // The lowest byte is 00 in all three, so the higher bits are ignored and -1 is refused.
    for (OstrevanFlag flag : {OstrevanFlag(0x100), OstrevanFlag(0xFF00), OstrevanFlag(0xFFFFFF00)}) {
        SCOPED_TRACE(flag);
        host::Held n;
        EXPECT_EQ(ReadBytes(n.slot(), minusOne, flag), E_INVALIDARG);
        EXPECT_EQ(n.get(), nullptr);
    }
}

TEST(BigNumberFromPByte, ReleasesTheSlotsOldOccupantOnSuccess) {
    // The count goes 1 from MakeNumber, 2 with our AddRef, then back to 1 when the successful call
    // drops the slot's reference. Without the extra reference the number would be freed and
    // reading old->RefCount afterwards would touch released memory.
    BigNumber* old = host::MakeNumber(7);
    old->Methods->AddRef(old);  // our own reference, to watch the count
    BigNumber* slot = old;
    ASSERT_EQ(ReadBytes(&slot, {0x2A}, kNo), S_OK);
    EXPECT_TRUE(host::HasValue(slot, 42));
    EXPECT_EQ(old->RefCount, 1);
    // The slot now holds the new 42, so this drop and the next release two different numbers.
    host::Drop(slot);
    host::Drop(old);
}

// 16,777,212 bytes make 4,194,303 limbs, the most a number holds; one byte
// more needs MaxLimbs limbs.  The redundant top byte does not count.
TEST(BigNumberFromPByte, MeetsMaxLimbsOneByteAfterTheLargestNumber) {
    // Four bytes fill one limb. The buffer below is two bytes longer, to cover the largest count
    // in the table.
    constexpr uint32_t kLargest = 4 * (MaxLimbs - 1);
    std::vector<uint8_t> bytes(kLargest + 2, 0x5A);
    // All rows run with negatives allowed, so the top byte sets the sign: 5A has its high bit
    // clear and A5 has it set. A top 00 or FF only repeats the sign and adds no limb, whereas 5A
    // or A5 in that place needs one more.
    const struct {
        const char* name;
        uint32_t count;
        uint8_t top;
        HRESULT expected;
    } cases[] = {
        {"largest", kLargest, 0x5A, S_OK},
        {"largest plus a redundant 00", kLargest + 1, 0x00, S_OK},
        {"largest negative plus a redundant FF", kLargest + 1, 0xFF, S_OK},
        {"one byte more", kLargest + 1, 0x5A, E_TOO_MANY_LIMBS},
        {"one byte more, negative", kLargest + 1, 0xA5, E_TOO_MANY_LIMBS},
        {"one byte more plus a redundant 00", kLargest + 2, 0x00, E_TOO_MANY_LIMBS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The big buffer is shared by all rows and patched in place. It is restored right after
        // the call, before any check can leave the loop body.
        uint8_t saved = bytes[c.count - 1];
        bytes[c.count - 1] = c.top;
        OccupiedSlot slot;
        HRESULT hr = Lib().BigNumberFromPByte(slot.held.slot(), bytes.data(), int32_t(c.count), kYes);
        bytes[c.count - 1] = saved;
        ASSERT_EQ(hr, c.expected);
        if (hr != S_OK) {
            EXPECT_TRUE(slot.Untouched());
            continue;
        }
        BigNumber* n = slot.held.get();
        EXPECT_TRUE(host::IsValidNumber(n));
        EXPECT_EQ(n->Used, MaxLimbs - 1);
        EXPECT_EQ(n->Sign, c.top == 0xFF ? -1 : 0);
        // 0x5A5A5A5A, or its negation's magnitude 0xA5A5A5A6 at the bottom.
        EXPECT_EQ(n->Limbs[0], c.top == 0xFF ? 0xA5A5A5A6u : 0x5A5A5A5Au);
        // This is the top used limb. The negation's +1 stops in the bottom limb (A5A5A5A5 becomes
        // A5A5A5A6), so here only the inverted bits show.
        EXPECT_EQ(n->Limbs[MaxLimbs - 2], c.top == 0xFF ? 0xA5A5A5A5u : 0x5A5A5A5Au);
    }
}

}  // namespace
