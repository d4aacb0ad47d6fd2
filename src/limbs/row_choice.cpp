// SPDX-License-Identifier: MIT
// The choice of rows at load (row_choice.h) and the entry points that
// follow it.
//
// The products reach the four word routines through words.h's table, one
// indirect call where the build with the BMI2/ADX rows alone made a direct
// one; the division and the modular power go through the entry points
// below, one jump each.  The choice is per routine, never per row: a
// product's leaf, a reduction or a division runs whole in the copy chosen.
// Measured with bench/ (Mul and Square of 4 to 64 limbs, ModPow of 1024 and
// 2048 bits) against the build that had the BMI2/ADX rows alone: level,
// within the runs' noise of 1-2%.
//
// The tables are written by an initialiser that runs while the library
// loads: a shared library's before dlopen (or the program's start) returns,
// a DLL's as Windows loads it, so no export runs before it.  Linked
// statically, it runs among the program's initialisers, first by its
// priority.
#include "limbs/row_choice.h"

#include "limbs/limbs.h"
#include "limbs/words.h"

#if defined(OSTREVAN_CHOOSE_ROWS)
#  include <cpuid.h>
#  include <stdlib.h>
#  include <string.h>
#endif

namespace ostrevan {

#if defined(OSTREVAN_CHOOSE_ROWS)

// Both copies declare the same routines.
#define OSTREVAN_ROW_ROUTINES                                                                          \
    Word WordsMulWord(Word* r, const Word* a, size_t n, Word w);                                       \
    Word WordsAddMulWord(Word* r, const Word* a, size_t n, Word w);                                    \
    void WordsMulBasecase(Word* r, const Word* a, size_t na, const Word* b, size_t nb);               \
    void WordsSqrBasecase(Word* r, const Word* a, size_t n);                                           \
    bool LimbsDivRemBasecase(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV);           \
    bool LimbsDivRemShort(const Limb* a, const Limb* b, Limb* q, Limb* r, uint32_t lenA, uint32_t lenB); \
    void LimbsModPowOddReducing(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count, \
                                const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch, \
                                Limb* byProducts);
namespace rows_adx {
OSTREVAN_ROW_ROUTINES
}
// The portable copy also has the routines that are the same in both.
namespace rows_portable {
OSTREVAN_ROW_ROUTINES
Word WordsMulWordPortable(Word* r, const Word* a, size_t n, Word w);
Word WordsAddMulWordPortable(Word* r, const Word* a, size_t n, Word w);
bool LimbsDivRemBasecasePortable(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV);
size_t LimbsModPowOddScratch(uint32_t lenM, uint32_t bits);
}
#undef OSTREVAN_ROW_ROUTINES

namespace {

// The routines of limbs.h with rows in both copies; words.h has the table
// of its own four, which the products reach without a call in between.
struct LimbRowRoutines {
    decltype(&rows_portable::LimbsDivRemBasecase) divRemBasecase;
    decltype(&rows_portable::LimbsDivRemShort) divRemShort;
    decltype(&rows_portable::LimbsModPowOddReducing) modPowOdd;
};

#define OSTREVAN_WORD_ROWS_OF(ns) \
    WordRowRoutines { ns::WordsMulWord, ns::WordsAddMulWord, ns::WordsMulBasecase, ns::WordsSqrBasecase }
#define OSTREVAN_LIMB_ROWS_OF(ns) \
    LimbRowRoutines { ns::LimbsDivRemBasecase, ns::LimbsDivRemShort, ns::LimbsModPowOddReducing }

// Written once, by ChooseRows, before any export runs.
Rows chosen;
LimbRowRoutines chosenLimbRows;

// cpuid leaf 7, sub-leaf 0: EBX bit 8 is BMI2 (mulx), bit 19 ADX (adcx,
// adox).  Both use only the general registers, so the operating system has
// no state to enable for them.
bool ProcessorHasBmi2Adx() {
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned bmi2 = 1u << 8, adx = 1u << 19;
    return (ebx & (bmi2 | adx)) == (bmi2 | adx);
}

bool PortableForced() {
    const char* cpu = getenv("OSTREVAN_CPU");
    return cpu != nullptr && strcmp(cpu, "portable") == 0;
}

[[gnu::constructor(101)]] void ChooseRows() {
    chosen = ProcessorHasBmi2Adx() && !PortableForced() ? Rows::kBmi2Adx : Rows::kPortable;
    if (chosen == Rows::kBmi2Adx) {
        chosenWordRows = OSTREVAN_WORD_ROWS_OF(rows_adx);
        chosenLimbRows = OSTREVAN_LIMB_ROWS_OF(rows_adx);
    } else {
        chosenWordRows = OSTREVAN_WORD_ROWS_OF(rows_portable);
        chosenLimbRows = OSTREVAN_LIMB_ROWS_OF(rows_portable);
    }
}
#undef OSTREVAN_WORD_ROWS_OF
#undef OSTREVAN_LIMB_ROWS_OF

}  // namespace

WordRowRoutines chosenWordRows;

Rows ChosenRows() { return chosen; }

bool LimbsDivRemBasecase(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV) {
    return chosenLimbRows.divRemBasecase(u, v, q, lenU, lenV);
}
bool LimbsDivRemShort(const Limb* a, const Limb* b, Limb* q, Limb* r, uint32_t lenA, uint32_t lenB) {
    return chosenLimbRows.divRemShort(a, b, q, r, lenA, lenB);
}
void LimbsModPowOddReducing(const Limb* p, const Limb* r0, const Limb* e, uint32_t firstBit, uint32_t count,
                            const Limb* m, uint32_t lenM, Limb* power, Limb* product, Limb* scratch,
                            Limb* byProducts) {
    chosenLimbRows.modPowOdd(p, r0, e, firstBit, count, m, lenM, power, product, scratch, byProducts);
}

// The routines that are the same in both copies come from the portable one.
Word WordsMulWordPortable(Word* r, const Word* a, size_t n, Word w) {
    return rows_portable::WordsMulWordPortable(r, a, n, w);
}
Word WordsAddMulWordPortable(Word* r, const Word* a, size_t n, Word w) {
    return rows_portable::WordsAddMulWordPortable(r, a, n, w);
}
bool LimbsDivRemBasecasePortable(Limb* u, const Limb* v, Limb* q, uint32_t lenU, uint32_t lenV) {
    return rows_portable::LimbsDivRemBasecasePortable(u, v, q, lenU, lenV);
}
size_t LimbsModPowOddScratch(uint32_t lenM, uint32_t bits) { return rows_portable::LimbsModPowOddScratch(lenM, bits); }

#else

Rows ChosenRows() { return Rows::kPortable; }

#endif

}  // namespace ostrevan
