// SPDX-License-Identifier: MIT
// Allocation failure, injected at every allocation of every call.
//
// This test links the library without its heap and with failing_heap.cpp,
// which can fail the k-th allocation of a call.  Each case below is one call
// through the method table (or one export).  A clean run first tells how many
// allocations the call makes and what it produces; then the call is repeated
// with allocation k failing, for k = 1, 2, ... until a run makes fewer than k
// allocations and so succeeds.  Every failed run must return E_OUTOFMEMORY and
// leave everything as it found it: each result slot still holding its old
// occupant, that occupant alive with its count unchanged, the operands
// unchanged, every machine-word and buffer out-parameter untouched, and the
// heap holding exactly the blocks it held before the call.  A call that
// survives the failure by another way that needs no memory (a product or a
// division without its scratch block) must instead produce exactly what the
// clean run produced, as must the run that succeeds.
//
// Each case runs with every result slot holding an unrelated number, and
// again with each slot in turn holding the receiver, the case in which a
// method must take its operand's new reference before it releases the slot.
#include <gmp.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failing_heap.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {
namespace {

const ::BigNumberMethods& T = BigNumberMethods;

// Operands, in GMP's notation.  Multi-limb values with runs of zero and
// all-ones limbs, so that every call takes its general path.
#define BIG1 "0x1F00000000FFFFFFFF0000000012345678FFFFFFFF00000001"  // 7 limbs
#define BIG2 "0x8000000000000001FFFFFFFF"                            // 3 limbs
#define BIG3 "0x123456789ABCDEF0FEDCBA9876543210"                    // 4 limbs
#define HEX4 "123456789ABCDEF0FEDCBA9876543210"                       // BIG3's digits
#define LONG1 "0x1" HEX4 HEX4 HEX4 HEX4 HEX4 HEX4 HEX4 HEX4              // 33 limbs
#define M89 "0x1FFFFFFFFFFFFFFFFFFFFFF"                              // 2^89 - 1, prime
#define M127 "0x7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"                    // 2^127 - 1, prime

// Everything a call may write besides its result slots.
struct Words {
    Limb limb[2];
    IntLimb intLimb[2];
    DblLimb dbl;
    DblIntLimb dblInt;
    int32_t length;
    uint32_t byteLength;
    char text[160];
    uint8_t bytes[48];
    char longText[3000];
    int32_t longLength;
};

void Fill(Words* w) {
    memset(w, 0xA5, sizeof *w);
    w->length = int32_t(sizeof w->text);
    w->byteLength = uint32_t(sizeof w->bytes);
    w->longLength = int32_t(sizeof w->longText);
}

using Call = HRESULT (*)(BigNumber* const* n, BigNumber** slot, Words* w);

struct Case {
    const char* name;
    std::vector<const char*> operands;  // GMP text, "@0" for operand 0 itself, or ZERO / ONE / MINUS_ONE
    int slots;                          // result slots the call writes
    Call call;
    int allocations;                    // 0: must allocate nothing; n: at least n
    HRESULT expected = S_OK;
};

#define CALL(...) \
    [](BigNumber* const* n, BigNumber** s, Words* w) -> HRESULT { (void)n; (void)s; (void)w; __VA_ARGS__; }

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ---------------------------------------------------------------------------
// Numbers, built straight into records so that no reader of the library is
// trusted to make the operands.

// "#n" (or "#-n"): an n-limb number of runs of all-ones and zero limbs and
// mixed limbs, long enough for the products and divisions that take a
// scratch block.
BigNumber* MakeLong(const char* text) {
    bool negative = text[1] == '-';
    uint32_t limbs = uint32_t(atoi(text + (negative ? 2 : 1)));
    BigNumber* number = nullptr;
    EXPECT_EQ(AllocNumber(&number, limbs), S_OK);
    for (uint32_t i = 0; i < limbs; ++i) {
        uint32_t phase = i / 7 % 3;
        number->Limbs[i] = phase == 0 ? 0xFFFFFFFFu : phase == 1 ? 0u : (i + 1) * 0x9E3779B9u;
    }
    number->Limbs[limbs - 1] |= 1;
    number->Used = int32_t(limbs);
    number->Sign = negative ? -1 : 0;
    return number;
}

BigNumber* Make(const char* text) {
    if (text[0] == '#') return MakeLong(text);
    if (strcmp(text, "ZERO") == 0) return Zero();
    if (strcmp(text, "ONE") == 0) return One();
    if (strcmp(text, "MINUS_ONE") == 0) return MinusOne();
    mpz_t v;
    EXPECT_EQ(mpz_init_set_str(v, text, 0), 0) << text;
    size_t limbs = (mpz_sizeinbase(v, 2) + 31) / 32;
    BigNumber* number = nullptr;
    EXPECT_EQ(AllocNumber(&number, uint32_t(limbs)), S_OK);
    size_t written = 0;
    mpz_export(number->Limbs, &written, -1, sizeof(Limb), 0, 0, v);
    if (written == 0) number->Limbs[0] = 0;
    number->Used = written == 0 ? 1 : int32_t(written);
    number->Sign = mpz_sgn(v) < 0 ? -1 : 0;
    mpz_clear(v);
    return number;
}

std::string Text(const BigNumber* n) {
    if (n == nullptr) return "null";
    mpz_t v;
    mpz_init(v);
    mpz_import(v, size_t(n->Used), -1, sizeof(Limb), 0, 0, n->Limbs);
    if (n->Sign < 0) mpz_neg(v, v);
    char* digits = mpz_get_str(nullptr, 16, v);
    std::string s = digits;
    void (*freeFunction)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freeFunction);
    freeFunction(digits, strlen(digits) + 1);
    mpz_clear(v);
    return s;
}

bool IsConstant(const BigNumber* n) { return n == Zero() || n == One() || n == MinusOne(); }

void Drop(BigNumber* n) {
    if (n != nullptr) Release(n);
}

// What the test knows about one object before a call, to see it afterwards.
struct Seen {
    BigNumber* object;
    int32_t count;
    std::string value;
};

std::vector<Seen> Snapshot(const std::vector<BigNumber*>& objects) {
    std::vector<Seen> seen;
    for (BigNumber* o : objects)
        if (o != nullptr && !IsConstant(o)) seen.push_back({o, o->RefCount, Text(o)});
    return seen;
}

uint64_t callsMade = 0;
uint64_t faultsAbsorbed = 0;  // failed allocations a call survived by another way

// ---------------------------------------------------------------------------

class AllocationFailure : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { baseline_ = fault::LiveBlocks(); }

    void TearDown() override {
        for (BigNumber* n : operands_) Drop(n);
        operands_.clear();
        EXPECT_EQ(fault::LiveBlocks(), baseline_) << "blocks leaked by the case";
        EXPECT_EQ(fault::ForeignReleases(), 0u) << "a block released twice, or one the heap never gave";
    }

    void MakeOperands(const Case& c) {
        for (const char* text : c.operands) {
            if (text[0] == '@') {
                BigNumber* same = operands_[size_t(text[1] - '0')];
                AddRef(same);
                operands_.push_back(same);
            } else {
                operands_.push_back(Make(text));
            }
        }
    }

    // Old occupants: slot `receiverSlot` holds the receiver (with a reference
    // of its own), every other slot a fresh number that the test holds too:
    // a method may build its result in an occupant that only the slot holds,
    // and would then allocate nothing to fail.
    void FillSlots(const Case& c, int receiverSlot, BigNumber** slot) {
        for (int i = 0; i < 3; ++i) slot[i] = nullptr;
        for (int i = 0; i < c.slots; ++i) {
            if (i == receiverSlot) {
                slot[i] = operands_[0];
                AddRef(slot[i]);
            } else {
                char text[16];
                snprintf(text, sizeof text, "0x5EED%04X", i + 1);
                slot[i] = Make(text);
                AddRef(slot[i]);
                held_.push_back(slot[i]);
            }
        }
    }

    void DropSlots(const Case& c, BigNumber** slot) {
        for (int i = 0; i < c.slots; ++i) Drop(slot[i]);
        for (BigNumber* n : held_) Drop(n);
        held_.clear();
    }

    void Run(const Case& c, int receiverSlot) {
        SCOPED_TRACE(receiverSlot < 0 ? "every slot holding an unrelated number"
                                      : "slot " + std::to_string(receiverSlot) + " holding the receiver");

        // The clean run: how many allocations, and what comes out.
        BigNumber* slot[3];
        Words words;
        FillSlots(c, receiverSlot, slot);
        Fill(&words);
        fault::FailAllocation(0);
        HRESULT expectedCode = c.call(operands_.data(), slot, &words);
        ++callsMade;
        uint64_t allocations = fault::AllocationsSinceArmed();
        ASSERT_EQ(expectedCode, c.expected);
        if (c.allocations == 0) {
            EXPECT_EQ(allocations, 0u) << "a call that should need no block allocated one";
        } else {
            EXPECT_GE(allocations, uint64_t(c.allocations)) << "the case does not reach every allocation";
        }
        std::string expectedResult[3];
        for (int i = 0; i < c.slots; ++i) expectedResult[i] = Text(slot[i]);
        Words expectedWords = words;
        DropSlots(c, slot);

        for (uint64_t k = 1;; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " fails");
            FillSlots(c, receiverSlot, slot);
            Fill(&words);
            BigNumber* before[3] = {slot[0], slot[1], slot[2]};
            std::vector<BigNumber*> watched(operands_);
            watched.insert(watched.end(), slot, slot + c.slots);
            std::vector<Seen> seen = Snapshot(watched);
            Words wordsBefore = words;
            size_t live = fault::LiveBlocks();

            fault::FailAllocation(k);
            HRESULT hr = c.call(operands_.data(), slot, &words);
            ++callsMade;
            uint64_t made = fault::AllocationsSinceArmed();
            fault::FailAllocation(0);

            // Nothing failed, or a call that succeeds took another way that
            // needs no memory (a product or division without its scratch
            // block): it must then do exactly what the clean run did.  A
            // refusal has no other way: a failed allocation must show.
            if (made < k || (hr == S_OK && expectedCode == S_OK)) {
                EXPECT_EQ(hr, expectedCode);
                if (made < k) EXPECT_EQ(k, allocations + 1);
                if (made >= k) ++faultsAbsorbed;
                for (int i = 0; i < c.slots; ++i) EXPECT_EQ(Text(slot[i]), expectedResult[i]) << "slot " << i;
                EXPECT_EQ(memcmp(&words, &expectedWords, sizeof words), 0) << "out-parameters differ from the clean run";
                DropSlots(c, slot);
                if (made < k || ::testing::Test::HasFailure()) break;
                continue;
            }

            EXPECT_EQ(hr, E_OUTOFMEMORY);
            for (int i = 0; i < c.slots; ++i) EXPECT_EQ(slot[i], before[i]) << "slot " << i << " changed";
            for (const Seen& s : seen) {
                if (!fault::IsLive(s.object)) {
                    ADD_FAILURE() << "an operand or old occupant was freed: " << s.value;
                    continue;
                }
                EXPECT_EQ(s.object->RefCount, s.count) << "count of " << s.value;
                EXPECT_EQ(Text(s.object), s.value);
            }
            EXPECT_EQ(memcmp(&words, &wordsBefore, sizeof words), 0) << "an out-parameter was written";
            EXPECT_EQ(fault::LiveBlocks(), live) << "blocks leaked by the failed call";
            DropSlots(c, slot);
            if (::testing::Test::HasFailure()) break;  // one broken k tells enough
        }
    }

    size_t baseline_ = 0;
    std::vector<BigNumber*> operands_;
    std::vector<BigNumber*> held_;  // the test's own references to the unrelated occupants
};

TEST_P(AllocationFailure, LeavesSlotsOperandsAndHeapAsTheyWere) {
    const Case& c = GetParam();
    MakeOperands(c);
    Run(c, -1);
    if (!c.operands.empty())
        for (int i = 0; i < c.slots; ++i) Run(c, i);
}

// ---------------------------------------------------------------------------
// The calls.  Each producing method appears with operands that take each of
// its allocating paths; the second table holds every call that must not
// allocate at all (queries, comparisons, the writers but ToDec, the machine
// word answers, and the shortcuts that hand back an operand or a constant).

const Case kAllocating[] = {
    // Constructors.
    {"FromPCharDecimal", {}, 1, CALL(return BigNumberFromPChar(&s[0], "-123456789012345678901234567890123", 34, 1, 1, 0)), 1},
    {"FromPCharHex", {}, 1, CALL(return BigNumberFromPChar(&s[0], "0x1F00000000FFFFFFFF000000001234", 32, 1, 0, 0)), 1},
    {"FromPCharTwosComplement", {}, 1, CALL(return BigNumberFromPChar(&s[0], "$F0000000000000000", 18, 1, 1, 1)), 1},
    {"FromPCharWide", {}, 1, CALL(static const char16_t t[] = u"98765432109876543210"; return BigNumberFromPChar(&s[0], t, 20, 2, 0, 0)), 1},
    {"FromPCharWideHex", {}, 1, CALL(static const char32_t t[] = U"-$ABCDEF0123456789"; return BigNumberFromPChar(&s[0], t, 18, 4, 1, 0)), 1},
    {"FromPBytePositive", {}, 1, CALL(static const uint8_t b[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x7F}; return BigNumberFromPByte(&s[0], b, 10, 0)), 1},
    {"FromPByteNegative", {}, 1, CALL(static const uint8_t b[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF}; return BigNumberFromPByte(&s[0], b, 9, 1)), 1},
    {"FromLimb", {}, 1, CALL(return BigNumberFromLimb(&s[0], 0xFFFFFFFFu)), 1},
    {"FromIntLimb", {}, 1, CALL(return BigNumberFromIntLimb(&s[0], -5)), 1},
    {"FromDblLimb", {}, 1, CALL(return BigNumberFromDblLimb(&s[0], 0x123456789ull)), 1},
    {"FromDblIntLimb", {}, 1, CALL(return BigNumberFromDblIntLimb(&s[0], INT64_MIN)), 1},
    {"Alloc", {}, 1, CALL(return BigNumberAlloc(&s[0], 40)), 1},
    {"FromPCharBadDigit", {}, 1, CALL(return BigNumberFromPChar(&s[0], "12a", 3, 1, 0, 0)), 1, E_INVALIDARG},

    // Addition and subtraction.
    {"AddSameSign", {BIG1, BIG2}, 1, CALL(return T.Add(n[0], n[1], &s[0])), 1},
    {"AddSignsDiffer", {BIG1, "-" BIG2}, 1, CALL(return T.Add(n[0], n[1], &s[0])), 1},
    {"AddLargerOther", {"-" BIG2, BIG1}, 1, CALL(return T.Add(n[0], n[1], &s[0])), 1},
    {"AddItself", {BIG2, "@0"}, 1, CALL(return T.Add(n[0], n[1], &s[0])), 1},
    {"AddU", {"-" BIG1, BIG2}, 1, CALL(return T.AddU(n[0], n[1], &s[0])), 1},
    {"AddUItself", {"-" BIG2, "@0"}, 1, CALL(return T.AddU(n[0], n[1], &s[0])), 1},
    {"Sub", {BIG1, BIG2}, 1, CALL(return T.Sub(n[0], n[1], &s[0])), 1},
    {"SubSignsDiffer", {BIG1, "-" BIG2}, 1, CALL(return T.Sub(n[0], n[1], &s[0])), 1},
    {"SubLargerOther", {"-" BIG2, "-" BIG1}, 1, CALL(return T.Sub(n[0], n[1], &s[0])), 1},
    {"SubFromZero", {"0", BIG2}, 1, CALL(return T.Sub(n[0], n[1], &s[0])), 1},
    {"SubU", {BIG1, "-" BIG2}, 1, CALL(return T.SubU(n[0], n[1], &s[0])), 1},

    // Multiplication and division.
    {"Mul", {BIG1, "-" BIG2}, 1, CALL(return T.Mul(n[0], n[1], &s[0])), 1},
    {"MulItself", {BIG2, "@0"}, 1, CALL(return T.Mul(n[0], n[1], &s[0])), 1},
    {"MulU", {"-" BIG1, BIG2}, 1, CALL(return T.MulU(n[0], n[1], &s[0])), 1},
    {"DivModLongDivisor", {BIG1, BIG2}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 2},
    {"DivModNegativeDividend", {"-" BIG1, BIG3}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 2},
    {"DivModOneLimbDivisor", {BIG1, "-7"}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 2},
    {"DivModOneLimbEach", {"0xFFFFFFFF", "10"}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 2},
    {"DivModU", {"-" BIG1, "-" BIG2}, 2, CALL(return T.DivModU(n[0], n[1], &s[0], &s[1])), 2},
    // Long enough for the fast products and the recursive division, which
    // take scratch blocks.
    {"MulLong", {"#300", "#-260"}, 1, CALL(return T.Mul(n[0], n[1], &s[0])), 1},
    {"MulLongUnbalanced", {"#400", "#90"}, 1, CALL(return T.MulU(n[0], n[1], &s[0])), 1},
    {"SquareLong", {"#300", "@0"}, 1, CALL(return T.Mul(n[0], n[1], &s[0])), 1},
    {"DivModLong", {"#-700", "#300"}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 3},
    // the shortest recursive division: without its scratch block the long
    // division runs on copies on the stack
    {"DivModShortestRecursive", {"#255", "#-128"}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 3},
    // 600 limbs: the recursive root's heap block, and without it the Newton
    // root's; 16 limbs: the recursive root on the stack, the result the one
    // block
    {"SqrtOf600Limbs", {"#600"}, 1, CALL(return T.Sqrt(n[0], &s[0])), 2},
    {"SqrtOf16Limbs",
     {"0x100000000ffffffffffffffffffffffffffffffffffffffffffffffffffffffff5384540fb54cda561715609d78dde6e4daa66d2b3c6ef3729e3779b9"},
     1, CALL(return T.Sqrt(n[0], &s[0])), 1},
    // the result, then the walk's scratch block; without it the steps run
    {"PowLong", {"#40"}, 1, CALL(return T.Pow(n[0], 11, &s[0])), 2},
    {"ModPowLong", {"#-70", "0x10003", "#60"}, 1, CALL(return T.ModPow(n[0], n[1], n[2], &s[0])), 40},
    {"ToDecLong", {"#300"}, 0, CALL(return T.ToDec(n[0], w->longText, &w->longLength)), 1},

    // Bit operations, every pair of signs.
    {"AndPosPos", {BIG1, BIG2}, 1, CALL(return T.And(n[0], n[1], &s[0])), 1},
    {"AndPosNeg", {BIG1, "-" BIG2}, 1, CALL(return T.And(n[0], n[1], &s[0])), 1},
    {"AndNegPos", {"-" BIG1, BIG2}, 1, CALL(return T.And(n[0], n[1], &s[0])), 1},
    {"AndNegNeg", {"-" BIG1, "-" BIG2}, 1, CALL(return T.And(n[0], n[1], &s[0])), 1},
    {"AndU", {"-" BIG1, BIG2}, 1, CALL(return T.AndU(n[0], n[1], &s[0])), 1},
    {"OrPosPos", {BIG1, BIG2}, 1, CALL(return T.Or(n[0], n[1], &s[0])), 1},
    {"OrPosNeg", {BIG1, "-" BIG2}, 1, CALL(return T.Or(n[0], n[1], &s[0])), 1},
    {"OrNegPos", {"-" BIG1, BIG2}, 1, CALL(return T.Or(n[0], n[1], &s[0])), 1},
    {"OrNegNeg", {"-" BIG1, "-" BIG2}, 1, CALL(return T.Or(n[0], n[1], &s[0])), 1},
    {"OrU", {"-" BIG1, BIG2}, 1, CALL(return T.OrU(n[0], n[1], &s[0])), 1},
    {"XorPosPos", {BIG1, BIG2}, 1, CALL(return T.Xor(n[0], n[1], &s[0])), 1},
    {"XorPosNeg", {BIG1, "-" BIG2}, 1, CALL(return T.Xor(n[0], n[1], &s[0])), 1},
    {"XorNegNeg", {"-" BIG1, "-" BIG2}, 1, CALL(return T.Xor(n[0], n[1], &s[0])), 1},
    {"Shl", {BIG2}, 1, CALL(return T.Shl(n[0], 40, &s[0])), 1},
    {"ShlNegative", {"-" BIG2}, 1, CALL(return T.Shl(n[0], 5, &s[0])), 1},
    {"Shr", {BIG1}, 1, CALL(return T.Shr(n[0], 40, &s[0])), 1},
    {"ShrNegativeToMinusOne", {"-0x" "1FFFFFFFF"}, 1, CALL(return T.Shr(n[0], 33, &s[0])), 1},

    // Signs.
    {"AbsNegative", {"-" BIG1}, 1, CALL(return T.Abs(n[0], &s[0])), 1},
    {"Negate", {BIG1}, 1, CALL(return T.Negate(n[0], &s[0])), 1},
    {"NegateNegative", {"-" BIG2}, 1, CALL(return T.Negate(n[0], &s[0])), 1},
    {"NegateMinusOne", {"MINUS_ONE"}, 1, CALL(return T.Negate(n[0], &s[0])), 1},

    // Powers and roots.
    // short walks keep their runs on the stack: the result is the one block
    {"Pow", {BIG2}, 1, CALL(return T.Pow(n[0], 13, &s[0])), 1},
    {"PowNegative", {"-" BIG2}, 1, CALL(return T.Pow(n[0], 6, &s[0])), 1},
    {"PowU", {"-" BIG2}, 1, CALL(return T.PowU(n[0], 5, &s[0])), 1},
    {"PowToTheFirst", {"-" BIG2}, 1, CALL(return T.Pow(n[0], 1, &s[0])), 1},  // the steps' one product
    {"PowOfOne", {"ONE"}, 1, CALL(return T.Pow(n[0], 0xFFFFFFFF, &s[0])), 63},
    // short roots take no working block from the heap
    {"SqrtLong", {BIG1}, 1, CALL(return T.Sqrt(n[0], &s[0])), 1},
    {"SqrtTwoLimbs", {"0xFFFFFFFFFFFFFFFF"}, 1, CALL(return T.Sqrt(n[0], &s[0])), 1},
    {"SqrtFourLimbs", {BIG3}, 1, CALL(return T.Sqrt(n[0], &s[0])), 1},
    {"SqrtOneLimb", {"0xFFFFFFFF"}, 1, CALL(return T.Sqrt(n[0], &s[0])), 1},

    // Number theory.
    // short walks keep their runs on the stack (down from a working block and
    // the results); long ones take the block, and without it the steps' calls
    {"Gcd", {BIG1, BIG3}, 1, CALL(return T.Gcd(n[0], n[1], &s[0])), 1},
    {"GcdNegative", {"-" BIG3, BIG2}, 1, CALL(return T.Gcd(n[0], n[1], &s[0])), 1},
    {"GcdLong", {LONG1, "-" BIG1}, 1, CALL(return T.Gcd(n[0], n[1], &s[0])), 2},
    {"EGcd", {BIG1, BIG3}, 3, CALL(return T.EGcd(n[0], n[1], &s[0], &s[1], &s[2])), 3},
    {"EGcdNegative", {BIG3, "-" BIG2}, 3, CALL(return T.EGcd(n[0], n[1], &s[0], &s[1], &s[2])), 3},
    {"EGcdLong", {"-" BIG1, LONG1}, 3, CALL(return T.EGcd(n[0], n[1], &s[0], &s[1], &s[2])), 4},
    {"EGcdZeroReceiver", {"0", BIG2}, 3, CALL(return T.EGcd(n[0], n[1], &s[0], &s[1], &s[2])), 4},
    // long walks take the half-gcd's block; refused, the word walk's alone
    // where it costs at most 4x as much, else E_OUTOFMEMORY
    {"GcdHalf", {"#1300", "#-1200"}, 1, CALL(return T.Gcd(n[0], n[1], &s[0])), 2},
    {"GcdHalfTooLongForTheWordWalk", {"#-40000", "#39000"}, 1, CALL(return T.Gcd(n[0], n[1], &s[0])), 2},
    {"EGcdHalf", {"#-1200", "#1300"}, 3, CALL(return T.EGcd(n[0], n[1], &s[0], &s[1], &s[2])), 4},
    {"EGcdHalfTooLongForTheWordWalk", {"#20000", "#-19000"}, 3, CALL(return T.EGcd(n[0], n[1], &s[0], &s[1], &s[2])), 4},
    {"ModPow", {BIG3, "0x100000005", M89}, 1, CALL(return T.ModPow(n[0], n[1], n[2], &s[0])), 40},
    {"ModPowNegativeBase", {"-" BIG2, "3", M127}, 1, CALL(return T.ModPow(n[0], n[1], n[2], &s[0])), 4},
    {"ModPowLongModulus", {BIG1, BIG2, M127}, 1, CALL(return T.ModPow(n[0], n[1], n[2], &s[0])), 40},
    // one block fewer: the EGcd inside walks on the stack; and one more
    // fewer where it walks, which makes no second cofactor
    {"ModInverse", {BIG3, M89}, 1, CALL(return T.ModInverse(n[0], n[1], &s[0])), 3},
    {"ModInverseNegative", {"-" BIG3, M89}, 1, CALL(return T.ModInverse(n[0], n[1], &s[0])), 5},
    {"ModInverseNegativeModulus", {BIG3, "-" M127}, 1, CALL(return T.ModInverse(n[0], n[1], &s[0])), 6},
    {"ModInverseHalf", {"#1200", "#1301"}, 1, CALL(return T.ModInverse(n[0], n[1], &s[0])), 3},
    {"ModInverseNone", {BIG2, "@0"}, 1, CALL(return T.ModInverse(n[0], n[1], &s[0])), 4, E_INVALIDARG},
    {"ModInverseZeroModulusOfOne", {"ONE", "0"}, 1, CALL(return T.ModInverse(n[0], n[1], &s[0])), 4, E_INVALIDARG},

    // Decimal text: the working copy.
    {"ToDec", {BIG1}, 0, CALL(return T.ToDec(n[0], w->text, &w->length)), 1},
    {"ToDecNegative", {"-" BIG3}, 0, CALL(return T.ToDec(n[0], w->text, &w->length)), 1},
    {"ToDecSizeOnly", {BIG3}, 0, CALL(return T.ToDec(n[0], nullptr, &w->length)), 1, E_INVALIDARG},

    // Machine words.
    {"AddLimb", {BIG1}, 1, CALL(return T.AddLimb(n[0], 5, &s[0])), 1},
    {"AddLimbNegative", {"-" BIG1}, 1, CALL(return T.AddLimb(n[0], 5, &s[0])), 1},
    {"AddLimbOneLimb", {"-3"}, 1, CALL(return T.AddLimb(n[0], 5, &s[0])), 1},
    {"AddLimbU", {"-" BIG1}, 1, CALL(return T.AddLimbU(n[0], 0xFFFFFFFF, &s[0])), 1},
    {"AddIntLimb", {BIG1}, 1, CALL(return T.AddIntLimb(n[0], -5, &s[0])), 1},
    {"AddIntLimbNegative", {"-" BIG1}, 1, CALL(return T.AddIntLimb(n[0], -5, &s[0])), 1},
    {"SubLimb", {BIG1}, 1, CALL(return T.SubLimb(n[0], 7, &s[0])), 1},
    {"SubLimbNegative", {"-" BIG1}, 1, CALL(return T.SubLimb(n[0], 7, &s[0])), 1},
    {"LimbSub", {BIG1}, 1, CALL(return T.LimbSub(n[0], 7, &s[0])), 1},
    {"LimbSubNegative", {"-5"}, 1, CALL(return T.LimbSub(n[0], 7, &s[0])), 1},
    {"SubLimbU", {BIG1}, 1, CALL(return T.SubLimbU(n[0], 7, &s[0])), 1},
    {"SubLimbUOneLimb", {"-9"}, 1, CALL(return T.SubLimbU(n[0], 7, &s[0])), 1},
    {"SubIntLimb", {BIG1}, 1, CALL(return T.SubIntLimb(n[0], -7, &s[0])), 1},
    {"IntLimbSub", {BIG1}, 1, CALL(return T.IntLimbSub(n[0], -7, &s[0])), 1},
    {"MulLimb", {BIG1}, 1, CALL(return T.MulLimb(n[0], 0xFFFFFFFF, &s[0])), 1},
    {"MulLimbU", {"-" BIG1}, 1, CALL(return T.MulLimbU(n[0], 3, &s[0])), 1},
    {"MulIntLimb", {BIG1}, 1, CALL(return T.MulIntLimb(n[0], -3, &s[0])), 1},
    {"DivModLimb", {BIG1}, 2, CALL(return T.DivModLimb(n[0], 10, &s[0], &s[1])), 2},
    {"DivModLimbNegative", {"-" BIG1}, 2, CALL(return T.DivModLimb(n[0], 7, &s[0], &s[1])), 2},
    {"LimbDivModOneLimb", {"-2"}, 1, CALL(return T.LimbDivMod(n[0], 7, &s[0], &w->limb[0])), 1},
    {"LimbDivModLong", {BIG1}, 1, CALL(return T.LimbDivMod(n[0], 7, &s[0], &w->limb[0])), 1},
    {"DivModLimbU", {"-" BIG1}, 1, CALL(return T.DivModLimbU(n[0], 7, &s[0], &w->limb[0])), 1},
    {"DivModIntLimb", {BIG1}, 1, CALL(return T.DivModIntLimb(n[0], -7, &s[0], &w->intLimb[0])), 1},
    {"DivModIntLimbNegative", {"-" BIG1}, 1, CALL(return T.DivModIntLimb(n[0], 7, &s[0], &w->intLimb[0])), 1},
};

const Case kNonAllocating[] = {
    {"QueryInterface", {BIG1}, 0, CALL(return T.QueryInterface(n[0], nullptr, reinterpret_cast<void**>(&w->dbl))), 0,
     E_NOINTERFACE},
    {"Queries", {"-" BIG1}, 0,
     CALL(w->intLimb[0] = T.GetHashCode(n[0]); w->intLimb[1] = T.GetByteLength(n[0]);
          w->limb[0] = T.IsEven(n[0]) | T.IsOne(n[0]) << 1 | T.IsPowerOfTwo(n[0]) << 2 | T.IsZero(n[0]) << 3;
          w->limb[1] = uint32_t(T.GetSign(n[0])); w->dblInt = T.GetByteSize(n[0]);
          w->dbl = T.GetLimbs(n[0]) == n[0]->Limbs; return S_OK),
     0},
    {"Comparisons", {"-" BIG1, BIG2}, 0,
     CALL(w->intLimb[0] = T.Compare(n[0], n[1]); w->intLimb[1] = T.CompareU(n[0], n[1]);
          w->limb[0] = T.Equals(n[0], n[1]); w->limb[1] = T.EqualsU(n[0], n[1]); return S_OK),
     0},
    {"WordComparisons", {"-" BIG2}, 0,
     CALL(w->text[0] = char(T.CompareToLimb(n[0], 5)); w->text[1] = char(T.CompareToLimbU(n[0], 5));
          w->text[2] = char(T.CompareToIntLimb(n[0], -5)); w->text[3] = char(T.CompareToIntLimbU(n[0], -5));
          w->text[4] = char(T.CompareToDblLimb(n[0], 5)); w->text[5] = char(T.CompareToDblLimbU(n[0], 5));
          w->text[6] = char(T.CompareToDblIntLimb(n[0], -5)); w->text[7] = char(T.CompareToDblIntLimbU(n[0], -5));
          return S_OK),
     0},
    {"ToLimb", {"0xFFFFFFFF"}, 0, CALL(return T.ToLimb(n[0], &w->limb[0])), 0},
    {"ToIntLimb", {"-0x80000000"}, 0, CALL(return T.ToIntLimb(n[0], &w->intLimb[0])), 0},
    {"ToDblLimb", {"0xFFFFFFFFFFFFFFFF"}, 0, CALL(return T.ToDblLimb(n[0], &w->dbl)), 0},
    {"ToDblIntLimb", {"-0x8000000000000000"}, 0, CALL(return T.ToDblIntLimb(n[0], &w->dblInt)), 0},
    {"ToHex", {"-" BIG1}, 0, CALL(return T.ToHex(n[0], w->text, &w->length, 0)), 0},
    {"ToHexTwosComplement", {"-" BIG1}, 0, CALL(return T.ToHex(n[0], w->text, &w->length, 1)), 0},
    {"ToPByte", {"-" BIG1}, 0, CALL(return T.ToPByte(n[0], w->bytes, &w->byteLength)), 0},
    {"LimbSubU", {"-3"}, 0, CALL(return T.LimbSubU(n[0], 5, &w->limb[0])), 0},
    {"LimbDivModU", {"-2"}, 0, CALL(return T.LimbDivModU(n[0], 7, &w->limb[0], &w->limb[1])), 0},
    {"IntLimbDivMod", {"2"}, 0, CALL(return T.IntLimbDivMod(n[0], -7, &w->intLimb[0], &w->intLimb[1])), 0},
    {"Duplicate", {BIG1}, 1, CALL(return T.Duplicate(n[0], &s[0])), 0},
    {"AbsOfPositive", {BIG1}, 1, CALL(return T.Abs(n[0], &s[0])), 0},
    {"NegateZero", {"0"}, 1, CALL(return T.Negate(n[0], &s[0])), 0},
    {"AddZero", {BIG1, "0"}, 1, CALL(return T.Add(n[0], n[1], &s[0])), 0},
    {"AddToZero", {"0", BIG1}, 1, CALL(return T.AddU(n[0], n[1], &s[0])), 0},
    {"SubItself", {BIG1, "@0"}, 1, CALL(return T.Sub(n[0], n[1], &s[0])), 0},
    {"SubEqual", {BIG1, BIG1}, 1, CALL(return T.Sub(n[0], n[1], &s[0])), 0},
    {"SubURefused", {BIG2, BIG1}, 1, CALL(return T.SubU(n[0], n[1], &s[0])), 0, E_INVALIDARG},
    {"MulByZero", {BIG1, "ZERO"}, 1, CALL(return T.Mul(n[0], n[1], &s[0])), 0},
    {"MulLimbByZero", {BIG1}, 1, CALL(return T.MulLimb(n[0], 0, &s[0])), 0},
    {"DivModSmallDividend", {"-" BIG2, BIG1}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 0},
    {"DivModEqual", {"-" BIG2, BIG2}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 0},
    {"DivModByZero", {BIG1, "0"}, 2, CALL(return T.DivMod(n[0], n[1], &s[0], &s[1])), 0, E_INVALIDARG},
    {"DivModLimbByZero", {BIG1}, 2, CALL(return T.DivModLimb(n[0], 0, &s[0], &s[1])), 0, E_INVALIDARG},
    {"ShlByZero", {BIG1}, 1, CALL(return T.Shl(n[0], 0, &s[0])), 0},
    {"ShlTooFar", {BIG1}, 1, CALL(return T.Shl(n[0], 0xFFFFFFFF, &s[0])), 0, E_TOO_MANY_LIMBS},
    {"ShrOut", {"-" BIG1}, 1, CALL(return T.Shr(n[0], 7 * 32, &s[0])), 0},
    {"PowZero", {BIG1}, 1, CALL(return T.Pow(n[0], 0, &s[0])), 0},
    {"ModPowZeroExponent", {BIG1, "0", "0"}, 1, CALL(return T.ModPow(n[0], n[1], n[2], &s[0])), 0},
    {"GcdWithZero", {"0", BIG1}, 1, CALL(return T.Gcd(n[0], n[1], &s[0])), 0},
    {"SqrtRefused", {"-" BIG1}, 1, CALL(return T.Sqrt(n[0], &s[0])), 0, E_INVALIDARG},
    {"FromPByteZero", {}, 1, CALL(static const uint8_t b[] = {0}; return BigNumberFromPByte(&s[0], b, 1, 0)), 0},
    {"FromPByteMinusOne", {}, 1, CALL(static const uint8_t b[] = {0xFF}; return BigNumberFromPByte(&s[0], b, 1, 1)), 0},
    {"AllocTooLarge", {}, 1, CALL(return BigNumberAlloc(&s[0], -4)), 0, E_TOO_MANY_LIMBS},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Allocating, AllocationFailure, ::testing::ValuesIn(kAllocating), CaseName);
INSTANTIATE_TEST_SUITE_P(NonAllocating, AllocationFailure, ::testing::ValuesIn(kNonAllocating), CaseName);

// A short division builds each result in its slot's old occupant when only
// the slot holds it.  When the block of the other result is refused, the
// occupant it could have taken must come out as it went in: BIG1 by BIG2
// gives a quotient of 5 limbs and a remainder of 3, and one slot at a time
// holds a sole-reference occupant of that room, the other one of another.
TEST(ShortDivisionFailure, LeavesTheOccupantItCouldTakeAlone) {
    const char* fits[2] = {"0x5EED0000000000000000000000000001", "0x5EED00000000000000000002"};
    for (int reusable = 0; reusable < 2; ++reusable) {
        SCOPED_TRACE(reusable == 0 ? "the quotient's occupant fits" : "the remainder's occupant fits");
        const size_t live = fault::LiveBlocks();
        BigNumber* a = Make(BIG1);
        BigNumber* b = Make(BIG2);
        BigNumber* slot[2] = {Make(reusable == 0 ? fits[0] : "0x5EED"), Make(reusable == 1 ? fits[1] : "0x5EED")};
        BigNumber* before[2] = {slot[0], slot[1]};
        const std::string text[2] = {Text(slot[0]), Text(slot[1])};
        fault::FailAllocation(1);
        EXPECT_EQ(T.DivMod(a, b, &slot[0], &slot[1]), E_OUTOFMEMORY);
        fault::FailAllocation(0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(slot[i], before[i]) << "slot " << i;
            EXPECT_EQ(slot[i]->RefCount, 1) << "slot " << i;
            EXPECT_EQ(Text(slot[i]), text[i]) << "slot " << i;
        }
        for (BigNumber* n : {a, b, slot[0], slot[1]}) Drop(n);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

// The figures of the run, for the reliability report.
class Summary : public ::testing::Environment {
public:
    void TearDown() override {
        printf("fault injection: %llu allocation faults injected in %llu calls (%llu survived without the block), "
               "%zu blocks live at exit\n",
               static_cast<unsigned long long>(fault::FaultsInjected()), static_cast<unsigned long long>(callsMade),
               static_cast<unsigned long long>(faultsAbsorbed), fault::LiveBlocks());
    }
};

const auto* const kSummary = ::testing::AddGlobalTestEnvironment(new Summary);

}  // namespace
}  // namespace ostrevan
