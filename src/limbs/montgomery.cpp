// Modular powers for odd moduli by Montgomery multiplication.
//
// Montgomery form: with R = 2^(w n) for an n-word modulus m (w the word
// size), x is held as x R mod m.  The product of two such values is t = a b
// (2n words, by the fast products), and Reduce(t) = t / R mod m: each of n
// rows adds the multiple q m that clears the lowest remaining word (q = that
// word times -1/m mod 2^w), after which the top n words hold t / R + (at most)
// m; one conditional subtraction brings the value below m.  No division is
// made after the setup, which needs R^2 mod m once.  The row carries are
// parked in the words they cleared and added to the top half at the end.
//
// The exponent is walked from the low bit up, as the step-by-step power does,
// so that the two values its last step multiplies come out separately: the
// running square x = p^(2^count) and the product of everything below.  The
// bits below are taken in digits of k bits (Yao's method): x is multiplied
// into bucket[d] at each digit d != 0, then raised to the next 2^k; at the end
// the product of bucket[d]^d is formed with two multiplications per bucket,
// from the highest bucket down (a running product of the buckets above d,
// multiplied into the total at every d).  That costs one multiplication per
// digit and 2^(k+1) for the buckets, beside the squarings.
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/words.h"

namespace ostrevan {

namespace {

// Digit width for a walk over `bits` exponent bits: bits / k + 2^(k+1)
// multiplications is smallest about there.
uint32_t DigitBits(uint32_t bits) {
    if (bits <= 24) return 2;
    if (bits <= 96) return 3;
    if (bits <= 320) return 4;
    if (bits <= 1024) return 5;
    if (bits <= 3072) return 6;
    return 7;
}

size_t WordsFor(uint32_t lenM) { return (size_t(lenM) + kLimbsPerWord - 1) / kLimbsPerWord; }

size_t ProductScratch(size_t n) {
    return WordsMulScratch(n, n) > WordsSqrScratch(n) ? WordsMulScratch(n, n) : WordsSqrScratch(n);
}

// The scratch words in front of the buckets: the modulus, the 2n-word
// product and its own scratch, x, the two running products of the buckets,
// a plain operand and R^2 mod m.
size_t FixedWords(size_t n) { return 8 * n + ProductScratch(n); }

// -1/m0 mod 2^w by Newton's iteration: each step doubles the correct low bits,
// starting from 3 bits (m0 m0 = 1 mod 8 for odd m0).
Word NegatedInverse(Word m0) {
    Word inv = m0;
    for (int i = 0; i < 6; ++i) inv *= 2 - m0 * inv;
    return Word(0) - inv;
}

struct Montgomery {
    const Word* m;     // n words, zero-padded
    size_t n;
    Word minv;         // -1/m mod 2^w
    Word* product;     // 2n words
    Word* scratch;     // for WordsMul / WordsSqr
};

// r = t / R mod m for t < m R (2n words, overwritten); r may not overlap t.
void Reduce(const Montgomery& ctx, Word* t, Word* r) {
    const size_t n = ctx.n;
    for (size_t i = 0; i < n; ++i) {
        Word q = t[i] * ctx.minv;
        t[i] = WordsAddMulWord(t + i, ctx.m, n, q);  // t[i] itself becomes 0: keep the carry there
    }
    Word carry = WordsAddN(r, t + n, t, n);
    if (carry != 0 || WordsCompare(r, ctx.m, n) >= 0) WordsSubN(r, r, ctx.m, n);
}

void MontMul(const Montgomery& ctx, Word* r, const Word* a, const Word* b) {
    WordsMul(ctx.product, a, ctx.n, b, ctx.n, ctx.scratch);
    Reduce(ctx, ctx.product, r);
}

void MontSqr(const Montgomery& ctx, Word* r, const Word* a) {
    WordsSqr(ctx.product, a, ctx.n, ctx.scratch);
    Reduce(ctx, ctx.product, r);
}

// r = a / R mod m: out of Montgomery form (or, for a plain a, a times 1/R).
void FromMontgomery(const Montgomery& ctx, Word* r, const Word* a) {
    WordsCopy(ctx.product, a, ctx.n);
    WordsZero(ctx.product + ctx.n, ctx.n);
    Reduce(ctx, ctx.product, r);
}

// dest[0..lenM) = 2^(32 twiceLimbs) mod m, m with a non-zero top limb, by one
// long division; work holds 2 (twiceLimbs + 1) + lenM limbs.
void PowerOfTwoModulo(uint32_t twiceLimbs, const Limb* m, uint32_t lenM, Limb* dest, Limb* work) {
    const uint32_t lenU = twiceLimbs + 1;
    Limb* u = work;
    Limb* q = work + lenU;
    memset(u, 0, size_t(lenU) * sizeof(Limb));
    if (lenM == 1) {
        u[twiceLimbs] = 1;
        dest[0] = LimbsDivLimb(u, q, lenU, m[0]);
        return;
    }
    Limb* v = q + lenU;
    const uint32_t shift = uint32_t(__builtin_clz(m[lenM - 1]));
    LimbsShl(m, v, lenM, shift);
    u[twiceLimbs] = Limb(1) << shift;  // below v's top limb, or equal with lower limbs of v non-zero
    LimbsDivRem(u, v, q, lenU, lenM);
    LimbsShr(u, dest, lenM, shift);
    // LimbsShr leaves a zero top limb unwritten
    if (shift != 0 && (u[lenM - 1] >> shift) == 0) dest[lenM - 1] = 0;
}

}  // namespace

size_t LimbsModPowOddScratch(uint32_t lenM, uint32_t bits) {
    const size_t n = WordsFor(lenM);
    const size_t bucketWords = ((size_t(1) << DigitBits(bits)) - 1) * n;
    // the setup's long division works where the buckets go later
    const size_t setupLimbs = 2 * (2 * n * kLimbsPerWord + 1) + lenM;
    const size_t setupWords = (setupLimbs + kLimbsPerWord - 1) / kLimbsPerWord;
    return (FixedWords(n) + (bucketWords > setupWords ? bucketWords : setupWords)) * kLimbsPerWord;
}

void LimbsModPowOdd(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                    const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch) {
    const size_t n = WordsFor(lenM);
    const size_t nl = n * kLimbsPerWord;
    const uint32_t k = DigitBits(count);
    const size_t bucketCount = (size_t(1) << k) - 1;
    const size_t mulScratch = ProductScratch(n);

    Word* words = reinterpret_cast<Word*>(scratch);
    Word* mw = words;
    Word* prod = mw + n;
    Word* mulWork = prod + 2 * n;
    Word* x = mulWork + mulScratch;
    Word* acc = x + n;
    Word* total = acc + n;
    Word* plain = total + n;   // 2n: a plain operand, then R^2 mod m
    Word* buckets = plain + 2 * n;

    // the modulus and R^2 mod m, zero-padded to whole words; the division's
    // work space overlaps the buckets, which are not yet in use
    memset(mw, 0, n * sizeof(Word));
    memcpy(mw, m, size_t(lenM) * sizeof(Limb));
    Word* rSquared = plain + n;
    memset(rSquared, 0, n * sizeof(Word));
    PowerOfTwoModulo(uint32_t(2 * nl), m, lenM, reinterpret_cast<Limb*>(rSquared), reinterpret_cast<Limb*>(buckets));

    const Montgomery ctx{mw, n, NegatedInverse(mw[0]), prod, mulWork};

    // x = p R mod m
    memset(plain, 0, n * sizeof(Word));
    memcpy(plain, p, size_t(lenM) * sizeof(Limb));
    MontMul(ctx, x, plain, rSquared);

    // bucket[d - 1] collects p^(2^(k i)) over the digits i equal to d
    bool present[127] = {};  // k <= 7
    const uint32_t digits = (count + k - 1) / k;
    for (uint32_t i = 0; i < digits; ++i) {
        const uint32_t low = i * k;
        const uint32_t width = count - low < k ? count - low : k;
        uint32_t d = 0;
        for (uint32_t b = 0; b < width; ++b) {
            const uint32_t bit = firstBit + low + b;
            d |= ((e[bit / 32] >> (bit % 32)) & 1u) << b;
        }
        if (d != 0) {
            Word* bucket = buckets + (d - 1) * n;
            if (present[d - 1]) {
                MontMul(ctx, bucket, bucket, x);
            } else {
                WordsCopy(bucket, x, n);
                present[d - 1] = true;
            }
        }
        for (uint32_t s = 0; s < width; ++s) MontSqr(ctx, x, x);
    }

    // total = product of bucket[d]^d
    bool haveAcc = false, haveTotal = false;
    for (size_t d = bucketCount; d >= 1; --d) {
        if (present[d - 1]) {
            if (haveAcc) {
                MontMul(ctx, acc, acc, buckets + (d - 1) * n);
            } else {
                WordsCopy(acc, buckets + (d - 1) * n, n);
                haveAcc = true;
            }
        }
        if (haveAcc) {
            if (haveTotal) {
                MontMul(ctx, total, total, acc);
            } else {
                WordsCopy(total, acc, n);
                haveTotal = true;
            }
        }
    }

    // out of Montgomery form: the plain r0 times total R, reduced, is r0 total
    Word* out = acc;
    memset(plain, 0, n * sizeof(Word));
    memcpy(plain, r0, size_t(lenM) * sizeof(Limb));
    if (haveTotal) {
        MontMul(ctx, out, total, plain);
    } else {
        WordsCopy(out, plain, n);
    }
    memcpy(product, out, size_t(lenM) * sizeof(Limb));
    FromMontgomery(ctx, out, x);
    memcpy(power, out, size_t(lenM) * sizeof(Limb));
}

}  // namespace ostrevan
