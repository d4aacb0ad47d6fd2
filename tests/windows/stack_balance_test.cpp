// SPDX-License-Identifier: MIT
// 32-bit Windows: every export and every slot of the method table is stdcall,
// so each one removes its own arguments from the stack, exactly the bytes the
// interface lists for it.  A function that removes too few (a cdecl
// function) or too many leaves the host's stack pointer off after the call;
// a compiled caller would not notice until much later, so the calls here go
// through a thunk that pushes the argument words itself and measures.
//
// The thunk (below) saves ESP, pushes the words last to first, calls, and
// reports how far ESP ended from where it stood before the pushes: 0 for a
// balanced stdcall return, the pushed byte count when the callee removed
// nothing.  It then restores ESP itself, so an unbalanced callee is reported
// rather than crashing the test.  A thunk measures the real stack pointer;
// calling through a pointer declared with the wrong convention would only
// show the fault indirectly, by whatever the compiler does next.
//
// The results of the calls do not matter here, only that each returns with
// the stack as it was; every argument is nevertheless valid (numbers made by
// the library, distinct result slots, out-pointers to room, buffers with
// their sizes, a non-zero divisor, small shift counts and exponents), so any
// implementation of a slot reads sound data.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "ostrevan.h"

static_assert(sizeof(void*) == 4, "the stdcall checks are for 32-bit x86");

// cdecl: function, the argument words (first argument first), their count,
// and where to report the bytes the callee left on the stack (expected ESP
// minus actual ESP after the return).  Returns the callee's EAX.
extern "C" uint32_t CallWithWords(const void* function, const uint32_t* words, uint32_t count,
                                  int32_t* leftOnStack) __asm__("ostrevan_call_with_words");

// The words are pushed onto a 16-byte aligned stack, as compiled callers do.
// EBX (callee-saved) holds the ESP the callee must return to, EDI the thunk's
// own ESP.
__asm__(R"(
    .text
    .globl ostrevan_call_with_words
ostrevan_call_with_words:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  %esp, %edi
    movl  16(%ebp), %ecx
    movl  12(%ebp), %esi
    leal  0(,%ecx,4), %eax
    movl  %esp, %ebx
    subl  %eax, %ebx
    andl  $-16, %ebx
    addl  %eax, %ebx
    movl  %ebx, %esp
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *8(%ebp)
    movl  %ebx, %ecx
    subl  %esp, %ecx
    movl  %edi, %esp
    movl  20(%ebp), %edx
    movl  %ecx, (%edx)
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace {

// Argument kinds, one letter per argument after self:
//   n  a number (7)              r  a result slot (empty)
//   w  a 32-bit word (3)         d  a 64-bit word (two stack words)
//   p  pointer to a machine word (with room for 64 bits)
//   b  a 64-byte buffer          c  pointer to its length (64)
//   f  a flag (0)                i  pointer to an interface identifier
//   o  pointer to an object pointer
//   t  the text "123" (also read as bytes)
//   1  the word 1 (a character size)
struct Call {
    const char* name;
    const char* kinds;
    uint32_t stackBytes;  // what the interface says the callee removes
};

// Storage for one call's arguments; everything a pointer argument points to.
class Frame {
public:
    explicit Frame(BigNumber* operand) : operand_(operand) {}
    ~Frame() {
        for (BigNumber* n : slots_)
            if (n != nullptr) n->Methods->Release(n);
    }

    // Appends the words of one argument of the given kind.
    void Push(char kind) {
        switch (kind) {
            case 'n': Word(Address(operand_)); break;
            case 'r': Word(Address(&slots_[nextSlot_++])); break;
            case 'w': Word(3); break;
            case 'd': Word(5); Word(0); break;  // low word first
            case 'p': Word(Address(&outs_[nextOut_++])); break;
            case 'b': Word(Address(buffer_)); break;
            case 'c': Word(Address(&length_)); break;
            case 'f': Word(0); break;
            case 'i': Word(Address(iid_)); break;
            case 'o': Word(Address(&object_)); break;
            case 't': Word(Address("123")); break;
            case '1': Word(1); break;
            default: ADD_FAILURE() << "unknown argument kind " << kind;
        }
    }
    void Word(uint32_t w) { words_.push_back(w); }
    const std::vector<uint32_t>& words() const { return words_; }

private:
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

    BigNumber* operand_;
    BigNumber* slots_[4] = {};
    int nextSlot_ = 0;
    uint64_t outs_[3] = {};
    int nextOut_ = 0;
    char buffer_[64] = {};
    int32_t length_ = sizeof buffer_;
    unsigned char iid_[16] = {};
    void* object_ = nullptr;
    std::vector<uint32_t> words_;
};

// Calls function with self (if any) and the arguments of call.kinds; returns
// the bytes the callee left on the stack.
int32_t Measure(const void* function, BigNumber* self, BigNumber* operand, const Call& call) {
    Frame frame(operand);
    if (self != nullptr) frame.Word(uint32_t(reinterpret_cast<uintptr_t>(self)));
    for (const char* k = call.kinds; *k != '\0'; ++k) frame.Push(*k);
    EXPECT_EQ(4 * frame.words().size(), call.stackBytes) << call.name << ": the kinds do not add up to the bytes";
    int32_t left = -1;
    CallWithWords(function, frame.words().data(), uint32_t(frame.words().size()), &left);
    return left;
}

HMODULE Library() {
    static HMODULE library = LoadLibraryA(OSTREVAN_LIBRARY_PATH);
    return library;
}

void* Export(const char* name) { return reinterpret_cast<void*>(GetProcAddress(Library(), name)); }

// The instrument itself: it must tell a stdcall callee from a cdecl one.
int32_t __stdcall TakesTwelveAndRemovesThem(int32_t a, int32_t b, int32_t c) { return a + b + c; }
int32_t __cdecl TakesTwelveAndRemovesNothing(int32_t a, int32_t b, int32_t c) { return a + b + c; }

TEST(StackBalance, TheThunkSeesWhatTheCalleeLeavesOnTheStack) {
    const uint32_t words[] = {1, 2, 40};
    int32_t left = -1;
    EXPECT_EQ(CallWithWords(reinterpret_cast<const void*>(&TakesTwelveAndRemovesThem), words, 3, &left), 43u);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(CallWithWords(reinterpret_cast<const void*>(&TakesTwelveAndRemovesNothing), words, 3, &left), 43u);
    EXPECT_EQ(left, 12);
}

TEST(StackBalance, EveryExportRemovesItsArguments) {
    ASSERT_NE(Library(), nullptr) << "LoadLibrary(" << OSTREVAN_LIBRARY_PATH << ") failed";
    const Call exports[] = {
        {"BigNumberAlloc", "rw", 8},          {"BigNumberFromPByte", "rtwf", 16},
        {"BigNumberFromPChar", "rtw1ff", 24}, {"BigNumberFromDblIntLimb", "rd", 12},
        {"BigNumberFromDblLimb", "rd", 12},   {"BigNumberFromIntLimb", "rw", 8},
        {"BigNumberFromLimb", "rw", 8},       {"GetOstrevanVersion", "p", 4},
    };
    for (const Call& e : exports) {
        const void* function = Export(e.name);
        ASSERT_NE(function, nullptr) << e.name;
        EXPECT_EQ(Measure(function, nullptr, nullptr, e), 0) << e.name << " left bytes on the stack";
    }
}

struct Slot {
    size_t index;           // as the interface numbers it
    size_t headerIndex;     // where the header's table puts the member
    Call call;
};
#define OSTREVAN_SLOT(index, member, kinds, bytes) \
    Slot{index, offsetof(BigNumberMethods, member) / sizeof(void*), {#member, kinds, bytes}}

const Slot kSlots[] = {
    OSTREVAN_SLOT(0, QueryInterface, "io", 12),
    OSTREVAN_SLOT(1, AddRef, "", 4),  // before Release: the count stays as it was
    OSTREVAN_SLOT(2, Release, "", 4),
    OSTREVAN_SLOT(4, GetHashCode, "", 4),
    OSTREVAN_SLOT(5, GetByteLength, "", 4),
    OSTREVAN_SLOT(6, GetLimbs, "", 4),
    OSTREVAN_SLOT(7, IsEven, "", 4),
    OSTREVAN_SLOT(8, IsOne, "", 4),
    OSTREVAN_SLOT(9, IsPowerOfTwo, "", 4),
    OSTREVAN_SLOT(10, IsZero, "", 4),
    OSTREVAN_SLOT(11, GetSign, "", 4),
    OSTREVAN_SLOT(12, GetByteSize, "", 4),
    OSTREVAN_SLOT(13, Compare, "n", 8),
    OSTREVAN_SLOT(14, CompareU, "n", 8),
    OSTREVAN_SLOT(15, Equals, "n", 8),
    OSTREVAN_SLOT(16, EqualsU, "n", 8),
    OSTREVAN_SLOT(17, Add, "nr", 12),
    OSTREVAN_SLOT(18, AddU, "nr", 12),
    OSTREVAN_SLOT(19, Sub, "nr", 12),
    OSTREVAN_SLOT(20, SubU, "nr", 12),
    OSTREVAN_SLOT(21, Mul, "nr", 12),
    OSTREVAN_SLOT(22, MulU, "nr", 12),
    OSTREVAN_SLOT(23, DivMod, "nrr", 16),
    OSTREVAN_SLOT(24, DivModU, "nrr", 16),
    OSTREVAN_SLOT(25, And, "nr", 12),
    OSTREVAN_SLOT(26, AndU, "nr", 12),
    OSTREVAN_SLOT(27, Or, "nr", 12),
    OSTREVAN_SLOT(28, OrU, "nr", 12),
    OSTREVAN_SLOT(29, Xor, "nr", 12),
    OSTREVAN_SLOT(30, Shl, "wr", 12),
    OSTREVAN_SLOT(31, Shr, "wr", 12),
    OSTREVAN_SLOT(32, Duplicate, "r", 8),
    OSTREVAN_SLOT(33, Abs, "r", 8),
    OSTREVAN_SLOT(34, Negate, "r", 8),
    OSTREVAN_SLOT(35, Pow, "wr", 12),
    OSTREVAN_SLOT(36, PowU, "wr", 12),
    OSTREVAN_SLOT(37, Sqrt, "r", 8),
    OSTREVAN_SLOT(38, Gcd, "nr", 12),
    OSTREVAN_SLOT(39, EGcd, "nrrr", 20),
    OSTREVAN_SLOT(40, ModPow, "nnr", 16),
    OSTREVAN_SLOT(41, ModInverse, "nr", 12),
    // This build gives the four conversions below stdcall like every other
    // slot, not the register form that takes self in EAX.
    OSTREVAN_SLOT(42, ToLimb, "p", 8),
    OSTREVAN_SLOT(43, ToIntLimb, "p", 8),
    OSTREVAN_SLOT(44, ToDec, "bc", 12),
    OSTREVAN_SLOT(45, ToHex, "bcf", 16),
    OSTREVAN_SLOT(46, ToPByte, "bc", 12),
    OSTREVAN_SLOT(47, CompareToLimb, "w", 8),
    OSTREVAN_SLOT(48, CompareToLimbU, "w", 8),
    OSTREVAN_SLOT(49, CompareToIntLimb, "w", 8),
    OSTREVAN_SLOT(50, CompareToIntLimbU, "w", 8),
    OSTREVAN_SLOT(51, AddLimb, "wr", 12),
    OSTREVAN_SLOT(52, AddLimbU, "wr", 12),
    OSTREVAN_SLOT(53, AddIntLimb, "wr", 12),
    OSTREVAN_SLOT(54, SubLimb, "wr", 12),
    OSTREVAN_SLOT(55, LimbSub, "wr", 12),
    OSTREVAN_SLOT(56, SubLimbU, "wr", 12),
    OSTREVAN_SLOT(57, LimbSubU, "wp", 12),
    OSTREVAN_SLOT(58, SubIntLimb, "wr", 12),
    OSTREVAN_SLOT(59, IntLimbSub, "wr", 12),
    OSTREVAN_SLOT(60, MulLimb, "wr", 12),
    OSTREVAN_SLOT(61, MulLimbU, "wr", 12),
    OSTREVAN_SLOT(62, MulIntLimb, "wr", 12),
    OSTREVAN_SLOT(63, DivModLimb, "wrr", 16),
    OSTREVAN_SLOT(64, LimbDivMod, "wrp", 16),
    OSTREVAN_SLOT(65, DivModLimbU, "wrp", 16),
    OSTREVAN_SLOT(66, LimbDivModU, "wpp", 16),
    OSTREVAN_SLOT(67, DivModIntLimb, "wrp", 16),
    OSTREVAN_SLOT(68, IntLimbDivMod, "wpp", 16),
    OSTREVAN_SLOT(69, ToDblLimb, "p", 8),
    OSTREVAN_SLOT(70, ToDblIntLimb, "p", 8),
    OSTREVAN_SLOT(71, CompareToDblLimb, "d", 12),
    OSTREVAN_SLOT(72, CompareToDblLimbU, "d", 12),
    OSTREVAN_SLOT(73, CompareToDblIntLimb, "d", 12),
    OSTREVAN_SLOT(74, CompareToDblIntLimbU, "d", 12),
};

BigNumber* Number(Limb value) {
    auto fromLimb = reinterpret_cast<decltype(&BigNumberFromLimb)>(Export("BigNumberFromLimb"));
    BigNumber* n = nullptr;
    EXPECT_EQ(fromLimb(&n, value), S_OK);
    return n;
}

TEST(StackBalance, EverySlotRemovesItsArguments) {
    ASSERT_NE(Library(), nullptr) << "LoadLibrary(" << OSTREVAN_LIBRARY_PATH << ") failed";
    BigNumber* self = Number(12345);
    BigNumber* operand = Number(7);  // divisor, modulus and exponent alike
    ASSERT_TRUE(self != nullptr && operand != nullptr);
    const void* const* table = reinterpret_cast<const void* const*>(self->Methods);

    EXPECT_EQ(table[3], nullptr) << "slot 3 is the empty ReleaseHook";
    EXPECT_EQ(std::size(kSlots), 74u);
    for (const Slot& s : kSlots) {
        SCOPED_TRACE("slot " + std::to_string(s.index) + " " + s.call.name);
        EXPECT_EQ(s.headerIndex, s.index) << "the header's table has the member elsewhere";
        const void* function = table[s.index];
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(Measure(function, self, operand, s.call), 0) << "bytes left on the stack";
    }
    EXPECT_EQ(self->RefCount, 1) << "AddRef and Release did not pair up";
    self->Methods->Release(self);
    operand->Methods->Release(operand);
}

}  // namespace
