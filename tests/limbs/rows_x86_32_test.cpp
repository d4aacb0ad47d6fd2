// SPDX-License-Identifier: MIT
// The 32-bit x86 rows against GMP's mpn rows: values, the carry or borrow
// limb, and that nothing past the run is written, at every length around
// the four-limb blocks (the first n % 4 limbs go through C++), with the
// destination aliasing a source where the routine allows it.
#include <gmp.h>

#include <vector>

#include <gtest/gtest.h>

#include "guarded_run.h"
#include "limb_runs.h"
#include "limbs/rows_x86_32.h"
#include "random_operands.h"

namespace {

#if defined(OSTREVAN_ROWS32)

using kernel::GuardedRun;
using kernel::Hex;
using kernel::LimbRun;
using namespace ostrevan;

mp_limb_t* M(Limb* p) { return reinterpret_cast<mp_limb_t*>(p); }
const mp_limb_t* M(const Limb* p) { return reinterpret_cast<const mp_limb_t*>(p); }

// Lengths on both sides of every block edge, and a few long rows.
std::vector<uint32_t> RowLengths() {
    std::vector<uint32_t> lengths;
    for (uint32_t n = 1; n <= 21; ++n) lengths.push_back(n);
    for (uint32_t n : {63u, 64u, 65u, 66u, 67u, 255u}) lengths.push_back(n);
    return lengths;
}

// A run of n limbs: all ones in the first rounds (every carry at its
// largest), carry-hostile after.
LimbRun Operand(host::OperandSource& src, uint32_t n, int round) {
    return round == 0 || n == 0 ? LimbRun(n, ~Limb(0)) : src.Magnitude(n);
}

TEST(Rows32, ProductRowsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    for (uint32_t n : RowLengths()) {
        for (int round = 0; round < 6 && !::testing::Test::HasFailure(); ++round) {
            const LimbRun a = Operand(src, n, round), r = Operand(src, n, round % 3);
            const Limb w = round == 0 ? ~Limb(0) : src.HostileLimb();
            SCOPED_TRACE("n = " + std::to_string(n) + ", w = " + std::to_string(w) + "\n a = " + Hex(a) +
                         "\n r = " + Hex(r));
            LimbRun expected = r;
            GuardedRun got(r);

            Limb carry = mpn_addmul_1(M(expected.data()), M(a.data()), n, w);
            EXPECT_EQ(Rows32AddMulRow(got.data(), a.data(), n, w), carry) << "add-mul row";
            EXPECT_EQ(got.Prefix(n), expected) << "add-mul row";

            carry = mpn_submul_1(M(expected.data()), M(a.data()), n, w);
            EXPECT_EQ(Rows32SubMulRow(got.data(), a.data(), n, w), carry) << "sub-mul row";
            EXPECT_EQ(got.Prefix(n), expected) << "sub-mul row";

            carry = mpn_mul_1(M(expected.data()), M(a.data()), n, w);
            EXPECT_EQ(Rows32MulRow(got.data(), a.data(), n, w), carry) << "mul row";
            EXPECT_EQ(got.Prefix(n), expected) << "mul row";
            EXPECT_TRUE(got.WroteOnly(n));

            // in place with a carry in: r = r w + c
            const Limb carryIn = round < 2 ? ~Limb(0) : src.HostileLimb();
            carry = mpn_mul_1(M(expected.data()), M(expected.data()), n, w);
            carry += mpn_add_1(M(expected.data()), M(expected.data()), n, carryIn);
            EXPECT_EQ(Rows32MulRow(got.data(), got.data(), n, w, carryIn), carry) << "mul row in place, c = " << carryIn;
            EXPECT_EQ(got.Prefix(n), expected) << "mul row in place, c = " << carryIn;
        }
    }
}

// The carry chains with both carries in, into a fresh run and onto each
// source; length 0 returns the carry in.
TEST(Rows32, CarryChainsMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    std::vector<uint32_t> lengths = RowLengths();
    lengths.insert(lengths.begin(), 0);
    for (uint32_t n : lengths) {
        for (int round = 0; round < 4 && !::testing::Test::HasFailure(); ++round) {
            const LimbRun a = Operand(src, n, round), b = Operand(src, n, round == 1 ? 0 : round);
            SCOPED_TRACE("n = " + std::to_string(n) + "\n a = " + Hex(a) + "\n b = " + Hex(b));
            for (Limb carryIn : {Limb(0), Limb(1)}) {
                for (int into = 0; into < 3; ++into) {  // a fresh run, a, b
                    LimbRun sum(n), difference(n);
                    Limb carry = n ? mpn_add_n(M(sum.data()), M(a.data()), M(b.data()), n) : 0;
                    Limb borrow = n ? mpn_sub_n(M(difference.data()), M(a.data()), M(b.data()), n) : 0;
                    if (carryIn && n) carry += mpn_add_1(M(sum.data()), M(sum.data()), n, 1);
                    if (carryIn && n) borrow += mpn_sub_1(M(difference.data()), M(difference.data()), n, 1);
                    if (n == 0) carry = borrow = carryIn;

                    GuardedRun x(a), y(b), fresh(n);
                    Limb* r = into == 0 ? fresh.data() : into == 1 ? x.data() : y.data();
                    EXPECT_EQ(Rows32AddN(r, x.data(), y.data(), n, carryIn), carry) << "carry in " << carryIn;
                    EXPECT_EQ(LimbRun(r, r + n), sum) << "sum into " << into << ", carry in " << carryIn;
                    EXPECT_TRUE(fresh.WroteOnly(into == 0 ? n : 0));

                    GuardedRun x2(a), y2(b), fresh2(n);
                    r = into == 0 ? fresh2.data() : into == 1 ? x2.data() : y2.data();
                    EXPECT_EQ(Rows32SubN(r, x2.data(), y2.data(), n, carryIn), borrow) << "borrow in " << carryIn;
                    EXPECT_EQ(LimbRun(r, r + n), difference) << "difference into " << into << ", borrow in " << carryIn;
                    EXPECT_TRUE(x2.WroteOnly(n) && y2.WroteOnly(n) && fresh2.WroteOnly(into == 0 ? n : 0));
                }
            }
        }
    }
}

// Inlined with the length and the aliasing known at compile time, as in
// the word root's fixed-size steps: in place, the distance from source to
// destination is the constant 0, and so is the count of the first n % 4
// limbs for n = 4 and 8, two inputs that the compiler may merge into one
// register unless the routines keep their inputs apart.
template <size_t N>
void CheckFixedLengthInPlace(host::OperandSource& src) {
    LimbRun a = src.Magnitude(N), b = src.Magnitude(N);
    Limb x[N], y[N], z[N];
    for (size_t i = 0; i < N; ++i) x[i] = y[i] = z[i] = a[i];
    LimbRun sum(N), difference(N), product(N);
    const Limb carry = mpn_add_n(M(sum.data()), M(a.data()), M(b.data()), N);
    const Limb borrow = mpn_sub_n(M(difference.data()), M(a.data()), M(b.data()), N);
    const Limb high = mpn_mul_1(M(product.data()), M(a.data()), N, b[0]);
    EXPECT_EQ(Rows32AddN(x, x, b.data(), N, 0), carry) << N << " limbs";
    EXPECT_EQ(Rows32SubN(y, y, b.data(), N, 0), borrow) << N << " limbs";
    EXPECT_EQ(Rows32MulRow(z, z, N, b[0]), high) << N << " limbs";
    EXPECT_EQ(LimbRun(x, x + N), sum) << N << " limbs";
    EXPECT_EQ(LimbRun(y, y + N), difference) << N << " limbs";
    EXPECT_EQ(LimbRun(z, z + N), product) << N << " limbs";
}

TEST(Rows32, FixedLengthsInPlaceMatchGmp) {
    host::OperandSource src;
    SCOPED_TRACE(src.Replay());
    CheckFixedLengthInPlace<3>(src);
    CheckFixedLengthInPlace<4>(src);
    CheckFixedLengthInPlace<5>(src);
    CheckFixedLengthInPlace<8>(src);
}

#else

TEST(Rows32, OnlyOn32BitX86) { GTEST_SKIP() << "the 32-bit x86 rows are built for i386 only, without AddressSanitizer"; }

#endif

}  // namespace
