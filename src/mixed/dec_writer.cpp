// SPDX-License-Identifier: MIT
// Decimal text output of the magnitude, without sign or terminator.
//
// The digits come from a working copy of the limbs, which the conversion
// overwrites.  Short numbers are converted by the quadratic method into a
// stack buffer, longer ones by divide and conquer into a scratch block, most
// significant digit first either way; when that text does not fit, the
// buffer gets what the quadratic method would have left there, the
// low-order digits least significant first, up to the capacity.  A long
// number whose scratch cannot be had is divided by 10^9 in place, nine
// digits per pass, least significant first: the digits go into the buffer
// as they come while there is room, and are reversed once the count is known
// to fit.  That is quadratic, so only numbers short enough for it to stay
// within a few times the fast time take it; a longer one takes the lean
// ways of divide and conquer, with less scratch, and fails with
// E_OUTOFMEMORY only when even that cannot be had.  A call that needs the count alone, or that and a few low-order
// digits, gets the count from the bit length instead, from 8 limbs on.
#include <string.h>

#include "limbs/limbs.h"
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

static void Reverse(char* text, int32_t count) {
    for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

// The digits of a (len limbs, overwritten) into the buffer by the quadratic
// method; returns the count.
static int32_t WriteByChunks(Limb* a, uint32_t len, char* buffer, int32_t capacity) {
    int32_t count = int32_t(LimbsToDecimalReversed(a, len, buffer, capacity));
    if (buffer != nullptr && capacity >= count) Reverse(buffer, count);
    return count;
}

// Numbers of at most this many limbs are written by the quadratic method
// when the scratch of divide and conquer cannot be had, which costs them at
// most a few times as much (tests/fault/fallback_times); longer ones fail with
// E_OUTOFMEMORY instead.
static constexpr uint32_t kQuadraticFallbackLimbs = 44;

// Short numbers are written on the stack first, most significant digit
// first, and copied out like the divide-and-conquer text.
static constexpr uint32_t kStackDigits = 1024;

// text[0..count - 1], most significant first, into the buffer: whole when it
// fits, else its last digits reversed, up to the capacity.
static void CopyOut(const char* text, int32_t count, char* buffer, int32_t capacity) {
    if (buffer == nullptr) return;
    if (capacity >= count) {
        memcpy(buffer, text, size_t(count));
        return;
    }
    for (int32_t i = 0; i < capacity; ++i) buffer[i] = text[count - 1 - i];
}

// A call that can store no digit (a null buffer, the size query, or a
// capacity of 0 or below) needs only the count, which the bit length gives
// without converting from kCountedLimbs limbs on; only numbers close to a
// power of ten take a block, for that power.  A short buffer needs the
// count and its low-order digits (see WriteLowDigits).  False when the
// number is too short for this to pay or the block cannot be had: the
// caller converts, as it would for a buffer, to the same count.  Measured with
// bench/text_bench.cpp (ToDecSize, ToDecSizeOfNines, and the old query):
// at 8 limbs converting takes 57 ns, the count 9 to 24 ns, or 72 ns with
// the power; at 4 limbs converting takes 31 ns.
static constexpr uint32_t kCountedLimbs = 8;

static bool CountWithoutConverting(const BigNumber* self, int32_t* count) {
    const uint32_t used = uint32_t(self->Used);
    if (used < kCountedLimbs) return false;
    const size_t scratchLimbs = LimbsDecimalLengthScratch(self->Limbs, used);
    Limb* scratch = nullptr;
    if (scratchLimbs != 0) {
        scratch = static_cast<Limb*>(HeapAllocateScratch(scratchLimbs * sizeof(Limb)));
        if (scratch == nullptr) return false;
    }
    *count = int32_t(LimbsDecimalLength(self->Limbs, used, scratch));
    if (scratch != nullptr) HeapRelease(scratch);
    return true;
}

// A short buffer of up to kShortCapacity characters gets the low-order
// digits a conversion would leave there, least significant first, from as
// many divisions of a working copy by 10^9 as it takes nine digits: a few
// linear passes in place of a whole conversion.  A number counted without
// converting has more digits than that, so this capacity is always short.
static constexpr int32_t kShortCapacity = 36;
static constexpr Limb kNineDigits = 1000000000u;

static HRESULT WriteLowDigits(const BigNumber* self, char* buffer, int32_t capacity) {
    uint32_t used = uint32_t(self->Used);
    BigNumber* work;
    HRESULT hr = AllocNumber(&work, used);
    if (hr != S_OK) return hr;
    memcpy(work->Limbs, self->Limbs, used * sizeof(Limb));
    for (int32_t written = 0; written < capacity;) {
        Limb chunk = LimbsDivLimbFast(work->Limbs, work->Limbs, used, kNineDigits);
        used = LimbsUsed(work->Limbs, used);
        for (int32_t j = 0; j < 9 && written < capacity; ++j, chunk /= 10) buffer[written++] = char('0' + chunk % 10);
    }
    Release(work);
    return S_OK;
}

HRESULT OSTREVAN_CALL ToDec(BigNumber *self, char *buffer, int32_t *length) {
    if (length == nullptr) return E_INVALIDARG;
    if (buffer == nullptr || *length <= kShortCapacity) {
        int32_t count;
        if (CountWithoutConverting(self, &count) && (buffer == nullptr || *length < count)) {
            if (buffer != nullptr && *length > 0) {
                HRESULT hr = WriteLowDigits(self, buffer, *length);
                if (hr != S_OK) return hr;  // the count is left as it was
            }
            *length = count;
            return E_INVALIDARG;
        }
    }
    uint32_t used = uint32_t(self->Used);
    BigNumber* work;
    HRESULT hr = AllocNumber(&work, used);
    if (hr != S_OK) return hr;  // the count is left as it was
    memcpy(work->Limbs, self->Limbs, used * sizeof(Limb));

    int32_t capacity = *length;  // signed: a negative capacity stores nothing
    int32_t count = 0;
    size_t scratchLimbs = LimbsToDecimalScratch(used);
    void* block = nullptr;
    // the fast conversion, else its lean ways with less scratch
    for (uint32_t lean = 0; scratchLimbs != 0 && block == nullptr && lean <= 2; ++lean) {
        size_t textBytes = (size_t(LimbsDecimalDigits(used)) + sizeof(Limb) - 1) / sizeof(Limb) * sizeof(Limb);
        const size_t leanLimbs = lean == 0 ? scratchLimbs : LimbsToDecimalScratch(used, lean);
        block = HeapAllocateScratch(textBytes + leanLimbs * sizeof(Limb));
        if (block != nullptr) {
            char* text = static_cast<char*>(block);
            Limb* scratch = reinterpret_cast<Limb*>(text + textBytes);
            count = int32_t(LimbsToDecimal(work->Limbs, used, text, scratch, lean));
            CopyOut(text, count, buffer, capacity);
            HeapRelease(block);
        }
    }
    if (scratchLimbs == 0 && LimbsDecimalDigits(used) <= kStackDigits) {
        char text[kStackDigits];
        count = int32_t(LimbsToDecimal(work->Limbs, used, text, nullptr));
        CopyOut(text, count, buffer, capacity);
    } else if (block == nullptr) {
        if (used > kQuadraticFallbackLimbs) {  // hundreds of times the fast time: refused instead
            Release(work);
            return E_OUTOFMEMORY;  // the count is left as it was
        }
        count = WriteByChunks(work->Limbs, used, buffer, capacity);
    }
    Release(work);

    *length = count;
    if (buffer == nullptr || capacity < count) return E_INVALIDARG;
    return S_OK;
}

}  // namespace ostrevan
