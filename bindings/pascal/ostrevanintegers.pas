// SPDX-License-Identifier: MIT
{ TBigInteger: an ostrevan number as a Pascal value.  The record holds one
  interface reference, so the compiler gives the number back when the last
  copy goes; a default (never assigned) TBigInteger is zero.

  Conventions, the library's own: div and mod truncate toward zero, as
  Pascal's do on machine integers (-7 div 2 = -3, -7 mod 2 = -1); and, or,
  xor and not act on infinite two's complement; shl and shr work on sign and
  magnitude, so shr keeps the sign and a negative number never shifts to 0
  but to -1 (-5 shr 1 = -2, where an arithmetic shift would give -3).

  Every failure raises EOstrevanError, which carries the library's HRESULT.
  Copies share one number whose count is not atomic: hand a TBigInteger to
  another thread only with a lock around every copy and drop of it. }
unit OstrevanIntegers;

{$I ostrevan.inc}

interface

uses
  SysUtils, Ostrevan;

type
  EOstrevanError = class(Exception)
  private
    FCode: HRESULT;
  public
    // Invalid says what E_INVALIDARG means for the operation.
    constructor Create(ACode: HRESULT; const Operation: string; const Invalid: string = '');
    property Code: HRESULT read FCode;
  end;

{$IFDEF OSTREVAN_NO_INTERFACE}
  // Owns one reference to a number, counted by the compiler's own IUnknown.
  INumberHolder = interface
    function Number: PBigNumber;
  end;
  TNumberReference = INumberHolder;
{$ELSE}
  TNumberReference = IBigNumber;
{$ENDIF}

  TBigInteger = record
  private
    FReference: TNumberReference;
    function GetNumber: PBigNumber; inline;
    class function FromText(Text: Pointer; Count, CharSize: Integer): TBigInteger; static;
    function Text(Hex: Boolean): string;
  public
    // Decimal, or hexadecimal after "0x" or "$", with an optional "-".
    class function Parse(const Text: AnsiString): TBigInteger; overload; static;
    class function Parse(const Text: UnicodeString): TBigInteger; overload; static;
    class function Parse(const Text: array of UCS4Char): TBigInteger; overload; static; // no terminating 0
    // Little-endian two's complement, as ToBytes writes it.
    class function FromBytes(const Bytes: array of Byte): TBigInteger; static;

    function ToString: string;    // decimal, "-" for a negative number
    function ToHexString: string; // upper-case digits of the magnitude after any "-", no prefix
    function ToBytes: TBytes;     // the shortest little-endian two's complement
    function ToInt64: Int64;      // EOstrevanError(E_INVALIDARG) when out of range
    function ToUInt64: UInt64;

    function Sign: Integer;       // -1, 0 or 1
    function IsZero: Boolean;
    function IsEven: Boolean;
    function HashCode: Integer;   // equal numbers hash alike
    function CompareTo(const Other: TBigInteger): Integer;
    function Abs: TBigInteger;
    function Pow(Exponent: Cardinal): TBigInteger; // 0 to the power 0 is 0
    function Sqrt: TBigInteger;                    // of a number >= 0, rounded down
    function ModPow(const Exponent, Modulus: TBigInteger): TBigInteger; // |Self|^|Exponent| mod |Modulus|
    function ModInverse(const Modulus: TBigInteger): TBigInteger;
    class function Gcd(const A, B: TBigInteger): TBigInteger; static; // >= 0
    class procedure DivMod(const Dividend, Divisor: TBigInteger; var Quotient, Remainder: TBigInteger); static;

    // The number itself, for calls through its table; valid while Self lives.
    property Number: PBigNumber read GetNumber;
    // Takes over one reference to Number, such as a table call stored in a slot (nil: zero).
    class function Adopt(Number: PBigNumber): TBigInteger; static;

    class operator Implicit(Value: Int64): TBigInteger;
    class operator Implicit(Value: UInt64): TBigInteger;
    class operator Implicit(const Text: string): TBigInteger;
    class operator Explicit(const A: TBigInteger): Int64;
    class operator Explicit(const A: TBigInteger): UInt64;

    class operator Add(const A, B: TBigInteger): TBigInteger;
    class operator Subtract(const A, B: TBigInteger): TBigInteger;
    class operator Multiply(const A, B: TBigInteger): TBigInteger;
    class operator IntDivide(const A, B: TBigInteger): TBigInteger;
    class operator Modulus(const A, B: TBigInteger): TBigInteger;
    class operator Negative(const A: TBigInteger): TBigInteger;
    class operator BitwiseAnd(const A, B: TBigInteger): TBigInteger;
    class operator BitwiseOr(const A, B: TBigInteger): TBigInteger;
    class operator BitwiseXor(const A, B: TBigInteger): TBigInteger;
    class operator LogicalNot(const A: TBigInteger): TBigInteger;
    class operator LeftShift(const A: TBigInteger; Bits: Cardinal): TBigInteger;
    class operator RightShift(const A: TBigInteger; Bits: Cardinal): TBigInteger;

    class operator Equal(const A, B: TBigInteger): Boolean;
    class operator NotEqual(const A, B: TBigInteger): Boolean;
    class operator LessThan(const A, B: TBigInteger): Boolean;
    class operator LessThanOrEqual(const A, B: TBigInteger): Boolean;
    class operator GreaterThan(const A, B: TBigInteger): Boolean;
    class operator GreaterThanOrEqual(const A, B: TBigInteger): Boolean;
  end;

// Raises EOstrevanError unless Code is S_OK.
procedure OstrevanCheck(Code: HRESULT; const Operation: string; const Invalid: string = '');

implementation

type
  TBinarySlot = function(Self, Other: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
  TUnarySlot = function(Self: PBigNumber; var Result: PBigNumber): HRESULT; stdcall;
  TWordSlot = function(Self: PBigNumber; Word: Limb; var Result: PBigNumber): HRESULT; stdcall;

var
  // Chosen once while the unit starts: the library's one table, and its shared
  // zero (count -1, never changed), which a default TBigInteger stands for.
  Methods: PBigNumberMethods;
  ZeroNumber: PBigNumber;

function CodeName(Code: HRESULT): string;
begin
  case Code of
    E_INVALIDARG: Result := 'invalid argument, or the result does not fit';
    E_OUTOFMEMORY: Result := 'out of memory';
    E_NOINTERFACE: Result := 'no such interface';
    E_TOO_MANY_LIMBS: Result := 'the number is too large';
  else
    Result := 'failed';
  end;
end;

constructor EOstrevanError.Create(ACode: HRESULT; const Operation: string; const Invalid: string);
var
  Meaning: string;
begin
  Meaning := CodeName(ACode);
  if (ACode = E_INVALIDARG) and (Invalid <> '') then
    Meaning := Invalid;
  inherited CreateFmt('ostrevan: %s: %s ($%.8x)', [Operation, Meaning, UInt32(ACode)]);
  FCode := ACode;
end;

procedure OstrevanCheck(Code: HRESULT; const Operation, Invalid: string);
begin
  if Code <> S_OK then
    raise EOstrevanError.Create(Code, Operation, Invalid);
end;

{$IFDEF OSTREVAN_NO_INTERFACE}
type
  TNumberHolder = class(TInterfacedObject, INumberHolder)
  private
    FNumber: PBigNumber;
  public
    constructor Create(ANumber: PBigNumber);
    destructor Destroy; override;
    function Number: PBigNumber;
  end;

constructor TNumberHolder.Create(ANumber: PBigNumber);
begin
  inherited Create;
  FNumber := ANumber;
end;

destructor TNumberHolder.Destroy;
begin
  Methods^.Release(FNumber);
  inherited Destroy;
end;

function TNumberHolder.Number: PBigNumber;
begin
  Result := FNumber;
end;
{$ENDIF}

function TBigInteger.GetNumber: PBigNumber;
begin
  if FReference = nil then
    Result := ZeroNumber
  else
{$IFDEF OSTREVAN_NO_INTERFACE}
    Result := FReference.Number;
{$ELSE}
    Result := PBigNumber(Pointer(FReference));
{$ENDIF}
end;

class function TBigInteger.Adopt(Number: PBigNumber): TBigInteger;
begin
  Result.FReference := nil; // a function result may arrive holding the target's old value
  if Number = nil then
    Exit;
{$IFDEF OSTREVAN_NO_INTERFACE}
  try
    Result.FReference := TNumberHolder.Create(Number);
  except
    Methods^.Release(Number);
    raise;
  end;
{$ELSE}
  Pointer(Result.FReference) := Number;
{$ENDIF}
end;

// Raises for a failed Code, else takes over the number the call stored in Slot.
function Made(Code: HRESULT; var Slot: PBigNumber; const Operation: string; const Invalid: string = ''): TBigInteger;
begin
  OstrevanCheck(Code, Operation, Invalid);
  Result := TBigInteger.Adopt(Slot);
end;

function Binary(Slot: TBinarySlot; const A, B: TBigInteger; const Operation: string; const Invalid: string = ''): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(Slot(A.Number, B.Number, R), R, Operation, Invalid);
end;

function Unary(Slot: TUnarySlot; const A: TBigInteger; const Operation: string; const Invalid: string = ''): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(Slot(A.Number, R), R, Operation, Invalid);
end;

function WithWord(Slot: TWordSlot; const A: TBigInteger; Word: Limb; const Operation: string): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(Slot(A.Number, Word, R), R, Operation);
end;

class function TBigInteger.FromText(Text: Pointer; Count, CharSize: Integer): TBigInteger;
var
  R: PBigNumber;
begin
  if Count <= 0 then
    raise EOstrevanError.Create(E_INVALIDARG, 'Parse', 'no text');
  R := nil;
  Result := Made(BigNumberFromPChar(R, Text, Count, CharSize, True, False), R, 'Parse', 'not a decimal or hexadecimal number');
end;

class function TBigInteger.Parse(const Text: AnsiString): TBigInteger;
begin
  Result := FromText(Pointer(Text), Length(Text), 1);
end;

class function TBigInteger.Parse(const Text: UnicodeString): TBigInteger;
begin
  Result := FromText(Pointer(Text), Length(Text), 2);
end;

class function TBigInteger.Parse(const Text: array of UCS4Char): TBigInteger;
begin
  Result := FromText(@Text[0], Length(Text), 4);
end;

class function TBigInteger.FromBytes(const Bytes: array of Byte): TBigInteger;
var
  R: PBigNumber;
begin
  if Length(Bytes) = 0 then
    raise EOstrevanError.Create(E_INVALIDARG, 'FromBytes', 'no bytes');
  R := nil;
  Result := Made(BigNumberFromPByte(R, @Bytes[0], Length(Bytes), True), R, 'FromBytes');
end;

// The writers are asked for the size first (a nil buffer), then write.
function TBigInteger.Text(Hex: Boolean): string;
var
  Digits: AnsiString;
  Count: Int32;
  Code: HRESULT;
begin
  Count := 0;
  if Hex then
    Code := Methods^.ToHex(Number, nil, Count, False)
  else
    Code := Methods^.ToDec(Number, nil, Count);
  if Code <> E_INVALIDARG then
    OstrevanCheck(Code, 'ToString');
  SetLength(Digits, Count);
  if Hex then
    Code := Methods^.ToHex(Number, PAnsiChar(Digits), Count, False)
  else
    Code := Methods^.ToDec(Number, PAnsiChar(Digits), Count);
  OstrevanCheck(Code, 'ToString');
  if Sign < 0 then
    Digits := '-' + Digits;
  Result := string(Digits);
end;

function TBigInteger.ToString: string;
begin
  Result := Text(False);
end;

function TBigInteger.ToHexString: string;
begin
  Result := Text(True);
end;

function TBigInteger.ToBytes: TBytes;
var
  Count: UInt32;
begin
  Count := 0;
  Methods^.ToPByte(Number, nil, Count); // E_INVALIDARG, with the count
  Result := nil;
  SetLength(Result, Count);
  OstrevanCheck(Methods^.ToPByte(Number, PByte(Result), Count), 'ToBytes');
end;

function TBigInteger.ToInt64: Int64;
begin
  OstrevanCheck(Methods^.ToDblIntLimb(Number, Result), 'ToInt64', 'out of the range of Int64');
end;

function TBigInteger.ToUInt64: UInt64;
begin
  OstrevanCheck(Methods^.ToDblLimb(Number, Result), 'ToUInt64', 'out of the range of QWord');
end;

function TBigInteger.Sign: Integer;
begin
  Result := Methods^.GetSign(Number);
end;

function TBigInteger.IsZero: Boolean;
begin
  Result := Methods^.IsZero(Number);
end;

function TBigInteger.IsEven: Boolean;
begin
  Result := Methods^.IsEven(Number);
end;

function TBigInteger.HashCode: Integer;
begin
  Result := Methods^.GetHashCode(Number);
end;

function TBigInteger.CompareTo(const Other: TBigInteger): Integer;
var
  Order: Int32;
begin
  Order := Methods^.Compare(Number, Other.Number); // only its sign counts
  Result := Ord(Order > 0) - Ord(Order < 0);
end;

function TBigInteger.Abs: TBigInteger;
begin
  Result := Unary(Methods^.Abs, Self, 'Abs');
end;

function TBigInteger.Pow(Exponent: Cardinal): TBigInteger;
begin
  Result := WithWord(Methods^.Pow, Self, Exponent, 'Pow');
end;

function TBigInteger.Sqrt: TBigInteger;
begin
  Result := Unary(Methods^.Sqrt, Self, 'Sqrt', 'the square root of a negative number');
end;

function TBigInteger.ModPow(const Exponent, Modulus: TBigInteger): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(Methods^.ModPow(Number, Exponent.Number, Modulus.Number, R), R, 'ModPow', 'a zero modulus');
end;

function TBigInteger.ModInverse(const Modulus: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.ModInverse, Self, Modulus, 'ModInverse', 'no inverse');
end;

class function TBigInteger.Gcd(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.Gcd, A, B, 'Gcd').Abs; // the library's gcd may be negative
end;

class procedure TBigInteger.DivMod(const Dividend, Divisor: TBigInteger; var Quotient, Remainder: TBigInteger);
var
  Q, R: PBigNumber;
begin
  Q := nil;
  R := nil;
  OstrevanCheck(Methods^.DivMod(Dividend.Number, Divisor.Number, Q, R), 'DivMod', 'division by zero');
  Quotient := Adopt(Q);
  Remainder := Adopt(R);
end;

class operator TBigInteger.Implicit(Value: Int64): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(BigNumberFromDblIntLimb(R, Value), R, 'FromInt64');
end;

class operator TBigInteger.Implicit(Value: UInt64): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(BigNumberFromDblLimb(R, Value), R, 'FromUInt64');
end;

class operator TBigInteger.Implicit(const Text: string): TBigInteger;
begin
  Result := Parse(Text);
end;

class operator TBigInteger.Explicit(const A: TBigInteger): Int64;
begin
  Result := A.ToInt64;
end;

class operator TBigInteger.Explicit(const A: TBigInteger): UInt64;
begin
  Result := A.ToUInt64;
end;

class operator TBigInteger.Add(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.Add, A, B, 'Add');
end;

class operator TBigInteger.Subtract(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.Sub, A, B, 'Sub');
end;

class operator TBigInteger.Multiply(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.Mul, A, B, 'Mul');
end;

class operator TBigInteger.IntDivide(const A, B: TBigInteger): TBigInteger;
var
  Quotient, Remainder: TBigInteger;
begin
  DivMod(A, B, Quotient, Remainder);
  Result := Quotient;
end;

class operator TBigInteger.Modulus(const A, B: TBigInteger): TBigInteger;
var
  Quotient, Remainder: TBigInteger;
begin
  DivMod(A, B, Quotient, Remainder);
  Result := Remainder;
end;

class operator TBigInteger.Negative(const A: TBigInteger): TBigInteger;
begin
  Result := Unary(Methods^.Negate, A, 'Negate');
end;

class operator TBigInteger.BitwiseAnd(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.&And, A, B, 'And');
end;

class operator TBigInteger.BitwiseOr(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.&Or, A, B, 'Or');
end;

class operator TBigInteger.BitwiseXor(const A, B: TBigInteger): TBigInteger;
begin
  Result := Binary(Methods^.&Xor, A, B, 'Xor');
end;

// not x = -x - 1 in two's complement.
class operator TBigInteger.LogicalNot(const A: TBigInteger): TBigInteger;
var
  R: PBigNumber;
begin
  R := nil;
  Result := Made(Methods^.IntLimbSub(A.Number, -1, R), R, 'Not');
end;

class operator TBigInteger.LeftShift(const A: TBigInteger; Bits: Cardinal): TBigInteger;
begin
  Result := WithWord(Methods^.&Shl, A, Bits, 'Shl');
end;

class operator TBigInteger.RightShift(const A: TBigInteger; Bits: Cardinal): TBigInteger;
begin
  Result := WithWord(Methods^.&Shr, A, Bits, 'Shr');
end;

class operator TBigInteger.Equal(const A, B: TBigInteger): Boolean;
begin
  Result := Methods^.Equals(A.Number, B.Number);
end;

class operator TBigInteger.NotEqual(const A, B: TBigInteger): Boolean;
begin
  Result := not Methods^.Equals(A.Number, B.Number);
end;

class operator TBigInteger.LessThan(const A, B: TBigInteger): Boolean;
begin
  Result := Methods^.Compare(A.Number, B.Number) < 0;
end;

class operator TBigInteger.LessThanOrEqual(const A, B: TBigInteger): Boolean;
begin
  Result := Methods^.Compare(A.Number, B.Number) <= 0;
end;

class operator TBigInteger.GreaterThan(const A, B: TBigInteger): Boolean;
begin
  Result := Methods^.Compare(A.Number, B.Number) > 0;
end;

class operator TBigInteger.GreaterThanOrEqual(const A, B: TBigInteger): Boolean;
begin
  Result := Methods^.Compare(A.Number, B.Number) >= 0;
end;

const
  ZeroByte: Byte = 0;

initialization
  // The byte 00 reads as the library's shared zero.
  OstrevanCheck(BigNumberFromPByte(ZeroNumber, @ZeroByte, 1, False), 'FromBytes');
  Methods := ZeroNumber^.Methods;
end.
