// SPDX-License-Identifier: MIT
{ The Pascal binding against the shared library: every slot through the
  table, TBigInteger's operators against Int64 on all small pairs, known
  answers, text of three widths, bytes both ways and every error code.  At
  the end the numbers kept throughout must have their starting counts again,
  the C heap must hold what it held (the library's numbers; checked when
  glibc's per-thread cache is off, as ctest runs it), and heaptrc ends the
  program with exit code 203 if a Pascal block was not freed. }
program OstrevanTest;

{$I ../ostrevan.inc}

uses
  heaptrc, SysUtils, BaseUnix, Ostrevan, OstrevanIntegers;

var
  Passed, Failed: Integer;

procedure Check(Ok: Boolean; const What: string);
begin
  if Ok then
    Inc(Passed)
  else
  begin
    Inc(Failed);
    WriteLn('FAILED: ', What);
  end;
end;

procedure Same(const Got, Expected, What: string);
begin
  Check(Got = Expected, What + ': got ' + Got + ', expected ' + Expected);
end;

const
  M521 = '686479766013060971498190079908139321726943530014330540939446345918554318339765605212255964066145455497729631139148' +
    '0858037121987999716643812574028291115057151';

// Numbers held from start to end; every test uses them as operands, so that
// a reference the binding fails to give back shows in their counts.
var
  Kept: array of TBigInteger;
  KeptCounts: array of Int32;
  A, B, Big, FreshZero: TBigInteger; // -1000, 27, 2^521 - 1, a zero of the heap

function M: PBigNumberMethods;
begin
  Result := A.Number^.Methods;
end;

function Status(Code: HRESULT): string;
begin
  if Code = S_OK then
    Result := 'ok'
  else
    Result := Format('error $%.8x', [UInt32(Code)]);
end;

// The decimal text of the number a raw call stored in Slot, or the error code;
// the slot's reference is given back and the slot emptied.
function Taken(Code: HRESULT; var Slot: PBigNumber): string;
begin
  if Code <> S_OK then
    Result := Status(Code)
  else
    Result := TBigInteger.Adopt(Slot).ToString;
  Slot := nil;
end;

function Order(Value: Int32): string;
begin
  if Value < 0 then Result := '<' else if Value > 0 then Result := '>' else Result := '=';
end;

procedure TestLayout;
var
  Version: Int32;
begin
  Check(SizeOf(TBigNumberMethods) = 75 * SizeOf(Pointer), 'the table has 75 slots');
  Check(PtrUInt(@PBigNumber(nil)^.Limbs) = SizeOf(Pointer) + 16, 'Limbs follow five fields');
  Check((GetOstrevanVersion(Version) = S_OK) and (Version = OstrevanVersion), 'version 58');
  Check(not Assigned(A.Number^.Methods^.ReleaseHook), 'slot 3 is nil');
  Check((Big.Number^.Methods = M) and (TBigInteger(0).Number^.Methods = M), 'one table for all');
  Check(Default(TBigInteger).Number^.RefCount = -1, 'a default TBigInteger is the shared zero');
end;

{ Every slot, called through the table with A = -1000 and B = 27; neighbours
  give different answers, so a slot declared out of order shows. }
procedure TestEverySlot;
var
  R, Q, X, Y: PBigNumber;
  W, W2: Limb;
  I, I2: IntLimb;
  D: DblLimb;
  DI: DblIntLimb;
  Obj: Pointer;
  G, Cx, Cy: TBigInteger;
  An, Bn: PBigNumber;
  Code: HRESULT;
begin
  An := A.Number;
  Bn := B.Number;
  R := nil; Q := nil; X := nil; Y := nil;
  Obj := @Obj;
  Check((M^.QueryInterface(An, @Obj, Obj) = E_NOINTERFACE) and (Obj = @Obj), 'QueryInterface');
  Check((M^.AddRef(An) = KeptCounts[0] + 1) and (M^.Release(An) = KeptCounts[0]), 'AddRef, Release');
  Check(M^.GetHashCode(An) = -M^.GetHashCode(TBigInteger(1000).Number), 'GetHashCode');
  Check(M^.GetByteLength(An) = 2, 'GetByteLength');
  Check(M^.GetLimbs(An)^ = 1000, 'GetLimbs');
  Check(M^.IsEven(An) and not M^.IsEven(Bn), 'IsEven');
  Check(M^.IsOne(TBigInteger(1).Number) and not M^.IsOne(TBigInteger(-1).Number), 'IsOne');
  Check(M^.IsPowerOfTwo(TBigInteger(1024).Number) and not M^.IsPowerOfTwo(An), 'IsPowerOfTwo');
  Check(M^.IsZero(FreshZero.Number) and not M^.IsZero(An), 'IsZero');
  Check((M^.GetSign(An) = -1) and (M^.GetSign(Bn) = 1), 'GetSign');
  Check(M^.GetByteSize(Big.Number) = 66, 'GetByteSize');
  Same(Order(M^.Compare(An, Bn)) + Order(M^.CompareU(An, Bn)), '<>', 'Compare, CompareU');
  Check(not M^.Equals(An, TBigInteger(1000).Number) and M^.EqualsU(An, TBigInteger(1000).Number), 'Equals, EqualsU');
  Same(Taken(M^.Add(An, Bn, R), R), '-973', 'Add');
  Same(Taken(M^.AddU(An, Bn, R), R), '1027', 'AddU');
  Same(Taken(M^.Sub(An, Bn, R), R), '-1027', 'Sub');
  Same(Taken(M^.SubU(An, Bn, R), R), '973', 'SubU');
  Same(Taken(M^.Mul(An, Bn, R), R), '-27000', 'Mul');
  Same(Taken(M^.MulU(An, Bn, R), R), '27000', 'MulU');
  Check(M^.DivMod(An, Bn, Q, R) = S_OK, 'DivMod');
  Same(Taken(S_OK, Q) + ' ' + Taken(S_OK, R), '-37 -1', 'DivMod');
  Check(M^.DivModU(An, Bn, Q, R) = S_OK, 'DivModU');
  Same(Taken(S_OK, Q) + ' ' + Taken(S_OK, R), '37 1', 'DivModU');
  Same(Taken(M^.&And(An, Bn, R), R), '24', 'And');
  Same(Taken(M^.AndU(An, Bn, R), R), '8', 'AndU');
  Same(Taken(M^.&Or(An, Bn, R), R), '-997', 'Or');
  Same(Taken(M^.OrU(An, Bn, R), R), '1019', 'OrU');
  Same(Taken(M^.&Xor(An, Bn, R), R), '-1021', 'Xor');
  Same(Taken(M^.&Shl(An, 3, R), R), '-8000', 'Shl');
  Same(Taken(M^.&Shr(An, 3, R), R), '-125', 'Shr');
  Check((M^.Duplicate(An, R) = S_OK) and (R = An), 'Duplicate hands back self');
  Same(Taken(S_OK, R), '-1000', 'Duplicate');
  Same(Taken(M^.Abs(An, R), R), '1000', 'Abs');
  Same(Taken(M^.Negate(An, R), R), '1000', 'Negate');
  Same(Taken(M^.Pow(An, 3, R), R), '-1000000000', 'Pow');
  Same(Taken(M^.PowU(An, 3, R), R), '1000000000', 'PowU');
  Same(Taken(M^.Sqrt(TBigInteger(1000).Number, R), R), '31', 'Sqrt');
  Same(Taken(M^.Gcd(An, TBigInteger(75).Number, R), R), '-25', 'Gcd: the sign of the last remainder');
  Check(M^.EGcd(An, Bn, R, X, Y) = S_OK, 'EGcd');
  G := TBigInteger.Adopt(R); Cx := TBigInteger.Adopt(X); Cy := TBigInteger.Adopt(Y);
  R := nil; X := nil; Y := nil;
  Check((G.Abs = 1) and (Cx * A + Cy * B = G), 'EGcd cofactors');
  Same(Taken(M^.ModPow(An, TBigInteger(3).Number, TBigInteger(997).Number, R), R), '27', 'ModPow');
  Same(Taken(M^.ModInverse(Bn, TBigInteger(1000).Number, R), R), '963', 'ModInverse');
  W := 5;
  Code := M^.ToLimb(TBigInteger(1000).Number, W);
  Same(Status(Code) + ' ' + IntToStr(W), 'ok 1000', 'ToLimb');
  Code := M^.ToLimb(An, W);
  Same(Status(Code) + ' ' + IntToStr(W), 'error $80070057 1000', 'ToLimb of a negative number');
  Code := M^.ToIntLimb(An, I);
  Same(Status(Code) + ' ' + IntToStr(I), 'ok -1000', 'ToIntLimb');
  Same(Order(M^.CompareToLimb(An, 5)) + Order(M^.CompareToLimbU(An, 5)), '<>', 'CompareToLimb, CompareToLimbU');
  Same(Order(M^.CompareToIntLimb(An, -999)) + Order(M^.CompareToIntLimbU(An, -2000)) + Order(M^.CompareToIntLimbU(An, 2000)),
    '<><', 'CompareToIntLimb, CompareToIntLimbU');
  Same(Taken(M^.AddLimb(An, 27, R), R), '-973', 'AddLimb');
  Same(Taken(M^.AddLimbU(An, 27, R), R), '1027', 'AddLimbU');
  Same(Taken(M^.AddIntLimb(An, -28, R), R), '-1028', 'AddIntLimb');
  Same(Taken(M^.SubLimb(An, 27, R), R), '-1027', 'SubLimb');
  Same(Taken(M^.LimbSub(An, 27, R), R), '1027', 'LimbSub');
  Same(Taken(M^.SubLimbU(An, 27, R), R), '973', 'SubLimbU');
  Code := M^.LimbSubU(An, 2000, W);
  Same(Status(Code) + ' ' + IntToStr(W), 'ok 1000', 'LimbSubU');
  Same(Taken(M^.SubIntLimb(An, -27, R), R), '-973', 'SubIntLimb');
  Same(Taken(M^.IntLimbSub(An, -27, R), R), '973', 'IntLimbSub');
  Same(Taken(M^.MulLimb(An, 27, R), R), '-27000', 'MulLimb');
  Same(Taken(M^.MulLimbU(An, 27, R), R), '27000', 'MulLimbU');
  Same(Taken(M^.MulIntLimb(An, -27, R), R), '27000', 'MulIntLimb');
  Check(M^.DivModLimb(An, 27, Q, R) = S_OK, 'DivModLimb');
  Same(Taken(S_OK, Q) + ' ' + Taken(S_OK, R), '-37 -1', 'DivModLimb');
  Code := M^.LimbDivMod(An, 27007, Q, W);
  Same(Taken(Code, Q) + ' ' + IntToStr(W), '-27 7', 'LimbDivMod');
  Code := M^.DivModLimbU(An, 27, Q, W);
  Same(Taken(Code, Q) + ' ' + IntToStr(W), '37 1', 'DivModLimbU');
  Code := M^.LimbDivModU(An, 27007, W, W2);
  Same(Status(Code) + ' ' + IntToStr(W) + ' ' + IntToStr(W2), 'ok 27 7', 'LimbDivModU');
  Code := M^.DivModIntLimb(An, -27, Q, I);
  Same(Taken(Code, Q) + ' ' + IntToStr(I), '37 -1', 'DivModIntLimb');
  Code := M^.IntLimbDivMod(An, -27007, I, I2);
  Same(Status(Code) + ' ' + IntToStr(I) + ' ' + IntToStr(I2), 'ok 27 -7', 'IntLimbDivMod');
  D := 7;
  Code := M^.ToDblLimb(An, D);
  Same(Status(Code) + ' ' + IntToStr(D), 'error $80070057 7', 'ToDblLimb keeps its target');
  Code := M^.ToDblIntLimb(TBigInteger(Low(Int64)).Number, DI);
  Same(Status(Code) + ' ' + IntToStr(DI), 'ok ' + IntToStr(Low(Int64)), 'ToDblIntLimb');
  Same(Order(M^.CompareToDblLimb(An, UInt64(1) shl 40)) + Order(M^.CompareToDblLimbU(Big.Number, High(UInt64))),
    '<>', 'CompareToDblLimb, CompareToDblLimbU');
  Same(Order(M^.CompareToDblIntLimb(An, Low(Int64))) + Order(M^.CompareToDblIntLimb(An, -999)) +
    Order(M^.CompareToDblIntLimbU(An, Low(Int64))) + Order(M^.CompareToDblIntLimbU(An, 1000)),
    '><>=', 'CompareToDblIntLimb, CompareToDblIntLimbU');
end;

function Int64Shr(X: Int64; Bits: Integer): Int64;
begin
  // sign and magnitude; a negative number stops at -1
  if X >= 0 then
    Result := X shr Bits
  else
  begin
    Result := -((-X) shr Bits);
    if Result = 0 then
      Result := -1;
  end;
end;

{ Every operator on all pairs in [-10, 10] against Int64, whose div and mod
  truncate like the library's and whose and, or, xor are two's complement. }
procedure TestOperatorsAgainstInt64;
var
  X, Y, K: Integer; // small enough for every product
  BX, BY: TBigInteger;
  Pair: string;
begin
  for X := -10 to 10 do
  begin
    BX := X;
    for K := 0 to 4 do
    begin
      Same((BX shl K).ToString, IntToStr(X * (Int64(1) shl K)), Format('%d shl %d', [X, K]));
      Same((BX shr K).ToString, IntToStr(Int64Shr(X, K)), Format('%d shr %d', [X, K]));
    end;
    Same((-BX).ToString + ' ' + (not BX).ToString, IntToStr(-X) + ' ' + IntToStr(not X), Format('-, not %d', [X]));
    for Y := -10 to 10 do
    begin
      BY := Y;
      Pair := Format('%d, %d', [X, Y]);
      Same(Format('%s %s %s', [(BX + BY).ToString, (BX - BY).ToString, (BX * BY).ToString]),
        Format('%d %d %d', [X + Y, X - Y, X * Y]), '+ - * ' + Pair);
      Same(Format('%s %s %s', [(BX and BY).ToString, (BX or BY).ToString, (BX xor BY).ToString]),
        Format('%d %d %d', [X and Y, X or Y, X xor Y]), 'and or xor ' + Pair);
      if Y <> 0 then
        Same((BX div BY).ToString + ' ' + (BX mod BY).ToString, IntToStr(X div Y) + ' ' + IntToStr(X mod Y), 'div mod ' + Pair);
      Check(((BX = BY) = (X = Y)) and ((BX <> BY) = (X <> Y)) and ((BX < BY) = (X < Y)) and
        ((BX <= BY) = (X <= Y)) and ((BX > BY) = (X > Y)) and ((BX >= BY) = (X >= Y)) and
        (BX.CompareTo(BY) = Ord(X > Y) - Ord(X < Y)), 'comparisons ' + Pair);
    end;
  end;
end;

procedure TestKnownAnswers;
const
  RSA100 = '1522605027922533360535618378132637429718068114961380688657908494580122963258952897654000350692006139';
  P100 = '37975227936943673922808872755445627854565536638199';
  Q100 = '40094690950920881030683735292761468389214899724061';
var
  Mersenne, Factorial, N, P, Q, Quotient, Remainder: TBigInteger;
  Digits: string;
  I, DigitSum: Integer;
begin
  Mersenne := (TBigInteger(1) shl 521) - 1;
  Same(Mersenne.ToString, M521, '2^521 - 1');
  Same(Mersenne.ToHexString, '1' + StringOfChar('F', 130), '2^521 - 1 in hexadecimal');
  Check((Mersenne = TBigInteger(2).Pow(521) - 1) and (Mersenne = Big) and (Mersenne.Sign = 1), '2^521 - 1 as a power');
  Same(TBigInteger(3).ModPow(TBigInteger(10).Pow(20), (TBigInteger(1) shl 127) - 1).ToString,
    '12025050231696925086731743046088503371', '3^(10^20) mod 2^127 - 1');

  Factorial := 1;
  for I := 2 to 1000 do
    Factorial := Factorial * I;
  Digits := Factorial.ToString;
  DigitSum := 0;
  for I := 1 to Length(Digits) do
    Inc(DigitSum, Ord(Digits[I]) - Ord('0'));
  Check((Length(Digits) = 2568) and (DigitSum = 10539) and (Copy(Digits, 1, 18) = '402387260077093773') and
    (Copy(Digits, Length(Digits) - 249, 250) = '2' + StringOfChar('0', 249)), '1000!: digits, digit sum, ends');
  Same((Factorial mod ((TBigInteger(1) shl 127) - 1)).ToString, '143876027850438580052708853018769073699', '1000! mod 2^127 - 1');

  N := RSA100;
  P := P100;
  Q := Q100;
  Same((P * Q).ToString, RSA100, 'RSA-100 = p q');
  TBigInteger.DivMod(N, P, Quotient, Remainder);
  Check((Quotient = Q) and Remainder.IsZero, 'RSA-100 div p = q, mod p = 0');
  Check((TBigInteger.Gcd(N, Q) = Q) and (TBigInteger.Gcd(P, Q) = 1), 'gcd of RSA-100 and its factors');
  Check(TBigInteger('0x2C8D59AF47C81AB3725B472BE417E3BF7AB85439AF726ED3DFDF66489D155DC0B771C7A50EF7C5E58FB') = N,
    'RSA-100 from hexadecimal');
  Check((N.Sqrt > P) and (N.Sqrt < Q) and (N.Sqrt * N.Sqrt <= N) and ((N.Sqrt + 1) * (N.Sqrt + 1) > N), 'Sqrt of RSA-100');

  Same(TBigInteger(Low(Int64)).ToString + ' ' + TBigInteger(High(Int64)).ToString + ' ' + TBigInteger(High(UInt64)).ToString,
    '-9223372036854775808 9223372036854775807 18446744073709551615', 'Int64 and QWord ends');
  Check((TBigInteger(Low(Int64)).ToInt64 = Low(Int64)) and (UInt64(TBigInteger(High(UInt64))) = High(UInt64)) and
    (Int64(TBigInteger('-42')) = -42), 'Int64 and QWord back');
  Same((A - A).ToString + ' ' + (A + FreshZero).ToString + ' ' + (A * 0).ToString, '0 -1000 0', 'shortcut results');
end;

procedure TestText;
const
  Decimal = '-123456789012345678901234567890';
var
  Wide: UnicodeString;
  Ucs4: array of UCS4Char;
  I: Integer;
begin
  Wide := UnicodeString(Decimal);
  SetLength(Ucs4, Length(Decimal));
  for I := 1 to Length(Decimal) do
    Ucs4[I - 1] := Ord(Decimal[I]);
  Same(TBigInteger.Parse(AnsiString(Decimal)).ToString, Decimal, '8-bit text');
  Same(TBigInteger.Parse(Wide).ToString, Decimal, '16-bit text');
  Same(TBigInteger.Parse(Ucs4).ToString, Decimal, '32-bit text');
  Same(TBigInteger.Parse(UnicodeString('-0x1F')).ToString + ' ' + TBigInteger.Parse(UnicodeString('$ff')).ToString,
    '-31 255', '16-bit hexadecimal');
  // A code unit is a digit only if all of it is: no truncation to the low byte.
  Ucs4[1] := $10031;
  for I := 0 to 1 do
    try
      if I = 0 then TBigInteger.Parse(UnicodeString('1') + WideChar($0131)) else TBigInteger.Parse(Ucs4);
      Check(False, 'a wide character with a digit in its low byte');
    except
      on E: EOstrevanError do Check(E.Code = E_INVALIDARG, 'a wide character with a digit in its low byte');
    end;
  Same(TBigInteger(-255).ToHexString + ' ' + TBigInteger(0).ToHexString + ' ' + TBigInteger('0x00ab').ToString,
    '-FF 0 171', 'hexadecimal out and in');
end;

type
  TBytesCase = record
    Value: Int64;
    Bytes: array[0..4] of Byte;
    Count: Integer;
  end;

const
  BytesCases: array[0..8] of TBytesCase = (
    (Value: 0; Bytes: ($00, 0, 0, 0, 0); Count: 1),
    (Value: 127; Bytes: ($7F, 0, 0, 0, 0); Count: 1),
    (Value: 128; Bytes: ($80, $00, 0, 0, 0); Count: 2),
    (Value: -1; Bytes: ($FF, 0, 0, 0, 0); Count: 1),
    (Value: -128; Bytes: ($80, 0, 0, 0, 0); Count: 1),
    (Value: -129; Bytes: ($7F, $FF, 0, 0, 0); Count: 2),
    (Value: -32769; Bytes: ($FF, $7F, $FF, 0, 0); Count: 3),
    (Value: 4294967296; Bytes: ($00, $00, $00, $00, $01); Count: 5),
    (Value: -4294967296; Bytes: ($00, $00, $00, $00, $FF); Count: 5));

procedure TestBytes;
var
  C: TBytesCase;
  Written: TBytes;
begin
  for C in BytesCases do
  begin
    Written := TBigInteger(C.Value).ToBytes;
    Check((Length(Written) = C.Count) and CompareMem(@Written[0], @C.Bytes[0], C.Count), Format('bytes of %d', [C.Value]));
    Same(TBigInteger.FromBytes(Slice(C.Bytes, C.Count)).ToString, IntToStr(C.Value), 'number from bytes');
  end;
  Written := Big.ToBytes;
  Check(TBigInteger.FromBytes(Written) = Big, '2^521 - 1 through bytes');
end;

{ Each failure, raised as EOstrevanError with the library's code. }
var
  Sink: TBigInteger;

procedure DivideByZero; begin Sink := A div FreshZero; end;
procedure ModuloZero; begin Sink := A mod 0; end;
procedure BadText; begin Sink := '12a'; end;
procedure EmptyText; begin Sink := ''; end;
procedure PlusSign; begin Sink := '+1'; end;
procedure NoBytes; begin Sink := TBigInteger.FromBytes([]); end;
procedure Int64Overflow; begin Sink := TBigInteger(High(UInt64)).ToInt64; end;
procedure NegativeQWord; begin Sink := UInt64(A); end;
procedure NoInverse; begin Sink := TBigInteger(10).ModInverse(A); end;
procedure NegativeSqrt; begin Sink := A.Sqrt; end;
procedure TooManyLimbs; begin Sink := TBigInteger(1) shl (MaxLimbs * 32); end;
procedure PowerTooLarge; begin Sink := B.Pow(40000000); end;

{ The heap fails: the address space is limited to what the process has plus
  8 MiB, and a number of 16 MiB is asked for. }
procedure HeapFails;
var
  Saved, Limited: TRLimit;
  Statm: Text;
  Pages: Int64;
begin
  Assign(Statm, '/proc/self/statm');
  Reset(Statm);
  Read(Statm, Pages);
  Close(Statm);
  FpGetRLimit(RLIMIT_AS, @Saved);
  Limited := Saved;
  Limited.rlim_cur := Pages * 4096 + 8 shl 20;
  FpSetRLimit(RLIMIT_AS, @Limited);
  try
    Sink := TBigInteger(1) shl ((MaxLimbs - 2) * 32);
  finally
    FpSetRLimit(RLIMIT_AS, @Saved);
  end;
end;

type
  TErrorCase = record
    Run: procedure;
    Code: HRESULT;
    Name: string;
  end;

const
  ErrorCases: array[0..12] of TErrorCase = (
    (Run: DivideByZero; Code: E_INVALIDARG; Name: 'div 0'),
    (Run: ModuloZero; Code: E_INVALIDARG; Name: 'mod 0'),
    (Run: BadText; Code: E_INVALIDARG; Name: 'text 12a'),
    (Run: EmptyText; Code: E_INVALIDARG; Name: 'empty text'),
    (Run: PlusSign; Code: E_INVALIDARG; Name: 'text +1'),
    (Run: NoBytes; Code: E_INVALIDARG; Name: 'no bytes'),
    (Run: Int64Overflow; Code: E_INVALIDARG; Name: 'ToInt64 of 2^64 - 1'),
    (Run: NegativeQWord; Code: E_INVALIDARG; Name: 'QWord of -1000'),
    (Run: NoInverse; Code: E_INVALIDARG; Name: 'no inverse'),
    (Run: NegativeSqrt; Code: E_INVALIDARG; Name: 'Sqrt of -1000'),
    (Run: TooManyLimbs; Code: E_TOO_MANY_LIMBS; Name: '1 shl (32 MaxLimbs)'),
    (Run: PowerTooLarge; Code: E_TOO_MANY_LIMBS; Name: '27^40000000'),
    (Run: HeapFails; Code: E_OUTOFMEMORY; Name: 'the heap fails'));

procedure TestErrors;
var
  C: TErrorCase;
  Obj: Pointer;
begin
  for C in ErrorCases do
    try
      C.Run;
      Check(False, C.Name + ': no exception');
    except
      on E: EOstrevanError do
        Check(E.Code = C.Code, Format('%s: code $%.8x, expected $%.8x', [C.Name, UInt32(E.Code), UInt32(C.Code)]));
    end;
  Sink := Default(TBigInteger);
  Obj := nil;
  Check(M^.QueryInterface(A.Number, @Obj, Obj) = E_NOINTERFACE, 'QueryInterface: E_NOINTERFACE');
  Check(BigNumberAlloc(Obj, -4) = E_TOO_MANY_LIMBS, 'BigNumberAlloc(-4)');
end;

{$IFNDEF OSTREVAN_NO_INTERFACE}
{ IBigNumber: the compiler's counting is the library's.  Held keeps one raw
  reference to a number the procedure built, so that the caller can see the
  count the compiler left. }
procedure UseInterface(out Held: PBigNumber);
var
  X, Y, Q, R, G, CX, CY: IBigNumber;
  Obj: IInterface;
  Text: AnsiString;
  Count: Int32;
begin
  Check(BigNumberFromPChar(X, PAnsiChar('-1000'), 5, 1, True, False) = S_OK, 'interface from text');
  Check(BigNumberFromLimb(Y, 27) = S_OK, 'interface from a word');
  Check((X.DivMod(Y, Q, R) = S_OK) and (Q.CompareToDblIntLimb(-37) = 0) and (R.CompareToIntLimb(-1) = 0), 'interface DivMod');
  Check((X.EGcd(Y, G, CX, CY) = S_OK) and (G.CompareToLimbU(1) = 0), 'interface EGcd');
  Count := 0;
  Check(X.ToHex(nil, Count, True) = E_INVALIDARG, 'interface ToHex asks for the size');
  SetLength(Text, Count);
  Check((X.ToHex(PAnsiChar(Text), Count, True) = S_OK) and (Text = 'C18'), 'interface ToHex in two''s complement');
  Check(IInterface(X).QueryInterface(IInterface, Obj) = E_NOINTERFACE, 'interface QueryInterface');
  Q := X;
  Check(PBigNumber(Pointer(X))^.RefCount = 2, 'an interface copy counts');
  Q := nil;
  Check(X.Add(Y, R) = S_OK, 'interface Add into a used slot');
  Held := PBigNumber(Pointer(R));
  M^.AddRef(Held);
end;

procedure TestInterface;
var
  Held: PBigNumber;
begin
  UseInterface(Held);
  Check(Held^.RefCount = 1, 'the compiler gave its references back');
  Same(TBigInteger.Adopt(Held).ToString, '-973', 'interface result');
end;
{$ENDIF}

{$IFDEF LINUX}
type
  TMallInfo2 = record
    Arena, OrdBlks, SmBlks, HBlks, HBlkHd, UsmBlks, FsmBlks, UordBlks, FordBlks, KeepCost: PtrUInt;
  end;

function mallinfo2: TMallInfo2; cdecl; external 'c';

// Bytes the C heap has handed out and not had back: the library's numbers.
function CHeapInUse: PtrUInt;
var
  Info: TMallInfo2;
begin
  Info := mallinfo2;
  Result := Info.UordBlks + Info.HBlkHd;
end;
{$ENDIF}

procedure Keep(const Values: array of TBigInteger);
var
  I: Integer;
begin
  SetLength(Kept, Length(Values));
  for I := 0 to High(Values) do
    Kept[I] := Values[I];
end;

procedure CheckKeptCounts;
var
  I: Integer;
begin
  for I := 0 to High(Kept) do
    Check(Kept[I].Number^.RefCount = KeptCounts[I], Format('kept number %d: count %d, at the start %d',
      [I, Kept[I].Number^.RefCount, KeptCounts[I]]));
end;

procedure Setup;
var
  Zero: PBigNumber;
begin
  A := -1000;
  B := 27;
  Big := TBigInteger.Parse(M521);
  Zero := nil;
  BigNumberFromLimb(Zero, 0);
  FreshZero := TBigInteger.Adopt(Zero);
  Keep([A, B, Big, FreshZero]);
end;

procedure RecordCounts;
var
  I: Integer;
begin
  SetLength(KeptCounts, Length(Kept));
  for I := 0 to High(Kept) do
    KeptCounts[I] := Kept[I].Number^.RefCount;
end;

{$IFDEF LINUX}
// The C heap's count is exact only while its per-thread cache is off.
function CHeapCounts: Boolean;
begin
  Result := Pos('glibc.malloc.tcache_count=0', GetEnvironmentVariable('GLIBC_TUNABLES')) > 0;
end;
{$ENDIF}

procedure Run;
var
  HeapAtStart: PtrUInt;
begin
  Setup;
  RecordCounts;
{$IFDEF LINUX}
  HeapAtStart := CHeapInUse;
{$ENDIF}

  TestLayout;
  TestEverySlot;
  TestOperatorsAgainstInt64;
  TestKnownAnswers;
  TestText;
  TestBytes;
  TestErrors;
{$IFNDEF OSTREVAN_NO_INTERFACE}
  TestInterface;
{$ENDIF}

  CheckKeptCounts;
{$IFDEF LINUX}
  if CHeapCounts then
    Check(CHeapInUse = HeapAtStart, Format('C heap in use: %d bytes, at the start %d', [CHeapInUse, HeapAtStart]))
  else
    WriteLn('C heap not checked: run with GLIBC_TUNABLES=glibc.malloc.tcache_count=0');
{$ENDIF}
  A := Default(TBigInteger);
  B := Default(TBigInteger);
  Big := Default(TBigInteger);
  FreshZero := Default(TBigInteger);
  Kept := nil;
end;

begin
  HaltOnNotReleased := True;
  Run;
  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then
    Halt(1);
end.
