// SPDX-License-Identifier: MIT
// The bits of infinite two's complement (test, set, clear, flip, the scans,
// Hamming distance) and the byte forms, against GMP's mpz_tstbit, mpz_scan0,
// mpz_export and their kin on random signed numbers and tables of cases.
#include <gmp.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gmp_oracle.h"
#include "ostrevan.hpp"

namespace {

using ostrevan::byte_order;
using ostrevan::Integer;
using oracle::Hex;
using oracle::Mpz;
using oracle::Operands;
using oracle::Same;

// GMP's "no such bit" is the largest mp_bitcnt_t, ours the largest size_t.
std::size_t FromGmp(mp_bitcnt_t index) { return index == ~mp_bitcnt_t(0) ? Integer::npos : std::size_t(index); }

// Each mpz call works on an infinite two's complement view of a signed number, so a negative a is
// checked with its endless run of ones above the top bit. Both scans return an index, or the "no
// such bit" value that FromGmp turns into npos.
TEST(IntegerBits, TwosComplementBitsMatchGmp) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 300; ++i) {
        Integer a = src.Next(4), b = src.Next(4);
        // One round in ten swaps a for a value from -4 to 4 (Below(9) gives 0 to 8), which brings
        // in 0 and -1, the numbers whose scans can find nothing.
        if (i % 10 == 0) a = Integer(int(src.Below(9)) - 4);
        Mpz ma(a), mb(b);
        SCOPED_TRACE("a = 0x" + Hex(a) + ", b = 0x" + Hex(b));
        for (int k = 0; k < 8; ++k) {
            // The range reaches 69 bits past the top of the magnitude, where the sign alone
            // decides the bit. The added 70 also keeps the bound above zero when a is 0, since
            // Below divides by it.
            std::size_t index = src.Below(uint32_t(a.bit_length() + 70));
            SCOPED_TRACE(index);
            EXPECT_EQ(a.test_bit(index), mpz_tstbit(ma.get(), index) != 0);
            EXPECT_EQ(a.scan0(index), FromGmp(mpz_scan0(ma.get(), index)));
            EXPECT_EQ(a.scan1(index), FromGmp(mpz_scan1(ma.get(), index)));
            // GMP's set, clear and combit change their argument in place, so r is reset from ma
            // before each one. ma itself has to stay as built, because the following rounds of k
            // scan it again.
            Mpz r(ma);
            mpz_setbit(r.get(), index);
            EXPECT_TRUE(Same(set_bit(a, index), r));
            mpz_set(r.get(), ma.get());
            mpz_clrbit(r.get(), index);
            EXPECT_TRUE(Same(clear_bit(a, index), r));
            mpz_set(r.get(), ma.get());
            mpz_combit(r.get(), index);
            EXPECT_TRUE(Same(flip_bit(a, index), r));
        }
        EXPECT_EQ(hamming_distance(a, b), FromGmp(mpz_hamdist(ma.get(), mb.get())));
        // GMP gives its "no such bit" value for the popcount of a negative number, while popcount
        // here counts the magnitude, so the two can be compared only from zero upwards.
        if (a.sign() >= 0) EXPECT_EQ(a.popcount(), std::size_t(mpz_popcount(ma.get())));
    }
}

// The rows follow from the written-out bits. -8 is ...11000, so its last zero is bit 2 and scan0
// from 3 finds nothing; -12 is ...110100, so from bit 2 the next zero is 3, and from bit 3 the
// next one is 4.
TEST(IntegerBits, ScansAtTheEdges) {
    struct Case {
        long long x;
        std::size_t from, scan0, scan1;
    } cases[] = {
        {0, 0, 0, Integer::npos},   {0, 100, 100, Integer::npos}, {-1, 0, Integer::npos, 0}, {-1, 70, Integer::npos, 70},
        {-8, 0, 0, 3},              {-8, 3, Integer::npos, 3},    {-8, 4, Integer::npos, 4}, {12, 2, 4, 2},
        {12, 4, 4, Integer::npos},  {-12, 2, 3, 2},               {-12, 3, 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Integer(c.x).scan0(c.from), c.scan0) << c.x << " from " << c.from;
        EXPECT_EQ(Integer(c.x).scan1(c.from), c.scan1) << c.x << " from " << c.from;
    }
    // -1 and 1 share bit 0 and differ in all the bits above it, an endless count reported as npos.
    // -1 and -4 (...11100) differ in bits 0 and 1.
    EXPECT_EQ(hamming_distance(Integer(-1), Integer(1)), Integer::npos);
    EXPECT_EQ(hamming_distance(Integer(-1), Integer(-4)), 2u);
}

TEST(IntegerBytes, MagnitudeBytesMatchMpzExportInBothOrders) {
    Operands src;
    SCOPED_TRACE(src.Replay());
    for (int i = 0; i < 200; ++i) {
        Integer a = src.Next(5);
        Mpz ma(a);
        SCOPED_TRACE("a = 0x" + Hex(a));
        for (byte_order order : {byte_order::big, byte_order::little}) {
            std::vector<uint8_t> expected(mpz_sizeinbase(ma.get(), 256));
            std::size_t count = 0;
            mpz_export(expected.data(), &count, order == byte_order::big ? 1 : -1, 1, 0, 0, ma.get());
            if (count == 0) expected = {0};  // zero is one zero byte
            std::vector<uint8_t> bytes = a.to_bytes(order);
            EXPECT_EQ(bytes, expected);
            EXPECT_EQ(Integer::from_bytes(bytes.data(), bytes.size(), order), abs(a));
            std::vector<uint8_t> twos = a.to_signed_bytes(order);
            EXPECT_EQ(Integer::from_signed_bytes(twos.data(), twos.size(), order), a);
            // The signed form needs at most one byte more than the magnitude, for a sign bit that
            // does not fit: 128 is 80 as a magnitude but 00 80 signed.
            EXPECT_TRUE(twos.size() <= bytes.size() + 1);
        }
    }
}

// A leading byte appears just where the sign would otherwise be misread: 80 alone reads as -128,
// so 128 takes 00 80, and -129 takes FF 7F because 7F alone is positive.
TEST(IntegerBytes, ShortestTwosComplementAndReadingEdges) {
    struct Case {
        long long x;
        std::vector<uint8_t> big_endian;
    } cases[] = {
        {0, {0x00}},          {1, {0x01}},          {-1, {0xFF}},         {127, {0x7F}},  {128, {0x00, 0x80}},
        {-128, {0x80}},       {-129, {0xFF, 0x7F}}, {255, {0x00, 0xFF}},  {256, {0x01, 0x00}},
        {-32768, {0x80, 0x00}}, {65535, {0x00, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Integer(c.x).to_signed_bytes(), c.big_endian) << c.x;
        std::vector<uint8_t> little(c.big_endian.rbegin(), c.big_endian.rend());
        EXPECT_EQ(Integer(c.x).to_signed_bytes(byte_order::little), little) << c.x;
        EXPECT_EQ(Integer::from_signed_bytes(c.big_endian.data(), c.big_endian.size()), c.x);
    }
    const uint8_t ff[] = {0xFF, 0xFF};
    EXPECT_EQ(Integer::from_bytes(ff, 2), 65535);  // a magnitude: no sign bit
    EXPECT_EQ(Integer::from_signed_bytes(ff, 2), -1);
    EXPECT_EQ(Integer::from_bytes(ff, 0), 0);
    EXPECT_EQ(Integer::from_signed_bytes(ff, 0), 0);
    const uint8_t leading_zeros[] = {0, 0, 0, 1, 2};
    EXPECT_EQ(Integer::from_bytes(leading_zeros, 5), 258);
    // In little order the last byte is the highest, so the same zeros that were padding above now
    // are the three low bytes and count towards the value.
    EXPECT_EQ(Integer::from_bytes(leading_zeros, 5, byte_order::little), Integer("0x0201000000"));
    EXPECT_EQ(Integer(-258).to_bytes(), (std::vector<uint8_t>{1, 2}));  // the magnitude
}

}  // namespace
