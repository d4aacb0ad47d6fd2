// SPDX-License-Identifier: MIT
// Methods with two or three result slots, called with slots that coincide or
// that hold the operands.  A slot passed for several results must end with
// what the method stores in it last (DivMod: the remainder, except for equal
// magnitudes, where the quotient comes last; EGcd: g, x, y in that order);
// every object keeps one reference per slot that holds it, and nothing is
// released while a slot still needs it.
//
// The expectation comes from the same call with separate empty slots: each
// result is an operand itself, a shared constant or a new number of some
// value, and an aliased call must give the same for the result that its
// slot takes last.  Every shortcut of each method is among the cases.
#include <gmp.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

namespace {

using host::Held;

struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    ~Mpz() { mpz_clear(z); }
};

// Calls the method with operands a, b (DivModLimb reads a word from b) and
// its result slots, which may coincide.
using Call = std::function<HRESULT(BigNumber* a, BigNumber* b, BigNumber** const* slots)>;

struct Result {
    BigNumber* object = nullptr;  // the operand or constant itself, or the new number
    bool isNew = false;
};

// Which slot takes each result (indices into the physical slots), and what
// each physical slot holds before the call.
enum class Occupant { Null, Sentinel, A, B };
const char* Name(Occupant o) {
    switch (o) {
        case Occupant::Null: return "null";
        case Occupant::Sentinel: return "sentinel";
        case Occupant::A: return "a";
        default: return "b";
    }
}

// Every way of sending `results` results into slots (first use of a slot
// in order, so each sharing pattern once), with every occupant in each slot.
struct Pattern {
    std::vector<int> slotOf;
    std::vector<Occupant> occupants;
    std::string Describe() const {
        std::string s = "slots";
        for (int p : slotOf) s += " " + std::to_string(p);
        s += ", holding";
        for (Occupant o : occupants) s += std::string(" ") + Name(o);
        return s;
    }
};

std::vector<Pattern> Patterns(int results, bool withB) {
    std::vector<std::vector<int>> maps;
    std::vector<int> map(size_t(results), 0);
    std::function<void(int, int)> grow = [&](int i, int used) {
        if (i == results) {
            maps.push_back(map);
            return;
        }
        for (int p = 0; p <= used && p < results; ++p) {
            map[size_t(i)] = p;
            grow(i + 1, p == used ? used + 1 : used);
        }
    };
    grow(0, 0);
    const std::vector<Occupant> kinds = withB ? std::vector<Occupant>{Occupant::Null, Occupant::Sentinel, Occupant::A,
                                                                      Occupant::B}
                                              : std::vector<Occupant>{Occupant::Null, Occupant::Sentinel, Occupant::A};
    std::vector<Pattern> patterns;
    for (const std::vector<int>& m : maps) {
        int slots = 0;
        for (int p : m) slots = std::max(slots, p + 1);
        size_t combinations = 1;
        for (int i = 0; i < slots; ++i) combinations *= kinds.size();
        for (size_t c = 0; c < combinations; ++c) {
            Pattern pattern{m, {}};
            for (size_t i = 0, k = c; i < size_t(slots); ++i, k /= kinds.size())
                pattern.occupants.push_back(kinds[k % kinds.size()]);
            patterns.push_back(pattern);
        }
    }
    return patterns;
}

// The call with one empty slot per result: what each result is.
std::vector<Result> Baseline(const Call& call, BigNumber* a, BigNumber* b, int results, HRESULT* hr) {
    std::vector<BigNumber*> slots(size_t(results), nullptr);
    std::vector<BigNumber**> pointers;
    for (BigNumber*& s : slots) pointers.push_back(&s);
    *hr = call(a, b, pointers.data());
    std::vector<Result> out;
    for (BigNumber* s : slots) {
        Result r;
        r.object = s;
        r.isNew = s != nullptr && s != a && s != b && !host::IsSharedConstant(s);
        out.push_back(r);
    }
    return out;
}

int32_t CountOf(const BigNumber* n) { return n->RefCount; }

// One aliased call, checked against the baseline; `order` lists the results
// in the order the method stores them.
void CheckAliased(const Call& call, BigNumber* a, BigNumber* b, const Pattern& pattern,
                  const std::vector<Result>& want, HRESULT wantCode, const std::vector<int>& order) {
    SCOPED_TRACE(pattern.Describe());
    Held sentinel(host::MakeNumber(0x5E17E1));
    std::vector<BigNumber*> slots;
    for (Occupant o : pattern.occupants) {
        BigNumber* n = o == Occupant::Null ? nullptr : o == Occupant::Sentinel ? sentinel.get() : o == Occupant::A ? a : b;
        if (n != nullptr) n->Methods->AddRef(n);
        slots.push_back(n);
    }
    const std::vector<BigNumber*> before = slots;
    std::vector<BigNumber*> tracked = {a, b, sentinel.get()};
    std::vector<int32_t> counts;
    for (BigNumber* t : tracked) counts.push_back(t != nullptr ? CountOf(t) : 0);
    std::vector<BigNumber**> pointers;
    for (int p : pattern.slotOf) pointers.push_back(&slots[size_t(p)]);

    HRESULT hr = call(a, b, pointers.data());
    EXPECT_EQ(hr, wantCode);
    if (hr != S_OK) {
        EXPECT_EQ(slots, before) << "a slot changed on failure";
    } else {
        // the result that each slot takes last
        std::vector<int> last(slots.size(), -1);
        for (int i : order) last[size_t(pattern.slotOf[size_t(i)])] = i;
        for (size_t p = 0; p < slots.size(); ++p) {
            const Result& w = want[size_t(last[p])];
            BigNumber* got = slots[p];
            ASSERT_NE(got, nullptr) << "slot " << p << " is null";
            EXPECT_TRUE(host::IsValidNumber(got)) << "slot " << p;
            if (!w.isNew) {
                EXPECT_EQ(got, w.object) << "slot " << p << " holds " << host::Describe(got) << ", not result "
                                         << last[p] << " " << host::Describe(w.object);
                continue;
            }
            bool fresh = got != a && got != b && got != sentinel.get() && !host::IsSharedConstant(got);
            EXPECT_TRUE(fresh) << "slot " << p << " holds " << host::Describe(got) << ", not a new number";
            if (!fresh) continue;
            EXPECT_EQ(got->RefCount, 1) << "slot " << p;
            Mpz wantValue, gotValue;
            host::ToMpz(w.object, wantValue.z);
            host::ToMpz(got, gotValue.z);
            EXPECT_EQ(mpz_cmp(gotValue.z, wantValue.z), 0)
                << "slot " << p << ": " << host::Describe(got) << ", expected " << host::Describe(w.object);
        }
    }
    // one reference per slot that holds an object, before and after
    for (size_t t = 0; t < tracked.size(); ++t) {
        if (tracked[t] == nullptr || host::IsSharedConstant(tracked[t])) continue;
        int32_t expected = counts[t];
        for (size_t p = 0; p < slots.size(); ++p) expected += (slots[p] == tracked[t]) - (before[p] == tracked[t]);
        EXPECT_EQ(CountOf(tracked[t]), expected) << (t == 0 ? "a" : t == 1 ? "b" : "sentinel") << "'s count";
    }
    for (BigNumber* s : slots) host::Drop(s);
}

// Runs every pattern of a method on one pair of operands; the test holds a
// reference of its own to each, so that the counts tell every release.
void CheckEveryPattern(const Call& call, BigNumber* a, BigNumber* b, int results, const std::vector<int>& order) {
    HRESULT code;
    std::vector<Result> want = Baseline(call, a, b, results, &code);
    for (const Pattern& pattern : Patterns(results, b != nullptr && b != a))
        CheckAliased(call, a, b, pattern, want, code, order);
    for (const Result& r : want) host::Drop(r.object);
}

Mpz ValueOf(const BigNumber* n) {
    Mpz v;
    host::ToMpz(n, v.z);
    return v;
}

// Operands for the divisions: a zero dividend, |a| < |b| (one and several
// limbs), equal magnitudes (two objects, one object, signs differing), a
// divisor of 1 or -1, a one-limb divisor, a longer divisor, exact divisions
// (a new zero remainder) and a zero divisor; each in every sign.
const char* const kDivisionCases[][2] = {
    {"0", "7"},
    {"3", "7"},
    {"0x123456789ABCDEF01", "0x100000000000000000000000"},
    {"5", "5"},
    {"0x10000000000000000", "0x10000000000000000"},
    {"5", "1"},
    {"0x10000000000000003", "1"},
    {"1", "1"},
    {"17", "5"},
    {"0x100000000", "3"},
    {"0x1000000000000000000000005", "0x10000000000000001"},
    {"0x10000000000000000", "0x100000000"},
    {"0x1F", "0"},
};

// Runs check on the two values in each of their four sign combinations.
void ForEachSign(const char* first, const char* second, const std::function<void(BigNumber*, BigNumber*)>& check) {
    for (int signs = 0; signs < 4; ++signs) {
        Mpz x, y;
        mpz_set_str(x.z, first, 0);
        mpz_set_str(y.z, second, 0);
        if (signs & 1) mpz_neg(x.z, x.z);
        if (signs & 2) mpz_neg(y.z, y.z);
        Held a(host::FromMpz(x.z)), b(host::FromMpz(y.z));
        SCOPED_TRACE(host::Describe(a.get()) + ", " + host::Describe(b.get()));
        check(a.get(), b.get());
    }
}

// DivMod's order of stores: the remainder first for equal magnitudes, else
// the quotient first.
std::vector<int> DivisionOrder(const BigNumber* a, const BigNumber* b) {
    return mpz_sgn(ValueOf(b).z) != 0 && mpz_cmpabs(ValueOf(a).z, ValueOf(b).z) == 0 ? std::vector<int>{1, 0}
                                                                                   : std::vector<int>{0, 1};
}

TEST(ResultSlotAliasing, DivModAndDivModU) {
    for (auto slot : {&BigNumberMethods::DivMod, &BigNumberMethods::DivModU}) {
        SCOPED_TRACE(slot == &BigNumberMethods::DivMod ? "DivMod" : "DivModU");
        Call call = [slot](BigNumber* a, BigNumber* b, BigNumber** const* s) {
            return (a->Methods->*slot)(a, b, s[0], s[1]);
        };
        auto check = [&](BigNumber* a, BigNumber* b) { CheckEveryPattern(call, a, b, 2, DivisionOrder(a, b)); };
        for (const auto& c : kDivisionCases) ForEachSign(c[0], c[1], check);
        Held same(host::FromDecimal("-0x10000000000000005"));  // a number divided by itself
        SCOPED_TRACE("one object on both sides");
        check(same.get(), same.get());
    }
}

TEST(ResultSlotAliasing, DivModLimb) {
    const char* const receivers[] = {"0", "3", "7", "-7", "0x10000000000000003", "-0x123456789ABCDEF0123456789"};
    const Limb words[] = {0, 1, 2, 7, 0xFFFFFFFF};
    for (const char* text : receivers) {
        for (Limb w : words) {
            Held a(host::FromDecimal(text));
            SCOPED_TRACE(std::string(text) + " by " + std::to_string(w));
            Call call = [w](BigNumber* x, BigNumber*, BigNumber** const* s) {
                return x->Methods->DivModLimb(x, w, s[0], s[1]);
            };
            CheckEveryPattern(call, a.get(), nullptr, 2, {0, 1});
        }
    }
}

// g, x, y are stored in this order.  Cases: a zero on either side or both,
// equal magnitudes, |a| < |b| and |a| > |b| with one-limb, two-limb and long
// operands (the walk by the kernel), every sign.
TEST(ResultSlotAliasing, EGcd) {
    const char* const cases[][2] = {
        {"0", "5"}, {"5", "0"}, {"0", "0"}, {"5", "5"}, {"12", "18"}, {"240", "46"}, {"3", "7"},
        {"0x1000000000000000F", "0x30000000000000001"},
        {"0x123456789ABCDEF0123456789ABCDEF0123456789", "0x1000000000000000000000000000000001"},
    };
    Call call = [](BigNumber* a, BigNumber* b, BigNumber** const* s) { return a->Methods->EGcd(a, b, s[0], s[1], s[2]); };
    for (const auto& c : cases)
        ForEachSign(c[0], c[1], [&](BigNumber* a, BigNumber* b) { CheckEveryPattern(call, a, b, 3, {0, 1, 2}); });
    Held same(host::FromDecimal("-77"));
    SCOPED_TRACE("one object on both sides");
    CheckEveryPattern(call, same.get(), same.get(), 3, {0, 1, 2});
}

// The two word results of a word divided by a number: one pointer for both
// ends with the remainder, which is written last.
TEST(ResultSlotAliasing, WordQuotientAndRemainderInOneWord) {
    const struct {
        const char* receiver;
        int32_t word;
    } cases[] = {{"7", 100}, {"-7", 100}, {"7", -100}, {"0x100000000", 5}, {"3", 0}, {"1", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.receiver) + ", " + std::to_string(c.word));
        Held a(host::FromDecimal(c.receiver));
        Mpz n, w, q, r;
        host::ToMpz(a.get(), n.z);
        mpz_abs(n.z, n.z);
        mpz_set_ui(w.z, Limb(c.word));
        mpz_tdiv_qr(q.z, r.z, w.z, n.z);
        Limb both = 0xA5A5A5A5u;
        ASSERT_EQ(a->Methods->LimbDivModU(a.get(), Limb(c.word), &both, &both), S_OK);
        EXPECT_EQ(mpz_cmp_ui(r.z, both), 0) << "LimbDivModU left " << both;
        mpz_set_si(w.z, c.word);
        host::ToMpz(a.get(), n.z);
        mpz_tdiv_qr(q.z, r.z, w.z, n.z);
        IntLimb one = IntLimb(0xA5A5A5A5u);
        ASSERT_EQ(a->Methods->IntLimbDivMod(a.get(), c.word, &one, &one), S_OK);
        EXPECT_EQ(mpz_cmp_si(r.z, one), 0) << "IntLimbDivMod left " << one;
    }
}

// The call the fault was found with: the dividend held only by the one slot
// passed for both results.
TEST(ResultSlotAliasing, ADividendHeldOnlyByTheSharedSlotComesBackInIt) {
    for (auto slot : {&BigNumberMethods::DivMod, &BigNumberMethods::DivModU}) {
        BigNumber* a = host::MakeNumber(3);
        Held b(host::MakeNumber(7));
        BigNumber* s = a;
        ASSERT_EQ((a->Methods->*slot)(a, b.get(), &s, &s), S_OK);
        Held held(s);
        EXPECT_EQ(s, a);
        EXPECT_EQ(s->RefCount, 1);
        EXPECT_TRUE(host::HasValue(s, 3));
    }
}

}  // namespace
