// SPDX-License-Identifier: MIT
#include "random_operands.h"

#include <cstdlib>
#include <utility>

namespace host {

// Builds repeatable operands for randomised tests. Each draw advances one shared generator, so a
// seed replays the same operands only if the calls keep their order. The seed text is parsed in
// base 0, so decimal and 0x forms both work, and an empty variable counts as unset.
uint64_t TestSeed() {
    const char* text = std::getenv("OSTREVAN_SEED");
    if (text != nullptr && *text != '\0') return std::strtoull(text, nullptr, 0);
    return 0x05742EFA11ull;
}

Limb OperandSource::HostileLimb() {
    switch (Below(8)) {
        case 0: return 0;
        case 1: return 0xFFFFFFFFu;
        case 2: return 1;
        case 3: return 0x80000000u;
        case 4: return HostileLimbRun();
        case 5: return ~HostileLimbRun();
        default: return AnyLimb();
    }
}

Limb OperandSource::HostileLimbRun() {
    // Both ends are inclusive: 4 and 7 give 0xF0. The 64-bit shift keeps the full width of 32
    // defined.
    uint32_t lo = Below(32), hi = Below(32);
    if (lo > hi) std::swap(lo, hi);
    return Limb(((uint64_t(1) << (hi - lo + 1)) - 1) << lo);
}

// Requires n of at least 1, since the top limb is always accessed.
std::vector<Limb> OperandSource::Magnitude(uint32_t n) {
    std::vector<Limb> limbs(n);
    uint32_t i = 0;
    while (i < n) {
        uint32_t run = 1 + Below(Coin() ? 4 : 24);
        Limb fill;
        switch (Below(4)) {
            case 0: fill = 0; break;
            case 1: fill = 0xFFFFFFFFu; break;
            // A zero run marks a single hostile limb instead of a fill.
            default: fill = 0; run = 0; break;
        }
        if (run == 0) {
            limbs[i++] = HostileLimb();
            continue;
        }
        for (; run > 0 && i < n; --run) limbs[i++] = fill;
    }
    // Runs after the fill, which would otherwise overwrite the chosen top limb.
    switch (Below(4)) {
        case 0: limbs[n - 1] = 1; break;
        case 1: limbs[n - 1] = 0xFFFFFFFFu; break;
        default: break;
    }
    while (limbs[n - 1] == 0) limbs[n - 1] = AnyLimb();
    return limbs;
}

Limb OperandSource::WordNear(Limb near) {
    switch (Below(9)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 0xFFFFFFFFu;
        case 3: return Coin() ? 0x80000000u : 0x7FFFFFFFu;
        // Wraps modulo 2^32, so near 0 can give 0xFFFFFFFF.
        case 4: return near + Below(3) - 1;
        case 5: return 0u - near;
        case 6: return HostileLimb();
        default: return AnyLimb();
    }
}

uint32_t OperandSource::Length(uint32_t maxLimbs) {
    // Also keeps a zero maximum from reaching Below, which divides by its bound.
    if (maxLimbs <= 1) return 1;
    if (Coin()) return 1 + Below(maxLimbs < 4 ? maxLimbs : 4);
    return 1 + Below(maxLimbs);
}

}  // namespace host
