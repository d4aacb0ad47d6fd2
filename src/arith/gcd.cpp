// SPDX-License-Identifier: MIT
// Greatest common divisor and the extended Euclidean algorithm, on the
// truncating division.  Both walk the remainder sequence b, a, b rem a, ...
// and answer with its last non-zero member, whose sign is whatever the
// truncating remainders leave: Gcd(12, -18) is -6, Gcd(-12, 18) is 6.  The
// operands enter the local slots with references of their own, so they move
// through the sequence and are released like any intermediate value; either
// operand can therefore come back as the result itself (Gcd(0, b) is b).
//
// Gcd takes the sequence's first step itself and leaves the rest to the limb
// kernel, which walks exactly the same sequence on magnitudes (Lehmer's
// method, limbs/gcd.cpp).  What a walk by DivMod calls would hand out follows
// from the member's index and its predecessor's length:
//   - a member of index 2 or more carries the sign of the member two places
//     before it, so ultimately that of b (even index) or of a (odd index);
//   - b rem a is b itself when |b| < |a| (the small-dividend hand-back) and
//     ZeroNumber when |b| = |a|; every later member is a new number, the
//     remainder of a division by its predecessor, and so has the Capacity
//     of that predecessor's length.
// Long operands go through the kernel's half-gcd, which takes the same exact
// steps in M(n) log n time.  Its block holds room for kept transforms too;
// without that room it runs on plain products, a few percent slower at the
// longest lengths.  When even its smaller block cannot be had, the word
// walk alone runs where it costs at most 4x as much (kGcdWordWalkLimbs),
// and longer operands fail with E_OUTOFMEMORY rather than walk for minutes.
// Shorter operands whose block (past the stack's) cannot be had fail with
// E_OUTOFMEMORY too: the walk by DivMod calls, which would need less, takes
// 20 to 30 times the word walk's time there (measured with
// tests/fault/fallback_times.cpp).  That walk stays for an operand of
// MaxLimbs - 1 limbs, whose division by a longer-than-one-limb divisor fails
// in DivMod with E_TOO_MANY_LIMBS.
//
// EGcd leaves the same walk to the kernel's walk with cofactors (the same
// choice of half-gcd, word walk or E_OUTOFMEMORY), except
// where the sequence ends at its first step (a zero operand, equal
// magnitudes), which the method calls take.  The cofactors the steps' Mul
// and Sub would build follow from the kernel's cofactors of the last member
// and of the member two places before it: their first members are the
// starting numbers and copies, every later one a sum (see CofactorRun).
#include "arith/gcd.h"
#include "arith/magnitude_order.h"
#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

namespace {

// The walk by DivMod calls, one step at a time.
HRESULT GcdByDivisions(BigNumber* self, BigNumber* other, BigNumber** result) {
    BigNumber* a = self;
    BigNumber* b = other;
    AddRef(a);
    AddRef(b);
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    while (!NumberIsZero(a)) {
        HRESULT hr = DivMod(b, a, &quotient, &remainder);
        if (hr != S_OK) {
            ReleaseSlot(&a);
            ReleaseSlot(&b);
            ReleaseSlot(&quotient);
            ReleaseSlot(&remainder);
            return hr;
        }
        Release(b);
        b = a;
        a = remainder;
        remainder = nullptr;
        ReleaseSlot(&quotient);
    }
    StoreOperand(result, b);
    Release(a);
    Release(b);
    return S_OK;
}

// Short walks keep their runs on the stack, a kilobyte: on x86-64 operands
// of up to 28 limbs with Gcd, 7 with EGcd, whose runs hold its cofactors too.
constexpr size_t kShortGcdLimbs = 256;

// Without the half-gcd's scratch the word walks alone stay within 4x of
// the half-gcd's time up to these lengths (measured with
// bench/number_theory_bench.cpp: about 3x at 32768 limbs for Gcd, 3.7x at
// 16384 for EGcd, and twice that one doubling further); beyond them a
// refused block is E_OUTOFMEMORY rather than a walk that looks like a hang.
constexpr uint32_t kGcdWordWalkLimbs = 32768;
constexpr uint32_t kEGcdWordWalkLimbs = 16384;

// The kernel's block: scratch, then `extra` limbs for the results; on the
// stack when short.  Asks for the full scratch first (with the half-gcd's
// kept transforms), then for the half-gcd's without them (kept tells),
// then, for operands of up to `fallbackLimbs` limbs, for the word walk's
// alone (full tells which).
struct WalkBlock {
    alignas(16) Limb stack[kShortGcdLimbs];
    Limb* scratch = nullptr;
    Limb* result = nullptr;
    bool full = true;
    bool kept = true;

    bool Get(size_t fullLimbs, size_t leanLimbs, size_t wordLimbs, size_t extra, uint32_t lenX,
             uint32_t fallbackLimbs) {
        if (fullLimbs + extra <= kShortGcdLimbs) {
            scratch = stack;
        } else {
            scratch = static_cast<Limb*>(HeapAllocateScratch((fullLimbs + extra) * sizeof(Limb)));
            if (scratch == nullptr && leanLimbs < fullLimbs) {
                kept = false;
                fullLimbs = leanLimbs;
                scratch = static_cast<Limb*>(HeapAllocateScratch((leanLimbs + extra) * sizeof(Limb)));
            }
            if (scratch == nullptr && wordLimbs < fullLimbs && lenX <= fallbackLimbs) {
                full = false;
                fullLimbs = wordLimbs;
                scratch = static_cast<Limb*>(HeapAllocateScratch((wordLimbs + extra) * sizeof(Limb)));
            }
            if (scratch == nullptr) return false;
        }
        result = scratch + fullLimbs;
        return true;
    }
    ~WalkBlock() {
        if (scratch != nullptr && scratch != stack) HeapRelease(scratch);
    }
};

DblLimb LowDblLimb(const BigNumber* n) {
    return n->Used == 1 ? DblLimb(n->Limbs[0]) : DblLimb(n->Limbs[0]) | DblLimb(n->Limbs[1]) << 32;
}

// The walk's last member m(k), k >= 2, of the sequence x, y, ... (x the
// larger operand) as a new number: sized by m(k - 1), signed by the member
// two places before it.
HRESULT NewLastMember(BigNumber* x, BigNumber* y, const LimbsGcdOutcome& walk, const Limb* g, BigNumber** out) {
    HRESULT hr = AllocNumber(out, walk.predecessorLength);
    if (hr != S_OK) return hr;
    BigNumber* r = *out;
    for (uint32_t i = 0; i < walk.length; ++i) r->Limbs[i] = g[i];
    r->Used = int32_t(walk.length);
    r->Sign = (walk.steps & 1) == 0 ? x->Sign : y->Sign;
    return S_OK;
}

// Hands out the walk's last member: y itself for k = 1, else a new number.
HRESULT StoreLastMember(BigNumber* x, BigNumber* y, const LimbsGcdOutcome& walk, const Limb* g,
                        BigNumber** result) {
    if (walk.steps == 1) {
        StoreOperand(result, y);
        return S_OK;
    }
    BigNumber* r = nullptr;
    HRESULT hr = NewLastMember(x, y, walk, g, &r);
    if (hr != S_OK) return hr;
    StoreResult(result, r);
    return S_OK;
}

}  // namespace

HRESULT OSTREVAN_CALL Gcd(BigNumber* self, BigNumber* other, BigNumber** result) {
    BigNumber* a = self;
    BigNumber* b = other;
    if (NumberIsZero(a)) {
        StoreOperand(result, b);
        return S_OK;
    }
    const int32_t order = MagnitudeOrder(b, a);
    if (order == 0 || NumberIsZero(b)) {  // b rem a is 0: the walk ends at a
        StoreOperand(result, a);
        return S_OK;
    }
    // the sequence from here: x, y, x rem y, ... with x the larger magnitude
    BigNumber* x = order > 0 ? b : a;
    BigNumber* y = order > 0 ? a : b;
    const uint32_t lenX = uint32_t(x->Used), lenY = uint32_t(y->Used);
    LimbsGcdOutcome walk;
    if (lenX <= 2) {
        DblLimb g;
        LimbsGcdDblLimb(LowDblLimb(x), LowDblLimb(y), &walk, &g);
        const Limb limbs[2] = {Limb(g), Limb(g >> 32)};
        return StoreLastMember(x, y, walk, limbs, result);
    }
    if (lenX <= kLimbsGcdDblWordLimbs) {
        Limb g[kLimbsGcdDblWordLimbs];
        LimbsGcdDblWord(x->Limbs, y->Limbs, g, lenX, lenY, &walk);
        return StoreLastMember(x, y, walk, g, result);
    }
    if (lenX >= uint32_t(MaxLimbs) - 1) return GcdByDivisions(self, other, result);
    WalkBlock block;
    if (!block.Get(LimbsGcdScratch(lenX, lenY), LimbsGcdTunedScratch(lenX, lenY, kLimbsHalfGcdLimbs),
                   LimbsGcdTunedScratch(lenX, lenY, UINT32_MAX), lenY, lenX, kGcdWordWalkLimbs)) {
        return E_OUTOFMEMORY;  // the walk by DivMod calls: 20 times as long or more
    }
    LimbsGcdTuned(x->Limbs, y->Limbs, block.result, lenX, lenY, block.scratch, &walk,
                  block.full ? kLimbsHalfGcdLimbs : UINT32_MAX, kLimbsHalfGcdBase, block.kept);
    Limb* g = block.result;
    return StoreLastMember(x, y, walk, g, result);
}

namespace {

// The locals of EGcd.  At every test of the loop
//   b = s0 a0 + t0 b0  and  a = s1 a0 + t1 b0
// for the operands a0 (receiver) and b0; so the cofactors of the final b are
// s0 and t0.
struct EuclidState {
    BigNumber* a = nullptr;
    BigNumber* b = nullptr;
    BigNumber* s0 = nullptr;
    BigNumber* t0 = nullptr;
    BigNumber* s1 = nullptr;
    BigNumber* t1 = nullptr;
    BigNumber* quotient = nullptr;
    BigNumber* remainder = nullptr;
    BigNumber* nextS = nullptr;
    BigNumber* nextT = nullptr;

    void ReleaseAll() {
        BigNumber** slots[] = {&a, &b, &s0, &t0, &s1, &t1, &quotient, &remainder, &nextS, &nextT};
        for (BigNumber** slot : slots) ReleaseSlot(slot);
    }
};

HRESULT AllocSmall(BigNumber** slot, Limb value) {
    HRESULT hr = AllocNumber(slot, 1);
    if (hr == S_OK) (*slot)->Limbs[0] = value;
    return hr;
}

// s0 = 0, t0 = 1, s1 = 1, t1 = 0, as four new numbers in this order.
HRESULT AllocStartingCofactors(EuclidState& st) {
    HRESULT hr = AllocSmall(&st.s0, 0);
    if (hr == S_OK) hr = AllocSmall(&st.t0, 1);
    if (hr == S_OK) hr = AllocSmall(&st.s1, 1);
    if (hr == S_OK) hr = AllocSmall(&st.t1, 0);
    return hr;
}

// next = previous - current q, built in next's own slot.
HRESULT NextCofactor(BigNumber* previous, BigNumber* current, BigNumber* q, BigNumber** next) {
    HRESULT hr = Mul(current, q, next);
    if (hr == S_OK) hr = Sub(previous, *next, next);
    return hr;
}

// One division step: (b, a) becomes (a, b rem a) and the cofactors follow.
// The quotient stays in its slot; the next division replaces it.
HRESULT EuclidStep(EuclidState& st) {
    HRESULT hr = DivMod(st.b, st.a, &st.quotient, &st.remainder);
    if (hr == S_OK) hr = NextCofactor(st.s0, st.s1, st.quotient, &st.nextS);
    if (hr == S_OK) hr = NextCofactor(st.t0, st.t1, st.quotient, &st.nextT);
    if (hr != S_OK) return hr;
    Release(st.b);
    st.b = st.a;
    st.a = st.remainder;
    st.remainder = nullptr;
    Release(st.s0);
    st.s0 = st.s1;
    Release(st.t0);
    st.t0 = st.t1;
    st.s1 = st.nextS;
    st.t1 = st.nextT;
    st.nextS = nullptr;
    st.nextT = nullptr;
    return S_OK;
}

// The two ways a cofactor's run of steps starts.  The sequence s0 = 0,
// s1 = 1, s(i+1) = s(i-1) - q(i) s(i) of the receiver's cofactor, and t0 = 1,
// t1 = 0, ... of the other's, as the steps' Mul and Sub build them, with
// the walk from the larger magnitude x to the smaller y (k counts its
// steps, j the members before x):
//   |b| > |a| (x = b, j = 0): s1, s2 = -q1 (Sub of the zero s0 and q1: a new
//     copy of Used q1 limbs), then sums; t1, t2 = t0 itself (Sub of t0 and a
//     zero product hands t0 back), t3 = -q2 (a copy), then sums.
//   |b| < |a| (x = a, j = 1): the first step hands b back with a quotient
//     of 0, s2 = s0 and t2 = t0 themselves, and the rest is the case above
//     one step later with the roles of s and t exchanged.
// So each cofactor follows one of two runs in the walk's own count k:
//   kEarly: the starting 1 (k = 1), a copy (k = 2), sums (k >= 3);
//   kLate:  the starting 0 (k = 1), the starting 1 (k = 2), a copy (k = 3),
//           sums (k >= 4).
// A sum is Sub's sum path: the operands differ in sign, |c(k)| = |c(k-2)| +
// |q c(k-1)|, a new number of max(Used c(k-2), Used q c(k-1)) + 1 limbs with
// the sign of c(k-2).  The signs alternate between 0 and that of the first
// copy, NOT(the quotients' sign), which is the same for every quotient; in
// the walk's count the copy comes at an even k for kEarly and an odd k for
// kLate.  The magnitude is always the kernel's cofactor of the member: that
// of y for kEarly, of x for kLate.
enum class CofactorRun { kEarly, kLate };

HRESULT LastCofactor(const LimbsGcdCofactors& walk, uint32_t steps, CofactorRun run, int32_t copySign, Limb* work,
                     BigNumber** out) {
    const int kind = run == CofactorRun::kEarly ? 1 : 0;
    const LimbsCofactorRun& last = walk.last[kind];
    const uint32_t copyAt = run == CofactorRun::kEarly ? 2 : 3;
    uint32_t count;
    if (steps < copyAt) {
        count = 1;  // a starting number
    } else if (steps == copyAt) {
        count = last.length;
    } else {
        const LimbsCofactorRun& before = walk.beforeLast[kind];
        LimbsSub(last.limbs, before.limbs, work, last.length, before.length);  // |q c(k-1)|
        const uint32_t lenStep = LimbsUsed(work, last.length);
        count = (before.length > lenStep ? before.length : lenStep) + 1;
    }
    BigNumber* r = nullptr;
    HRESULT hr = AllocNumber(&r, count);
    if (hr != S_OK) return hr;
    for (uint32_t i = 0; i < last.length; ++i) r->Limbs[i] = last.limbs[i];
    r->Used = int32_t(last.length);
    const bool zero = last.length == 1 && last.limbs[0] == 0;
    r->Sign = !zero && (steps & 1) == (copyAt & 1) ? copySign : 0;
    *out = r;
    return S_OK;
}

// EGcd of a and b, neither zero and |a| != |b|, by the kernel's walk with
// cofactors: gcd, x, y as the steps would hand them out, each with a
// reference for the caller of the store; *done is false (and nothing made)
// when the kernel's scratch cannot be had.
// With t null, only the receiver's cofactor is carried and made.
HRESULT EGcdByWalk(BigNumber* a, BigNumber* b, BigNumber** gcd, BigNumber** s, BigNumber** t, bool* done) {
    const bool bLarger = MagnitudeOrder(b, a) > 0;
    BigNumber* x = bLarger ? b : a;
    BigNumber* y = bLarger ? a : b;
    const uint32_t lenX = uint32_t(x->Used), lenY = uint32_t(y->Used);
    LimbsGcdOutcome walk;
    LimbsGcdCofactors cofactors;
    Limb small[12];  // operands of two limbs: g, the four cofactors, the work run
    WalkBlock block;
    Limb* g = small;
    Limb* work = small + 10;
    if (lenX <= 2) {
        DblLimb word, c[4];
        LimbsGcdExtDblLimb(LowDblLimb(x), LowDblLimb(y), &walk, &word, c);
        small[0] = Limb(word);
        small[1] = Limb(word >> 32);
        for (int i = 0; i < 4; ++i) {
            Limb* run = small + 2 + 2 * i;
            run[0] = Limb(c[i]);
            run[1] = Limb(c[i] >> 32);
            LimbsCofactorRun& r = i < 2 ? cofactors.last[i] : cofactors.beforeLast[i - 2];
            r.limbs = run;
            r.length = run[1] != 0 ? 2 : 1;
        }
    } else {
        if (!block.Get(LimbsGcdExtScratch(lenX, lenY), LimbsGcdExtTunedScratch(lenX, lenY, kLimbsHalfGcdExtLimbs),
                       LimbsGcdExtTunedScratch(lenX, lenY, UINT32_MAX), size_t(lenY) + lenX + 1, lenX,
                       kEGcdWordWalkLimbs)) {
            // the steps' method calls would take 20 to 30 times as long
            *done = true;
            return E_OUTOFMEMORY;
        }
        g = block.result;
        work = g + lenY;
        LimbsGcdExtTuned(x->Limbs, y->Limbs, g, lenX, lenY, block.scratch, &walk, &cofactors,
                         block.full ? kLimbsHalfGcdExtLimbs : UINT32_MAX, kLimbsHalfGcdBase,
                         t == nullptr ? (bLarger ? 1 : 0) : -1, kLimbsGcdDeriveLimbs, block.kept);
    }
    *done = true;

    const int32_t copySign = ~(a->Sign ^ b->Sign);  // NOT the quotients' sign
    BigNumber *last = nullptr, *cs = nullptr, *ct = nullptr;
    HRESULT hr = S_OK;
    if (walk.steps == 1) {
        last = y;
        AddRef(last);
    } else {
        hr = NewLastMember(x, y, walk, g, &last);
    }
    const CofactorRun runS = bLarger ? CofactorRun::kEarly : CofactorRun::kLate;
    const CofactorRun runT = bLarger ? CofactorRun::kLate : CofactorRun::kEarly;
    if (hr == S_OK) hr = LastCofactor(cofactors, walk.steps, runS, copySign, work, &cs);
    if (hr == S_OK && t != nullptr) hr = LastCofactor(cofactors, walk.steps, runT, copySign, work, &ct);
    if (hr != S_OK) {
        ReleaseSlot(&last);
        ReleaseSlot(&cs);
        ReleaseSlot(&ct);
        return hr;
    }
    *gcd = last;
    *s = cs;
    if (t != nullptr) *t = ct;
    return S_OK;
}

}  // namespace

HRESULT OSTREVAN_CALL EGcd(BigNumber* self, BigNumber* other, BigNumber** gcd, BigNumber** x, BigNumber** y) {
    EuclidState st;
    // A zero operand or equal magnitudes end at the first step, which the
    // steps themselves take; so do operands so long that a step's normalised
    // copy would fail, which only the steps report.
    const bool equal = MagnitudeOrder(self, other) == 0;
    const bool walk = !NumberIsZero(self) && !NumberIsZero(other) && !equal &&
                      (self->Used > other->Used ? self->Used : other->Used) < MaxLimbs - 2;
    HRESULT hr = S_OK;
    bool done = false;
    if (walk) hr = EGcdByWalk(self, other, &st.b, &st.s0, &st.t0, &done);
    if (hr != S_OK) return hr;
    if (!done) {  // the walk by the steps' method calls
        st.a = self;
        st.b = other;
        AddRef(st.a);
        AddRef(st.b);
        hr = AllocStartingCofactors(st);
        while (hr == S_OK && !NumberIsZero(st.a)) hr = EuclidStep(st);
    }
    if (hr == S_OK) {
        StoreOperand(gcd, st.b);
        StoreOperand(x, st.s0);
        StoreOperand(y, st.t0);
    }
    st.ReleaseAll();
    return hr;
}

HRESULT EGcdOfReceiver(BigNumber* self, BigNumber* other, BigNumber** gcd, BigNumber** x) {
    const bool walk = !NumberIsZero(self) && !NumberIsZero(other) && MagnitudeOrder(self, other) != 0 &&
                      (self->Used > other->Used ? self->Used : other->Used) < MaxLimbs - 2;
    bool done = false;
    if (walk) {
        HRESULT hr = EGcdByWalk(self, other, gcd, x, nullptr, &done);
        if (hr != S_OK || done) return hr;
    }
    BigNumber* y = nullptr;
    HRESULT hr = EGcd(self, other, gcd, x, &y);
    ReleaseSlot(&y);
    return hr;
}

}  // namespace ostrevan
