// SPDX-License-Identifier: MIT
// The machine-integer constructors and BigNumberAlloc, the lifetime slots,
// the queries, the conversions to machine integers and the sign operations,
// against GMP.
#include "differential.h"

namespace {

using namespace diff;

// A receiver for the queries and conversions: random numbers, and values
// at the edges of the machine word types.
BigNumber* QueryReceiver(Gen& g) {
    if (g.Coin()) return g.Number(g.Size(40));
    Mpz v = g.Coin() ? I64(int64_t(g.Word64())) : U64(g.Word64());
    // One step up or down crosses the limits of a word type: 2^64 - 1 plus 1 is 2^64, the first
    // value too large for an unsigned 64-bit word, and 0 minus 1 is the first negative one. Half
    // the draws stay as they are.
    switch (g.Below(4)) {
        case 0: mpz_add_ui(v, v, 1); break;
        case 1: mpz_sub_ui(v, v, 1); break;
        default: break;
    }
    return g.Build(v);
}

// ---------------------------------------------------------------- constructors

template <class Word, class Construct>
void RunConstructor(const char* name, uint64_t (*draw)(Gen&), int32_t capacity, Construct construct) {
    // Shared by the four machine-integer constructors. Word sets both the width that is passed and
    // whether its top bit counts as a sign; capacity is the number of limbs the new object must
    // have room for.
    Session s(name);
    while (s.More()) {
        Op op(s);
        // The draw comes as 64 bits and is cut to the width of Word, so 0xFFFFFFFF is 4294967295
        // as a Limb and -1 as an IntLimb.
        Word w = Word(draw(op.gen()));
        op.NoteWord("value", uint64_t(w));
        op.Arm(1);
        HRESULT hr = construct(op.slot(0), w);
        Mpz v = std::is_signed_v<Word> ? I64(int64_t(w)) : U64(uint64_t(w));
        Outcome want;
        Expect e = Expect::NewNumber(v, 1);
        // The capacity follows from the constructor, not from the value: a DblLimb of 5 fits one
        // limb and still must come back with room for 3.
        e.capacity = capacity;  // always a fresh number, also for 0, 1 and -1
        want.slots.push_back(std::move(e));
        op.Check(hr, want);
    }
}

// Both return uint64_t so that they match the one draw pointer RunConstructor takes.
uint64_t Draw32(Gen& g) { return g.Word32(); }
uint64_t Draw64(Gen& g) { return g.Word64(); }

TEST(Differential, BigNumberFromLimb) {
    RunConstructor<Limb>("BigNumberFromLimb", Draw32, 1, [](BigNumber** slot, Limb w) {
        return host::Lib().BigNumberFromLimb(slot, w);
    });
}
TEST(Differential, BigNumberFromIntLimb) {
    RunConstructor<IntLimb>("BigNumberFromIntLimb", Draw32, 1, [](BigNumber** slot, IntLimb w) {
        return host::Lib().BigNumberFromIntLimb(slot, w);
    });
}
TEST(Differential, BigNumberFromDblLimb) {
    RunConstructor<DblLimb>("BigNumberFromDblLimb", Draw64, 3, [](BigNumber** slot, DblLimb w) {
        return host::Lib().BigNumberFromDblLimb(slot, w);
    });
}
TEST(Differential, BigNumberFromDblIntLimb) {
    RunConstructor<DblIntLimb>("BigNumberFromDblIntLimb", Draw64, 3, [](BigNumber** slot, DblIntLimb w) {
        return host::Lib().BigNumberFromDblIntLimb(slot, w);
    });
}

TEST(Differential, BigNumberAlloc) {
    Session s("BigNumberAlloc");
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        int32_t size;
        // The size is in bytes and may be any int32_t. The cases favour the places where the
        // answer changes: around the upper limit and around zero.
        switch (g.Below(10)) {
            case 0: size = int32_t(g.Word32()); break;
            // Sizes from 4 * MaxLimbs - 4 to 4 * MaxLimbs + 3: the lower four divide to MaxLimbs -
            // 1 limbs and succeed, the upper four divide to MaxLimbs and are refused.
            case 1: size = 4 * MaxLimbs - 4 + int32_t(g.Below(8)); break;  // either side of the limit
            // From 0 down to -8. Sizes 0 to -3 divide to 0 limbs and must succeed; -4 to -8 divide
            // to -1 or -2 and must be refused.
            case 2: size = -int32_t(g.Below(9)); break;
            default: size = int32_t(g.Below(2000)); break;
        }
        // The sizes caught here all ask for MaxLimbs - 1 limbs, the largest number allowed. Most
        // are moved to the smallest refused size, which needs no such block.
        if (size >= 4 * (MaxLimbs - 1) && size < 4 * MaxLimbs && !g.OneIn(16)) size = 4 * MaxLimbs;  // 16 MB: rarely
        op.NoteWord("size", uint32_t(size));
        op.Arm(1);
        HRESULT hr = host::Lib().BigNumberAlloc(op.slot(0), size);
        uint32_t count = uint32_t(size / 4);  // toward zero; a negative count reads as a huge one
        Outcome want;
        // One unsigned comparison covers both ends: -7 / 4 is -1, which reads as 4294967295 and is
        // over the limit.
        if (count >= uint32_t(MaxLimbs)) {
            want.hr = E_TOO_MANY_LIMBS;
        } else {
            want.slots.push_back(Expect::NewNumber(Mpz(), count));
        }
        op.Check(hr, want);
    }
}

// ---------------------------------------------------------------- lifetime

TEST(Differential, QueryInterface) {
    Session s("QueryInterface");
    static const uint8_t kUnknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.Size(8));
        op.Operand(a, "a");
        uint8_t iid[16];
        for (uint8_t& byte : iid) byte = uint8_t(g.Below(256));
        // The answer must not depend on the identifier: the fixed one, a null pointer and random
        // bytes all expect E_NOINTERFACE.
        const void* id = g.OneIn(4) ? kUnknown : g.OneIn(8) ? nullptr : iid;
        op.Arm(0, 1, int(8 * sizeof(void*)));
        void** object = g.OneIn(8) ? nullptr : op.word<void*>(0);  // it writes nothing through it
        HRESULT hr = a->Methods->QueryInterface(a, id, object);
        op.Check(hr, Outcome::Code(E_NOINTERFACE));
    }
}

// AddRef and Release as a host uses them: raise the count a few times,
// give the references back; constants stay at -1.
void RunCounting(const char* name, bool checkAddRef) {
    // Both tests run the same calls, since neither count can be tested without the other;
    // checkAddRef picks whose return values are reported.
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.Size(8));
        op.Operand(a, "a");
        op.Arm(0);
        bool constant = host::IsSharedConstant(a);
        // Read before the first AddRef, as every expected count is relative to it. With start 1
        // and times 3, AddRef must give 2, 3, 4 and Release then 3, 2, 1.
        int32_t start = a->RefCount;
        int times = 1 + int(g.Below(4));
        std::string p;
        for (int i = 1; i <= times; ++i) {
            int32_t got = a->Methods->AddRef(a), want = constant ? -1 : start + i;
            if (checkAddRef && got != want)
                p += "\n  AddRef " + std::to_string(i) + " gave " + std::to_string(got) + ", expected " +
                     std::to_string(want);
        }
        // Counts down to i = 0, so the operand ends with the count it started with and its
        // remaining references stay valid.
        for (int i = times - 1; i >= 0; --i) {
            int32_t got = a->Methods->Release(a), want = constant ? -1 : start + i;
            if (!checkAddRef && got != want)
                p += "\n  Release gave " + std::to_string(got) + ", expected " + std::to_string(want);
        }
        if (!checkAddRef && !constant) {  // the last reference: count 0, the block freed
            // A separate object of the same value, because a is still the operand of op. After
            // this Release, last must not be touched again.
            BigNumber* last = g.Build(ValueOf(a));
            int32_t got = last->Methods->Release(last);
            if (got != 0) p += "\n  the last Release gave " + std::to_string(got) + ", expected 0";
        }
        op.CheckCalm(p);
    }
}

TEST(Differential, AddRef) { RunCounting("AddRef", true); }
TEST(Differential, Release) { RunCounting("Release", false); }

// ---------------------------------------------------------------- queries

// Jenkins' one-at-a-time hash over the magnitude bytes, negated for a
// negative number.
int32_t Hash(mpz_srcptr v) {
    // Zero filled with one byte to spare, so bytes[0] can be read as 0 when mpz_export writes
    // nothing for zero.
    std::vector<uint8_t> bytes(mpz_sizeinbase(v, 256) + 1, 0);
    size_t count = 0;
    // Least significant byte first, one byte per word. mpz_export ignores the sign, which is put
    // in at the end.
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, v);
    if (count == 0) count = 1;  // zero hashes one byte 0
    uint32_t h = 0;
    for (size_t i = 0; i < count; ++i) {
        h += bytes[i];
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    // Negated as uint32_t, where it wraps; negating an int32_t would overflow for 0x80000000.
    return int32_t(mpz_sgn(v) < 0 ? 0 - h : h);
}

// Bytes of the magnitude, without the sign: 255 takes 1, 256 and -256 take 2, and zero counts as
// 1.
int32_t ByteCount(mpz_srcptr v) { return int32_t(mpz_sgn(v) == 0 ? 1 : mpz_sizeinbase(v, 256)); }

// The sign is tested first, so -4 is not a power of two; 1 is, as 2^0.
bool IsPowerOfTwo(mpz_srcptr v) { return mpz_sgn(v) > 0 && mpz_popcount(v) == 1; }

// The model gets the object as well as its value, because GetLimbs is judged by an address. Both
// answers are widened to int64_t for one comparison.
template <class Answer, class Query>
void RunQuery(const char* name, Query query, int64_t (*model)(const BigNumber*, mpz_srcptr)) {
    Session s(name);
    while (s.More()) {
        Op op(s);
        BigNumber* a = QueryReceiver(op.gen());
        op.Operand(a, "a");
        op.Arm(0);
        Answer got = query(a);
        op.CheckAnswer(int64_t(got), model(a, ValueOf(a)), name);
    }
}

// Name serves as test name, label and method. Model is an expression over n and v, pasted into a
// lambda that captures nothing, so it converts to the plain function pointer RunQuery takes; the
// void casts quiet warnings where n or v goes unused.
#define DIFF_QUERY(Name, Type, Model)                                                                \
    TEST(Differential, Name) {                                                                       \
        RunQuery<Type>(#Name, [](BigNumber* a) { return a->Methods->Name(a); },                      \
                       [](const BigNumber* n, mpz_srcptr v) -> int64_t { (void)n; (void)v; return Model; }); \
    }

DIFF_QUERY(GetHashCode, int32_t, Hash(v))
DIFF_QUERY(GetByteLength, int32_t, ByteCount(v))
DIFF_QUERY(GetByteSize, int32_t, ByteCount(v))
DIFF_QUERY(IsEven, OstrevanBool, mpz_even_p(v) ? 1 : 0)
DIFF_QUERY(IsOne, OstrevanBool, mpz_cmp_ui(v, 1) == 0)
DIFF_QUERY(IsPowerOfTwo, OstrevanBool, IsPowerOfTwo(v))
DIFF_QUERY(IsZero, OstrevanBool, mpz_sgn(v) == 0)
DIFF_QUERY(GetSign, int32_t, mpz_sgn(v))

TEST(Differential, GetLimbs) {
    // Written out because the pointer needs a cast to an integer. The result must be the address
    // of the object's own first limb, so a copy of the limbs would fail.
    RunQuery<int64_t>(
        "GetLimbs", [](BigNumber* a) { return int64_t(reinterpret_cast<uintptr_t>(a->Methods->GetLimbs(a))); },
        [](const BigNumber* n, mpz_srcptr) { return int64_t(reinterpret_cast<uintptr_t>(&n->Limbs[0])); });
}

// ---------------------------------------------------------------- conversions

template <class Word>
void RunConversion(const char* name, HRESULT(OSTREVAN_CALL* BigNumberMethods::*slot)(BigNumber*, Word*),
                   bool (*fits)(mpz_srcptr)) {
    Session s(name);
    while (s.More()) {
        Op op(s);
        BigNumber* a = QueryReceiver(op.gen());
        op.Operand(a, "a");
        op.Arm(0, 1, int(8 * sizeof(Word)));
        HRESULT hr = (a->Methods->*slot)(a, op.word<Word>(0));
        Mpz v = ValueOf(a);
        Outcome want;
        // The range of Word alone decides: 4294967295 passes ToLimb but is E_INVALIDARG for
        // ToIntLimb, and -1 the other way round.
        if (fits(v)) {
            want.words.push_back(Bits64(v));
        } else {
            want.hr = E_INVALIDARG;
        }
        op.Check(hr, want);
    }
}

TEST(Differential, ToLimb) { RunConversion<Limb>("ToLimb", &BigNumberMethods::ToLimb, FitsU32); }
TEST(Differential, ToIntLimb) { RunConversion<IntLimb>("ToIntLimb", &BigNumberMethods::ToIntLimb, FitsI32); }
TEST(Differential, ToDblLimb) { RunConversion<DblLimb>("ToDblLimb", &BigNumberMethods::ToDblLimb, FitsU64); }
TEST(Differential, ToDblIntLimb) {
    RunConversion<DblIntLimb>("ToDblIntLimb", &BigNumberMethods::ToDblIntLimb, FitsI64);
}

// ---------------------------------------------------------------- sign operations

using UnarySlot = HRESULT(OSTREVAN_CALL*)(BigNumber*, BigNumber**);

void RunUnary(const char* name, UnarySlot BigNumberMethods::*slot, MObj (*model)(Model&, const MObj&)) {
    {
        // One call on a small number before the session, so that a slot that is only a stub skips
        // the test. The braces end these objects before the random operations begin.
        host::Held a(host::MakeNumber(-5)), r;
        DIFF_SKIP_IF_STUB(name, (a->Methods->*slot)(a.get(), r.slot()));
    }
    Session s(name);
    while (s.More()) {
        Op op(s);
        Gen& g = op.gen();
        BigNumber* a = g.Number(g.Size(100));
        op.Operand(a, "a");
        op.Arm(1);
        HRESULT hr = (a->Methods->*slot)(a, op.slot(0));
        Model m;
        // S_OK is expected for every operand; the three operations have no input they may refuse.
        op.Check(hr, OneSlot(S_OK, model(m, Model::FromOperand(op, 0))));
    }
}

// The model returns the operand's own MObj unchanged, so value and sign must both survive.
TEST(Differential, Duplicate) {
    RunUnary("Duplicate", &BigNumberMethods::Duplicate, [](Model&, const MObj& a) { return a; });
}
TEST(Differential, Abs) {
    RunUnary("Abs", &BigNumberMethods::Abs, [](Model& m, const MObj& a) { return m.Abs(a); });
}
TEST(Differential, Negate) {
    RunUnary("Negate", &BigNumberMethods::Negate, [](Model& m, const MObj& a) { return m.Negate(a); });
}

}  // namespace
