/* SPDX-License-Identifier: MIT */
/*
 * ostrevan: arbitrary-precision integers behind a stable C ABI.
 *
 * A host builds numbers with the eight exports below and from then on works
 * through the one method table that every number points to.  Numbers never
 * change once built; they are shared by reference counting (slots 1 and 2).
 *
 * Result slots.  Every operation that produces a number takes the address of
 * a slot (a BigNumber pointer) that holds null or a number the caller owns a
 * reference to.  Only when the result is complete is the slot's old occupant
 * released and the result stored; the caller then owns one reference to it.
 * On failure the slot keeps what it held.  A result may be a new number, one
 * of the operands (with its count raised), or a shared constant (zero, one,
 * minus one: RefCount -1, never counted or freed, safe to Release).
 *
 * Two readings.  Every number is a sign and a magnitude.  Methods without a
 * suffix read it as a signed integer; methods ending in U read the magnitude
 * alone.  Signed division truncates toward zero; the remainder takes the sign
 * of the dividend.  And, Or and Xor follow infinite two's complement; the
 * shifts work on sign and magnitude (a negative number shifts down to -1,
 * never to 0).
 *
 * Threads.  Numbers may be read by any number of threads at once.  AddRef and
 * Release are plain, non-atomic updates: a number's count must only be
 * changed by one thread at a time.  Methods change their operands' counts
 * too: Pow, PowU, Gcd, EGcd, ModPow and ModInverse always, and every method
 * that hands an operand back.  docs/api.md says how to hand a number over.
 *
 * Nothing is constant-time: do not use this library on secret data.
 *
 * Valid C99 and C++.
 */
#ifndef OSTREVAN_H
#define OSTREVAN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention of every export and every slot: stdcall on 32-bit x86,
 * the platform's standard C convention on x86-64. */
#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER) || defined(_WIN32)
#    define OSTREVAN_CALL __stdcall
#  else
#    define OSTREVAN_CALL __attribute__((stdcall))
#  endif
#else
#  define OSTREVAN_CALL
#endif

#if defined(OSTREVAN_BUILDING_LIBRARY)
#  if defined(_WIN32)
#    define OSTREVAN_API __declspec(dllexport)
#  else
#    define OSTREVAN_API __attribute__((visibility("default")))
#  endif
#else
#  define OSTREVAN_API
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#  define OSTREVAN_NOEXCEPT noexcept
#else
#  define OSTREVAN_NOEXCEPT
#endif

typedef uint32_t Limb;       /* one digit of a number, weight 2^(32 i) */
typedef int32_t IntLimb;
typedef uint64_t DblLimb;
typedef int64_t DblIntLimb;

/* A Boolean result: 1 or 0 in the lowest byte of the result register. */
typedef uint8_t OstrevanBool;
/* A Boolean argument in a full argument slot: only its lowest byte is read,
 * 0 is false and any other byte value true. */
typedef uint32_t OstrevanFlag;

#if !defined(_HRESULT_DEFINED)
#  define _HRESULT_DEFINED
#  if defined(_WIN32)
typedef long HRESULT;
#  else
typedef int32_t HRESULT;
#  endif
#endif

#ifndef S_OK
#  define S_OK ((HRESULT)0)
#endif
#ifndef E_INVALIDARG
#  define E_INVALIDARG ((HRESULT)0x80070057L)   /* bad argument, or the result does not fit */
#endif
#ifndef E_OUTOFMEMORY
#  define E_OUTOFMEMORY ((HRESULT)0x8007000EL)  /* the heap failed */
#endif
#ifndef E_NOINTERFACE
#  define E_NOINTERFACE ((HRESULT)0x80004002L)  /* QueryInterface, always */
#endif
#define E_TOO_MANY_LIMBS ((HRESULT)0xA0000003L) /* a number of MaxLimbs limbs or more */

/* A number holds at most MaxLimbs - 1 limbs of magnitude. */
enum { MaxLimbs = 0x400000 };

typedef struct BigNumber BigNumber;
typedef struct BigNumberMethods BigNumberMethods;

/*
 * The number record.  Record and limbs share one heap block.  Every number
 * handed out is normalised: Limbs[Used - 1] is non-zero, except for zero,
 * which is exactly Used 1, Limbs[0] 0, Sign 0.  Limbs at index Used and above
 * have no defined content.
 */
struct BigNumber {
    const BigNumberMethods *Methods; /* the one method table */
    int32_t RefCount;                /* -1 marks a shared constant */
    int32_t Capacity;                /* limbs set aside at allocation (odd); 0 for constants */
    int32_t Sign;                    /* 0, or -1 for a negative number */
    int32_t Used;                    /* limbs of magnitude in use, at least 1 */
    Limb Limbs[1];                   /* the magnitude, least significant limb first;
                                        runs on to the end of the block */
};

/*
 * The method table, in slot order.  Hosts call by slot number; the object
 * pointer is always the first argument.  Methods that produce numbers return
 * an HRESULT and write through result slots; the queries and comparisons
 * return their answer directly and cannot fail.  An order is a signed value
 * whose sign alone carries the order.
 */
struct BigNumberMethods {
    /* 0-3: object lifetime */
    HRESULT (OSTREVAN_CALL *QueryInterface)(BigNumber *self, const void *iid, void **object); /* always E_NOINTERFACE */
    int32_t (OSTREVAN_CALL *AddRef)(BigNumber *self);  /* count afterwards; -1 for constants */
    int32_t (OSTREVAN_CALL *Release)(BigNumber *self); /* count afterwards; frees at 0 */
    void (OSTREVAN_CALL *ReleaseHook)(BigNumber *self); /* null; nothing for a host to call */

    /* 4-12: queries */
    int32_t (OSTREVAN_CALL *GetHashCode)(BigNumber *self);   /* equal numbers hash alike */
    int32_t (OSTREVAN_CALL *GetByteLength)(BigNumber *self); /* magnitude bytes, at least 1 */
    const Limb *(OSTREVAN_CALL *GetLimbs)(BigNumber *self);  /* &Limbs[0] */
    OstrevanBool (OSTREVAN_CALL *IsEven)(BigNumber *self);
    OstrevanBool (OSTREVAN_CALL *IsOne)(BigNumber *self);          /* -1 is not one */
    OstrevanBool (OSTREVAN_CALL *IsPowerOfTwo)(BigNumber *self);   /* never for 0 or negatives */
    OstrevanBool (OSTREVAN_CALL *IsZero)(BigNumber *self);
    int32_t (OSTREVAN_CALL *GetSign)(BigNumber *self);       /* -1, 0 or 1 */
    int32_t (OSTREVAN_CALL *GetByteSize)(BigNumber *self);   /* magnitude bytes, at least 1 */

    /* 13-16: comparison of two numbers */
    int32_t (OSTREVAN_CALL *Compare)(BigNumber *self, BigNumber *other);
    int32_t (OSTREVAN_CALL *CompareU)(BigNumber *self, BigNumber *other);
    OstrevanBool (OSTREVAN_CALL *Equals)(BigNumber *self, BigNumber *other);
    OstrevanBool (OSTREVAN_CALL *EqualsU)(BigNumber *self, BigNumber *other);

    /* 17-24: arithmetic; SubU refuses a negative result, the divisions a zero divisor */
    HRESULT (OSTREVAN_CALL *Add)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *AddU)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Sub)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *SubU)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Mul)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *MulU)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *DivMod)(BigNumber *self, BigNumber *divisor, BigNumber **quotient, BigNumber **remainder);
    HRESULT (OSTREVAN_CALL *DivModU)(BigNumber *self, BigNumber *divisor, BigNumber **quotient, BigNumber **remainder);

    /* 25-31: bit operations */
    HRESULT (OSTREVAN_CALL *And)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *AndU)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Or)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *OrU)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Xor)(BigNumber *self, BigNumber *other, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Shl)(BigNumber *self, Limb bits, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Shr)(BigNumber *self, Limb bits, BigNumber **result);

    /* 32-34: sharing and signs */
    HRESULT (OSTREVAN_CALL *Duplicate)(BigNumber *self, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Abs)(BigNumber *self, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Negate)(BigNumber *self, BigNumber **result);

    /* 35-41: powers, roots, number theory; 0 to the power 0 is 0 */
    HRESULT (OSTREVAN_CALL *Pow)(BigNumber *self, Limb exponent, BigNumber **result);
    HRESULT (OSTREVAN_CALL *PowU)(BigNumber *self, Limb exponent, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Sqrt)(BigNumber *self, BigNumber **result);
    HRESULT (OSTREVAN_CALL *Gcd)(BigNumber *self, BigNumber *other, BigNumber **result); /* may be negative */
    HRESULT (OSTREVAN_CALL *EGcd)(BigNumber *self, BigNumber *other, BigNumber **gcd, BigNumber **x, BigNumber **y);
    HRESULT (OSTREVAN_CALL *ModPow)(BigNumber *self, BigNumber *exponent, BigNumber *modulus, BigNumber **result); /* |self|^|e| mod |m| */
    HRESULT (OSTREVAN_CALL *ModInverse)(BigNumber *self, BigNumber *modulus, BigNumber **result);

    /* 42-46: conversions and output; E_INVALIDARG when the value does not fit
     * or the buffer is null or too small (the needed count is written back).
     * The text writers write the magnitude only: no sign, prefix or terminator. */
    HRESULT (OSTREVAN_CALL *ToLimb)(BigNumber *self, Limb *value);
    HRESULT (OSTREVAN_CALL *ToIntLimb)(BigNumber *self, IntLimb *value);
    HRESULT (OSTREVAN_CALL *ToDec)(BigNumber *self, char *buffer, int32_t *length);
    HRESULT (OSTREVAN_CALL *ToHex)(BigNumber *self, char *buffer, int32_t *length, OstrevanFlag twosComplement);
    HRESULT (OSTREVAN_CALL *ToPByte)(BigNumber *self, uint8_t *buffer, uint32_t *length); /* shortest two's complement */

    /* 47-50: comparison with a 32-bit word */
    int32_t (OSTREVAN_CALL *CompareToLimb)(BigNumber *self, Limb word);
    int32_t (OSTREVAN_CALL *CompareToLimbU)(BigNumber *self, Limb word);
    int32_t (OSTREVAN_CALL *CompareToIntLimb)(BigNumber *self, IntLimb word);
    int32_t (OSTREVAN_CALL *CompareToIntLimbU)(BigNumber *self, IntLimb word);

    /* 51-59: addition and subtraction with a 32-bit word; always a new number */
    HRESULT (OSTREVAN_CALL *AddLimb)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *AddLimbU)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *AddIntLimb)(BigNumber *self, IntLimb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *SubLimb)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *LimbSub)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *SubLimbU)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *LimbSubU)(BigNumber *self, Limb word, Limb *result);
    HRESULT (OSTREVAN_CALL *SubIntLimb)(BigNumber *self, IntLimb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *IntLimbSub)(BigNumber *self, IntLimb word, BigNumber **result);

    /* 60-68: multiplication and division with a 32-bit word; all divisions truncate */
    HRESULT (OSTREVAN_CALL *MulLimb)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *MulLimbU)(BigNumber *self, Limb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *MulIntLimb)(BigNumber *self, IntLimb word, BigNumber **result);
    HRESULT (OSTREVAN_CALL *DivModLimb)(BigNumber *self, Limb divisor, BigNumber **quotient, BigNumber **remainder);
    HRESULT (OSTREVAN_CALL *LimbDivMod)(BigNumber *self, Limb dividend, BigNumber **quotient, Limb *remainder);
    HRESULT (OSTREVAN_CALL *DivModLimbU)(BigNumber *self, Limb divisor, BigNumber **quotient, Limb *remainder);
    HRESULT (OSTREVAN_CALL *LimbDivModU)(BigNumber *self, Limb dividend, Limb *quotient, Limb *remainder);
    HRESULT (OSTREVAN_CALL *DivModIntLimb)(BigNumber *self, IntLimb divisor, BigNumber **quotient, IntLimb *remainder);
    HRESULT (OSTREVAN_CALL *IntLimbDivMod)(BigNumber *self, IntLimb dividend, IntLimb *quotient, IntLimb *remainder); /* -2^31 / -1: E_INVALIDARG */

    /* 69-70: 64-bit conversions */
    HRESULT (OSTREVAN_CALL *ToDblLimb)(BigNumber *self, DblLimb *value);
    HRESULT (OSTREVAN_CALL *ToDblIntLimb)(BigNumber *self, DblIntLimb *value);

    /* 71-74: comparison with a 64-bit word */
    int32_t (OSTREVAN_CALL *CompareToDblLimb)(BigNumber *self, DblLimb word);
    int32_t (OSTREVAN_CALL *CompareToDblLimbU)(BigNumber *self, DblLimb word);
    int32_t (OSTREVAN_CALL *CompareToDblIntLimb)(BigNumber *self, DblIntLimb word);
    int32_t (OSTREVAN_CALL *CompareToDblIntLimbU)(BigNumber *self, DblIntLimb word);
};

/* The record layout and the table are part of the interface: pin them. */
#if defined(__cplusplus)
#  define OSTREVAN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#  define OSTREVAN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif
#if !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ < 201112L && !defined(__GNUC__)
   /* a strict C99 compiler without _Static_assert: no layout checks */
#else
OSTREVAN_STATIC_ASSERT(sizeof(void *) == 4 || sizeof(void *) == 8, "32- or 64-bit pointers");
OSTREVAN_STATIC_ASSERT(offsetof(BigNumber, Methods) == 0, "Methods first");
OSTREVAN_STATIC_ASSERT(offsetof(BigNumber, RefCount) == sizeof(void *), "RefCount after Methods");
OSTREVAN_STATIC_ASSERT(offsetof(BigNumber, Capacity) == sizeof(void *) + 4, "Capacity");
OSTREVAN_STATIC_ASSERT(offsetof(BigNumber, Sign) == sizeof(void *) + 8, "Sign");
OSTREVAN_STATIC_ASSERT(offsetof(BigNumber, Used) == sizeof(void *) + 12, "Used");
OSTREVAN_STATIC_ASSERT(offsetof(BigNumber, Limbs) == sizeof(void *) + 16, "Limbs");
OSTREVAN_STATIC_ASSERT(sizeof(BigNumberMethods) == 75 * sizeof(void *), "75 slots");
#endif

/* Exports, by name, with the ordinals 1 to 8 in this order.  Each returns an
 * HRESULT; a failed constructor leaves the slot as it was. */
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberAlloc(BigNumber **result, int32_t size) OSTREVAN_NOEXCEPT; /* a zero with room for size / 4 limbs */
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberFromPByte(BigNumber **result, const uint8_t *bytes, int32_t count,
                                                      OstrevanFlag allowNegative) OSTREVAN_NOEXCEPT; /* little-endian two's complement */
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberFromPChar(BigNumber **result, const void *text, int32_t count, int32_t charSize,
                                                      OstrevanFlag allowNegative,
                                                      OstrevanFlag twosComplement) OSTREVAN_NOEXCEPT; /* [-] decimal, or "$" or "0x" hexadecimal */
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberFromDblIntLimb(BigNumber **result, DblIntLimb value) OSTREVAN_NOEXCEPT;
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberFromDblLimb(BigNumber **result, DblLimb value) OSTREVAN_NOEXCEPT;
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberFromIntLimb(BigNumber **result, IntLimb value) OSTREVAN_NOEXCEPT;
OSTREVAN_API HRESULT OSTREVAN_CALL BigNumberFromLimb(BigNumber **result, Limb value) OSTREVAN_NOEXCEPT;
OSTREVAN_API HRESULT OSTREVAN_CALL GetOstrevanVersion(int32_t *version) OSTREVAN_NOEXCEPT; /* 58 */

#ifdef __cplusplus
}
#endif

#endif /* OSTREVAN_H */
