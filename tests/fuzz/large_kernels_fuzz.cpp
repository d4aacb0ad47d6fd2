// SPDX-License-Identifier: MIT
// Fuzz target: the long-operand algorithms, each checked against GMP.
//
// The other targets keep their numbers to a few dozen limbs, below every
// threshold past the basecase products.  Here each step of the input names
// an operation and describes its operands: a length, picked from a table of
// lengths on both sides of the thresholds where the library changes
// algorithm, and a fill (all-ones limbs, zero limbs under a top limb, a few
// single bits, runs of zeros, ones and random limbs, or random limbs), with
// a sign and a seed.  The operations:
//   product   Mul of two numbers (Karatsuba, Toom-3, Toom-4, the transform,
//             balanced and not), MulU of a number by a copy of itself;
//   square    Mul of a number by itself (the square ladder);
//   division  DivMod of q·b + r by b, with divisor and quotient lengths from
//             the long, recursive and Newton divisions' tables;
//   root      Sqrt (the word root, the recursive root with its stack and
//             heap blocks);
//   writers   ToDec, ToHex and ToPByte, each read back through the readers
//             (the divide-and-conquer decimal writer);
//   reader    a decimal text of a length from the digit table (the
//             divide-and-conquer decimal reader) against mpz_set_str;
//   gcd       Gcd, EGcd and ModInverse of two numbers, now and then with a
//             common factor (the word walk, the half-gcd and its recursion).
// The lengths are in limbs for the x86-64 build, where the fuzzers run; the
// 32-bit build's own thresholds lie within the same tables' range.  Steps
// stop when their operands have added up to about kWorkLimbs limbs, so that
// one input stays within a second or so under the sanitizers.
#include <stdint.h>

#include <string>

#include "fuzz_support.h"

namespace {

using fuzz::CheckValue;
using fuzz::Input;
using fuzz::Mpz;

const BigNumberMethods* const M = &ostrevan::BigNumberMethods;

constexpr uint64_t kWorkLimbs = 90000;

// Product factors: Karatsuba from 52 limbs (26 words), its squares from 58,
// Toom-3 from 300 (squares 400), Toom-4 from 500 (squares 1200), the
// transform from 29/32 of a product of 2^15 limbs (squares 31/32) and from
// 5/8 of one of 2^16, always above; the 32-bit builds' edges lie between.
const uint32_t kProductLimbs[] = {
    1,    2,    3,    7,    8,    31,   51,   52,   53,   57,   58,   59,   103,  104,   105,   179,
    299,  300,  301,  359,  360,  361,  399,  400,  401,  499,  500,  501,  719,  720,   721,   1199,
    1200, 1201, 1599, 1600, 1601, 3199, 3200, 3201, 5999, 6000, 6001, 7167, 7168, 7169,  7424,  7936,
    10239, 10240, 10241, 16383, 16384, 16385, 24000,
};
// Divisors: the short division (up to 4 limbs), the long division, the
// recursive division from 128 limbs (its base at 256), the stack-held copies
// up to 384 limbs, the Newton division from 7168 where its remainders wrap
// (0.89 of a power of two up to it) and always from 24576, with wrap-around
// products from 2048 limbs.
const uint32_t kDivisorLimbs[] = {
    1,    2,    3,    4,    5,    8,    9,    16,   47,    48,    49,    127,   128,   129,   255,
    256,  257,  383,  384,  385,  511,  1000, 2047, 4000,  7167,  7168,  7169,  7290,  8192,  8193,
    16383, 16384, 24575, 24576, 24577, 32767, 32768, 32769,
};
// Quotient lengths (dividend minus divisor limbs); the last four are
// relative to the divisor (n - 1, n, n + 1, 2n), which the Newton division
// needs.
const uint32_t kQuotientLimbs[] = {1, 2, 4, 8, 47, 48, 127, 128, 129, 255, 256, 257, 1000};
constexpr uint32_t kRelativeQuotients = 4;
// Radicands: the word root up to 8 limbs, the recursive root from 9, its
// division's cutoff at 64, the stack block up to about 290 limbs.
const uint32_t kRadicandLimbs[] = {1,   2,   3,   4,   7,    8,    9,    10,   16,   17,    63,    64,
                                   65,  127, 128, 129, 130,  289,  290,  291,  292,  1000,  2048,  2049,
                                   4096, 8191, 16384, 40000};
// The decimal writer splits from 30 limbs (scratch from 40) and builds its
// powers of ten up to 2^31 of them.
const uint32_t kWriterLimbs[] = {1,   2,   29,  30,  31,  39,   40,   41,   59,   60,   61,   119,
                                 120, 121, 239, 240, 500, 1000, 2047, 2048, 4000, 10000, 20000};
// The decimal reader takes 19-digit chunks and splits from 1152 digits.
const uint32_t kReaderDigits[] = {1,    9,    10,   18,   19,   20,   38,   39,   599,  600,  601,
                                  1151, 1152, 1153, 2303, 2304, 2305, 4607, 4608, 9216, 9217, 20000,
                                  50000, 150000};

// Gcd operands: the half-gcd's recursion base at 200 limbs, EGcd and
// ModInverse on the half-gcd from 400, Gcd from 1200.
const uint32_t kGcdLimbs[] = {1,   2,   3,   8,   33,   199,  200,  201,  399,  400,
                              401, 800, 1199, 1200, 1201, 2400, 5000};

template <size_t N>
uint32_t Pick(const uint32_t (&table)[N], uint8_t index) {
    return table[index % N];
}

// A small generator for the fill's random limbs, seeded by the input.
class Stream {
public:
    explicit Stream(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    Limb Limb32() { return Limb(Next()); }
    uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }

private:
    uint64_t state_;
};

// How an operand's limbs are filled: the fill byte's low three bits pick
// the pattern, bit 3 forces the top limb to 1 and bit 4 the low limb to 0,
// bit 7 makes the number negative.
struct Shape {
    uint8_t fill = 0;
    uint32_t seed = 0;
};

Shape ReadShape(Input& in) {
    Shape s;
    s.fill = in.U8();
    s.seed = in.U16();
    return s;
}

void Fill(Limb* limbs, uint32_t n, const Shape& shape) {
    Stream stream(shape.seed | uint64_t(shape.fill) << 16 | uint64_t(n) << 24);
    switch (shape.fill & 7) {
        case 0:  // all ones
            for (uint32_t i = 0; i < n; ++i) limbs[i] = 0xFFFFFFFFu;
            break;
        case 1:  // zeros under a top limb
            for (uint32_t i = 0; i < n; ++i) limbs[i] = 0;
            limbs[n - 1] = stream.Limb32() | 1;
            break;
        case 2:  // a few single bits
            for (uint32_t i = 0; i < n; ++i) limbs[i] = 0;
            for (uint32_t k = 0, bits = 1 + stream.Below(6); k < bits; ++k) {
                uint32_t bit = stream.Below(32 * n);
                limbs[bit / 32] |= Limb(1) << (bit % 32);
            }
            break;
        case 3:
        case 4: {  // runs of zeros, all-ones and random limbs
            uint32_t i = 0;
            while (i < n) {
                uint32_t run = 1 + stream.Below(n < 64 ? n : 64 + n / 16), kind = stream.Below(3);
                for (uint32_t k = 0; k < run && i < n; ++k, ++i)
                    limbs[i] = kind == 0 ? 0 : kind == 1 ? 0xFFFFFFFFu : stream.Limb32();
            }
            break;
        }
        case 5:  // all ones but for one random limb
            for (uint32_t i = 0; i < n; ++i) limbs[i] = 0xFFFFFFFFu;
            limbs[stream.Below(n)] = stream.Limb32();
            break;
        default:
            for (uint32_t i = 0; i < n; ++i) limbs[i] = stream.Limb32();
            break;
    }
    if (shape.fill & 8) limbs[n - 1] = 1;
    if (shape.fill & 16) limbs[0] = 0;
    if (limbs[n - 1] == 0) limbs[n - 1] = 1;  // keep the length
}

// A number of exactly n limbs, built as a host can (an empty number with
// its fields filled in), and its value.
BigNumber* Make(uint32_t n, const Shape& shape, mpz_ptr value) {
    BigNumber* x = nullptr;
    if (BigNumberAlloc(&x, int32_t(4 * n)) != S_OK) fuzz::Fail("BigNumberAlloc for %u limbs", n);
    Fill(x->Limbs, n, shape);
    x->Used = int32_t(n);
    x->Sign = shape.fill & 0x80 ? -1 : 0;
    fuzz::ToMpz(x, value);
    return x;
}

void Expect(HRESULT hr, const char* what) { FUZZ_CHECK(hr == S_OK, "%s: 0x%08X", what, unsigned(hr)); }

uint64_t Product(Input& in) {
    uint32_t la = Pick(kProductLimbs, in.U8()), lb = Pick(kProductLimbs, in.U8());
    Shape sa = ReadShape(in), sb = ReadShape(in);
    fuzz::Trace() += " product " + std::to_string(la) + "x" + std::to_string(lb);
    Mpz a, b, want;
    BigNumber* x = Make(la, sa, a);
    BigNumber* y = Make(lb, sb, b);
    BigNumber* r = nullptr;
    const bool unsignedReading = sb.fill & 0x40;
    Expect((unsignedReading ? M->MulU : M->Mul)(x, y, &r), "Mul");
    mpz_mul(want, a, b);
    if (unsignedReading) mpz_abs(want, want);
    CheckValue(r, want, "product");
    fuzz::Drop(r);
    fuzz::Drop(x);
    fuzz::Drop(y);
    return la + lb;
}

// A method of one number with one result, n limbs drawn from `table`, and
// GMP's answer for it.
template <size_t N, class Call, class Oracle>
uint64_t OneOperand(Input& in, const uint32_t (&table)[N], const char* name, uint8_t fillMask, Call call,
                    Oracle oracle) {
    uint32_t n = Pick(table, in.U8());
    Shape s = ReadShape(in);
    s.fill &= fillMask;
    fuzz::Trace() += std::string(" ") + name + " " + std::to_string(n);
    Mpz a, want;
    BigNumber* x = Make(n, s, a);
    BigNumber* r = nullptr;
    Expect(call(x, &r), name);
    oracle(want, a);
    CheckValue(r, want, name);
    fuzz::Drop(r);
    fuzz::Drop(x);
    return n;
}

uint64_t Square(Input& in) {
    return 2 * OneOperand(
                   in, kProductLimbs, "square", 0xFF, [](BigNumber* x, BigNumber** r) { return M->Mul(x, x, r); },
                   [](mpz_ptr want, mpz_srcptr a) { mpz_mul(want, a, a); });
}

// a = q·b + r with q of the drawn length and r below |b| (or any dividend of
// the length, now and then), so that every quotient length is reached.
uint64_t Division(Input& in) {
    uint32_t lb = Pick(kDivisorLimbs, in.U8());
    uint8_t qi = in.U8();
    constexpr uint32_t kFixed = sizeof kQuotientLimbs / sizeof kQuotientLimbs[0];
    uint32_t slot = qi % (kFixed + kRelativeQuotients);
    const uint32_t relative[kRelativeQuotients] = {lb - 1, lb, lb + 1, 2 * lb};
    uint32_t lq = slot < kFixed ? kQuotientLimbs[slot] : relative[slot - kFixed];
    if (lq == 0) lq = 1;
    Shape sb = ReadShape(in), sq = ReadShape(in), sr = ReadShape(in);
    fuzz::Trace() += " division by " + std::to_string(lb) + " limbs, quotient " + std::to_string(lq);
    Mpz b, q, r, a, wantQ, wantR;
    BigNumber* y = Make(lb, sb, b);
    BigNumber* qn = Make(lq, sq, q);
    BigNumber* rn = Make(lb, sr, r);
    fuzz::Drop(qn);
    fuzz::Drop(rn);
    if (sr.fill & 0x40) {  // a dividend of q's and b's lengths together, as it comes
        mpz_mul_2exp(a, q, 32 * lb);
        mpz_add(a, a, r);
    } else {  // |r| < |b|, with the sign of q·b so that the truncating quotient is q
        Mpz m;
        mpz_abs(m, b);
        mpz_abs(r, r);
        mpz_tdiv_r(r, r, m);
        if (sq.fill & 0x40) mpz_sub_ui(r, m, 1);  // the largest remainder
        mpz_mul(a, q, b);
        if (mpz_sgn(a) < 0) mpz_neg(r, r);
        mpz_add(a, a, r);
    }
    BigNumber* x = fuzz::FromMpz(a);
    BigNumber *quotient = nullptr, *remainder = nullptr;
    const bool unsignedReading = sb.fill & 0x40;
    Expect((unsignedReading ? M->DivModU : M->DivMod)(x, y, &quotient, &remainder), "DivMod");
    Mpz ua, ub;
    mpz_set(ua, a);
    mpz_set(ub, b);
    if (unsignedReading) {
        mpz_abs(ua, ua);
        mpz_abs(ub, ub);
    }
    mpz_tdiv_qr(wantQ, wantR, ua, ub);
    CheckValue(quotient, wantQ, "quotient");
    if (unsignedReading && remainder == x) {
        CheckValue(remainder, a, "remainder (the dividend itself)");
    } else {
        CheckValue(remainder, wantR, "remainder");
    }
    uint64_t work = uint64_t(x->Used) + lb;
    fuzz::Drop(quotient);
    fuzz::Drop(remainder);
    fuzz::Drop(x);
    fuzz::Drop(y);
    return work;
}

uint64_t Root(Input& in) {  // radicands are never negative here
    return OneOperand(
        in, kRadicandLimbs, "root", 0x7F, [](BigNumber* x, BigNumber** r) { return M->Sqrt(x, r); },
        [](mpz_ptr want, mpz_srcptr a) { mpz_sqrt(want, a); });
}

uint64_t Writers(Input& in) {
    uint32_t n = Pick(kWriterLimbs, in.U8());
    Shape s = ReadShape(in);
    fuzz::Trace() += " writers " + std::to_string(n);
    Mpz a;
    BigNumber* x = Make(n, s, a);
    fuzz::CheckWriters(x, a, 1 << (s.seed % 3), s.seed >> 2);
    fuzz::Drop(x);
    return 4 * uint64_t(n);
}

// Digits in the same patterns as the limbs: all nines, a one and zeros, a
// few non-zero digits, runs, random digits; now and then leading zeros.
uint64_t Reader(Input& in) {
    uint32_t digits = Pick(kReaderDigits, in.U8());
    Shape s = ReadShape(in);
    fuzz::Trace() += " reader " + std::to_string(digits);
    Stream stream(s.seed | uint64_t(s.fill) << 16);
    std::string text(digits, '0');
    switch (s.fill & 7) {
        case 0: text.assign(digits, '9'); break;
        case 1: text[0] = '1'; break;
        case 2:
            for (int k = 0; k < 4; ++k) text[stream.Below(digits)] = char('1' + stream.Below(9));
            break;
        case 3:
        case 4:
            for (uint32_t i = 0; i < digits;) {
                uint32_t run = 1 + stream.Below(64), kind = stream.Below(3);
                for (uint32_t k = 0; k < run && i < digits; ++k, ++i)
                    text[i] = kind == 0 ? '0' : kind == 1 ? '9' : char('0' + stream.Below(10));
            }
            break;
        default:
            for (char& c : text) c = char('0' + stream.Below(10));
            break;
    }
    if (!(s.fill & 16) && text[0] == '0') text[0] = '7';
    if (s.fill & 0x80) text.insert(0, "-");
    Mpz want;
    mpz_set_str(want, text.c_str(), 10);
    fuzz::CheckReadsBack(text, 1, fuzz::Flag(true, s.seed), fuzz::Flag(false, s.seed >> 2), want, "decimal reader");
    return digits / 9;
}

// Gcd and EGcd of a and b (times a common factor when the fill says so):
// |g| is GMP's, g = x a + y b, and where |g| is 1 ModInverse of a modulo b
// is a's inverse.  Which of Euclid's cofactors and signs come out is the
// kernel and method tests' business; here the values are checked.
uint64_t Gcd(Input& in) {
    uint32_t la = Pick(kGcdLimbs, in.U8()), lb = Pick(kGcdLimbs, in.U8());
    Shape sa = ReadShape(in), sb = ReadShape(in);
    fuzz::Trace() += " gcd " + std::to_string(la) + ", " + std::to_string(lb);
    Mpz a, b;
    BigNumber* x = Make(la, sa, a);
    BigNumber* y = Make(lb, sb, b);
    if (sa.fill & 0x40) {  // a common factor of the shorter one's length
        Mpz common;
        BigNumber* c = Make(la < lb ? la : lb, sb, common);
        fuzz::Drop(c);
        mpz_mul(a, a, common);
        mpz_mul(b, b, common);
        fuzz::Drop(x);
        fuzz::Drop(y);
        x = fuzz::FromMpz(a);
        y = fuzz::FromMpz(b);
    }
    Mpz wantG, g, cx, cy, check;
    mpz_gcd(wantG, a, b);
    BigNumber* gn = nullptr;
    Expect(M->Gcd(x, y, &gn), "Gcd");
    fuzz::ToMpz(gn, g);
    mpz_abs(g, g);
    FUZZ_CHECK(mpz_cmp(g, wantG) == 0, "Gcd: |g| is not GMP's");
    BigNumber *eg = nullptr, *ex = nullptr, *ey = nullptr;
    Expect(M->EGcd(x, y, &eg, &ex, &ey), "EGcd");
    fuzz::ToMpz(eg, g);
    fuzz::ToMpz(ex, cx);
    fuzz::ToMpz(ey, cy);
    mpz_mul(check, cx, a);
    mpz_addmul(check, cy, b);
    FUZZ_CHECK(mpz_cmp(check, g) == 0, "EGcd: x a + y b is not g");
    mpz_abs(g, g);
    FUZZ_CHECK(mpz_cmp(g, wantG) == 0, "EGcd: |g| is not GMP's");
    if (mpz_cmp_ui(wantG, 1) == 0 && mpz_cmpabs_ui(b, 1) > 0) {
        BigNumber* inverse = nullptr;
        Expect(M->ModInverse(x, y, &inverse), "ModInverse");
        Mpz inv, m;
        fuzz::ToMpz(inverse, inv);
        mpz_abs(m, b);
        mpz_mul(check, inv, a);
        mpz_sub_ui(check, check, 1);
        FUZZ_CHECK(mpz_divisible_p(check, m), "ModInverse: a x is not 1 modulo b");
        fuzz::Drop(inverse);
    }
    const uint64_t work = 4 * (uint64_t(x->Used) + uint64_t(y->Used));
    fuzz::Drop(gn);
    fuzz::Drop(eg);
    fuzz::Drop(ex);
    fuzz::Drop(ey);
    fuzz::Drop(x);
    fuzz::Drop(y);
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    fuzz::Trace() = "steps:";
    uint64_t work = 0;
    while (in.More() && work < kWorkLimbs) {
        switch (in.U8() % 7) {
            case 0: work += Product(in); break;
            case 1: work += Square(in); break;
            case 2: work += Division(in); break;
            case 3: work += Root(in); break;
            case 4: work += Writers(in); break;
            case 5: work += Reader(in); break;
            default: work += Gcd(in); break;
        }
    }
    return 0;
}
