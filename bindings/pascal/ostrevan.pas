// SPDX-License-Identifier: MIT
{ ostrevan for Free Pascal and Delphi: the number record, the method table in
  slot order, the eight exports, and IBigNumber, the table seen as a COM
  interface whose reference counting the compiler does.

  Calling convention.  Every export and every slot is stdcall on 32-bit x86
  and the platform's convention on x86-64; both compilers read "stdcall" as
  exactly that (on x86-64 they ignore it), so every declaration here says
  stdcall.

  Loading.  The exports are bound by linking ("external"), the one form that
  Free Pascal and Delphi write alike on every target: no function variables
  to fill before first use, and the loader finds the library the usual way
  (the rpath, LD_LIBRARY_PATH or the program's folder).  Free Pascal links
  with -lostrevan; Delphi names the file.

  IBigNumber needs the compiler's IUnknown to use the library's convention.
  Free Pascal declares IUnknown cdecl outside Windows, which on 32-bit x86 is
  not stdcall: there IBigNumber is left out (OSTREVAN_NO_INTERFACE, set in
  ostrevan.inc), and the value type of OstrevanIntegers counts through an
  object of its own. }
unit Ostrevan;

{$I ostrevan.inc}

interface

const
{$IF DEFINED(MSWINDOWS)}
  OstrevanLibrary = 'ostrevan.dll';
{$ELSEIF DEFINED(FPC)}
  OstrevanLibrary = 'ostrevan';
{$ELSE}
  OstrevanLibrary = 'libostrevan.so';
{$IFEND}

  OstrevanVersion = 58;

  S_OK = HRESULT(0);
  E_INVALIDARG = HRESULT($80070057);     // bad argument, or the result does not fit
  E_OUTOFMEMORY = HRESULT($8007000E);    // the heap failed
  E_NOINTERFACE = HRESULT($80004002);    // QueryInterface, always
  E_TOO_MANY_LIMBS = HRESULT($A0000003); // a number of MaxLimbs limbs or more

  // A number holds at most MaxLimbs - 1 limbs of magnitude.
  MaxLimbs = $400000;

type
  Limb = UInt32;
  IntLimb = Int32;
  DblLimb = UInt64;
  DblIntLimb = Int64;
  PLimb = ^Limb;
  PIntLimb = ^IntLimb;

  PBigNumber = ^TBigNumber;
  PBigNumberMethods = ^TBigNumberMethods;

  { The number record.  Record and limbs share one heap block.  Every number
    handed out is normalised: Limbs[Used - 1] is non-zero, except for zero,
    which is exactly Used 1, Limbs[0] 0, Sign 0.  Numbers never change after
    they are built, apart from RefCount, which is -1 for the shared constants
    zero, one and minus one and never changes for them. }
  TBigNumber = record
    Methods: PBigNumberMethods;
    RefCount: Int32;
    Capacity: Int32;
    Sign: Int32;                // 0, or -1 for a negative number
    Used: Int32;                // limbs of magnitude in use, at least 1
    Limbs: array[0..0] of Limb; // least significant first; runs on to the end of the block
  end;

  { The method table, in slot order.  A result slot ("var Result") holds nil
    or a number the caller owns; the method releases the old occupant only
    once the result is complete, and on failure leaves the slot alone.
    Booleans come back in one byte; flags go in as a full argument. }
  TBigNumberMethods = record
    // 0-3: object lifetime
    QueryInterface: function(Self: PBigNumber; IID: Pointer; out Obj: Pointer): HRESULT; stdcall; // always E_NOINTERFACE
    AddRef: function(Self: PBigNumber): Int32; stdcall;  // count afterwards; -1 for constants
    Release: function(Self: PBigNumber): Int32; stdcall; // count afterwards; frees at 0
    ReleaseHook: procedure(Self: PBigNumber); stdcall;   // nil; nothing for a host to call

    // 4-12: queries
    GetHashCode: function(Self: PBigNumber): Int32; stdcall;
    GetByteLength: function(Self: PBigNumber): Int32; stdcall;
    GetLimbs: function(Self: PBigNumber): PLimb; stdcall;
    IsEven: function(Self: PBigNumber): Boolean; stdcall;
    IsOne: function(Self: PBigNumber): Boolean; stdcall;
    IsPowerOfTwo: function(Self: PBigNumber): Boolean; stdcall;
    IsZero: function(Self: PBigNumber): Boolean; stdcall;
    GetSign: function(Self: PBigNumber): Int32; stdcall;
    GetByteSize: function(Self: PBigNumber): Int32; stdcall;

    // 13-16: comparison of two numbers; an order's sign alone counts
    Compare: function(Self, Other: PBigNumber): Int32; stdcall;
    CompareU: function(Self, Other: PBigNumber): Int32; stdcall;
    Equals: function(Self, Other: PBigNumber): Boolean; stdcall;
    EqualsU: function(Self, Other: PBigNumber): Boolean; stdcall;

    // 17-24: arithmetic; divisions truncate
    Add: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    AddU: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    Sub: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    SubU: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    Mul: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    MulU: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    DivMod: function(Self, Divisor: PBigNumber; var Quotient, Remainder: PBigNumber): HRESULT; stdcall;
    DivModU: function(Self, Divisor: PBigNumber; var Quotient, Remainder: PBigNumber): HRESULT; stdcall;

    // 25-31: bit operations; And, Or, Xor in two's complement, shifts on sign and magnitude
    &And: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    AndU: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    &Or: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    OrU: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    &Xor: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    &Shl: function(Self: PBigNumber; Bits: Limb; var Result: PBigNumber): HRESULT; stdcall;
    &Shr: function(Self: PBigNumber; Bits: Limb; var Result: PBigNumber): HRESULT; stdcall;

    // 32-34: sharing and signs
    Duplicate: function(Self: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    Abs: function(Self: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    Negate: function(Self: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;

    // 35-41: powers, roots, number theory; 0 to the power 0 is 0
    Pow: function(Self: PBigNumber; Exponent: Limb; var Result: PBigNumber): HRESULT; stdcall;
    PowU: function(Self: PBigNumber; Exponent: Limb; var Result: PBigNumber): HRESULT; stdcall;
    Sqrt: function(Self: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    Gcd: function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    EGcd: function(Self, Other: PBigNumber; var Gcd, X, Y: PBigNumber): HRESULT; stdcall;
    ModPow: function(Self, Exponent, Modulus: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
    ModInverse: function(Self, Modulus: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;

    // 42-46: conversions and output; E_INVALIDARG when the value does not fit
    // or the buffer is nil or too small (the needed count is written back)
    ToLimb: function(Self: PBigNumber; out Value: Limb): HRESULT; stdcall;
    ToIntLimb: function(Self: PBigNumber; out Value: IntLimb): HRESULT; stdcall;
    ToDec: function(Self: PBigNumber; Buffer: PAnsiChar; var Length: Int32): HRESULT; stdcall;
    ToHex: function(Self: PBigNumber; Buffer: PAnsiChar; var Length: Int32; TwosComplement: LongBool): HRESULT; stdcall;
    ToPByte: function(Self: PBigNumber; Buffer: PByte; var Length: UInt32): HRESULT; stdcall;

    // 47-50: comparison with a 32-bit word
    CompareToLimb: function(Self: PBigNumber; Word: Limb): Int32; stdcall;
    CompareToLimbU: function(Self: PBigNumber; Word: Limb): Int32; stdcall;
    CompareToIntLimb: function(Self: PBigNumber; Word: IntLimb): Int32; stdcall;
    CompareToIntLimbU: function(Self: PBigNumber; Word: IntLimb): Int32; stdcall;

    // 51-59: addition and subtraction with a 32-bit word
    AddLimb: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    AddLimbU: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    AddIntLimb: function(Self: PBigNumber; Word: IntLimb; var Result: PBigNumber): HRESULT; stdcall;
    SubLimb: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    LimbSub: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    SubLimbU: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    LimbSubU: function(Self: PBigNumber; Word: Limb; out Result: Limb): HRESULT; stdcall;
    SubIntLimb: function(Self: PBigNumber; Word: IntLimb; var Result: PBigNumber): HRESULT; stdcall;
    IntLimbSub: function(Self: PBigNumber; Word: IntLimb; var Result: PBigNumber): HRESULT; stdcall;

    // 60-68: multiplication and division with a 32-bit word
    MulLimb: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    MulLimbU: function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;
    MulIntLimb: function(Self: PBigNumber; Word: IntLimb; var Result: PBigNumber): HRESULT; stdcall;
    DivModLimb: function(Self: PBigNumber; Divisor: Limb; var Quotient, Remainder: PBigNumber): HRESULT; stdcall;
    LimbDivMod: function(Self: PBigNumber; Dividend: Limb; var Quotient: PBigNumber; out Remainder: Limb): HRESULT; stdcall;
    DivModLimbU: function(Self: PBigNumber; Divisor: Limb; var Quotient: PBigNumber; out Remainder: Limb): HRESULT; stdcall;
    LimbDivModU: function(Self: PBigNumber; Dividend: Limb; out Quotient, Remainder: Limb): HRESULT; stdcall;
    DivModIntLimb: function(Self: PBigNumber; Divisor: IntLimb; var Quotient: PBigNumber; out Remainder: IntLimb): HRESULT; stdcall;
    IntLimbDivMod: function(Self: PBigNumber; Dividend: IntLimb; out Quotient, Remainder: IntLimb): HRESULT; stdcall;

    // 69-70: 64-bit conversions
    ToDblLimb: function(Self: PBigNumber; out Value: DblLimb): HRESULT; stdcall;
    ToDblIntLimb: function(Self: PBigNumber; out Value: DblIntLimb): HRESULT; stdcall;

    // 71-74: comparison with a 64-bit word
    CompareToDblLimb: function(Self: PBigNumber; Word: DblLimb): Int32; stdcall;
    CompareToDblLimbU: function(Self: PBigNumber; Word: DblLimb): Int32; stdcall;
    CompareToDblIntLimb: function(Self: PBigNumber; Word: DblIntLimb): Int32; stdcall;
    CompareToDblIntLimbU: function(Self: PBigNumber; Word: DblIntLimb): Int32; stdcall;
  end;

{$IFNDEF OSTREVAN_NO_INTERFACE}
  { The table as an interface: an IBigNumber is a number, its first three
    slots are IUnknown's, so the compiler's counting is the library's AddRef
    and Release.  A result slot is a "var" IBigNumber: the library releases
    what it held, exactly as an assignment would.  The counts are not atomic:
    a number whose count two threads can change needs a lock.  Carries no
    GUID: QueryInterface answers E_NOINTERFACE to every one. }
  IBigNumber = interface
    procedure ReleaseHook; stdcall; // slot 3 is nil: never call it
    function GetHashCode: Int32; stdcall;
    function GetByteLength: Int32; stdcall;
    function GetLimbs: PLimb; stdcall;
    function IsEven: Boolean; stdcall;
    function IsOne: Boolean; stdcall;
    function IsPowerOfTwo: Boolean; stdcall;
    function IsZero: Boolean; stdcall;
    function GetSign: Int32; stdcall;
    function GetByteSize: Int32; stdcall;
    function Compare(const Other: IBigNumber): Int32; stdcall;
    function CompareU(const Other: IBigNumber): Int32; stdcall;
    function Equals(const Other: IBigNumber): Boolean; stdcall;
    function EqualsU(const Other: IBigNumber): Boolean; stdcall;
    function Add(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function AddU(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function Sub(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function SubU(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function Mul(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function MulU(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function DivMod(const Divisor: IBigNumber; var Quotient, Remainder: IBigNumber): HRESULT; stdcall;
    function DivModU(const Divisor: IBigNumber; var Quotient, Remainder: IBigNumber): HRESULT; stdcall;
    function &And(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function AndU(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function &Or(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function OrU(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function &Xor(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function &Shl(Bits: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function &Shr(Bits: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function Duplicate(var Result: IBigNumber): HRESULT; stdcall;
    function Abs(var Result: IBigNumber): HRESULT; stdcall;
    function Negate(var Result: IBigNumber): HRESULT; stdcall;
    function Pow(Exponent: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function PowU(Exponent: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function Sqrt(var Result: IBigNumber): HRESULT; stdcall;
    function Gcd(const Other: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function EGcd(const Other: IBigNumber; var Gcd, X, Y: IBigNumber): HRESULT; stdcall;
    function ModPow(const Exponent, Modulus: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function ModInverse(const Modulus: IBigNumber; var Result: IBigNumber): HRESULT; stdcall;
    function ToLimb(out Value: Limb): HRESULT; stdcall;
    function ToIntLimb(out Value: IntLimb): HRESULT; stdcall;
    function ToDec(Buffer: PAnsiChar; var Length: Int32): HRESULT; stdcall;
    function ToHex(Buffer: PAnsiChar; var Length: Int32; TwosComplement: LongBool): HRESULT; stdcall;
    function ToPByte(Buffer: PByte; var Length: UInt32): HRESULT; stdcall;
    function CompareToLimb(Word: Limb): Int32; stdcall;
    function CompareToLimbU(Word: Limb): Int32; stdcall;
    function CompareToIntLimb(Word: IntLimb): Int32; stdcall;
    function CompareToIntLimbU(Word: IntLimb): Int32; stdcall;
    function AddLimb(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function AddLimbU(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function AddIntLimb(Word: IntLimb; var Result: IBigNumber): HRESULT; stdcall;
    function SubLimb(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function LimbSub(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function SubLimbU(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function LimbSubU(Word: Limb; out Result: Limb): HRESULT; stdcall;
    function SubIntLimb(Word: IntLimb; var Result: IBigNumber): HRESULT; stdcall;
    function IntLimbSub(Word: IntLimb; var Result: IBigNumber): HRESULT; stdcall;
    function MulLimb(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function MulLimbU(Word: Limb; var Result: IBigNumber): HRESULT; stdcall;
    function MulIntLimb(Word: IntLimb; var Result: IBigNumber): HRESULT; stdcall;
    function DivModLimb(Divisor: Limb; var Quotient, Remainder: IBigNumber): HRESULT; stdcall;
    function LimbDivMod(Dividend: Limb; var Quotient: IBigNumber; out Remainder: Limb): HRESULT; stdcall;
    function DivModLimbU(Divisor: Limb; var Quotient: IBigNumber; out Remainder: Limb): HRESULT; stdcall;
    function LimbDivModU(Dividend: Limb; out Quotient, Remainder: Limb): HRESULT; stdcall;
    function DivModIntLimb(Divisor: IntLimb; var Quotient: IBigNumber; out Remainder: IntLimb): HRESULT; stdcall;
    function IntLimbDivMod(Dividend: IntLimb; out Quotient, Remainder: IntLimb): HRESULT; stdcall;
    function ToDblLimb(out Value: DblLimb): HRESULT; stdcall;
    function ToDblIntLimb(out Value: DblIntLimb): HRESULT; stdcall;
    function CompareToDblLimb(Word: DblLimb): Int32; stdcall;
    function CompareToDblLimbU(Word: DblLimb): Int32; stdcall;
    function CompareToDblIntLimb(Word: DblIntLimb): Int32; stdcall;
    function CompareToDblIntLimbU(Word: DblIntLimb): Int32; stdcall;
  end;
{$ENDIF}

{ The exports.  Each stores its number in the result slot by the rule above
  and returns an HRESULT.  The slot is a PBigNumber or an IBigNumber
  variable: both are the number's address.  A flag is read from its lowest
  byte. }
function BigNumberAlloc(var Result; Size: Int32): HRESULT; stdcall; // a zero with room for Size div 4 limbs
  external OstrevanLibrary name 'BigNumberAlloc';
function BigNumberFromPByte(var Result; Bytes: PByte; Count: Int32; AllowNegative: LongBool): HRESULT; stdcall;
  external OstrevanLibrary name 'BigNumberFromPByte'; // little-endian two's complement
function BigNumberFromPChar(var Result; Text: Pointer; Count, CharSize: Int32; AllowNegative, TwosComplement: LongBool): HRESULT;
  stdcall; external OstrevanLibrary name 'BigNumberFromPChar'; // [-] decimal, or "$" or "0x" hexadecimal
function BigNumberFromDblIntLimb(var Result; Value: DblIntLimb): HRESULT; stdcall; external OstrevanLibrary name 'BigNumberFromDblIntLimb';
function BigNumberFromDblLimb(var Result; Value: DblLimb): HRESULT; stdcall; external OstrevanLibrary name 'BigNumberFromDblLimb';
function BigNumberFromIntLimb(var Result; Value: IntLimb): HRESULT; stdcall; external OstrevanLibrary name 'BigNumberFromIntLimb';
function BigNumberFromLimb(var Result; Value: Limb): HRESULT; stdcall; external OstrevanLibrary name 'BigNumberFromLimb';
function GetOstrevanVersion(out Version: Int32): HRESULT; stdcall; external OstrevanLibrary name 'GetOstrevanVersion'; // 58

implementation

end.
