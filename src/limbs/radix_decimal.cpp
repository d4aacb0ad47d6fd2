// SPDX-License-Identifier: MIT
// Decimal conversion of limb runs, both ways.
/*
 * Chunks and powers
 * =================
 *
 * Both directions work in chunks of nine digits, 10^9 being the largest
 * power of ten below 2^32: the quadratic methods divide by 10^9 (or multiply
 * by 10^9 and add a chunk) once per chunk, not once per digit.  On x86-64
 * they step by nineteen digits instead (see "Nineteen digits per step"); the
 * powers the splits use stay those of 10^9.
 *
 * Above a threshold both split the number at a power P_k = 10^(9 2^k), the
 * powers formed by repeated squaring from 10^9.  P_k = 2^m 5^m (m = 9 2^k)
 * ends in exactly floor(m / 32) zero limbs, which the table drops: only the
 * significant limbs S_k are kept, and products and divisions work on them,
 * the zero limbs standing for a shift by whole limbs.
 *
 * Output.  A number a of L limbs is divided by the power whose length is
 * about L / 2: a = q P_k + r with r < P_k, so r has exactly m digits (leading
 * zeros included) and q the rest; both halves are converted the same way
 * and written side by side.  Dividing by P_k is dividing a's limbs above the
 * zero limbs by S_k (shifted so that its top bit is set, as the division
 * wants), the low limbs of a passing into the remainder unchanged.  The
 * digits of the most significant piece are written without leading zeros,
 * every other piece at its exact width.
 *
 * Input.  A text of c digits is split into its low m digits, m = 9 2^k the
 * largest such length below c, and the c - m digits above them: the value is
 * high P_k + low, both halves read the same way, high S_k formed by the fast
 * product and placed above P_k's zero limbs.  When the top part is short,
 * c - m below m / 4, the node splits at P_(k - 1) instead, m / 2 digits
 * below a top of c - m / 2 that splits at P_(k - 1) again: the short top is
 * multiplied by the power of half the length, and the node never needs P_k
 * (a square of P_(k - 1), which only it would use).  A text of 2^j limbs'
 * worth of digits has a top part of about 0.07 m, where this makes reading
 * 13 to 18 percent faster from 1024 limbs up.
 *
 * Cost: a few fast products of every size on the way down, O(M(n) log n).
 *
 * Every intermediate run has a length fixed by the lengths of the number and
 * of the powers alone (runs are not trimmed of zero top limbs), so the scratch
 * a conversion needs is worked out beforehand by walking the same recursion
 * (the product and division scratch depend on the exact lengths).  The
 * powers' lengths come from floor(m log2 10), computed in fixed point; the
 * kernel tests check them against the powers themselves.
 *
 * With its scratch refused, a conversion can take the lean products and
 * divisions of runs.h on the same recursion, whose scratch is worked out
 * the same way.
 *
 * Thresholds: the division is used for a whole run from
 * kToDecimalScratchLimbs limbs and within one from kToDecimalSplitLimbs, the
 * product from kFromDecimalSplitDigits digits.
 */
#include <string.h>

#include "limbs/limbs.h"
#include "limbs/reciprocal.h"
#include "limbs/runs.h"
#include "limbs/words.h"

namespace ostrevan {
namespace {

constexpr Limb kChunk = 1000000000u;  // 10^9
constexpr uint32_t kChunkDigits = 9;

// Where divide and conquer takes over.  The 32-bit build keeps the output's
// values first set for nine-digit steps, not tuned further.  With nineteen digits
// per step (x86-64), timed against runs forced to stay quadratic, every few
// limbs: one even split of the output beats the quadratic method from about
// 36 limbs, but the powers are coarse, so 44 to 64 limbs leave a quotient
// of 30 to 35 limbs, and splitting that too is 5 to 8 percent faster at 44
// to 128 limbs than a threshold of 40: nodes split from 30 limbs.  A whole
// run splits only from 40, as its caller pays for the scratch block (at 32
// limbs ToDec took 7 percent longer with it).  The input splits its low
// 9 2^k digits off, evenly only at 9 2^k digits.  From 1152 digits (9 2^7)
// on, the low 1152 digits of a node are split again, evenly, which makes
// 2300 to 40000 digits 5 percent faster than a threshold of 1500; the uneven
// splits of 1153 to 1300 digits cost up to 10 percent against the quadratic
// method.
constexpr uint32_t kToDecimalSplitLimbs = 30;
#if defined(__x86_64__)
constexpr uint32_t kToDecimalScratchLimbs = 40;
constexpr uint32_t kFromDecimalSplitDigits = 1152;
#else
constexpr uint32_t kToDecimalScratchLimbs = kToDecimalSplitLimbs;
// With the mul/adc row of 32-bit x86 the quadratic reader is ahead to 1152
// digits too: against 600, FromDec at 64 limbs (616 digits) takes 0.60 of
// GMP's time instead of 0.88; 2304 makes 128 limbs faster still (0.64
// against 0.74) but the uneven splits of 256 and 512 limbs slower.
constexpr uint32_t kFromDecimalSplitDigits = 1152;
#endif

constexpr uint32_t kMaxPowers = 32;

// floor(log2(10) 2^60).
constexpr uint64_t kLog2Of10Fixed = 0x35269e12f346e2bfull;

// Bits of 10^m: floor(m log2 10) + 1.  The product m kLog2Of10Fixed has 94
// bits; it is formed from two 64-bit halves.
uint64_t PowerOfTenBits(uint32_t m) {
    const uint64_t high = uint64_t(m) * (kLog2Of10Fixed >> 32);
    const uint64_t low = uint64_t(m) * (kLog2Of10Fixed & 0xFFFFFFFFu);
    return ((high + (low >> 32)) >> 28) + 1;
}

// P_k = 10^(9 2^k): its zero limbs, its significant limbs and the shift that
// sets the top bit of those.
struct PowerShape {
    uint32_t zeros;
    uint32_t len;
    uint32_t shift;
    uint32_t digits;
    uint32_t total() const { return zeros + len; }
};

PowerShape ShapeOf(uint32_t k) {
    const uint32_t m = kChunkDigits << k;
    const uint64_t bits = PowerOfTenBits(m);
    PowerShape shape;
    shape.digits = m;
    shape.zeros = m / 32;
    const uint64_t significant = bits - 32 * uint64_t(shape.zeros);
    shape.len = uint32_t((significant + 31) / 32);
    shape.shift = uint32_t((32 - significant % 32) % 32);
    return shape;
}

struct Power {
    PowerShape shape;
    Limb* limbs;  // shape.len limbs: S_k, or S_k shifted left by shape.shift
    // The output's kept reciprocal of the shifted S_k (see "Kept
    // reciprocals"): reciprocalLen + 1 limbs, or null when it divides afresh.
    const Limb* reciprocal;
    uint32_t reciprocalLen;
};

// Limbs up to the highest non-zero one; 1 for a run of zeros.
uint32_t Significant(const Limb* a, uint32_t len) {
    while (len > 1 && a[len - 1] == 0) --len;
    return len;
}

// a[0..len - 1] <<= bits in place, 0 < bits < 32; the bits shifted out of
// the top limb are dropped.
void ShiftLeftInPlace(Limb* a, uint32_t len, uint32_t bits) {
    for (uint32_t i = len - 1; i > 0; --i) a[i] = (a[i] << bits) | (a[i - 1] >> (32 - bits));
    a[0] <<= bits;
}

// Limbs of the table storage for powers 0..top: each power right after the
// one before, the square that makes it written there in full (2 len limbs
// of the power below) before its zero limbs are dropped.
size_t PowersStorage(uint32_t top) {
    size_t limbs = 0, reach = 0;
    for (uint32_t k = 0; k <= top; ++k) {
        if (k > 0 && limbs + 2 * size_t(ShapeOf(k - 1).len) > reach) reach = limbs + 2 * size_t(ShapeOf(k - 1).len);
        limbs += ShapeOf(k).len;
    }
    return limbs > reach ? limbs : reach;
}

size_t PowersSquareScratch(uint32_t top, uint32_t lean) {
    size_t need = 0;
    for (uint32_t k = 0; k < top; ++k) {
        size_t s = LeanProductScratch(ShapeOf(k).len, ShapeOf(k).len, lean);
        if (s > need) need = s;
    }
    return need;
}

// Fills table[0..top] from storage (PowersStorage(top) limbs); squares with
// scratch (PowersSquareScratch(top, lean) limbs).  normalised: shift every entry
// so that its top bit is set.
void BuildPowers(Power* table, uint32_t top, Limb* storage, Limb* scratch, bool normalised, uint32_t lean) {
    table[0].shape = ShapeOf(0);
    table[0].limbs = storage;
    storage[0] = kChunk;
    for (uint32_t k = 0; k <= top; ++k) {
        table[k].reciprocal = nullptr;
        table[k].reciprocalLen = 0;
    }
    for (uint32_t k = 0; k < top; ++k) {
        const Power& p = table[k];
        Power& next = table[k + 1];
        next.shape = ShapeOf(k + 1);
        next.limbs = p.limbs + p.shape.len;
        // S_k^2 = P_(k+1) / 2^(64 zeros_k): drop the zero limbs it still has
        LeanMultiply(p.limbs, p.shape.len, p.limbs, p.shape.len, next.limbs, scratch, lean);
        const uint32_t extra = next.shape.zeros - 2 * p.shape.zeros;
        if (extra != 0) memmove(next.limbs, next.limbs + extra, next.shape.len * sizeof(Limb));
    }
    if (!normalised) return;
    for (uint32_t k = 0; k <= top; ++k)
        if (table[k].shape.shift != 0) ShiftLeftInPlace(table[k].limbs, table[k].shape.len, table[k].shape.shift);
}

// --- quadratic methods ---------------------------------------------------------

#if !defined(__x86_64__)
// The nine-digit reader, for the 32-bit build.

// a = a w + c in place; returns the carry limb (not stored).
Limb MulAddInPlace(Limb* a, uint32_t len, Limb w, Limb c) {
#if defined(OSTREVAN_ROWS32)
    return Rows32MulRow(a, a, len, w, c);  // the mul/adc row (rows_x86_32.h)
#else
    for (uint32_t i = 0; i < len; ++i) {
        const uint64_t t = uint64_t(a[i]) * w + c;
        a[i] = Limb(t);
        c = Limb(t >> 32);
    }
    return c;
#endif
}

// The value of count <= 9 digits.
Limb ChunkValue(const char* text, uint32_t count) {
    Limb v = 0;
    for (uint32_t i = 0; i < count; ++i) v = v * 10 + Limb(text[i] - '0');
    return v;
}

// dest = value of count digits, chunk by chunk; returns the significant
// limbs, the only ones written.
uint32_t FromDecimalBasecase(const char* text, uint32_t count, Limb* dest) {
    uint32_t first = count % kChunkDigits;
    if (first == 0) first = kChunkDigits;
    dest[0] = ChunkValue(text, first);
    uint32_t used = 1;
    for (uint32_t i = first; i < count; i += kChunkDigits) {
        const Limb carry = MulAddInPlace(dest, used, kChunk, ChunkValue(text + i, kChunkDigits));
        if (carry != 0) dest[used++] = carry;
    }
    return used;
}
#endif

// Two digits at a time from a table: constant divisions by 100 and 10^4
// (multiply and shift) split a value into pairs whose chains run side by
// side, where digit by digit each division waits for the one before.
constexpr char kDigitPairs[201] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Four digits of v < 10^4 ending before end.
inline void WriteFour(uint32_t v, char* end) {
    memcpy(end - 2, kDigitPairs + 2 * (v % 100), 2);
    memcpy(end - 4, kDigitPairs + 2 * (v / 100), 2);
}

// Eight digits of v < 10^8 ending before end.
inline void WriteEight(uint32_t v, char* end) {
    WriteFour(v % 10000, end);
    WriteFour(v / 10000, end - 4);
}

// The nine digits of a chunk, written backwards ending before end.  Both
// halves of the chunk at once: on i386, 16-limb numbers took 0.93 of GMP's
// time to convert against 1.37 digit by digit.
void WriteChunk(Limb v, char* end) {
    WriteEight(v % 100000000u, end);
    end[-9] = char('0' + v / 100000000u);
}

// The digits of a (len limbs, overwritten), least significant first by
// repeated division by 10^9, written backwards ending before end, with no
// leading zeros; returns their count.
uint32_t ToDecimalBasecase(Limb* a, uint32_t len, char* end) {
    uint32_t count = 0;
    len = Significant(a, len);
    while (len > 1 || a[0] >= kChunk) {
        const Limb r = LimbsDivLimbFast(a, a, len, kChunk);
        WriteChunk(r, end - count);
        count += kChunkDigits;
        if (a[len - 1] == 0) --len;  // dividing by 10^9 < 2^32 drops at most one limb
    }
    Limb v = a[0];
    do {
        end[-1 - int32_t(count++)] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return count;
}

#if defined(__x86_64__)
// --- quadratic methods on 64-bit words ---------------------------------------------
/*
 * Nineteen digits per step
 * ========================
 *
 * With 128-bit products the quadratic methods step by 10^19, the largest
 * power of ten below 2^64, over the run read as 64-bit words (two limbs
 * each; an odd top limb is handled on its own): about 4 times fewer word
 * steps than nine digits over 32-bit limbs.
 *
 * 10^19 = 0x8AC7230489E80000 has its top bit set, so dividing a two-word
 * value (r, u) with r < 10^19 by it is the normalised 2/1 division with a
 * fixed reciprocal v = floor((2^128 - 1) / 10^19) - 2^64: the estimate
 * q = high(v r + (r, u)) + 1 leaves u - q 10^19 (mod 2^64) off by at most
 * one divisor either way, and the two corrections below put it right.  The
 * reciprocal is a constant, so no call pays for it.
 *
 * A 19-digit chunk is turned into text by constant divisions (the compiler
 * makes them multiply-and-shift) down to pieces of 8 digits, then two digits
 * at a time from a 200-character table.  Reading, 8 digits become their
 * value with three multiply-and-mask steps on one 64-bit load.
 */
constexpr uint64_t kBigChunk = 10000000000000000000ull;  // 10^19
constexpr uint32_t kBigChunkDigits = 19;
constexpr uint64_t kBigChunkInverse =
    uint64_t(~(unsigned __int128)0 / kBigChunk - ((unsigned __int128)1 << 64));
static_assert(kBigChunkInverse == 0xd83c94fb6d2ac34aull, "reciprocal of 10^19");

// (r 2^64 + u) / 10^19 for r < 10^19; the remainder replaces r.
inline uint64_t DivBigChunk(uint64_t& r, uint64_t u) {
    const unsigned __int128 p = (unsigned __int128)kBigChunkInverse * r + (((unsigned __int128)r << 64) | u);
    uint64_t q = uint64_t(p >> 64) + 1;
    uint64_t rem = u - q * kBigChunk;
    if (rem > uint64_t(p)) {  // the estimate was one too large
        --q;
        rem += kBigChunk;
    }
    if (rem >= kBigChunk) {  // rare: one too small
        ++q;
        rem -= kBigChunk;
    }
    r = rem;
    return q;
}

// a = floor(a / 10^19) in place over len limbs; returns the remainder.
uint64_t DivBigChunkInPlace(Limb* a, uint32_t len) {
    uint64_t r = 0;
    uint32_t i = len;
    if (i & 1) {
        r = a[--i];
        a[i] = 0;
    }
    while (i != 0) {
        i -= 2;
        Word* w = reinterpret_cast<Word*>(a + i);
        *w = DivBigChunk(r, *w);
    }
    return r;
}

// The nineteen digits of v < 10^19, leading zeros included, ending before end.
void WriteBigChunk(uint64_t v, char* end) {
    const uint64_t low16 = v % 10000000000000000ull;
    const uint32_t top = uint32_t(v / 10000000000000000ull);  // below 1000
    WriteEight(uint32_t(low16 % 100000000u), end);
    WriteEight(uint32_t(low16 / 100000000u), end - 8);
    memcpy(end - 18, kDigitPairs + 2 * (top % 100), 2);
    end[-19] = char('0' + top / 100);
}

// The digits of v without leading zeros ("0" for 0) ending before end;
// returns their count.
uint32_t WriteWordDigits(uint64_t v, char* end) {
    char* p = end;
    while (v >= 100000000u) {
        WriteEight(uint32_t(v % 100000000u), p);
        p -= 8;
        v /= 100000000u;
    }
    uint32_t w = uint32_t(v);
    while (w >= 100) {
        memcpy(p - 2, kDigitPairs + 2 * (w % 100), 2);
        p -= 2;
        w /= 100;
    }
    if (w >= 10) {
        memcpy(p - 2, kDigitPairs + 2 * w, 2);
        p -= 2;
    } else {
        *--p = char('0' + w);
    }
    return uint32_t(end - p);
}

// ToDecimalBasecase's contract, nineteen digits per division.
uint32_t ToDecimalWords(Limb* a, uint32_t len, char* end) {
    uint32_t count = 0;
    len = Significant(a, len);
    while (len > 2 || (len == 2 && (uint64_t(a[1]) << 32 | a[0]) >= kBigChunk)) {
        const uint64_t r = DivBigChunkInPlace(a, len);
        WriteBigChunk(r, end - count);
        count += kBigChunkDigits;
        len = Significant(a, len);
    }
    const uint64_t v = len == 2 ? uint64_t(a[1]) << 32 | a[0] : a[0];
    return count + WriteWordDigits(v, end - count);
}

// Eight characters of a load less '0' each, the first in the low byte.
inline uint64_t DigitLanes(uint64_t x) { return x - 0x3030303030303030ull; }

inline uint64_t EightLanes(const char* text) {
    uint64_t x;
    memcpy(&x, text, 8);
    return DigitLanes(x);
}

// The value of eight digit lanes, the low byte most significant: pairs,
// then quadruples, then the whole, each step one multiply and a mask.
inline uint64_t LanesValue(uint64_t x) {
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
    return (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
}

// The value of count <= 19 digits, with at least readable bytes at text
// (readable >= count).  From 8 readable bytes on, the first count % 8
// digits come from one load too: shifting the lanes up by the unwanted ones
// leaves zero lanes, leading zeros, below the wanted digits.
uint64_t WordValue(const char* text, uint32_t count, uint32_t readable) {
    uint64_t v = 0;
    const uint32_t head = count % 8;
    if (readable < 8) {
        for (uint32_t i = 0; i < count; ++i) v = v * 10 + uint64_t(text[i] - '0');
        return v;
    }
    if (head != 0) {
        v = LanesValue(EightLanes(text) << (8 * (8 - head)));
        text += head;
    }
    for (uint32_t i = head; i < count; i += 8, text += 8) v = v * 100000000u + LanesValue(EightLanes(text));
    return v;
}

// WordValue's value of count <= 19 digits with readable = count, each
// character checked; false on one that is no digit.  Every load of eight
// bytes is checked whole: the first covers the count % 8 leading digits,
// the others the groups of eight after them.
bool CheckedWordValue(const char* text, uint32_t count, uint64_t& value) {
    uint64_t v = 0;
    if (count < 8) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t digit = uint32_t(uint8_t(text[i])) - 0x30u;
            if (digit > 9) return false;
            v = v * 10 + digit;
        }
        value = v;
        return true;
    }
    const uint32_t head = count % 8;
    uint64_t x;
    memcpy(&x, text, 8);
    if (!EightDigits(x)) return false;
    if (head != 0) v = LanesValue(DigitLanes(x) << (8 * (8 - head)));
    for (uint32_t i = head; i < count; i += 8) {
        memcpy(&x, text + i, 8);
        if (!EightDigits(x)) return false;
        v = v * 100000000u + LanesValue(DigitLanes(x));
    }
    value = v;
    return true;
}

// v as a run of its own, one limb or two; returns its length (1 for 0).
inline uint32_t StoreWordValue(uint64_t v, Limb* dest) {
    dest[0] = Limb(v);
    if ((v >> 32) == 0) return 1;
    dest[1] = Limb(v >> 32);
    return 2;
}

// Appends the limbs of c to a run of used limbs when c is not 0; returns
// the new length.
inline uint32_t AppendWord(Limb* a, uint32_t used, uint64_t c) {
    if (c >> 32) {
        a[used] = Limb(c);
        a[used + 1] = Limb(c >> 32);
        return used + 2;
    }
    if (c != 0) a[used++] = Limb(c);
    return used;
}

// FromDecimalBasecase's contract, nineteen digits per product.
uint32_t FromDecimalWords(const char* text, uint32_t count, Limb* dest) {
    uint32_t first = count % kBigChunkDigits;
    if (first == 0) first = kBigChunkDigits;
    uint32_t used = StoreWordValue(WordValue(text, first, count), dest);
    for (uint32_t i = first; i < count; i += kBigChunkDigits) {
        uint64_t c = WordValue(text + i, kBigChunkDigits, kBigChunkDigits);
        const uint32_t words = used / 2;
        Word* w = reinterpret_cast<Word*>(dest);
        for (uint32_t j = 0; j < words; ++j) {
            const unsigned __int128 t = (unsigned __int128)w[j] * kBigChunk + c;
            w[j] = uint64_t(t);
            c = uint64_t(t >> 64);
        }
        if (used & 1) {  // below 2^96, so the carry still fits a word
            const unsigned __int128 t = (unsigned __int128)dest[used - 1] * kBigChunk + c;
            dest[used - 1] = Limb(t);
            c = uint64_t(t >> 32);
        }
        used = AppendWord(dest, used, c);
    }
    return used;
}
#endif

// The base cases the conversions use: nineteen digits per step where the
// compiler has 128-bit products, nine elsewhere.
uint32_t FromDecimalQuadratic(const char* text, uint32_t count, Limb* dest) {
#if defined(__x86_64__)
    return FromDecimalWords(text, count, dest);
#else
    return FromDecimalBasecase(text, count, dest);
#endif
}

uint32_t ToDecimalQuadratic(Limb* a, uint32_t len, char* end) {
#if defined(__x86_64__)
    return ToDecimalWords(a, len, end);
#else
    return ToDecimalBasecase(a, len, end);
#endif
}

// --- output by division ----------------------------------------------------------

// The power a node of len limbs divides by, or -1 for the basecase.  width
// 0 is the leading piece, else the exact digit count of the node.
int32_t SplitPower(uint32_t len, uint32_t width, uint32_t top) {
    if (len < kToDecimalSplitLimbs) return -1;
    int32_t chosen = -1;
    for (uint32_t k = 0; k <= top; ++k) {
        const PowerShape s = ShapeOf(k);
        if (2 * s.total() > len + 1 || s.len < 2) continue;
        if (width != 0 && s.digits >= width) continue;
        chosen = int32_t(k);
    }
    return chosen;
}

// The highest power any node of a top-level run of len limbs may use.
uint32_t TopOutputPower(uint32_t len) {
    uint32_t k = 0;
    while (k + 1 < kMaxPowers && 2 * ShapeOf(k + 1).total() <= len + 1) ++k;
    return k;
}

struct OutputNode {
    uint32_t zeros, lenV, lenU, lenQ, lowLen, lowWidth, highWidth;
};

OutputNode OutputNodeOf(uint32_t len, uint32_t width, const PowerShape& s) {
    OutputNode n;
    n.zeros = s.zeros;
    n.lenV = s.len;
    n.lenU = len - s.zeros + 1;  // room for the normalising shift
    n.lenQ = n.lenU - n.lenV;
    n.lowLen = s.total();
    n.lowWidth = s.digits;
    n.highWidth = width == 0 ? 0 : width - s.digits;
    return n;
}

/*
 * Kept reciprocals
 * ================
 *
 * Every node of a level divides by the same power, and the levels below
 * the top have more and more nodes: the output of L limbs divides by
 * P_(k - 1) twice, by P_(k - 2) four times, and so on.  A fresh division
 * of each spends a good part of its time on the divisor's reciprocal; with
 * the reciprocal kept, a division costs two products (LimbsDivRemByReciprocal).
 * Computing the reciprocal costs about one fresh division, so it
 * pays for a power that enough nodes divide by: measured with the kernels
 * side by side on quotients of 1.43 times the divisor, the shape of these
 * nodes, a division by a kept reciprocal takes 0.85 of a fresh one's time
 * at 2700 limbs, 0.76 at 5350, 0.60 at 10700 and 0.47 to 0.51 at 21400 and
 * 42800.  So a power keeps its reciprocal for the conversion, as long as
 * the longest quotient of the nodes that divide by it, when there are
 * enough of those nodes for their savings to come to one and a half fresh
 * divisions (kKeptReciprocals).  The leading pieces, whose quotients can
 * be up to three times longer, are not counted, but they use the kept
 * reciprocal too, their quotients in blocks of its length from the top.
 * The lean ways, which are short of scratch, divide afresh.  The nodes
 * follow from the length of the number alone, so a walk of the recursion
 * that divides nothing plans the reciprocals.  The first length that keeps
 * one is 61232 limbs (twelve nodes by a power of 2675); ToDec went from
 * 1.71 to 1.56 times GMP's time at 131072 limbs and from 1.71 to 1.46 at
 * 262144 (bench/text_bench.cpp, with the scratch sized once per walk).
 */
struct KeptReciprocalRule {
    uint32_t limbs;  // of the power, at least
    uint32_t nodes;  // dividing by it, at least
};
constexpr KeptReciprocalRule kKeptReciprocals[] = {{20000, 3}, {10000, 4}, {5000, 8}, {2500, 12}};
constexpr uint32_t kKeptReciprocalLimbs = 2500;  // the shortest power of the rules

// Whether `nodes` divisions by a power of len limbs pay for its reciprocal.
bool KeepsReciprocal(uint32_t len, uint32_t nodes) {
    for (const KeptReciprocalRule& rule : kKeptReciprocals)
        if (len >= rule.limbs) return nodes >= rule.nodes;
    return false;
}

struct PowerUse {
    uint32_t nodes;
    uint32_t longestQuotient;
};

// Nodes below a power too short to keep a reciprocal divide by shorter
// ones still, so the walk stops there.
void PlanUses(uint32_t len, uint32_t width, uint32_t top, PowerUse* uses) {
    const int32_t k = SplitPower(len, width, top);
    if (k < 0 || ShapeOf(uint32_t(k)).len < kKeptReciprocalLimbs) return;
    const OutputNode n = OutputNodeOf(len, width, ShapeOf(uint32_t(k)));
    if (width != 0) {
        ++uses[k].nodes;
        if (n.lenQ > uses[k].longestQuotient) uses[k].longestQuotient = n.lenQ;
    }
    PlanUses(n.lenQ, n.highWidth, top, uses);
    PlanUses(n.lowLen, n.lowWidth, top, uses);
    if (width == 0) PlanUses(n.lowLen, 0, top, uses);  // see WriteDigits: the remainder may lead
}

// The reciprocal length each power of a run of len limbs keeps (0: none).
void KeptReciprocalLengths(uint32_t len, uint32_t top, uint32_t* lengths) {
    PowerUse uses[kMaxPowers] = {};
    PlanUses(len, 0, top, uses);
    for (uint32_t k = 0; k <= top; ++k)
        lengths[k] = KeepsReciprocal(ShapeOf(k).len, uses[k].nodes) ? uses[k].longestQuotient : 0;
}

// Limbs of the kept reciprocals of these lengths, and the scratch that
// computing them takes.
void KeptReciprocalSizes(const uint32_t* lengths, uint32_t top, size_t* storage, size_t* scratch) {
    *storage = *scratch = 0;
    for (uint32_t k = 0; k <= top; ++k) {
        if (lengths[k] == 0) continue;
        *storage += size_t(lengths[k]) + 1;
        const size_t s = LimbsReciprocalScratch(ShapeOf(k).len, lengths[k]);
        if (s > *scratch) *scratch = s;
    }
}

// The reciprocals of the normalised powers into storage (KeptReciprocalSizes).
void KeepReciprocals(Power* table, const uint32_t* lengths, uint32_t top, Limb* storage, Limb* scratch) {
    for (uint32_t k = 0; k <= top; ++k) {
        if (lengths[k] == 0) continue;
        LimbsReciprocal(table[k].limbs, table[k].shape.len, lengths[k], storage, scratch);
        table[k].reciprocal = storage;
        table[k].reciprocalLen = lengths[k];
        storage += size_t(lengths[k]) + 1;
    }
}

// The scratch of the subtrees already sized in one walk, by node: the nodes
// of a level share a handful of lengths and widths, so a walk that sizes
// each pair once visits a few nodes per level instead of every node.  A full
// table only stops remembering.
class ScratchMemo {
public:
    bool Find(uint32_t len, uint32_t width, size_t* need) const {
        for (uint32_t i = Slot(len, width), probes = 0; probes < kSlots && slots_[i].len != 0;
             i = (i + 1) % kSlots, ++probes) {
            if (slots_[i].len == len && slots_[i].width == width) {
                *need = slots_[i].need;
                return true;
            }
        }
        return false;
    }
    void Keep(uint32_t len, uint32_t width, size_t need) {
        if (kept_ == kSlots / 2) return;
        uint32_t i = Slot(len, width);
        while (slots_[i].len != 0) i = (i + 1) % kSlots;
        slots_[i] = {len, width, need};
        ++kept_;
    }

private:
    static constexpr uint32_t kSlots = 256;
    static uint32_t Slot(uint32_t len, uint32_t width) { return (len * 0x9E3779B1u ^ width * 0x85EBCA77u) >> 24; }
    struct Entry {
        uint32_t len, width;  // len 0: empty (every node has a length)
        size_t need;
    };
    Entry slots_[kSlots] = {};
    uint32_t kept_ = 0;
};

// The scratch of the division of a node by the power k.
size_t DivisionScratch(const OutputNode& n, const uint32_t* kept, uint32_t k, uint32_t lean) {
    if (kept[k] == 0) return LeanDivisionScratch(n.lenU, n.lenV, lean);
    const uint32_t block = n.lenQ < kept[k] ? n.lenQ : kept[k], first = n.lenQ % kept[k];
    size_t need = LimbsDivRemByReciprocalScratch(n.lenV, block);
    if (first != 0 && LimbsDivRemByReciprocalScratch(n.lenV, first) > need)
        need = LimbsDivRemByReciprocalScratch(n.lenV, first);
    return need;
}

// kept: the reciprocal lengths of KeptReciprocalLengths (0 for none).
size_t OutputScratch(uint32_t len, uint32_t width, uint32_t top, const uint32_t* kept, uint32_t lean,
                     ScratchMemo& memo) {
    const int32_t k = SplitPower(len, width, top);
    if (k < 0) return 0;
    size_t need;
    if (memo.Find(len, width, &need)) return need;
    const OutputNode n = OutputNodeOf(len, width, ShapeOf(uint32_t(k)));
    need = n.lenU + DivisionScratch(n, kept, uint32_t(k), lean);
    const size_t high = OutputScratch(n.lenQ, n.highWidth, top, kept, lean, memo);
    const size_t low = OutputScratch(n.lowLen, n.lowWidth, top, kept, lean, memo);
    if (high > need) need = high;
    if (low > need) need = low;
    if (width == 0) {  // a zero quotient makes the remainder the leading piece
        const size_t leading = OutputScratch(n.lowLen, 0, top, kept, lean, memo);
        if (leading > need) need = leading;
    }
    need += n.lenQ;
    memo.Keep(len, width, need);
    return need;
}

size_t OutputScratch(uint32_t len, uint32_t top, const uint32_t* kept, uint32_t lean) {
    ScratchMemo memo;
    return OutputScratch(len, 0, top, kept, lean, memo);
}

// q[0..m - 1] = u[0..n + m - 1] / v, the remainder in u[0..n - 1], by the
// power's kept reciprocal: in blocks of its length from the top, after a
// first block of m mod that length, each the next limbs of u below the
// remainder so far, whose top n limbs are that remainder, below v.
void DivideByKeptReciprocal(Limb* u, const Power& p, Limb* q, uint32_t m, Limb* scratch) {
    const uint32_t n = p.shape.len, k = p.reciprocalLen;
    for (uint32_t rest = m; rest != 0;) {
        const uint32_t block = rest % k != 0 ? rest % k : k;
        rest -= block;
        LimbsDivRemByReciprocal(u + rest, p.limbs, n, p.reciprocal, k, q + rest, block, scratch);
    }
}

// Writes the digits of a (len limbs, overwritten) at out: width digits
// exactly, or for width 0 the digits without leading zeros, within
// LimbsDecimalDigits(len) characters.  Returns the count written.
uint32_t WriteDigits(Limb* a, uint32_t len, char* out, uint32_t width, const Power* table, uint32_t top,
                     Limb* scratch, uint32_t lean) {
    const int32_t k = SplitPower(len, width, top);
    if (k < 0) {
        if (width == 0) {
            const uint32_t room = LimbsDecimalDigits(len);
            const uint32_t count = ToDecimalQuadratic(a, len, out + room);
            memmove(out, out + room - count, count);
            return count;
        }
        const uint32_t count = ToDecimalQuadratic(a, len, out + width);
        memset(out, '0', width - count);
        return width;
    }
    const Power& p = table[k];
    const OutputNode n = OutputNodeOf(len, width, p.shape);
    Limb* q = scratch;
    Limb* u = q + n.lenQ;
    // u = (a without its low zeros-limbs) shifted like the divisor
    const uint32_t above = len - n.zeros;
    u[above] = 0;
    memcpy(u, a + n.zeros, above * sizeof(Limb));
    if (p.shape.shift != 0) {
        u[above] = a[len - 1] >> (32 - p.shape.shift);
        ShiftLeftInPlace(u, above, p.shape.shift);
    }
    // the top limb of u is below 2^31, so the quotient fits lenQ limbs
    if (p.reciprocal != nullptr)
        DivideByKeptReciprocal(u, p, q, n.lenQ, u + n.lenU);
    else
        LeanDivide(u, p.limbs, q, n.lenU, n.lenV, u + n.lenU, lean);
    // remainder: its low zeros-limbs are a's own, the rest u shifted back
    if (p.shape.shift != 0) {
        for (uint32_t i = 0; i < n.lenV; ++i) {
            const Limb next = i + 1 < n.lenV ? u[i + 1] : 0;
            a[n.zeros + i] = (u[i] >> p.shape.shift) | (next << (32 - p.shape.shift));
        }
    } else {
        memcpy(a + n.zeros, u, n.lenV * sizeof(Limb));
    }
    Limb* rest = q + n.lenQ;
    // runs keep their planned lengths, so a leading quotient can be 0 (when
    // a has zero top limbs); the remainder then leads
    if (width == 0 && Significant(q, n.lenQ) == 1 && q[0] == 0)
        return WriteDigits(a, n.lowLen, out, 0, table, top, rest, lean);
    const uint32_t high = WriteDigits(q, n.lenQ, out, n.highWidth, table, top, rest, lean);
    WriteDigits(a, n.lowLen, out + high, n.lowWidth, table, top, rest, lean);
    return high + n.lowWidth;
}

// --- input by products ------------------------------------------------------------

// The power a node of count digits splits at, or -1 for the basecase: see
// "Input" above for the step down when the top part would be short.
int32_t InputPower(uint32_t count) {
    if (count < kFromDecimalSplitDigits) return -1;
    int32_t k = 0;
    while ((kChunkDigits << (k + 1)) < count) ++k;
    const uint32_t half = (kChunkDigits << k) / 2;  // the digits of P_(k - 1)
    if (k > 0 && half >= kFromDecimalSplitDigits && 2 * (count - 2 * half) < half) --k;
    return k;
}

// Limbs a node of count digits writes (its value, zero-padded).
uint32_t InputLimbs(uint32_t count) {
    const int32_t k = InputPower(count);
    if (k < 0) return uint32_t(PowerOfTenBits(count) / 32 + 1);
    const PowerShape s = ShapeOf(uint32_t(k));
    return InputLimbs(count - s.digits) + s.total();
}

size_t InputScratch(uint32_t count, uint32_t lean) {
    const int32_t k = InputPower(count);
    if (k < 0) return 0;
    const PowerShape s = ShapeOf(uint32_t(k));
    const uint32_t high = InputLimbs(count - s.digits), low = InputLimbs(s.digits);
    size_t need = LeanProductScratch(high, s.len, lean);
    const size_t h = InputScratch(count - s.digits, lean), l = InputScratch(s.digits, lean);
    if (h > need) need = h;
    if (l > need) need = l;
    return size_t(high) + low + need;
}

// out[0..InputLimbs(count) - 1] = value of count digits.
void ReadDigits(const char* text, uint32_t count, Limb* out, const Power* table, Limb* scratch, uint32_t lean) {
    const int32_t k = InputPower(count);
    const uint32_t total = InputLimbs(count);
    if (k < 0) {
        const uint32_t used = FromDecimalQuadratic(text, count, out);
        memset(out + used, 0, (total - used) * sizeof(Limb));
        return;
    }
    const Power& p = table[k];
    const uint32_t highCount = count - p.shape.digits;
    const uint32_t highLen = InputLimbs(highCount), lowLen = InputLimbs(p.shape.digits);
    Limb* high = scratch;
    Limb* low = high + highLen;
    Limb* rest = low + lowLen;
    ReadDigits(text, highCount, high, table, rest, lean);
    ReadDigits(text + highCount, p.shape.digits, low, table, rest, lean);
    // out = high S_k 2^(32 zeros) + low; low < P_k, so it has at most
    // P_k's limbs and the sum no carry out of total
    memset(out, 0, p.shape.zeros * sizeof(Limb));
    LeanMultiply(high, highLen, p.limbs, p.shape.len, out + p.shape.zeros, rest, lean);
    LimbsAddInPlace(out, low, total, Significant(low, lowLen));
}

}  // namespace

uint32_t LimbsDecimalDigits(uint32_t len) { return uint32_t(uint64_t(len) * 32 * 1234 / 4096 + 1); }

size_t LimbsToDecimalScratch(uint32_t len, uint32_t lean) {
    if (len < kToDecimalScratchLimbs) return 0;
    const uint32_t top = TopOutputPower(len);
    uint32_t kept[kMaxPowers] = {};
    if (lean == 0) KeptReciprocalLengths(len, top, kept);
    size_t reciprocals, inverting;
    KeptReciprocalSizes(kept, top, &reciprocals, &inverting);
    size_t table = PowersStorage(top), square = PowersSquareScratch(top, lean);
    size_t work = OutputScratch(len, top, kept, lean);
    if (square > work) work = square;
    if (inverting > work) work = inverting;
    return table + reciprocals + work;
}

uint32_t LimbsToDecimal(Limb* a, uint32_t len, char* text, Limb* scratch, uint32_t lean) {
    if (scratch == nullptr || len < kToDecimalScratchLimbs) {
        const uint32_t room = LimbsDecimalDigits(len);
        const uint32_t count = ToDecimalQuadratic(a, len, text + room);
        memmove(text, text + room - count, count);
        return count;
    }
    const uint32_t top = TopOutputPower(len);
    uint32_t kept[kMaxPowers] = {};
    if (lean == 0) KeptReciprocalLengths(len, top, kept);
    size_t reciprocals, inverting;
    KeptReciprocalSizes(kept, top, &reciprocals, &inverting);
    // the powers, their reciprocals, then the working runs
    Power table[kMaxPowers];
    Limb* storage = scratch + PowersStorage(top);
    Limb* work = storage + reciprocals;
    BuildPowers(table, top, scratch, work, true, lean);
    KeepReciprocals(table, kept, top, storage, work);
    return WriteDigits(a, len, text, 0, table, top, work, lean);
}

uint32_t LimbsToDecimalReversed(Limb* a, uint32_t len, char* text, int32_t capacity) {
    char chunk[kChunkDigits];
    uint32_t count = 0;
    auto put = [&](const char* digits, uint32_t n) {  // digits[n - 1] is the least significant
        for (uint32_t j = 0; j < n; ++j, ++count)
            if (text != nullptr && int64_t(count) < capacity) text[count] = digits[n - 1 - j];
    };
    len = Significant(a, len);
    while (len > 1 || a[0] >= kChunk) {
        WriteChunk(LimbsDivLimbFast(a, a, len, kChunk), chunk + kChunkDigits);
        put(chunk, kChunkDigits);
        if (a[len - 1] == 0) --len;
    }
    const uint32_t last = ToDecimalBasecase(a, 1, chunk + kChunkDigits);
    put(chunk + kChunkDigits - last, last);
    return count;
}

size_t LimbsFromDecimalScratch(uint32_t count, uint32_t lean) {
    const int32_t k = InputPower(count);
    if (k < 0) return 0;
    const uint32_t top = uint32_t(k);
    const size_t square = PowersSquareScratch(top, lean), convert = size_t(InputLimbs(count)) + InputScratch(count, lean);
    return PowersStorage(top) + (square > convert ? square : convert);
}

uint32_t LimbsFromDecimal(const char* text, uint32_t count, Limb* dest, Limb* scratch, uint32_t lean) {
    const int32_t k = InputPower(count);
    if (scratch == nullptr || k < 0) return FromDecimalQuadratic(text, count, dest);
    const uint32_t top = uint32_t(k);
    Power table[kMaxPowers];
    Limb* work = scratch + PowersStorage(top);
    BuildPowers(table, top, scratch, work, false, lean);
    Limb* value = work;
    const uint32_t total = InputLimbs(count);
    ReadDigits(text, count, value, table, value + total, lean);
    const uint32_t used = Significant(value, total);
    memcpy(dest, value, used * sizeof(Limb));
    return used;
}

#if defined(__x86_64__)
uint32_t LimbsFromShortDecimal(const char* text, uint32_t count, Limb* dest) {
    uint64_t v;
    if (!CheckedWordValue(text, count, v)) return 0;
    return StoreWordValue(v, dest);
}
#endif

uint32_t LimbsPowerOfTenBits(uint32_t m) { return uint32_t(PowerOfTenBits(m)); }

}  // namespace ostrevan
