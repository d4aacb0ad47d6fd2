# SPDX-License-Identifier: MIT
"""ostrevan from Python, through ctypes.

The library is loaded once (from $OSTREVAN_LIBRARY, else by its name
libostrevan.so.58 on the loader's search path).  ``Integer`` owns one
reference to a number and gives it back when it is collected; its operators
follow Python's ``int``: ``//``, ``%``, ``divmod`` and ``>>`` round toward
minus infinity, which the library's truncating division and sign-and-magnitude
shift are adjusted to.  ``tdivmod`` gives the library's own truncated pair.

    >>> from ostrevan import Integer
    >>> str(Integer(2) ** 127 - 1)
    '170141183460469231731687303715884105727'

The 32-bit x86 library is stdcall throughout, which ctypes offers only on
Windows: load the x86-64 library.
"""
import ctypes
import os
from ctypes import CFUNCTYPE, POINTER, Structure, byref, c_char_p, c_int32, c_int64
from ctypes import c_uint8, c_uint32, c_uint64, c_void_p

__all__ = ["Integer", "library", "version"]

S_OK = 0
E_INVALIDARG = 0x80070057
E_OUTOFMEMORY = 0x8007000E
E_TOO_MANY_LIMBS = 0xA0000003


class BigNumber(Structure):
    pass


class BigNumberMethods(Structure):
    pass


PNumber = POINTER(BigNumber)
PSlot = POINTER(PNumber)
HRESULT = c_int32
Bool = c_uint8    # a Boolean result: only the lowest byte counts
Flag = c_uint32   # a Boolean argument in a full argument slot

BigNumber._fields_ = [
    ("Methods", POINTER(BigNumberMethods)),
    ("RefCount", c_int32),
    ("Capacity", c_int32),
    ("Sign", c_int32),
    ("Used", c_int32),
    ("Limbs", c_uint32 * 1),   # runs on to the end of the block
]


def _slot(restype, *argtypes):
    return CFUNCTYPE(restype, PNumber, *argtypes)


_NUMBER_OP = _slot(HRESULT, PNumber, PSlot)      # self op other -> slot
_WORD_OP = _slot(HRESULT, c_uint32, PSlot)       # self op Limb -> slot
_INT_WORD_OP = _slot(HRESULT, c_int32, PSlot)    # self op IntLimb -> slot
_UNARY = _slot(HRESULT, PSlot)
_QUERY = _slot(c_int32)
_TEST = _slot(Bool)
_ORDER = _slot(c_int32, PNumber)
_EQUAL = _slot(Bool, PNumber)
_DIVMOD = _slot(HRESULT, PNumber, PSlot, PSlot)

# The 75 slots, in table order.
BigNumberMethods._fields_ = [
    ("QueryInterface", _slot(HRESULT, c_void_p, POINTER(c_void_p))),
    ("AddRef", _QUERY),
    ("Release", _QUERY),
    ("ReleaseHook", c_void_p),   # null
    ("GetHashCode", _QUERY),
    ("GetByteLength", _QUERY),
    ("GetLimbs", _slot(POINTER(c_uint32))),
    ("IsEven", _TEST),
    ("IsOne", _TEST),
    ("IsPowerOfTwo", _TEST),
    ("IsZero", _TEST),
    ("GetSign", _QUERY),
    ("GetByteSize", _QUERY),
    ("Compare", _ORDER),
    ("CompareU", _ORDER),
    ("Equals", _EQUAL),
    ("EqualsU", _EQUAL),
    ("Add", _NUMBER_OP),
    ("AddU", _NUMBER_OP),
    ("Sub", _NUMBER_OP),
    ("SubU", _NUMBER_OP),
    ("Mul", _NUMBER_OP),
    ("MulU", _NUMBER_OP),
    ("DivMod", _DIVMOD),
    ("DivModU", _DIVMOD),
    ("And", _NUMBER_OP),
    ("AndU", _NUMBER_OP),
    ("Or", _NUMBER_OP),
    ("OrU", _NUMBER_OP),
    ("Xor", _NUMBER_OP),
    ("Shl", _WORD_OP),
    ("Shr", _WORD_OP),
    ("Duplicate", _UNARY),
    ("Abs", _UNARY),
    ("Negate", _UNARY),
    ("Pow", _WORD_OP),
    ("PowU", _WORD_OP),
    ("Sqrt", _UNARY),
    ("Gcd", _NUMBER_OP),
    ("EGcd", _slot(HRESULT, PNumber, PSlot, PSlot, PSlot)),
    ("ModPow", _slot(HRESULT, PNumber, PNumber, PSlot)),
    ("ModInverse", _NUMBER_OP),
    ("ToLimb", _slot(HRESULT, POINTER(c_uint32))),
    ("ToIntLimb", _slot(HRESULT, POINTER(c_int32))),
    ("ToDec", _slot(HRESULT, c_char_p, POINTER(c_int32))),
    ("ToHex", _slot(HRESULT, c_char_p, POINTER(c_int32), Flag)),
    ("ToPByte", _slot(HRESULT, c_char_p, POINTER(c_uint32))),
    ("CompareToLimb", _slot(c_int32, c_uint32)),
    ("CompareToLimbU", _slot(c_int32, c_uint32)),
    ("CompareToIntLimb", _slot(c_int32, c_int32)),
    ("CompareToIntLimbU", _slot(c_int32, c_int32)),
    ("AddLimb", _WORD_OP),
    ("AddLimbU", _WORD_OP),
    ("AddIntLimb", _INT_WORD_OP),
    ("SubLimb", _WORD_OP),
    ("LimbSub", _WORD_OP),
    ("SubLimbU", _WORD_OP),
    ("LimbSubU", _slot(HRESULT, c_uint32, POINTER(c_uint32))),
    ("SubIntLimb", _INT_WORD_OP),
    ("IntLimbSub", _INT_WORD_OP),
    ("MulLimb", _WORD_OP),
    ("MulLimbU", _WORD_OP),
    ("MulIntLimb", _INT_WORD_OP),
    ("DivModLimb", _slot(HRESULT, c_uint32, PSlot, PSlot)),
    ("LimbDivMod", _slot(HRESULT, c_uint32, PSlot, POINTER(c_uint32))),
    ("DivModLimbU", _slot(HRESULT, c_uint32, PSlot, POINTER(c_uint32))),
    ("LimbDivModU", _slot(HRESULT, c_uint32, POINTER(c_uint32), POINTER(c_uint32))),
    ("DivModIntLimb", _slot(HRESULT, c_int32, PSlot, POINTER(c_int32))),
    ("IntLimbDivMod", _slot(HRESULT, c_int32, POINTER(c_int32), POINTER(c_int32))),
    ("ToDblLimb", _slot(HRESULT, POINTER(c_uint64))),
    ("ToDblIntLimb", _slot(HRESULT, POINTER(c_int64))),
    ("CompareToDblLimb", _slot(c_int32, c_uint64)),
    ("CompareToDblLimbU", _slot(c_int32, c_uint64)),
    ("CompareToDblIntLimb", _slot(c_int32, c_int64)),
    ("CompareToDblIntLimbU", _slot(c_int32, c_int64)),
]
assert len(BigNumberMethods._fields_) == 75


def _load():
    if ctypes.sizeof(c_void_p) != 8:
        raise OSError("the 32-bit ostrevan is stdcall, which ctypes has only on Windows")
    lib = ctypes.CDLL(os.environ.get("OSTREVAN_LIBRARY") or "libostrevan.so.58")
    exports = {
        "BigNumberFromPByte": (PSlot, c_char_p, c_int32, Flag),
        "BigNumberFromPChar": (PSlot, c_char_p, c_int32, c_int32, Flag, Flag),
        "BigNumberFromDblIntLimb": (PSlot, c_int64),
        "GetOstrevanVersion": (POINTER(c_int32),),
    }
    for name, argtypes in exports.items():
        getattr(lib, name).argtypes = argtypes
        getattr(lib, name).restype = HRESULT
    return lib


library = _load()


def version():
    v = c_int32()
    library.GetOstrevanVersion(byref(v))
    return v.value


def _check(hr, what):
    code = hr & 0xFFFFFFFF
    if code == S_OK:
        return
    if code == E_OUTOFMEMORY:
        raise MemoryError(what)
    if code == E_TOO_MANY_LIMBS:
        raise OverflowError(f"{what}: the result would exceed the size limit")
    raise ValueError(f"{what}: invalid argument (0x{code:08X})")


def _adopt(slot):
    """Wraps the number in a filled result slot; the reference moves along."""
    n = Integer.__new__(Integer)
    n._p = slot
    return n


class Integer:
    """An arbitrary-precision integer, immutable, one library reference."""

    __slots__ = ("_p",)

    def __init__(self, value=0):
        self._p = PNumber()
        if isinstance(value, Integer):
            _check(value._m.Duplicate(value._p, byref(self._p)), "Duplicate")
        elif isinstance(value, str):
            text = value.encode("ascii")
            _check(library.BigNumberFromPChar(byref(self._p), text, len(text), 1, 1, 0),
                   f"Integer({value!r})")
        elif isinstance(value, int):
            if -(1 << 63) <= value < (1 << 63):
                _check(library.BigNumberFromDblIntLimb(byref(self._p), value), "Integer")
            else:
                data = value.to_bytes(value.bit_length() // 8 + 1, "little", signed=True)
                _check(library.BigNumberFromPByte(byref(self._p), data, len(data), 1), "Integer")
        else:
            raise TypeError(f"cannot make an Integer from {type(value).__name__}")

    def __del__(self):
        p = getattr(self, "_p", None)
        if p:   # a null pointer is false
            p.contents.Methods.contents.Release(p)
            self._p = None

    @property
    def _m(self):
        return self._p.contents.Methods.contents

    def _call(self, name, *args):
        """Runs a one-result slot, returns the result as a new Integer.
        Number arguments are passed as Integers, never as bare pointers: the
        Integer keeps its number alive until the call has returned."""
        slot = PNumber()
        raw = [a._p if isinstance(a, Integer) else a for a in args]
        _check(getattr(self._m, name)(self._p, *raw, byref(slot)), name)
        return _adopt(slot)

    # Text, bytes and machine integers ------------------------------------

    def __str__(self):
        length = c_int32(0)
        self._m.ToDec(self._p, None, byref(length))   # asks for the length
        buffer = ctypes.create_string_buffer(length.value)
        _check(self._m.ToDec(self._p, buffer, byref(length)), "ToDec")
        return ("-" if self.sign < 0 else "") + buffer.raw[: length.value].decode("ascii")

    def __repr__(self):
        return f"Integer({self})"

    def hex(self):
        length = c_int32(0)
        self._m.ToHex(self._p, None, byref(length), 0)
        buffer = ctypes.create_string_buffer(length.value)
        _check(self._m.ToHex(self._p, buffer, byref(length), 0), "ToHex")
        return ("-" if self.sign < 0 else "") + "0x" + buffer.raw[: length.value].decode("ascii")

    def to_bytes(self):
        """The shortest little-endian two's-complement bytes."""
        length = c_uint32(0)
        self._m.ToPByte(self._p, None, byref(length))
        buffer = ctypes.create_string_buffer(length.value)
        _check(self._m.ToPByte(self._p, buffer, byref(length)), "ToPByte")
        return buffer.raw[: length.value]

    @classmethod
    def from_bytes(cls, data):
        slot = PNumber()
        _check(library.BigNumberFromPByte(byref(slot), bytes(data), len(data), 1), "from_bytes")
        return _adopt(slot)

    def __int__(self):
        value = c_int64()
        if self._m.ToDblIntLimb(self._p, byref(value)) == S_OK:
            return value.value
        return int.from_bytes(self.to_bytes(), "little", signed=True)

    __index__ = __int__

    def __hash__(self):
        return hash(int(self))   # equal to an int, so it must hash like one

    # Queries ---------------------------------------------------------------

    @property
    def sign(self):
        return self._m.GetSign(self._p)

    def __bool__(self):
        return not self._m.IsZero(self._p)

    def is_even(self):
        return bool(self._m.IsEven(self._p))

    def is_power_of_two(self):
        return bool(self._m.IsPowerOfTwo(self._p))

    # Comparison ------------------------------------------------------------

    def _order(self, other):
        if isinstance(other, int) and -(1 << 63) <= other < (1 << 63):
            return self._m.CompareToDblIntLimb(self._p, other)
        other = _coerce(other)
        if other is NotImplemented:
            return None
        return self._m.Compare(self._p, other._p)

    def __eq__(self, other):
        c = self._order(other)
        return NotImplemented if c is None else c == 0

    def __lt__(self, other):
        c = self._order(other)
        return NotImplemented if c is None else c < 0

    def __le__(self, other):
        c = self._order(other)
        return NotImplemented if c is None else c <= 0

    def __gt__(self, other):
        c = self._order(other)
        return NotImplemented if c is None else c > 0

    def __ge__(self, other):
        c = self._order(other)
        return NotImplemented if c is None else c >= 0

    # Arithmetic ------------------------------------------------------------

    def _binary(name, swap=False):
        def op(self, other):
            other = _coerce(other)
            if other is NotImplemented:
                return other
            a, b = (other, self) if swap else (self, other)
            return a._call(name, b)
        return op

    __add__ = _binary("Add")
    __radd__ = _binary("Add", swap=True)
    __sub__ = _binary("Sub")
    __rsub__ = _binary("Sub", swap=True)
    __mul__ = _binary("Mul")
    __rmul__ = _binary("Mul", swap=True)
    __and__ = _binary("And")
    __rand__ = _binary("And", swap=True)
    __or__ = _binary("Or")
    __ror__ = _binary("Or", swap=True)
    __xor__ = _binary("Xor")
    __rxor__ = _binary("Xor", swap=True)
    del _binary

    def __neg__(self):
        return self._call("Negate")

    def __pos__(self):
        return self._call("Duplicate")

    def __abs__(self):
        return self._call("Abs")

    def __invert__(self):
        return self._call("IntLimbSub", -1)   # -1 - x

    def tdivmod(self, other):
        """The library's division: quotient toward zero, remainder with the
        sign of the dividend."""
        other = _number(other)
        if not other:
            raise ZeroDivisionError("Integer division by zero")
        q, r = PNumber(), PNumber()
        _check(self._m.DivMod(self._p, other._p, byref(q), byref(r)), "DivMod")
        return _adopt(q), _adopt(r)

    def __divmod__(self, other):
        other = _coerce(other)
        if other is NotImplemented:
            return other
        q, r = self.tdivmod(other)
        if r and (r.sign != other.sign):   # round toward minus infinity
            q, r = q - 1, r + other
        return q, r

    def __rdivmod__(self, other):
        other = _coerce(other)
        return NotImplemented if other is NotImplemented else divmod(other, self)

    def __floordiv__(self, other):
        result = divmod(self, other)
        return result if result is NotImplemented else result[0]

    def __rfloordiv__(self, other):
        return divmod(Integer(other), self)[0]

    def __mod__(self, other):
        result = divmod(self, other)
        return result if result is NotImplemented else result[1]

    def __rmod__(self, other):
        return divmod(Integer(other), self)[1]

    def __lshift__(self, count):
        if count < 0:
            raise ValueError("negative shift count")
        return self._call("Shl", _word(count, "shift count"))

    def __rshift__(self, count):
        if count < 0:
            raise ValueError("negative shift count")
        if self.sign >= 0:
            return self._call("Shr", min(count, 0xFFFFFFFF))
        return ~((~self) >> count)   # floor, as int does

    def __pow__(self, exponent, modulus=None):
        exponent = int(exponent)
        if modulus is None:
            if exponent < 0:
                raise ValueError("negative exponent")
            if exponent == 0:   # the library's 0 ** 0 is 0; Python's is 1
                return Integer(1)
            if exponent > 0xFFFFFFFF and abs(self) <= 1:
                exponent = 2 - (exponent & 1)   # 0, 1 and -1: only the parity counts
            return self._call("Pow", _word(exponent, "exponent"))
        m = _number(modulus)
        if not m:
            raise ValueError("pow() modulus is zero")
        size = abs(m)
        if exponent == 0:   # 1 reduced, for every base (the library's 0 ** 0 is 0)
            r = Integer(1) % size
        else:
            base = self % size   # the library powers |base|: reduce it first
            if exponent < 0:
                base, exponent = base.mod_inverse(size), -exponent
            r = base._call("ModPow", Integer(exponent), size)
        return r + m if (m.sign < 0 and r) else r   # int's result takes the modulus's sign

    def __rpow__(self, base):
        return Integer(base) ** self

    # Number theory ---------------------------------------------------------

    def isqrt(self):
        if self.sign < 0:
            raise ValueError("isqrt() of a negative number")
        return self._call("Sqrt")

    def gcd(self, other):
        return abs(self._call("Gcd", _number(other)))

    def mod_inverse(self, modulus):
        """x with self * x = 1 mod |modulus|, in 0 .. |modulus| - 1."""
        m = abs(_number(modulus))
        return self._call("ModInverse", m) % m

    # Pickling as an int: a number object cannot leave this process.
    def __reduce__(self):
        return (Integer, (int(self),))


def _coerce(value):
    if isinstance(value, Integer):
        return value
    if isinstance(value, int):
        return Integer(value)
    return NotImplemented


def _number(value):
    n = _coerce(value)
    if n is NotImplemented:
        raise TypeError(f"expected an Integer or an int, not {type(value).__name__}")
    return n


def _word(value, what):
    if not 0 <= value <= 0xFFFFFFFF:
        raise OverflowError(f"{what} {value} does not fit 32 bits")
    return value
