// SPDX-License-Identifier: MIT
// Several threads reading the same numbers at once.
//
// Numbers never change after they are built, so any number of threads may
// read, compare, print and compute from one number at the same time, each
// into result slots of its own.  Only the count is off limits: AddRef and
// Release are plain updates, so no two threads may change the count of one
// number at once.  The threads here therefore call on the shared numbers only
// what leaves their counts alone: every shared number is non-zero and a
// distinct object (so Add, Sub and the divisions never hand an operand back),
// Abs is asked only of negative numbers, the divisions only of dividends at
// least as large as their divisors, and the shifts never by 0.  Pow, Gcd,
// EGcd, ModPow and ModInverse take references to their operands by design;
// the threads run them on private copies built from the shared numbers'
// bytes.
//
// The main thread first runs every operation on every pair alone and keeps
// what it printed; then the threads run them all together, each starting at
// a different pair, and must print exactly the same.  Under ThreadSanitizer
// a write by the library to anything shared shows up as a race report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "random_operands.h"

namespace {

using host::Held;
using host::Lib;

constexpr int kThreads = 8;
constexpr int kRounds = 2;

// Prints a call's code and the numbers it stored, then drops them.
void Put(std::string& out, int64_t value) { out += std::to_string(value) + ";"; }
void Put(std::string& out, Held& result) {
    if (result.get() == nullptr) {
        out += "none;";
        return;
    }
    ::testing::AssertionResult valid = host::IsValidNumber(result.get());
    out += host::Describe(result.get()) + (valid ? ";" : " invalid;");
    host::Drop(result.release());
}

int Order(int32_t order) { return (order > 0) - (order < 0); }

// A private number equal to a shared one, built from its bytes.
BigNumber* PrivateCopy(BigNumber* shared) {
    uint32_t count = 0;
    shared->Methods->ToPByte(shared, nullptr, &count);
    std::vector<uint8_t> bytes(count);
    shared->Methods->ToPByte(shared, bytes.data(), &count);
    BigNumber* copy = nullptr;
    Lib().BigNumberFromPByte(&copy, bytes.data(), int32_t(count), 1);
    return copy;
}

using Operation = std::function<void(BigNumber* a, BigNumber* b, std::string& out)>;

std::vector<Operation> Operations() {
    std::vector<Operation> ops;
    // Comparisons and queries.
    ops.push_back([](BigNumber* a, BigNumber* b, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        Put(out, Order(m->Compare(a, b)));
        Put(out, Order(m->CompareU(a, b)));
        Put(out, m->Equals(a, b) & 1);
        Put(out, m->EqualsU(a, b) & 1);
        Put(out, m->GetHashCode(a));
        Put(out, m->GetByteLength(a));
        Put(out, m->GetByteSize(a));
        Put(out, m->GetLimbs(a) == a->Limbs);
        Put(out, (m->IsEven(a) & 1) | (m->IsOne(a) & 1) << 1 | (m->IsPowerOfTwo(a) & 1) << 2 | (m->IsZero(a) & 1) << 3);
        Put(out, m->GetSign(a));
        Limb w = b->Limbs[0];
        Put(out, Order(m->CompareToLimb(a, w)));
        Put(out, Order(m->CompareToLimbU(a, w)));
        Put(out, Order(m->CompareToIntLimb(a, IntLimb(w))));
        Put(out, Order(m->CompareToIntLimbU(a, IntLimb(w))));
        DblLimb d = DblLimb(w) << 32 | b->Limbs[b->Used - 1];
        Put(out, Order(m->CompareToDblLimb(a, d)));
        Put(out, Order(m->CompareToDblLimbU(a, d)));
        Put(out, Order(m->CompareToDblIntLimb(a, DblIntLimb(d))));
        Put(out, Order(m->CompareToDblIntLimbU(a, DblIntLimb(d))));
    });
    // Conversions and writers.
    ops.push_back([](BigNumber* a, BigNumber*, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        Limb l = 0;
        IntLimb i = 0;
        DblLimb d = 0;
        DblIntLimb di = 0;
        Put(out, m->ToLimb(a, &l));
        Put(out, m->ToIntLimb(a, &i));
        Put(out, m->ToDblLimb(a, &d));
        Put(out, m->ToDblIntLimb(a, &di));
        Put(out, int64_t(l) ^ int64_t(i) ^ int64_t(d) ^ di);
        char text[512];
        for (int form = 0; form < 3; ++form) {
            int32_t length = 0;
            HRESULT sized = form == 0 ? m->ToDec(a, nullptr, &length) : m->ToHex(a, nullptr, &length, form - 1);
            Put(out, sized);
            length = int32_t(sizeof text);
            HRESULT hr = form == 0 ? m->ToDec(a, text, &length) : m->ToHex(a, text, &length, form - 1);
            Put(out, hr);
            out.append(text, size_t(hr == S_OK ? length : 0));
            out += ";";
        }
        uint8_t bytes[256];
        uint32_t count = sizeof bytes;
        Put(out, m->ToPByte(a, bytes, &count));
        for (uint32_t k = 0; k < count && k < sizeof bytes; ++k) out += char('a' + (bytes[k] & 15)), out += char('a' + (bytes[k] >> 4));
        out += ";";
    });
    // Two-number arithmetic and bit operations.
    ops.push_back([](BigNumber* a, BigNumber* b, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        using Binary = HRESULT(OSTREVAN_CALL*)(BigNumber*, BigNumber*, BigNumber**);
        const Binary binaries[] = {m->Add, m->AddU, m->Sub, m->SubU, m->Mul, m->MulU,
                                   m->And, m->AndU, m->Or, m->OrU, m->Xor};
        for (Binary f : binaries) {
            Held r;
            Put(out, f(a, b, r.slot()));
            Put(out, r);
        }
        Held r;
        Put(out, m->Add(a, a, r.slot()));  // the same object on both sides
        Put(out, r);
        if (m->CompareU(a, b) >= 0) {  // no small dividend: nothing handed back
            Held q, rem;
            Put(out, m->DivMod(a, b, q.slot(), rem.slot()));
            Put(out, q);
            Put(out, rem);
            Put(out, m->DivModU(a, b, q.slot(), rem.slot()));
            Put(out, q);
            Put(out, rem);
        }
    });
    // One number: shifts, signs, the root.
    ops.push_back([](BigNumber* a, BigNumber* b, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        Limb bits = 1 + b->Limbs[0] % 100;
        Held r;
        Put(out, m->Shl(a, bits, r.slot()));
        Put(out, r);
        Put(out, m->Shr(a, bits, r.slot()));
        Put(out, r);
        Put(out, m->Negate(a, r.slot()));
        Put(out, r);
        if (a->Sign < 0) {
            Put(out, m->Abs(a, r.slot()));
            Put(out, r);
        }
        Put(out, m->Sqrt(a, r.slot()));
        Put(out, r);
    });
    // Machine words, taken from the other number.
    ops.push_back([](BigNumber* a, BigNumber* b, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        Limb w = b->Limbs[0];
        IntLimb iw = b->Sign < 0 ? -IntLimb(w & 0x7FFFFFFF) : IntLimb(w & 0x7FFFFFFF);
        using WordOp = HRESULT(OSTREVAN_CALL*)(BigNumber*, Limb, BigNumber**);
        using IntWordOp = HRESULT(OSTREVAN_CALL*)(BigNumber*, IntLimb, BigNumber**);
        for (WordOp f : {m->AddLimb, m->AddLimbU, m->SubLimb, m->LimbSub, m->SubLimbU, m->MulLimb, m->MulLimbU}) {
            Held r;
            Put(out, f(a, w, r.slot()));
            Put(out, r);
        }
        for (IntWordOp f : {m->AddIntLimb, m->SubIntLimb, m->IntLimbSub, m->MulIntLimb}) {
            Held r;
            Put(out, f(a, iw, r.slot()));
            Put(out, r);
        }
        Held q, rem;
        Limb lq = 0, lr = 0;
        IntLimb iq = 0, ir = 0;
        Put(out, m->DivModLimb(a, w, q.slot(), rem.slot()));
        Put(out, q);
        Put(out, rem);
        Put(out, m->LimbDivMod(a, w, q.slot(), &lr));
        Put(out, q);
        Put(out, m->DivModLimbU(a, w, q.slot(), &lr));
        Put(out, q);
        Put(out, m->DivModIntLimb(a, iw, q.slot(), &ir));
        Put(out, q);
        Put(out, m->LimbSubU(a, w, &lq));
        Put(out, m->LimbDivModU(a, w, &lq, &lr));
        Put(out, m->IntLimbDivMod(a, iw, &iq, &ir));
        Put(out, int64_t(lq) ^ int64_t(lr) << 1 ^ int64_t(iq) << 2 ^ int64_t(ir) << 3);
    });
    // Readers: numbers rebuilt from the shared numbers' own text.
    ops.push_back([](BigNumber* a, BigNumber*, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        char text[520] = "-";
        int32_t length = int32_t(sizeof text - 1);
        m->ToDec(a, text + 1, &length);
        int32_t sign = a->Sign < 0 ? 1 : 0;
        Held r;
        Put(out, Lib().BigNumberFromPChar(r.slot(), text + 1 - sign, length + sign, 1, 1, 0));
        Put(out, m->Equals(a, r.get()) & 1);
        Held copy(PrivateCopy(a));
        Put(out, m->Equals(a, copy.get()) & 1);
    });
    // Methods that take references to their operands: on private copies.
    ops.push_back([](BigNumber* a, BigNumber* b, std::string& out) {
        const BigNumberMethods* m = a->Methods;
        Held pa(PrivateCopy(a)), pb(PrivateCopy(b));
        Held r, x, y;
        Put(out, m->Pow(pa.get(), 3, r.slot()));
        Put(out, r);
        Put(out, m->PowU(pa.get(), 2, r.slot()));
        Put(out, r);
        Put(out, m->Gcd(pa.get(), pb.get(), r.slot()));
        Put(out, r);
        Put(out, m->EGcd(pa.get(), pb.get(), r.slot(), x.slot(), y.slot()));
        Put(out, r);
        Put(out, x);
        Put(out, y);
        Held exponent;
        Lib().BigNumberFromLimb(exponent.slot(), b->Limbs[0]);
        Put(out, m->ModPow(pa.get(), exponent.get(), pb.get(), r.slot()));
        Put(out, r);
        Put(out, m->ModInverse(pa.get(), pb.get(), r.slot()));
        Put(out, r);
    });
    return ops;
}

class SharedNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        host::OperandSource src;
        seed_ = src.Replay();
        for (int i = 0; i < 10; ++i) {
            uint32_t length = i < 4 ? 1 + uint32_t(i) / 2 : src.Length(12);
            BigNumber* n = host::MakeNumber(src.Magnitude(length), src.Coin());
            numbers_.push_back(n);
        }
        // The shared constants one and minus one, as a host obtains them.
        BigNumber* x = numbers_[5];
        Held q, r, negated;
        ASSERT_EQ(x->Methods->Negate(x, negated.slot()), S_OK);
        ASSERT_EQ(x->Methods->DivMod(x, x, q.slot(), r.slot()), S_OK);
        ASSERT_TRUE(host::IsSharedConstant(q.get()));
        numbers_.push_back(q.release());
        ASSERT_EQ(x->Methods->DivMod(x, negated.get(), q.slot(), r.slot()), S_OK);
        ASSERT_TRUE(host::IsSharedConstant(q.get()));
        numbers_.push_back(q.release());
    }

    void TearDown() override {
        for (BigNumber* n : numbers_) host::Drop(n);
    }

    // What every operation prints for pair p, where pairs run over all
    // ordered pairs of the shared numbers.
    void Run(const std::vector<Operation>& ops, size_t pair, std::string& out) const {
        size_t count = numbers_.size();
        BigNumber* a = numbers_[pair / count % count];
        BigNumber* b = numbers_[pair % count];
        for (const Operation& op : ops) op(a, b, out);
    }

    size_t Pairs() const { return numbers_.size() * numbers_.size(); }

    std::string seed_;
    std::vector<BigNumber*> numbers_;
};

TEST_F(SharedNumbers, ThreadsReadingComparingPrintingAndComputingAgreeWithOneThreadAlone) {
    SCOPED_TRACE(seed_);
    const std::vector<Operation> ops = Operations();
    std::vector<std::string> expected(Pairs());
    for (size_t p = 0; p < Pairs(); ++p) Run(ops, p, expected[p]);

    std::vector<int32_t> counts;
    for (BigNumber* n : numbers_) counts.push_back(n->RefCount);

    std::vector<std::vector<std::string>> failures(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < Pairs(); ++i) {
                    size_t p = (i + size_t(t) * 17 + size_t(round) * 5) % Pairs();
                    std::string got;
                    Run(ops, p, got);
                    if (got != expected[p] && failures[t].size() < 3)
                        failures[t].push_back("pair " + std::to_string(p) + ": alone " + expected[p] + "\n  in thread " +
                                              std::to_string(t) + ": " + got);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (const std::string& f : failures[t]) ADD_FAILURE() << f;
    for (size_t i = 0; i < numbers_.size(); ++i) {
        EXPECT_EQ(numbers_[i]->RefCount, counts[i]) << "count of shared number " << host::Describe(numbers_[i]);
        EXPECT_TRUE(host::IsValidNumber(numbers_[i]));
    }
}

// Threads building and dropping numbers of their own all at once: the heap
// and the readers share nothing between calls.
TEST(PrivateNumbers, ThreadsBuildingAndReleasingTheirOwnNumbersAtOnce) {
    std::vector<int> wrong(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 400; ++i) {
                std::string digits = std::to_string(t + 1) + std::string(size_t(1 + i % 40), char('0' + i % 10));
                Held n, square, root;
                if (Lib().BigNumberFromPChar(n.slot(), digits.data(), int32_t(digits.size()), 1, 0, 0) != S_OK) {
                    ++wrong[t];
                    continue;
                }
                n->Methods->Mul(n.get(), n.get(), square.slot());
                square->Methods->Sqrt(square.get(), root.slot());
                if (!(root->Methods->Equals(root.get(), n.get()) & 1)) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
