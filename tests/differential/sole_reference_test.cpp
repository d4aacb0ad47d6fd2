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
};

MObj Value(Model& m, mpz_srcptr v) { return m.Fresh(v, LimbsIn(v)); }

#define DIFF_BINARY(Name)                                                                                      \
    Method {                                                                                                   \
        #Name, 1, [](BigNumber* a, BigNumber* b, Limb, BigNumber** r, BigNumber**) { return a->Methods->Name(a, b, r); }, \
            [](Model& m, const MObj& a, const MObj& b, Limb, MObj& r, MObj&) { return m.Name(a, b, r); }          \
    }

#define DIFF_BITWISE(Name, operation, unsignedReading)                                                         \
    Method {                                                                                                   \
        #Name, 1, [](BigNumber* a, BigNumber* b, Limb, BigNumber** r, BigNumber**) { return a->Methods->Name(a, b, r); }, \
            [](Model& m, const MObj& a, const MObj& b, Limb, MObj& r, MObj&) {                                 \
                Mpz x = a.v, y = b.v, v;                                                                       \
                if (unsignedReading) {                                                                         \
                    mpz_abs(x, x);                                                                             \
                    mpz_abs(y, y);                                                                             \
                }                                                                                              \
                operation(v, x, y);                                                                            \
                r = Value(m, v);                                                                               \
                return S_OK;                                                                                   \
            }                                                                                                  \
    }

const Method kMethods[] = {
    DIFF_BINARY(Add), DIFF_BINARY(AddU), DIFF_BINARY(Sub), DIFF_BINARY(SubU), DIFF_BINARY(Mul), DIFF_BINARY(MulU),
    DIFF_BINARY(Gcd), DIFF_BINARY(ModInverse),
    DIFF_BITWISE(And, mpz_and, false), DIFF_BITWISE(AndU, mpz_and, true), DIFF_BITWISE(Or, mpz_ior, false),
    DIFF_BITWISE(OrU, mpz_ior, true), DIFF_BITWISE(Xor, mpz_xor, false),
    {"DivMod", 2, [](BigNumber* a, BigNumber* b, Limb, BigNumber** q, BigNumber** r) { return a->Methods->DivMod(a, b, q, r); },
     [](Model& m, const MObj& a, const MObj& b, Limb, MObj& q, MObj& r) { return m.DivMod(a, b, q, r); }},
    {"DivModU", 2, [](BigNumber* a, BigNumber* b, Limb, BigNumber** q, BigNumber** r) { return a->Methods->DivModU(a, b, q, r); },
     [](Model& m, const MObj& a, const MObj& b, Limb, MObj& q, MObj& r) { return m.DivModU(a, b, q, r); }},
    {"Abs", 1, [](BigNumber* a, BigNumber*, Limb, BigNumber** r, BigNumber**) { return a->Methods->Abs(a, r); },
     [](Model& m, const MObj& a, const MObj&, Limb, MObj& r, MObj&) { r = m.Abs(a); return S_OK; }},
    {"Negate", 1, [](BigNumber* a, BigNumber*, Limb, BigNumber** r, BigNumber**) { return a->Methods->Negate(a, r); },
     [](Model& m, const MObj& a, const MObj&, Limb, MObj& r, MObj&) { r = m.Negate(a); return S_OK; }},
    {"Duplicate", 1, [](BigNumber* a, BigNumber*, Limb, BigNumber** r, BigNumber**) { return a->Methods->Duplicate(a, r); },
     [](Model&, const MObj& a, const MObj&, Limb, MObj& r, MObj&) { r = a; return S_OK; }},
    {"Pow", 1, [](BigNumber* a, BigNumber*, Limb e, BigNumber** r, BigNumber**) { return a->Methods->Pow(a, e % 5, r); },
     [](Model& m, const MObj& a, const MObj&, Limb e, MObj& r, MObj&) { return m.Pow(a, e % 5, r, false); }},
    {"Sqrt", 1, [](BigNumber* a, BigNumber*, Limb, BigNumber** r, BigNumber**) { return a->Methods->Sqrt(a, r); },
     [](Model& m, const MObj& a, const MObj&, Limb, MObj& r, MObj&) {
         if (mpz_sgn(a.v) < 0) return E_INVALIDARG;
         Mpz v;
         mpz_sqrt(v, a.v);
         r = Value(m, v);
         return S_OK;
     }},
    {"Shl", 1, [](BigNumber* a, BigNumber*, Limb w, BigNumber** r, BigNumber**) { return a->Methods->Shl(a, w % 70, r); },
     [](Model& m, const MObj& a, const MObj&, Limb w, MObj& r, MObj&) {
         if (w % 70 == 0) {
             r = a;
             return S_OK;
         }
         Mpz v;
         mpz_mul_2exp(v, a.v, w % 70);
         r = Value(m, v);
         return S_OK;
     }},
    {"Shr", 1, [](BigNumber* a, BigNumber*, Limb w, BigNumber** r, BigNumber**) { return a->Methods->Shr(a, w % 70, r); },
     [](Model& m, const MObj& a, const MObj&, Limb w, MObj& r, MObj&) {
         if (w % 70 == 0) {
             r = a;
             return S_OK;
         }
         Mpz v;
         mpz_abs(v, a.v);
         mpz_fdiv_q_2exp(v, v, w % 70);
         if (mpz_sgn(a.v) < 0) {
             if (mpz_sgn(v) == 0) mpz_set_ui(v, 1);
             mpz_neg(v, v);
         }
         r = Value(m, v);
         return S_OK;
     }},
    {"AddLimb", 1, [](BigNumber* a, BigNumber*, Limb w, BigNumber** r, BigNumber**) { return a->Methods->AddLimb(a, w, r); },
     [](Model& m, const MObj& a, const MObj&, Limb w, MObj& r, MObj&) {
         Mpz v;
         mpz_add(v, a.v, U64(w));
         r = Value(m, v);
         return S_OK;
     }},
    {"MulLimb", 1, [](BigNumber* a, BigNumber*, Limb w, BigNumber** r, BigNumber**) { return a->Methods->MulLimb(a, w, r); },
     [](Model& m, const MObj& a, const MObj&, Limb w, MObj& r, MObj&) {
         Mpz v;
         mpz_mul(v, a.v, U64(w));
         r = Value(m, v);
         return S_OK;
     }},
    {"DivModLimb", 2,
     [](BigNumber* a, BigNumber*, Limb w, BigNumber** q, BigNumber** r) { return a->Methods->DivModLimb(a, w, q, r); },
     [](Model& m, const MObj& a, const MObj&, Limb w, MObj& q, MObj& r) {
         if (w == 0) return E_INVALIDARG;
         Mpz qv, rv;
         mpz_tdiv_qr(qv, rv, a.v, U64(w));
         q = Value(m, qv);
         r = Value(m, rv);
         return S_OK;
     }},
};

TEST(Differential, SoleReference) {
    Session s("SoleReference");
    while (s.More()) {
        s.Count();
        Gen g(s);
        // the divisions, whose two slots make the order of stores matter, a quarter of the time
        const Method* method = &kMethods[g.Below(uint32_t(std::size(kMethods)))];
        while (g.OneIn(3) && method->slots != 2) method = &kMethods[g.Below(uint32_t(std::size(kMethods)))];
        uint32_t size = g.Size(20);
        BigNumber* a = g.Build(g.Value(size));  // its only reference goes into a slot
        BigNumber* b = g.Partner(a, size);
        Limb w = g.Word32();
        Snapshot before(a);
        std::string inputs = "a = " + host::Describe(a) + ", b = " + (b == a ? "a" : host::Describe(b)) + ", w = " + HexWord(w);

        Model m;
        MObj ma, mb, want[2];
        host::ToMpz(a, ma.v);
        ma.id = 0;
        host::ToMpz(b, mb.v);
        mb.id = b == a ? 0 : host::IsSharedConstant(b) ? (mpz_sgn(mb.v) == 0 ? kZeroId : mpz_sgn(mb.v) > 0 ? kOneId : kMinusOneId) : 1;
        HRESULT expected = method->model(m, ma, mb, w, want[0], want[1]);

        BigNumber* slots[2] = {nullptr, nullptr};
        int mine = method->slots == 2 ? int(g.Below(2)) : 0;
        slots[mine] = a;
        BigNumber* sentinel = nullptr;
        if (method->slots == 2 && g.Coin()) {
            sentinel = g.Build(0x5E17E1);
            sentinel->Methods->AddRef(sentinel);
            slots[1 - mine] = sentinel;
        }
        HRESULT hr = method->call(a, b, w, &slots[0], &slots[1]);

        std::string p;
        if (hr != expected) p += "\n  returned " + Code(hr) + ", expected " + Code(expected);
        if (hr != S_OK) {
            if (slots[mine] != a) p += "\n  the receiver's slot changed on failure";
            else if (!before.Unchanged() || a->RefCount != 1) p += "\n  the receiver was changed or released";
        } else if (expected == S_OK) {
            for (int i = 0; i < method->slots; ++i) {
                // the receiver is alive exactly where the model hands it back
                ::testing::AssertionResult valid = host::IsValidNumber(slots[i]);
                if (!valid) p += "\n  slot " + std::to_string(i) + ": " + valid.message();
                else if (mpz_cmp(ValueOf(slots[i]), want[i].v) != 0)
                    p += "\n  slot " + std::to_string(i) + ": got " + host::Describe(slots[i]) + ", expected " + Hex(want[i].v);
                if ((want[i].id == 0) != (slots[i] == a)) p += "\n  slot " + std::to_string(i) + ": the wrong object";
            }
        }
        if (!p.empty()) {
            s.Failed();
            ADD_FAILURE() << method->name << " with the receiver's only reference in slot " << mine << " ["
                          << s.Replay() << "]\n  " << inputs << p;
        }
        for (BigNumber* n : slots) host::Drop(n);
        host::Drop(sentinel);
        if (b != a) host::Drop(b);
    }
}

}  // namespace
