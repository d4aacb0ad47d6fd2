# SPDX-License-Identifier: MIT
"""ostrevan from Python, through ctypes.

``Integer`` behaves as Python's ``int`` for every operation it has, and may be
used by any number of threads at once, as an ``int`` may.

    >>> from ostrevan import Integer
    >>> str(Integer(2) ** 127 - 1)
    '170141183460469231731687303715884105727'

The library is found through $OSTREVAN_LIBRARY, else next to this package,
else by its name libostrevan.so.58 on the system loader path.  The 32-bit x86
library is stdcall throughout, which ctypes offers only on Windows: load the
x86-64 library.

Sharing across threads.  The library counts references with plain,
non-atomic updates, but it never changes a count of -1 (the mark of its
shared constants).  So every number that reaches Python is taken over at
once: a fresh result (count 1, reachable by this thread alone) gets the count
-1, and from then on the Python object is its only owner and Python's own
reference counting its only count.  A result that is an operand handed back
is answered with that operand's Python object; a result that already has the
count -1 and is no operand is one of the shared constants, which is never
freed.  When the Python object is collected, no other thread can reach the
number any more: it gets its count of 1 back and is released.
"""
import numbers
import operator
from ctypes import byref, c_int32, c_int64, c_uint32, c_void_p, create_string_buffer, string_at

from . import _library
from ._library import LIMBS_OFFSET, BigNumber, BigNumberMethods

__all__ = ["Integer", "library", "version", "gcd", "lcm", "isqrt"]

library = _library.load()

S_OK = _library.S_OK
_from_address = BigNumber.from_address
_limb_at = c_uint32.from_address


def _method_table():
    """The one table every number points to, with each slot read once (a
    ctypes structure makes a new function object at every field read)."""
    slot = c_void_p()
    library.BigNumberFromDblIntLimb(byref(slot), 12345)
    table = BigNumberMethods.from_address(_from_address(slot.value).Methods)
    table.Release(slot.value)

    class Methods:
        __slots__ = ()
    for name, *_ in _library.METHODS:
        setattr(Methods, name, getattr(table, name))
    return Methods


_m = _method_table()


def version():
    v = c_int32()
    library.GetOstrevanVersion(byref(v))
    return v.value


def _fail(hr, what):
    code = hr & 0xFFFFFFFF
    if code == _library.E_OUTOFMEMORY:
        raise MemoryError(what)
    if code == _library.E_TOO_MANY_LIMBS:
        raise OverflowError(f"{what}: the result would exceed the size limit")
    raise ValueError(f"{what}: invalid argument (0x{code:08X})")


_new = object.__new__
_constants = {}   # address -> Integer, for the library's shared constants


def _own(p):
    """The Python object of a result that is none of the call's operands."""
    record = _from_address(p)
    if record.RefCount == 1:      # fresh: nobody else can reach it yet
        record.RefCount = -1
        n = _new(Integer)
        n._p = p
        return n
    if record.Capacity:           # the number of another Integer, not handed back as such
        raise SystemError("ostrevan: a result shares an Integer's number unannounced")
    n = _constants.get(p)         # a shared constant, never counted
    if n is None:
        n = _constants[p] = _new(Integer)
        n._p = p
    return n


def _result(p, a, b=None, c=None):
    """The Python object of a result of a call on a (and b, c)."""
    if p == a._p:
        return a
    if b is not None and p == b._p:
        return b
    if c is not None and p == c._p:
        return c
    return _own(p)


def _from_int(value):
    slot = c_void_p()
    if -0x8000000000000000 <= value <= 0x7FFFFFFFFFFFFFFF:
        hr = library.BigNumberFromDblIntLimb(byref(slot), value)
    else:
        data = value.to_bytes(value.bit_length() // 8 + 1, "little", signed=True)
        hr = library.BigNumberFromPByte(byref(slot), data, len(data), 1)
    if hr:
        _fail(hr, "Integer")
    return _own(slot.value)


def _from_text(text, base):
    """Decimal and hexadecimal digits go to the library's readers; every other
    form is read by int, which also gives int's errors."""
    if isinstance(text, (bytes, bytearray)):
        text = text.decode("ascii", "replace")
    digits = text.strip()
    negative = digits[:1] == "-"
    body = digits[1:] if negative else digits
    if base in (10, 16) and body.isascii() and body.isalnum() and (base == 16 or body.isdigit()):
        if base == 16:
            body = "0x" + body
            if not all(c in "0123456789abcdefABCDEF" for c in body[2:]):
                return _from_int(int(text, base))
        data = (("-" if negative else "") + body).encode("ascii")
        slot = c_void_p()
        if library.BigNumberFromPChar(byref(slot), data, len(data), 1, 1, 0) == S_OK:
            return _own(slot.value)
    return _from_int(int(text, base))


def _operand(value):
    """An Integer for a number operand, or None for anything else."""
    if isinstance(value, Integer):
        return value
    if isinstance(value, int):
        return _from_int(value)
    return None


def _shift_count(count):
    """A shift count as an int, or None for what is no integer."""
    if not isinstance(count, (int, Integer)):
        return None
    count = operator.index(count)
    if count < 0:
        raise ValueError("negative shift count")
    return count


def _word(value, what):
    if not 0 <= value <= 0xFFFFFFFF:
        raise OverflowError(f"{what} {value} does not fit 32 bits")
    return value


class Integer:
    """An arbitrary-precision integer: immutable, shareable across threads,
    and an int in everything it does."""

    __slots__ = ("_p",)

    def __new__(cls, value=0, base=None):
        if base is not None:
            if not isinstance(value, (str, bytes, bytearray)):
                raise TypeError("int() can't convert non-string with explicit base")
            return _from_text(value, operator.index(base))
        if type(value) is Integer:
            return value
        if isinstance(value, int):
            return _from_int(value)
        if isinstance(value, (str, bytes, bytearray)):
            return _from_text(value, 10)
        if isinstance(value, Integer):
            return value
        return _from_int(int(value))

    def __del__(self, _from_address=_from_address, _release=_m.Release):
        p = self._p
        record = _from_address(p)
        if record.Capacity:   # a heap number, not a shared constant
            record.RefCount = 1
            _release(p)

    # Text, bytes and machine integers ------------------------------------

    def _text(self, writer):
        p = self._p
        length = c_int32(0)
        writer(p, None, byref(length))   # asks for the length
        buffer = create_string_buffer(length.value)
        hr = writer(p, buffer, byref(length))
        if hr:
            _fail(hr, "text")
        return buffer.raw[: length.value].decode("ascii")

    def __str__(self):
        record = _from_address(self._p)
        if record.Used <= 2:
            return str(int(self))
        return ("-" if record.Sign else "") + self._text(_m.ToDec)

    def __repr__(self):
        return f"Integer({self})"

    def __format__(self, pattern):
        if pattern == "" or pattern == "d":
            return str(self)
        return format(int(self), pattern)

    def __int__(self):
        p = self._p
        record = _from_address(p)
        used = record.Used
        if used == 1:
            m = record.Limbs[0]
        else:
            m = int.from_bytes(string_at(p + LIMBS_OFFSET, 4 * used), "little")
        return -m if record.Sign else m

    __index__ = __int__

    def __float__(self):
        return float(int(self))

    def __hash__(self):
        return hash(int(self))   # equal to an int, so it must hash like one

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    def __reduce__(self):
        return (Integer, (int(self),))   # a number object cannot leave this process

    def to_bytes(self, length=1, byteorder="big", *, signed=False):
        return int(self).to_bytes(length, byteorder, signed=signed)

    @classmethod
    def from_bytes(cls, data, byteorder="big", *, signed=False):
        return Integer(int.from_bytes(data, byteorder, signed=signed))

    # Queries ---------------------------------------------------------------

    @property
    def sign(self):
        """-1, 0 or 1."""
        return _m.GetSign(self._p)

    def __bool__(self):
        return not _m.IsZero(self._p)

    def is_even(self):
        return bool(_m.IsEven(self._p))

    def is_power_of_two(self):
        return bool(_m.IsPowerOfTwo(self._p))

    def bit_length(self):
        p = self._p
        used = _from_address(p).Used
        return 32 * (used - 1) + _limb_at(p + LIMBS_OFFSET + 4 * (used - 1)).value.bit_length()

    def bit_count(self):
        p = self._p
        used = _from_address(p).Used
        return bin(int.from_bytes(string_at(p + LIMBS_OFFSET, 4 * used), "little")).count("1")

    # The rational and complex faces of an integer, as int has them.
    real = numerator = property(lambda self: self)
    imag = property(lambda self: _from_int(0))
    denominator = property(lambda self: _from_int(1))

    def conjugate(self):
        return self

    def as_integer_ratio(self):
        return (self, _from_int(1))

    def is_integer(self):
        return True

    # Comparison ------------------------------------------------------------

    def _order(self, other):
        """The order of self against another number, or None when other is
        not an integer."""
        if type(other) is Integer:
            return _m.Compare(self._p, other._p)
        if isinstance(other, int) and -0x8000000000000000 <= other <= 0x7FFFFFFFFFFFFFFF:
            return _m.CompareToDblIntLimb(self._p, other)
        other = _operand(other)
        return None if other is None else _m.Compare(self._p, other._p)

    def _comparison(test, fallback):
        def compare(self, other):
            c = self._order(other)
            return fallback(int(self), other) if c is None else test(c, 0)
        return compare

    __eq__ = _comparison(operator.eq, operator.eq)
    __ne__ = _comparison(operator.ne, operator.ne)
    __lt__ = _comparison(operator.lt, operator.lt)
    __le__ = _comparison(operator.le, operator.le)
    __gt__ = _comparison(operator.gt, operator.gt)
    __ge__ = _comparison(operator.ge, operator.ge)
    del _comparison

    # Arithmetic ------------------------------------------------------------
    # Operands that are neither Integer nor int (floats, fractions, strings)
    # meet int(self) instead, so that they give what they give with an int.

    def _binary(slot, fallback, word_slot=None, reversed_word_slot=None):
        """The operator and its reflection.  An int operand that fits 32 bits
        goes to the word form of the slot where there is one (self op word,
        and word op self), which spares building a number for it."""
        method = getattr(_m, slot)
        word = word_slot and getattr(_m, word_slot)
        reversed_word = reversed_word_slot and getattr(_m, reversed_word_slot)

        def call(function, a, b, operand, other=None):
            result = c_void_p()
            hr = function(a, b, byref(result))
            if hr:
                _fail(hr, slot)
            return _result(result.value, operand, other)

        def op(self, value):
            if type(value) is Integer:
                return call(method, self._p, value._p, self, value)
            if word and type(value) is int and -0x80000000 <= value <= 0x7FFFFFFF:
                return call(word, self._p, value, self)
            other = _operand(value)
            if other is None:
                return fallback(int(self), value)
            return call(method, self._p, other._p, self, other)

        def rop(self, value):
            if reversed_word and type(value) is int and -0x80000000 <= value <= 0x7FFFFFFF:
                return call(reversed_word, self._p, value, self)
            other = _operand(value)
            if other is None:
                return fallback(value, int(self))
            return call(method, other._p, self._p, other, self)
        return op, rop

    __add__, __radd__ = _binary("Add", operator.add, "AddIntLimb", "AddIntLimb")
    __sub__, __rsub__ = _binary("Sub", operator.sub, "SubIntLimb", "IntLimbSub")
    __mul__, __rmul__ = _binary("Mul", operator.mul, "MulIntLimb", "MulIntLimb")
    __and__, __rand__ = _binary("And", operator.and_)
    __or__, __ror__ = _binary("Or", operator.or_)
    __xor__, __rxor__ = _binary("Xor", operator.xor)
    del _binary

    def _unary(self, method):
        result = c_void_p()
        hr = method(self._p, byref(result))
        if hr:
            _fail(hr, "unary")
        return _result(result.value, self)

    def __neg__(self):
        return self._unary(_m.Negate)

    def __pos__(self):
        return self

    def __abs__(self):
        return self._unary(_m.Abs)

    def __invert__(self):   # -1 - x
        result = c_void_p()
        hr = _m.IntLimbSub(self._p, -1, byref(result))
        if hr:
            _fail(hr, "invert")
        return _result(result.value, self)

    def tdivmod(self, other):
        """The library's division: quotient toward zero, remainder with the
        sign of the dividend."""
        divisor = _operand(other)
        if divisor is None:
            raise TypeError(f"expected an Integer or an int, not {type(other).__name__}")
        return self._tdivmod(divisor)

    def _tdivmod(self, divisor):
        q, r = c_void_p(), c_void_p()
        hr = _m.DivMod(self._p, divisor._p, byref(q), byref(r))
        if hr:
            if _m.IsZero(divisor._p):
                raise ZeroDivisionError("integer division or modulo by zero")
            _fail(hr, "DivMod")
        return _result(q.value, self, divisor), _result(r.value, self, divisor)

    def _floor_divmod(self, divisor):
        q, r = self._tdivmod(divisor)
        remainder = _from_address(r._p)
        if remainder.Sign != _from_address(divisor._p).Sign and (remainder.Used > 1 or remainder.Limbs[0]):
            q, r = q + (-1), r + divisor   # round toward minus infinity
        return q, r

    def _division(pick, fallback):
        def op(self, other):
            divisor = _operand(other)
            if divisor is None:
                return fallback(int(self), other)
            return pick(self._floor_divmod(divisor))

        def rop(self, other):
            dividend = _operand(other)
            if dividend is None:
                return fallback(other, int(self))
            return pick(dividend._floor_divmod(self))
        return op, rop

    __divmod__, __rdivmod__ = _division(tuple, divmod)
    __floordiv__, __rfloordiv__ = _division(operator.itemgetter(0), operator.floordiv)
    __mod__, __rmod__ = _division(operator.itemgetter(1), operator.mod)
    del _division

    def __truediv__(self, other):
        return int(self) / (int(other) if isinstance(other, Integer) else other)

    def __rtruediv__(self, other):
        return other / int(self)

    def _word_call(self, word, method):
        result = c_void_p()
        hr = method(self._p, word, byref(result))
        if hr:
            _fail(hr, "shift or power")
        return _result(result.value, self)

    def __lshift__(self, count):
        count = _shift_count(count)
        if count is None:
            return NotImplemented
        if not self:
            return self
        return self._word_call(_word(count, "shift count"), _m.Shl)

    def __rlshift__(self, value):
        return Integer(value) << self if isinstance(value, int) else NotImplemented

    def __rshift__(self, count):
        count = _shift_count(count)
        if count is None:
            return NotImplemented
        if self.sign >= 0:
            return self._word_call(min(count, 0xFFFFFFFF), _m.Shr)
        return ~((~self) >> count)   # floor, as int does

    def __rrshift__(self, value):
        return Integer(value) >> self if isinstance(value, int) else NotImplemented

    def __pow__(self, exponent, modulus=None):
        if not isinstance(exponent, (int, Integer)) or not (
                modulus is None or isinstance(modulus, (int, Integer))):
            return pow(int(self), exponent, modulus)
        exponent = int(exponent)
        if modulus is None:
            if exponent < 0:
                return int(self) ** exponent   # a float, or ZeroDivisionError, as int gives
            if exponent == 0:   # the library's 0 ** 0 is 0; Python's is 1
                return _from_int(1)
            if exponent > 0xFFFFFFFF and abs(self) <= 1:
                exponent = 2 - (exponent & 1)   # 0, 1 and -1: only the parity counts
            return self._word_call(_word(exponent, "exponent"), _m.Pow)
        m = Integer(modulus)
        if not m:
            raise ValueError("pow() 3rd argument cannot be 0")
        size = abs(m)
        if exponent == 0:   # 1 reduced, for every base (the library's 0 ** 0 is 0)
            r = _from_int(1) % size
        else:
            base = self % size   # the library powers |base|: reduce it first
            if exponent < 0:
                try:
                    base = base.mod_inverse(size)
                except ValueError:
                    raise ValueError("base is not invertible for the given modulus") from None
                exponent = -exponent
            e = _from_int(exponent)
            result = c_void_p()
            hr = _m.ModPow(base._p, e._p, size._p, byref(result))
            if hr:
                _fail(hr, "ModPow")
            r = _result(result.value, base, e, size)
        return r + m if (m.sign < 0 and r) else r   # int's result takes the modulus's sign

    def __rpow__(self, base, modulus=None):
        return pow(Integer(base), self, modulus) if isinstance(base, int) else pow(base, int(self), modulus)

    def __round__(self, ndigits=None):
        if ndigits is None:
            return self
        return Integer(round(int(self), ndigits))

    def __trunc__(self):
        return self

    __floor__ = __ceil__ = __trunc__

    # Number theory ---------------------------------------------------------

    def isqrt(self):
        if self.sign < 0:
            raise ValueError("isqrt() argument must be nonnegative")
        return self._unary(_m.Sqrt)

    def gcd(self, *others):
        """The greatest common divisor, never negative, as math.gcd."""
        g = abs(self)
        for other in others:
            b = _operand(operator.index(other) if not isinstance(other, Integer) else other)
            result = c_void_p()
            hr = _m.Gcd(g._p, b._p, byref(result))
            if hr:
                _fail(hr, "Gcd")
            g = abs(_result(result.value, g, b))
        return g

    def mod_inverse(self, modulus):
        """x with self * x = 1 mod |modulus|, in 0 .. |modulus| - 1."""
        m = abs(Integer(modulus))
        result = c_void_p()
        hr = _m.ModInverse(self._p, m._p, byref(result))
        if hr:
            _fail(hr, "ModInverse")
        return _result(result.value, self, m) % m


numbers.Integral.register(Integer)


def gcd(*values):
    """The greatest common divisor of the values, never negative; 0 for none."""
    if not values:
        return _from_int(0)
    return Integer(operator.index(values[0])).gcd(*values[1:])


def lcm(*values):
    """The least common multiple of the values, never negative; 1 for none."""
    result = _from_int(1)
    for value in values:
        value = abs(Integer(operator.index(value)))
        if not value or not result:
            result = _from_int(0)
            continue
        result = result // result.gcd(value) * value
    return result


def isqrt(value):
    return Integer(operator.index(value)).isqrt()


from .number_theory import *  # noqa: E402,F401,F403 - they need Integer defined above
from .text import from_string, to_string  # noqa: E402,F401
from . import number_theory as _number_theory  # noqa: E402

__all__ += _number_theory.__all__ + ["from_string", "to_string"]
