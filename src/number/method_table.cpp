// SPDX-License-Identifier: MIT
// The one method table, in slot order: hosts call by slot number.
#include "number/methods.h"
#include "number/number.h"

namespace ostrevan {

// The initialiser is positional, so an entry's place in this list is its slot: inserting, dropping
// or swapping one moves slots under hosts that call by number. AllocNumber and the shared
// constants both point Methods here. The null in slot 3 is tested by library code: DropReference
// skips the hook and goes straight to freeing, and ReusableOccupant gives up an old block for
// reuse only while the hook is null. The :: names the global struct type, because inside the
// namespace the same name means this object.
const ::BigNumberMethods BigNumberMethods = {
    QueryInterface,  // 0
    AddRef,  // 1
    Release,  // 2
    nullptr,  // 3 ReleaseHook: nothing is hooked
    GetHashCode,  // 4
    GetByteLength,  // 5
    GetLimbs,  // 6
    IsEven,  // 7
    IsOne,  // 8
    IsPowerOfTwo,  // 9
    IsZero,  // 10
    GetSign,  // 11
    GetByteSize,  // 12
    Compare,  // 13
    CompareU,  // 14
    Equals,  // 15
    EqualsU,  // 16
    Add,  // 17
    AddU,  // 18
    Sub,  // 19
    SubU,  // 20
    Mul,  // 21
    MulU,  // 22
    DivMod,  // 23
    DivModU,  // 24
    And,  // 25
    AndU,  // 26
    Or,  // 27
    OrU,  // 28
    Xor,  // 29
    Shl,  // 30
    Shr,  // 31
    Duplicate,  // 32
    Abs,  // 33
    Negate,  // 34
    Pow,  // 35
    PowU,  // 36
    Sqrt,  // 37
    Gcd,  // 38
    EGcd,  // 39
    ModPow,  // 40
    ModInverse,  // 41
    ToLimb,  // 42
    ToIntLimb,  // 43
    ToDec,  // 44
    ToHex,  // 45
    ToPByte,  // 46
    CompareToLimb,  // 47
    CompareToLimbU,  // 48
    CompareToIntLimb,  // 49
    CompareToIntLimbU,  // 50
    AddLimb,  // 51
    AddLimbU,  // 52
    AddIntLimb,  // 53
    SubLimb,  // 54
    LimbSub,  // 55
    SubLimbU,  // 56
    LimbSubU,  // 57
    SubIntLimb,  // 58
    IntLimbSub,  // 59
    MulLimb,  // 60
    MulLimbU,  // 61
    MulIntLimb,  // 62
    DivModLimb,  // 63
    LimbDivMod,  // 64
    DivModLimbU,  // 65
    LimbDivModU,  // 66
    DivModIntLimb,  // 67
    IntLimbDivMod,  // 68
    ToDblLimb,  // 69
    ToDblIntLimb,  // 70
    CompareToDblLimb,  // 71
    CompareToDblLimbU,  // 72
    CompareToDblIntLimb,  // 73
    CompareToDblIntLimbU,  // 74
};

}  // namespace ostrevan
