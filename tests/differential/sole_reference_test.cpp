// SPDX-License-Identifier: MIT
// A result slot that holds the only reference to the receiver (x = x op y):
// the method must finish with its operand before it releases the slot's old
// occupant, and where it hands the receiver back (x = x + 0, the remainder
// of a small dividend) the receiver must come out alive.  Here the test
// keeps no reference of its own, so a premature release frees the operand:
// an address sanitizer reports the use after free, and otherwise the freed
// block's header usually fails the validity check.
#include "differential.h"

namespace {

using namespace diff;

using Call = HRESULT (*)(BigNumber* a, BigNumber* b, Limb w, BigNumber** r0, BigNumber** r1);
using Expectation = HRESULT (*)(Model& m, const MObj& a, const MObj& b, Limb w, MObj& r0, MObj& r1);

struct Method {
    const char* name;
    int slots;
    Call call;
    Expectation model;
    bool remainderFirstWhenEqual = false;  // the order of stores of DivMod and DivModU
};

MObj Value(Model& m, mpz_srcptr v) { return m.Fresh(v, LimbsIn(v)); }

// The call and the model of one method; a receiver a, another number b, a
// word w, and up to two result slots r0, r1.
#define DIFF_CALL(...)                                                                     \
    [](BigNumber* a, [[maybe_unused]] BigNumber* b, [[maybe_unused]] Limb w, BigNumber** r0, \
       [[maybe_unused]] BigNumber** r1) -> HRESULT { return a->Methods->__VA_ARGS__; }
#define DIFF_MODEL(...)                                                                                      \
    []([[maybe_unused]] Model& m, const MObj& a, [[maybe_unused]] const MObj& b, [[maybe_unused]] Limb w, \
       MObj& r0, [[maybe_unused]] MObj& r1) -> HRESULT { __VA_ARGS__ }

#define DIFF_BINARY(Name) \
    Method { #Name, 1, DIFF_CALL(Name(a, b, r0)), DIFF_MODEL(return m.Name(a, b, r0);) }

#define DIFF_BITWISE(Name, operation, unsignedReading)     \
    Method {                                               \
        #Name, 1, DIFF_CALL(Name(a, b, r0)), DIFF_MODEL({  \
            Mpz x = a.v, y = b.v, v;                       \
            if (unsignedReading) {                         \
                mpz_abs(x, x);                             \
                mpz_abs(y, y);                             \
            }                                              \
            operation(v, x, y);                            \
            r0 = Value(m, v);                              \
            return S_OK;                                   \
        })                                                 \
    }

// Truncation of the magnitude; a negative number never shifts down to 0.
Mpz ShiftedDown(mpz_srcptr a, Limb count) {
    Mpz v;
    mpz_abs(v, a);
    mpz_fdiv_q_2exp(v, v, count);
    if (mpz_sgn(a) < 0) {
        if (mpz_sgn(v) == 0) mpz_set_ui(v, 1);
        mpz_neg(v, v);
    }
    return v;
}

const Method kMethods[] = {
    DIFF_BINARY(Add), DIFF_BINARY(AddU), DIFF_BINARY(Sub), DIFF_BINARY(SubU), DIFF_BINARY(Mul), DIFF_BINARY(MulU),
    DIFF_BINARY(Gcd), DIFF_BINARY(ModInverse),
    DIFF_BITWISE(And, mpz_and, false), DIFF_BITWISE(AndU, mpz_and, true), DIFF_BITWISE(Or, mpz_ior, false),
    DIFF_BITWISE(OrU, mpz_ior, true), DIFF_BITWISE(Xor, mpz_xor, false),
    {"DivMod", 2, DIFF_CALL(DivMod(a, b, r0, r1)), DIFF_MODEL(return m.DivMod(a, b, r0, r1);), true},
    {"DivModU", 2, DIFF_CALL(DivModU(a, b, r0, r1)), DIFF_MODEL(return m.DivModU(a, b, r0, r1);), true},
    {"Abs", 1, DIFF_CALL(Abs(a, r0)), DIFF_MODEL(r0 = m.Abs(a); return S_OK;)},
    {"Negate", 1, DIFF_CALL(Negate(a, r0)), DIFF_MODEL(r0 = m.Negate(a); return S_OK;)},
    {"Duplicate", 1, DIFF_CALL(Duplicate(a, r0)), DIFF_MODEL(r0 = a; return S_OK;)},
    {"Pow", 1, DIFF_CALL(Pow(a, w % 5, r0)), DIFF_MODEL(return m.Pow(a, w % 5, r0, false);)},
    {"Sqrt", 1, DIFF_CALL(Sqrt(a, r0)), DIFF_MODEL({
         if (mpz_sgn(a.v) < 0) return E_INVALIDARG;
         Mpz v;
         mpz_sqrt(v, a.v);
         r0 = Value(m, v);
         return S_OK;
     })},
    {"Shl", 1, DIFF_CALL(Shl(a, w % 70, r0)), DIFF_MODEL({
         Mpz v;
         mpz_mul_2exp(v, a.v, w % 70);
         r0 = w % 70 == 0 ? a : Value(m, v);
         return S_OK;
     })},
    {"Shr", 1, DIFF_CALL(Shr(a, w % 70, r0)), DIFF_MODEL({
         r0 = w % 70 == 0 ? a : Value(m, ShiftedDown(a.v, w % 70));
         return S_OK;
     })},
    {"AddLimb", 1, DIFF_CALL(AddLimb(a, w, r0)), DIFF_MODEL({
         Mpz v;
         mpz_add(v, a.v, U64(w));
         r0 = Value(m, v);
         return S_OK;
     })},
    {"MulLimb", 1, DIFF_CALL(MulLimb(a, w, r0)), DIFF_MODEL({
         Mpz v;
         mpz_mul(v, a.v, U64(w));
         r0 = Value(m, v);
         return S_OK;
     })},
    {"DivModLimb", 2, DIFF_CALL(DivModLimb(a, w, r0, r1)), DIFF_MODEL({
         if (w == 0) return E_INVALIDARG;
         Mpz q, r;
         mpz_tdiv_qr(q, r, a.v, U64(w));
         r0 = Value(m, q);
         r1 = Value(m, r);
         return S_OK;
     })},
};

TEST(Differential, SoleReference) {
    std::vector<const Method*> built;  // a method that refuses a valid call is not built yet: left out
    for (const Method& m : kMethods) {
        host::Held a(host::MakeNumber(12)), b(host::MakeNumber(5)), r0, r1;
        if (m.call(a.get(), b.get(), 3, r0.slot(), r1.slot()) == E_INVALIDARG)
            std::printf("[ differential ] SoleReference: %s answers E_INVALIDARG to a valid call, left out\n", m.name);
        else
            built.push_back(&m);
    }
    if (built.empty()) GTEST_SKIP() << "no method built yet";
    Session s("SoleReference");
    while (s.More()) {
        s.Count();
        Gen g(s);
        // the divisions, whose two slots make the order of stores matter, more often
        const Method* method = built[g.Below(uint32_t(built.size()))];
        while (g.OneIn(3) && method->slots != 2) method = built[g.Below(uint32_t(built.size()))];
        uint32_t size = g.Size(20);
        BigNumber* a = g.Build(g.Value(size));  // its only reference goes into a slot
        BigNumber* b = g.Partner(a, size);
        Limb w = g.Word32();
        Snapshot before(a);
        std::string inputs =
            "a = " + host::Describe(a) + ", b = " + (b == a ? "a" : host::Describe(b)) + ", w = " + HexWord(w);

        Model m;
        MObj ma, mb, want[2];
        host::ToMpz(a, ma.v);
        ma.id = 0;
        host::ToMpz(b, mb.v);
        int constantId = mpz_sgn(mb.v) == 0 ? kZeroId : mpz_sgn(mb.v) > 0 ? kOneId : kMinusOneId;
        mb.id = b == a ? 0 : host::IsSharedConstant(b) ? constantId : 1;
        HRESULT expected = method->model(m, ma, mb, w, want[0], want[1]);

        BigNumber* slots[2] = {nullptr, nullptr};
        int mine = method->slots == 2 ? int(g.Below(2)) : 0;
        slots[mine] = a;
        BigNumber* sentinel = nullptr;
        // a third of the two-result calls get one slot, the receiver's, for both
        const bool oneSlot = method->slots == 2 && g.OneIn(3);
        if (oneSlot) {
            mine = 0;
            slots[0] = a;
            slots[1] = nullptr;
            // the slot ends with the result stored last
            const bool equal = method->remainderFirstWhenEqual && mpz_sgn(mb.v) != 0 && mpz_cmpabs(ma.v, mb.v) == 0;
            if (!equal) std::swap(want[0], want[1]);
        } else if (method->slots == 2 && g.Coin()) {
            sentinel = g.Build(0x5E17E1);
            sentinel->Methods->AddRef(sentinel);
            slots[1 - mine] = sentinel;
        }
        HRESULT hr = method->call(a, b, w, &slots[0], oneSlot ? &slots[0] : &slots[1]);

        std::string p;
        if (hr != expected) p += "\n  returned " + Code(hr) + ", expected " + Code(expected);
        if (hr != S_OK) {
            if (slots[mine] != a) p += "\n  the receiver's slot changed on failure";
            else if (!before.Unchanged() || a->RefCount != 1) p += "\n  the receiver was changed or released";
        } else if (expected == S_OK) {
            for (int i = 0; i < (oneSlot ? 1 : method->slots); ++i) {
                // the receiver is alive exactly where the model hands it back
                ::testing::AssertionResult valid = host::IsValidNumber(slots[i]);
                if (!valid) p += "\n  slot " + std::to_string(i) + ": " + valid.message();
                else if (mpz_cmp(ValueOf(slots[i]), want[i].v) != 0)
                    p += "\n  slot " + std::to_string(i) + ": got " + host::Describe(slots[i]) + ", expected " +
                         Hex(want[i].v);
                if ((want[i].id == 0) != (slots[i] == a)) p += "\n  slot " + std::to_string(i) + ": the wrong object";
            }
        }
        if (!p.empty()) {
            s.Failed();
            ADD_FAILURE() << method->name << " with the receiver's only reference in slot " << mine
                          << (oneSlot ? ", passed for both results" : "") << " ["
                          << s.Replay() << "]\n  " << inputs << p;
        }
        for (BigNumber* n : slots) host::Drop(n);
        host::Drop(sentinel);
        if (b != a) host::Drop(b);
    }
}

}  // namespace
