// SPDX-License-Identifier: MIT
// Fuzz target: the input is a program of method calls on a pool of numbers.
//
// The pool holds six numbers (at first the three shared constants and three
// small numbers), each slot owning one reference, beside a GMP model of each
// value.  Each step of the program reads an operation and its operands from
// the input: a load (bytes, a shape such as 2^k - 1 or runs of all-ones limbs,
// a constant, a machine integer), or one of the methods with numbers from the
// pool, machine words from the input, and a slot of the pool as its result
// slot, which may be a slot that holds one of its operands; the results of a
// division or of EGcd may share one slot, which must end with the result
// stored there last.  GMP says what
// the call must give; then the whole pool is checked: every number valid and
// equal to its model (no call may change an existing number), and every
// heap number's count equal to the number of pool slots that hold it, which
// catches a missing or extra AddRef or Release at once.  At the end the pool
// is released; LeakSanitizer sees anything left behind.
//
// Sizes are kept small so that a run stays fast: loads stop at a few dozen
// limbs, and operations whose operands or results would grow past the caps
// below are skipped or given a smaller count.
#include <stdint.h>

#include <initializer_list>

#include "fuzz_support.h"

namespace {

using fuzz::CheckValue;
using fuzz::Hex;
using fuzz::Input;
using fuzz::Mpz;

constexpr int kPool = 6;
constexpr int32_t kGrowthCap = 64;     // limbs: operands above this are not grown further
constexpr int32_t kNumberTheoryCap = 24;  // limbs of the operands of Gcd, EGcd, ModPow, ModInverse

const BigNumberMethods* const M = &ostrevan::BigNumberMethods;

bool IsConstant(const BigNumber* n) { return n == ostrevan::Zero() || n == ostrevan::One() || n == ostrevan::MinusOne(); }

struct Pool {
    BigNumber* n[kPool];
    Mpz v[kPool];

    Pool() {
        n[0] = ostrevan::Zero();
        n[1] = ostrevan::One();
        n[2] = ostrevan::MinusOne();
        mpz_set_si(v[1], 1);
        mpz_set_si(v[2], -1);
        const int64_t small[] = {5, -0x100000000LL, 0x7FFFFFFF};
        for (int i = 3; i < kPool; ++i) {
            n[i] = nullptr;
            BigNumberFromDblIntLimb(&n[i], small[i - 3]);
            mpz_set_si(v[i], long(small[i - 3]));
        }
    }
    ~Pool() {
        for (BigNumber* x : n) fuzz::Drop(x);
    }

    // Stores a number the caller owns a reference to.
    void Put(int i, BigNumber* number, mpz_srcptr value) {
        fuzz::Drop(n[i]);
        n[i] = number;
        mpz_set(v[i], value);
    }
};

// Every number valid and equal to its model; every heap number counted once
// for each slot that holds it, and the constants never counted.
void CheckPool(const Pool& p) {
    for (int i = 0; i < kPool; ++i) {
        char what[32];
        snprintf(what, sizeof what, "pool slot %d", i);
        CheckValue(p.n[i], p.v[i], what);
        int holders = 0;
        for (int j = 0; j < kPool; ++j) holders += p.n[j] == p.n[i];
        if (IsConstant(p.n[i])) {
            FUZZ_CHECK(p.n[i]->RefCount == -1, "a shared constant was counted: %d", p.n[i]->RefCount);
        } else {
            FUZZ_CHECK(p.n[i]->RefCount == holders, "pool slot %d: count %d, held by %d slots", i, p.n[i]->RefCount,
                       holders);
        }
    }
}

// What a call's operands and the pool's slots were before the call.
struct Before {
    BigNumber* slots[kPool];
    BigNumber* operand[3] = {nullptr, nullptr, nullptr};
    Mpz value[3];
};

Before Capture(const Pool& p, std::initializer_list<int> operands) {
    Before b;
    for (int i = 0; i < kPool; ++i) b.slots[i] = p.n[i];
    int k = 0;
    for (int i : operands) {
        b.operand[k] = p.n[i];
        mpz_set(b.value[k], p.v[i]);
        ++k;
    }
    return b;
}

// Settles a call that writes `results` slots (dst) of the pool, listed in the
// order the method stores them: a slot passed for several results must hold
// the one stored last.  On a refusal nothing may change.  A U method may hand
// an operand back with its own sign; every number it builds has Sign 0.
void Settle(Pool& p, const Before& b, HRESULT hr, HRESULT code, const int* dst, int results, const Mpz* expected,
            bool unsignedReading) {
    FUZZ_CHECK(hr == code, "code 0x%08X, expected 0x%08X", unsigned(hr), unsigned(code));
    for (int i = 0; i < kPool; ++i) {
        bool written = false;
        for (int r = 0; r < results; ++r) written |= hr == S_OK && dst[r] == i;
        if (!written) FUZZ_CHECK(p.n[i] == b.slots[i], "slot %d changed but is no result slot", i);
    }
    if (hr == S_OK) {
        for (int r = 0; r < results; ++r) {
            bool storedAgain = false;
            for (int later = r + 1; later < results; ++later) storedAgain |= dst[later] == dst[r];
            if (storedAgain) continue;
            BigNumber* got = p.n[dst[r]];
            char what[32];
            snprintf(what, sizeof what, "result %d", r);
            int handedBack = -1;
            for (int k = 0; k < 3; ++k)
                if (got == b.operand[k]) handedBack = k;
            if (unsignedReading && handedBack >= 0) {
                CheckValue(got, b.value[handedBack], what);
                Mpz magnitude;
                mpz_abs(magnitude, b.value[handedBack]);
                FUZZ_CHECK(mpz_cmp(magnitude, expected[r]) == 0, "%s: handed back %s, expected %s", what,
                           Hex(b.value[handedBack]).c_str(), Hex(expected[r]).c_str());
            } else {
                CheckValue(got, expected[r], what);
            }
            mpz_set_ui(p.v[dst[r]], 0);
            fuzz::ToMpz(got, p.v[dst[r]]);
        }
    }
    CheckPool(p);
}

void SettleOne(Pool& p, const Before& b, HRESULT hr, HRESULT code, int dst, mpz_srcptr expected, bool unsignedReading) {
    Mpz e(expected);
    Settle(p, b, hr, code, &dst, 1, &e, unsignedReading);
}

// ---------------------------------------------------------------------------
// Models that follow the library's own rules where GMP has none.

// Truncating division: the quotient rounds toward zero, the remainder takes
// the dividend's sign.
void TruncatingDivision(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr b) { mpz_tdiv_qr(q, r, a, b); }

// Shifts on sign and magnitude: a negative number shifts down to -1, never 0.
void ShiftRight(mpz_ptr r, mpz_srcptr a, uint32_t bits) {
    Mpz m;
    mpz_abs(m, a);
    mpz_tdiv_q_2exp(m, m, bits);
    if (mpz_sgn(a) < 0) {
        if (mpz_sgn(m) == 0) mpz_set_si(m, 1);
        mpz_neg(m, m);
    }
    mpz_set(r, m);
}

// The remainder sequence b, a, b rem a, ... with cofactors; its last
// non-zero member is the gcd, with the sign the truncating remainders give.
void ExtendedEuclid(mpz_srcptr a0, mpz_srcptr b0, mpz_ptr g, mpz_ptr x, mpz_ptr y) {
    Mpz a(a0), b(b0), s0, t0, s1, t1, q, r, t;
    mpz_set_ui(t0, 1);
    mpz_set_ui(s1, 1);
    while (mpz_sgn(a) != 0) {
        mpz_tdiv_qr(q, r, b, a);
        mpz_mul(t, s1, q);
        mpz_sub(t, s0, t);
        mpz_swap(s0, s1);
        mpz_swap(s1, t);
        mpz_mul(t, t1, q);
        mpz_sub(t, t0, t);
        mpz_swap(t0, t1);
        mpz_swap(t1, t);
        mpz_swap(b, a);
        mpz_swap(a, r);
    }
    mpz_set(g, b);
    mpz_set(x, s0);
    mpz_set(y, t0);
}

// Reduction by DivModU: a value already below |m| in magnitude comes back
// as it is, sign included; anything else as its magnitude's remainder.
void ReduceUnsigned(mpz_ptr x, mpz_srcptr m) {
    if (mpz_cmpabs(x, m) < 0) return;
    Mpz am;
    mpz_abs(am, m);
    mpz_abs(x, x);
    mpz_tdiv_r(x, x, am);
}

// Square-and-multiply over the exponent's limbs, low bit first, reducing
// after every product; no squaring follows the top bit of the top limb.
void ModularPower(mpz_ptr r, mpz_srcptr a, const BigNumber* e, mpz_srcptr m) {
    Mpz p(a);
    mpz_set_ui(r, 1);
    for (int32_t j = 0; j < e->Used; ++j) {
        Limb w = e->Limbs[j];
        int i = 0;
        while (w != 0) {
            if (w & 1) {
                mpz_mul(r, p, r);
                ReduceUnsigned(r, m);
                if (w == 1) break;
            }
            mpz_mul(p, p, p);
            ReduceUnsigned(p, m);
            w >>= 1;
            ++i;
        }
        if (j == e->Used - 1) break;
        for (; i < 32; ++i) {
            mpz_mul(p, p, p);
            ReduceUnsigned(p, m);
        }
    }
}

int Sign(int64_t x) { return (x > 0) - (x < 0); }
int Sign(int32_t x) { return (x > 0) - (x < 0); }

// ---------------------------------------------------------------------------

int Idx(Input& in) { return in.U8() % kPool; }

// A further result slot: now and then the same as an earlier one, most
// often one of its own.
int NextIdx(Input& in, int earlier) {
    uint8_t pick = in.U8();
    int i = pick % kPool;
    return pick < 0xC0 && i == earlier ? (i + 1) % kPool : i;
}

int32_t Used(const Pool& p, int i) { return p.n[i]->Used; }

void LoadShape(Pool& p, Input& in) {
    int dst = Idx(in);
    uint8_t kind = in.U8();
    uint32_t k = in.U16() % (32 * 40);
    Mpz v, t;
    switch ((kind & 0x7F) % 5) {
        case 0: mpz_ui_pow_ui(v, 2, k); break;                        // a power of two
        case 1: mpz_ui_pow_ui(v, 2, k); mpz_sub_ui(v, v, 1); break;   // all ones
        case 2: mpz_ui_pow_ui(v, 2, k); mpz_add_ui(v, v, 1); break;   // a power of two and one
        case 3: {                                                     // runs of limbs
            uint32_t limbs = 1 + in.U8() % 24;
            for (uint32_t i = 0; i < limbs; ++i) {
                mpz_mul_2exp(v, v, 32);
                mpz_add_ui(v, v, in.Word());
            }
            break;
        }
        default:                                                      // 2^k - 2^j
            mpz_ui_pow_ui(v, 2, k);
            mpz_ui_pow_ui(t, 2, k / 2);
            mpz_sub(v, v, t);
            break;
    }
    if (kind & 0x80) mpz_neg(v, v);
    p.Put(dst, fuzz::FromMpz(v), v);
}

void LoadBytes(Pool& p, Input& in) {
    int dst = Idx(in);
    size_t count = 1 + in.U8() % 96;
    if (in.Remaining() < count) count = in.Remaining();
    if (count == 0) return;
    fuzz::Block bytes(in.Take(count), count);
    Mpz v;
    mpz_import(v, count, -1, 1, 0, 0, bytes.data());
    if (bytes.data()[count - 1] & 0x80) {
        Mpz power;
        mpz_ui_pow_ui(power, 256, count);
        mpz_sub(v, v, power);
    }
    Before b = Capture(p, {});
    HRESULT hr = BigNumberFromPByte(&p.n[dst], bytes.data(), int32_t(count), 1);
    SettleOne(p, b, hr, S_OK, dst, v, false);
}

void LoadMachine(Pool& p, Input& in) {
    int dst = Idx(in);
    uint8_t kind = in.U8() % 5;
    uint64_t word = in.Word64();
    Mpz v;
    HRESULT code = S_OK;
    Before b = Capture(p, {});
    HRESULT hr;
    switch (kind) {
        case 0: hr = BigNumberFromLimb(&p.n[dst], Limb(word)); mpz_set_ui(v, Limb(word)); break;
        case 1: hr = BigNumberFromIntLimb(&p.n[dst], IntLimb(word)); mpz_set_si(v, IntLimb(word)); break;
        case 2: hr = BigNumberFromDblLimb(&p.n[dst], word); mpz_set_ui(v, word); break;
        case 3: hr = BigNumberFromDblIntLimb(&p.n[dst], DblIntLimb(word)); mpz_set_si(v, long(DblIntLimb(word))); break;
        default: {
            int32_t size = int32_t(word);
            if (size > 4 * 256 && size < 4 * MaxLimbs) size %= 4 * 256;  // no huge blocks
            if (size <= -4 || size >= 4 * MaxLimbs) code = E_TOO_MANY_LIMBS;
            hr = BigNumberAlloc(&p.n[dst], size);
            break;
        }
    }
    SettleOne(p, b, hr, code, dst, v, false);
}

void LoadConstant(Pool& p, Input& in) {
    int dst = Idx(in);
    int which = in.U8() % 3;
    BigNumber* c = which == 0 ? ostrevan::Zero() : which == 1 ? ostrevan::One() : ostrevan::MinusOne();
    Mpz v;
    mpz_set_si(v, which == 2 ? -1 : which);
    p.Put(dst, c, v);
}

using Binary = HRESULT(OSTREVAN_CALL*)(BigNumber*, BigNumber*, BigNumber**);

void TwoNumbers(Pool& p, Input& in, uint8_t op) {
    int a = Idx(in), b = Idx(in), dst = Idx(in);
    mpz_srcptr A = p.v[a];
    mpz_srcptr B = p.v[b];
    Mpz absA, absB, e;
    mpz_abs(absA, A);
    mpz_abs(absB, B);
    HRESULT code = S_OK;
    bool u = false;
    Binary f = nullptr;
    const char* name = "";
    switch (op) {
        case 0: name = "Add"; f = M->Add; mpz_add(e, A, B); break;
        case 1: name = "AddU"; f = M->AddU; u = true; mpz_add(e, absA, absB); break;
        case 2: name = "Sub"; f = M->Sub; mpz_sub(e, A, B); break;
        case 3:
            name = "SubU"; f = M->SubU; u = true;
            mpz_sub(e, absA, absB);
            if (mpz_sgn(e) < 0) code = E_INVALIDARG;
            break;
        case 4: name = "Mul"; f = M->Mul; mpz_mul(e, A, B); break;
        case 5: name = "MulU"; f = M->MulU; u = true; mpz_mul(e, absA, absB); break;
        case 6: name = "And"; f = M->And; mpz_and(e, A, B); break;
        case 7: name = "AndU"; f = M->AndU; u = true; mpz_and(e, absA, absB); break;
        case 8: name = "Or"; f = M->Or; mpz_ior(e, A, B); break;
        case 9: name = "OrU"; f = M->OrU; u = true; mpz_ior(e, absA, absB); break;
        default: name = "Xor"; f = M->Xor; mpz_xor(e, A, B); break;
    }
    if ((op == 4 || op == 5) && Used(p, a) + Used(p, b) > 2 * kGrowthCap) return;
    fuzz::Trace() += std::string(" ") + name + "(" + std::to_string(a) + "," + std::to_string(b) + ")->" + std::to_string(dst);
    Before before = Capture(p, {a, b});
    HRESULT hr = f(p.n[a], p.n[b], &p.n[dst]);
    SettleOne(p, before, hr, code, dst, e, u);
}

void Division(Pool& p, Input& in, bool unsignedReading) {
    int a = Idx(in), b = Idx(in), q = Idx(in), r = NextIdx(in, q);
    fuzz::Trace() += std::string(unsignedReading ? " DivModU(" : " DivMod(") + std::to_string(a) + "," + std::to_string(b) +
                     ")->" + std::to_string(q) + "," + std::to_string(r);
    Mpz e[2], A(p.v[a]), B(p.v[b]);
    if (unsignedReading) {
        mpz_abs(A, A);
        mpz_abs(B, B);
    }
    HRESULT code = mpz_sgn(B) == 0 ? E_INVALIDARG : S_OK;
    if (code == S_OK) TruncatingDivision(e[0], e[1], A, B);
    Before before = Capture(p, {a, b});
    HRESULT hr = (unsignedReading ? M->DivModU : M->DivMod)(p.n[a], p.n[b], &p.n[q], &p.n[r]);
    // stored quotient first, but the remainder first for equal magnitudes
    const bool equal = code == S_OK && mpz_cmpabs(A, B) == 0;
    if (equal) mpz_swap(e[0], e[1]);
    const int dst[2] = {equal ? r : q, equal ? q : r};
    Settle(p, before, hr, code, dst, 2, e, unsignedReading);
}

void OneNumber(Pool& p, Input& in, uint8_t op) {
    int a = Idx(in), dst = Idx(in);
    uint32_t word = in.Word();
    mpz_srcptr A = p.v[a];
    Mpz e;
    HRESULT code = S_OK;
    bool u = false;
    Before before = Capture(p, {a});
    HRESULT hr;
    char trace[48];
    snprintf(trace, sizeof trace, " one%u(%d,%u)->%d", unsigned(op), a, word, dst);
    fuzz::Trace() += trace;
    switch (op) {
        case 0: {
            uint32_t bits = word;
            if (bits >= uint32_t(32) * MaxLimbs) {
                code = E_TOO_MANY_LIMBS;
            } else {
                bits %= Used(p, a) > kGrowthCap ? 64 : 4096;  // no huge blocks
                mpz_mul_2exp(e, A, bits);
            }
            hr = M->Shl(p.n[a], bits, &p.n[dst]);
            break;
        }
        case 1: ShiftRight(e, A, word); hr = M->Shr(p.n[a], word, &p.n[dst]); break;
        case 2: mpz_set(e, A); hr = M->Duplicate(p.n[a], &p.n[dst]); break;
        case 3: mpz_abs(e, A); hr = M->Abs(p.n[a], &p.n[dst]); break;
        case 4: mpz_neg(e, A); hr = M->Negate(p.n[a], &p.n[dst]); break;
        case 5:
        case 6: {
            u = op == 6;
            Mpz base(A);
            if (u) mpz_abs(base, base);
            uint32_t exponent = word;
            size_t bits = mpz_sizeinbase(base, 2);
            if (mpz_cmpabs_ui(base, 1) > 0 && uint64_t(bits) * exponent > 4096) exponent %= uint32_t(4096 / bits + 1);
            if (exponent == 0)
                mpz_set_ui(e, mpz_sgn(base) == 0 ? 0 : 1);
            else
                mpz_pow_ui(e, base, exponent);
            hr = (u ? M->PowU : M->Pow)(p.n[a], exponent, &p.n[dst]);
            u = false;  // a power is never an operand handed back
            break;
        }
        default:
            if (mpz_sgn(A) < 0)
                code = E_INVALIDARG;
            else
                mpz_sqrt(e, A);
            hr = M->Sqrt(p.n[a], &p.n[dst]);
            break;
    }
    SettleOne(p, before, hr, code, dst, e, u);
    if (op == 2 && hr == S_OK) FUZZ_CHECK(p.n[dst] == before.operand[0], "Duplicate did not hand back the receiver");
}

void NumberTheory(Pool& p, Input& in, uint8_t op) {
    int a = Idx(in), b = Idx(in), c = Idx(in), dst = Idx(in);
    if (Used(p, a) > kNumberTheoryCap || Used(p, b) > kNumberTheoryCap || Used(p, c) > kNumberTheoryCap) return;
    char trace[48];
    snprintf(trace, sizeof trace, " theory%u(%d,%d,%d)->%d", unsigned(op), a, b, c, dst);
    fuzz::Trace() += trace;
    mpz_srcptr A = p.v[a];
    mpz_srcptr B = p.v[b];
    mpz_srcptr C = p.v[c];
    Before before = Capture(p, {a, b, c});
    Mpz e[3];
    HRESULT code = S_OK;
    switch (op) {
        case 0: {
            Mpz x, y;
            ExtendedEuclid(A, B, e[0], x, y);
            HRESULT hr = M->Gcd(p.n[a], p.n[b], &p.n[dst]);
            SettleOne(p, before, hr, code, dst, e[0], false);
            return;
        }
        case 1: {
            int dx = NextIdx(in, dst);
            int dy = NextIdx(in, dx);
            ExtendedEuclid(A, B, e[0], e[1], e[2]);
            HRESULT hr = M->EGcd(p.n[a], p.n[b], &p.n[dst], &p.n[dx], &p.n[dy]);
            const int dsts[3] = {dst, dx, dy};
            Settle(p, before, hr, code, dsts, 3, e, false);
            return;
        }
        case 2: {
            // exponent b (at most two limbs), modulus c
            if (Used(p, b) > 2) return;
            if (mpz_sgn(B) == 0)
                mpz_set_ui(e[0], mpz_sgn(A) == 0 ? 0 : 1);
            else if (mpz_sgn(C) == 0)
                code = E_INVALIDARG;
            else
                ModularPower(e[0], A, p.n[b], C);
            HRESULT hr = M->ModPow(p.n[a], p.n[b], p.n[c], &p.n[dst]);
            SettleOne(p, before, hr, code, dst, e[0], false);
            return;
        }
        default: {
            // modulus b; a gcd of -1 gives the inverse from the negated cofactor
            Mpz g, x, y;
            ExtendedEuclid(A, B, g, x, y);
            if (mpz_cmpabs_ui(g, 1) != 0 || mpz_sgn(B) == 0) {
                code = E_INVALIDARG;
            } else {
                if (mpz_sgn(g) < 0) mpz_neg(x, x);
                mpz_add(x, x, B);
                mpz_tdiv_r(e[0], x, B);
            }
            HRESULT hr = M->ModInverse(p.n[a], p.n[b], &p.n[dst]);
            SettleOne(p, before, hr, code, dst, e[0], false);
            return;
        }
    }
}

void Writers(Pool& p, Input& in) {
    int a = Idx(in);
    uint8_t choice = in.U8();
    if (Used(p, a) > kGrowthCap) return;
    fuzz::Trace() += " writers(" + std::to_string(a) + ")";
    static const int kWidths[] = {1, 2, 4};
    fuzz::CheckWriters(p.n[a], p.v[a], kWidths[choice % 3], choice >> 2);
    CheckPool(p);
}

bool InRange(mpz_srcptr v, const char* low, const char* high) {
    Mpz lo, hi;
    mpz_set_str(lo, low, 0);
    mpz_set_str(hi, high, 0);
    return mpz_cmp(v, lo) >= 0 && mpz_cmp(v, hi) <= 0;
}

// Conversions, queries and comparisons: answers only, nothing stored.
void Answers(Pool& p, Input& in) {
    int a = Idx(in), b = Idx(in);
    BigNumber* x = p.n[a];
    BigNumber* y = p.n[b];
    mpz_srcptr A = p.v[a];
    mpz_srcptr B = p.v[b];
    fuzz::Trace() += " answers(" + std::to_string(a) + "," + std::to_string(b) + ")";

    const uint64_t kSentinel = 0xA5A5A5A5A5A5A5A5ull;
    Limb l = Limb(kSentinel);
    IntLimb il = IntLimb(kSentinel);
    DblLimb dl = kSentinel;
    DblIntLimb dil = DblIntLimb(kSentinel);
    bool fits = InRange(A, "0", "0xFFFFFFFF");
    FUZZ_CHECK((M->ToLimb(x, &l) == S_OK) == fits && (fits ? mpz_cmp_ui(A, l) == 0 : l == Limb(kSentinel)), "ToLimb");
    fits = InRange(A, "-0x80000000", "0x7FFFFFFF");
    FUZZ_CHECK((M->ToIntLimb(x, &il) == S_OK) == fits && (fits ? mpz_cmp_si(A, il) == 0 : il == IntLimb(kSentinel)),
               "ToIntLimb");
    fits = InRange(A, "0", "0xFFFFFFFFFFFFFFFF");
    FUZZ_CHECK((M->ToDblLimb(x, &dl) == S_OK) == fits && (fits ? mpz_cmp_ui(A, dl) == 0 : dl == kSentinel), "ToDblLimb");
    fits = InRange(A, "-0x8000000000000000", "0x7FFFFFFFFFFFFFFF");
    FUZZ_CHECK((M->ToDblIntLimb(x, &dil) == S_OK) == fits &&
                   (fits ? mpz_cmp_si(A, long(dil)) == 0 : dil == DblIntLimb(kSentinel)),
               "ToDblIntLimb");

    void* object = &l;
    FUZZ_CHECK(M->QueryInterface(x, &dl, &object) == E_NOINTERFACE && object == &l, "QueryInterface");
    FUZZ_CHECK(M->GetHashCode(x) == fuzz::ExpectedHash(A), "GetHashCode");
    FUZZ_CHECK(uint32_t(M->GetByteLength(x)) == fuzz::MagnitudeBytes(A), "GetByteLength");
    FUZZ_CHECK(uint32_t(M->GetByteSize(x)) == fuzz::MagnitudeBytes(A), "GetByteSize");
    FUZZ_CHECK(M->GetLimbs(x) == x->Limbs, "GetLimbs");
    FUZZ_CHECK(M->IsEven(x) == (mpz_even_p(A) ? 1 : 0), "IsEven");
    FUZZ_CHECK(M->IsOne(x) == (mpz_cmp_ui(A, 1) == 0 ? 1 : 0), "IsOne");
    FUZZ_CHECK(M->IsPowerOfTwo(x) == (mpz_sgn(A) > 0 && mpz_popcount(A) == 1 ? 1 : 0), "IsPowerOfTwo");
    FUZZ_CHECK(M->IsZero(x) == (mpz_sgn(A) == 0 ? 1 : 0), "IsZero");
    FUZZ_CHECK(M->GetSign(x) == mpz_sgn(A), "GetSign");

    FUZZ_CHECK(Sign(M->Compare(x, y)) == Sign(int32_t(mpz_cmp(A, B))), "Compare");
    FUZZ_CHECK(Sign(M->CompareU(x, y)) == Sign(int32_t(mpz_cmpabs(A, B))), "CompareU");
    FUZZ_CHECK(M->Equals(x, y) == (mpz_cmp(A, B) == 0 ? 1 : 0), "Equals");
    FUZZ_CHECK(M->EqualsU(x, y) == (mpz_cmpabs(A, B) == 0 ? 1 : 0), "EqualsU");

    uint32_t w = in.Word();
    uint64_t d = in.Word64();
    Mpz absA, word;
    mpz_abs(absA, A);
    auto against = [&](mpz_srcptr value, mpz_srcptr against_) { return Sign(int32_t(mpz_cmp(value, against_))); };
    mpz_set_ui(word, w);
    FUZZ_CHECK(Sign(M->CompareToLimb(x, w)) == against(A, word), "CompareToLimb %u", w);
    FUZZ_CHECK(Sign(M->CompareToLimbU(x, w)) == against(absA, word), "CompareToLimbU %u", w);
    mpz_set_si(word, IntLimb(w));
    FUZZ_CHECK(Sign(M->CompareToIntLimb(x, IntLimb(w))) == against(A, word), "CompareToIntLimb %d", IntLimb(w));
    FUZZ_CHECK(Sign(M->CompareToIntLimbU(x, IntLimb(w))) == against(absA, word), "CompareToIntLimbU %d", IntLimb(w));
    mpz_set_ui(word, d);
    FUZZ_CHECK(Sign(M->CompareToDblLimb(x, d)) == against(A, word), "CompareToDblLimb");
    FUZZ_CHECK(Sign(M->CompareToDblLimbU(x, d)) == against(absA, word), "CompareToDblLimbU");
    mpz_set_si(word, long(DblIntLimb(d)));
    FUZZ_CHECK(Sign(M->CompareToDblIntLimb(x, DblIntLimb(d))) == against(A, word), "CompareToDblIntLimb");
    FUZZ_CHECK(Sign(M->CompareToDblIntLimbU(x, DblIntLimb(d))) == against(absA, word), "CompareToDblIntLimbU");
    CheckPool(p);
}

// The methods with a 32-bit word as their second operand.
void WithWord(Pool& p, Input& in, uint8_t op) {
    int a = Idx(in), dst = Idx(in);
    uint32_t w = in.Word();
    IntLimb iw = IntLimb(w);
    char trace[48];
    snprintf(trace, sizeof trace, " word%u(%d,%u)->%d", unsigned(op), a, w, dst);
    fuzz::Trace() += trace;
    mpz_srcptr A = p.v[a];
    Mpz absA, W, IW, e[2];
    mpz_abs(absA, A);
    mpz_set_ui(W, w);
    mpz_set_si(IW, iw);
    HRESULT code = S_OK;
    Before before = Capture(p, {a});
    BigNumber* x = p.n[a];
    HRESULT hr;
    switch (op) {
        case 0: mpz_add(e[0], A, W); hr = M->AddLimb(x, w, &p.n[dst]); break;
        case 1: mpz_add(e[0], absA, W); hr = M->AddLimbU(x, w, &p.n[dst]); break;
        case 2: mpz_add(e[0], A, IW); hr = M->AddIntLimb(x, iw, &p.n[dst]); break;
        case 3: mpz_sub(e[0], A, W); hr = M->SubLimb(x, w, &p.n[dst]); break;
        case 4: mpz_sub(e[0], W, A); hr = M->LimbSub(x, w, &p.n[dst]); break;
        case 5:
            mpz_sub(e[0], absA, W);
            if (mpz_sgn(e[0]) < 0) code = E_INVALIDARG;
            hr = M->SubLimbU(x, w, &p.n[dst]);
            break;
        case 6: mpz_sub(e[0], A, IW); hr = M->SubIntLimb(x, iw, &p.n[dst]); break;
        case 7: mpz_sub(e[0], IW, A); hr = M->IntLimbSub(x, iw, &p.n[dst]); break;
        case 8: mpz_mul(e[0], A, W); hr = M->MulLimb(x, w, &p.n[dst]); break;
        case 9: mpz_mul(e[0], absA, W); hr = M->MulLimbU(x, w, &p.n[dst]); break;
        case 10: mpz_mul(e[0], A, IW); hr = M->MulIntLimb(x, iw, &p.n[dst]); break;
        case 11: {
            int r = NextIdx(in, dst);
            if (w == 0)
                code = E_INVALIDARG;
            else
                TruncatingDivision(e[0], e[1], A, W);
            hr = M->DivModLimb(x, w, &p.n[dst], &p.n[r]);
            const int dsts[2] = {dst, r};
            Settle(p, before, hr, code, dsts, 2, e, false);
            return;
        }
        default: break;
    }
    if (op <= 10) {
        SettleOne(p, before, hr, code, dst, e[0], false);
        return;
    }

    // A number result and a machine-word remainder, or machine words only.
    const Limb kSentinel = 0xA5A5A5A5u;
    Limb lq = kSentinel, lr = kSentinel;
    IntLimb iq = IntLimb(kSentinel), ir = IntLimb(kSentinel);
    Mpz q, r;
    switch (op) {
        case 12: {  // LimbDivMod: w / receiver
            if (mpz_sgn(A) == 0) code = E_INVALIDARG; else TruncatingDivision(q, r, W, A);
            hr = M->LimbDivMod(x, w, &p.n[dst], &lr);
            SettleOne(p, before, hr, code, dst, q, false);
            FUZZ_CHECK(code == S_OK ? mpz_cmp_ui(r, lr) == 0 : lr == kSentinel, "LimbDivMod remainder %u", lr);
            return;
        }
        case 13: {  // DivModLimbU: |receiver| / w
            if (w == 0) code = E_INVALIDARG; else TruncatingDivision(q, r, absA, W);
            hr = M->DivModLimbU(x, w, &p.n[dst], &lr);
            SettleOne(p, before, hr, code, dst, q, false);
            FUZZ_CHECK(code == S_OK ? mpz_cmp_ui(r, lr) == 0 : lr == kSentinel, "DivModLimbU remainder %u", lr);
            return;
        }
        case 14: {  // DivModIntLimb: receiver / iw
            if (iw == 0) code = E_INVALIDARG; else TruncatingDivision(q, r, A, IW);
            hr = M->DivModIntLimb(x, iw, &p.n[dst], &ir);
            SettleOne(p, before, hr, code, dst, q, false);
            FUZZ_CHECK(code == S_OK ? mpz_cmp_si(r, ir) == 0 : ir == IntLimb(kSentinel), "DivModIntLimb remainder %d", ir);
            return;
        }
        case 15: {  // LimbSubU: w - |receiver| as a word
            mpz_sub(q, W, absA);
            code = mpz_sgn(q) < 0 ? E_INVALIDARG : S_OK;
            hr = M->LimbSubU(x, w, &lq);
            FUZZ_CHECK(hr == code && (code == S_OK ? mpz_cmp_ui(q, lq) == 0 : lq == kSentinel), "LimbSubU: 0x%08X, %u",
                       unsigned(hr), lq);
            break;
        }
        case 16: {  // LimbDivModU: w / |receiver| as words
            if (mpz_sgn(A) == 0) code = E_INVALIDARG; else TruncatingDivision(q, r, W, absA);
            hr = M->LimbDivModU(x, w, &lq, &lr);
            FUZZ_CHECK(hr == code && (code == S_OK ? mpz_cmp_ui(q, lq) == 0 && mpz_cmp_ui(r, lr) == 0
                                                   : lq == kSentinel && lr == kSentinel),
                       "LimbDivModU: 0x%08X, %u, %u", unsigned(hr), lq, lr);
            break;
        }
        default: {  // IntLimbDivMod: iw / receiver as words; -2^31 / -1 has no IntLimb quotient
            if (mpz_sgn(A) == 0 || (iw == INT32_MIN && mpz_cmp_si(A, -1) == 0))
                code = E_INVALIDARG;
            else
                TruncatingDivision(q, r, IW, A);
            hr = M->IntLimbDivMod(x, iw, &iq, &ir);
            FUZZ_CHECK(hr == code && (code == S_OK ? mpz_cmp_si(q, iq) == 0 && mpz_cmp_si(r, ir) == 0
                                                   : iq == IntLimb(kSentinel) && ir == IntLimb(kSentinel)),
                       "IntLimbDivMod: 0x%08X, %d, %d", unsigned(hr), iq, ir);
            break;
        }
    }
    CheckPool(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Pool pool;
    fuzz::Trace() = "program:";
    for (int step = 0; step < 64 && in.More(); ++step) {
        uint8_t op = in.U8() % 56;
        if (op < 4) {
            fuzz::Trace() += " load" + std::to_string(op);
            switch (op) {
                case 0: LoadBytes(pool, in); break;
                case 1: LoadShape(pool, in); break;
                case 2: LoadConstant(pool, in); break;
                default: LoadMachine(pool, in); break;
            }
            CheckPool(pool);
        } else if (op < 15) {
            TwoNumbers(pool, in, uint8_t(op - 4));
        } else if (op < 17) {
            Division(pool, in, op == 16);
        } else if (op < 25) {
            OneNumber(pool, in, uint8_t(op - 17));
        } else if (op < 29) {
            NumberTheory(pool, in, uint8_t(op - 25));
        } else if (op < 31) {
            Writers(pool, in);
        } else if (op < 34) {
            Answers(pool, in);
        } else {
            WithWord(pool, in, uint8_t((op - 34) % 18));
        }
    }
    return 0;
}
