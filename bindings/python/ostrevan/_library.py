# SPDX-License-Identifier: MIT
"""The library's C interface in ctypes: the number record, the 75 method
slots, the exports, and the search for the shared library.

Numbers travel as plain addresses (Python ints): a ctypes pointer object
per call would cost more than the call itself.  tests/test_abi.py reads
include/ostrevan.h and checks every slot and export declared here against it.
"""
import ctypes
import os
from ctypes import CFUNCTYPE, POINTER, Structure, c_char_p, c_int32, c_int64, c_uint8, c_uint32
from ctypes import c_uint64, c_void_p

S_OK = 0
E_INVALIDARG = 0x80070057
E_OUTOFMEMORY = 0x8007000E
E_TOO_MANY_LIMBS = 0xA0000003

SONAME = "libostrevan.so.58"
LIMBS_OFFSET = 24   # after Methods, RefCount, Capacity, Sign, Used on a 64-bit build


class BigNumber(Structure):
    _fields_ = [
        ("Methods", c_void_p),
        ("RefCount", c_int32),
        ("Capacity", c_int32),   # 0 for the shared constants, odd for heap numbers
        ("Sign", c_int32),
        ("Used", c_int32),
        ("Limbs", c_uint32 * 1),   # runs on to the end of the block
    ]


# The C types of the interface, by the names the header gives them.
NUMBER = c_void_p                  # BigNumber *
SLOT = POINTER(c_void_p)           # BigNumber **, a result slot
C_TYPES = {
    "HRESULT": c_int32, "int32_t": c_int32, "OstrevanBool": c_uint8, "OstrevanFlag": c_uint32,
    "Limb": c_uint32, "IntLimb": c_int32, "DblLimb": c_uint64, "DblIntLimb": c_int64,
    "void": None,
    "BigNumber *": NUMBER, "BigNumber **": SLOT, "char *": c_char_p, "uint8_t *": c_char_p,
    "const void *": c_void_p, "void **": POINTER(c_void_p), "const Limb *": POINTER(c_uint32),
    "const uint8_t *": c_char_p, "Limb *": POINTER(c_uint32), "IntLimb *": POINTER(c_int32),
    "DblLimb *": POINTER(c_uint64), "DblIntLimb *": POINTER(c_int64), "int32_t *": POINTER(c_int32),
    "uint32_t *": POINTER(c_uint32),
}

# The slots in table order: name, result type, then the arguments after self,
# spelt as in the header.
_N, _S, _L, _I = "BigNumber *", "BigNumber **", "Limb", "IntLimb"
METHODS = [
    ("QueryInterface", "HRESULT", "const void *", "void **"),
    ("AddRef", "int32_t"),
    ("Release", "int32_t"),
    ("ReleaseHook", "void"),
    ("GetHashCode", "int32_t"),
    ("GetByteLength", "int32_t"),
    ("GetLimbs", "const Limb *"),
    ("IsEven", "OstrevanBool"),
    ("IsOne", "OstrevanBool"),
    ("IsPowerOfTwo", "OstrevanBool"),
    ("IsZero", "OstrevanBool"),
    ("GetSign", "int32_t"),
    ("GetByteSize", "int32_t"),
    ("Compare", "int32_t", _N),
    ("CompareU", "int32_t", _N),
    ("Equals", "OstrevanBool", _N),
    ("EqualsU", "OstrevanBool", _N),
    ("Add", "HRESULT", _N, _S),
    ("AddU", "HRESULT", _N, _S),
    ("Sub", "HRESULT", _N, _S),
    ("SubU", "HRESULT", _N, _S),
    ("Mul", "HRESULT", _N, _S),
    ("MulU", "HRESULT", _N, _S),
    ("DivMod", "HRESULT", _N, _S, _S),
    ("DivModU", "HRESULT", _N, _S, _S),
    ("And", "HRESULT", _N, _S),
    ("AndU", "HRESULT", _N, _S),
    ("Or", "HRESULT", _N, _S),
    ("OrU", "HRESULT", _N, _S),
    ("Xor", "HRESULT", _N, _S),
    ("Shl", "HRESULT", _L, _S),
    ("Shr", "HRESULT", _L, _S),
    ("Duplicate", "HRESULT", _S),
    ("Abs", "HRESULT", _S),
    ("Negate", "HRESULT", _S),
    ("Pow", "HRESULT", _L, _S),
    ("PowU", "HRESULT", _L, _S),
    ("Sqrt", "HRESULT", _S),
    ("Gcd", "HRESULT", _N, _S),
    ("EGcd", "HRESULT", _N, _S, _S, _S),
    ("ModPow", "HRESULT", _N, _N, _S),
    ("ModInverse", "HRESULT", _N, _S),
    ("ToLimb", "HRESULT", "Limb *"),
    ("ToIntLimb", "HRESULT", "IntLimb *"),
    ("ToDec", "HRESULT", "char *", "int32_t *"),
    ("ToHex", "HRESULT", "char *", "int32_t *", "OstrevanFlag"),
    ("ToPByte", "HRESULT", "uint8_t *", "uint32_t *"),
    ("CompareToLimb", "int32_t", _L),
    ("CompareToLimbU", "int32_t", _L),
    ("CompareToIntLimb", "int32_t", _I),
    ("CompareToIntLimbU", "int32_t", _I),
    ("AddLimb", "HRESULT", _L, _S),
    ("AddLimbU", "HRESULT", _L, _S),
    ("AddIntLimb", "HRESULT", _I, _S),
    ("SubLimb", "HRESULT", _L, _S),
    ("LimbSub", "HRESULT", _L, _S),
    ("SubLimbU", "HRESULT", _L, _S),
    ("LimbSubU", "HRESULT", _L, "Limb *"),
    ("SubIntLimb", "HRESULT", _I, _S),
    ("IntLimbSub", "HRESULT", _I, _S),
    ("MulLimb", "HRESULT", _L, _S),
    ("MulLimbU", "HRESULT", _L, _S),
    ("MulIntLimb", "HRESULT", _I, _S),
    ("DivModLimb", "HRESULT", _L, _S, _S),
    ("LimbDivMod", "HRESULT", _L, _S, "Limb *"),
    ("DivModLimbU", "HRESULT", _L, _S, "Limb *"),
    ("LimbDivModU", "HRESULT", _L, "Limb *", "Limb *"),
    ("DivModIntLimb", "HRESULT", _I, _S, "IntLimb *"),
    ("IntLimbDivMod", "HRESULT", _I, "IntLimb *", "IntLimb *"),
    ("ToDblLimb", "HRESULT", "DblLimb *"),
    ("ToDblIntLimb", "HRESULT", "DblIntLimb *"),
    ("CompareToDblLimb", "int32_t", "DblLimb"),
    ("CompareToDblLimbU", "int32_t", "DblLimb"),
    ("CompareToDblIntLimb", "int32_t", "DblIntLimb"),
    ("CompareToDblIntLimbU", "int32_t", "DblIntLimb"),
]

# The exports: name, then the arguments; each returns an HRESULT.
EXPORTS = [
    ("BigNumberAlloc", _S, "int32_t"),
    ("BigNumberFromPByte", _S, "const uint8_t *", "int32_t", "OstrevanFlag"),
    ("BigNumberFromPChar", _S, "const void *", "int32_t", "int32_t", "OstrevanFlag", "OstrevanFlag"),
    ("BigNumberFromDblIntLimb", _S, "DblIntLimb"),
    ("BigNumberFromDblLimb", _S, "DblLimb"),
    ("BigNumberFromIntLimb", _S, "IntLimb"),
    ("BigNumberFromLimb", _S, "Limb"),
    ("GetOstrevanVersion", "int32_t *"),
]


class BigNumberMethods(Structure):
    _fields_ = [(name, c_void_p if result == "void" and not args else
                 CFUNCTYPE(C_TYPES[result], NUMBER, *(C_TYPES[a] for a in args)))
                for name, result, *args in METHODS]


def _candidates():
    """Where the library is looked for, in order, each with how it was found."""
    explicit = os.environ.get("OSTREVAN_LIBRARY")
    if explicit:
        yield explicit, "$OSTREVAN_LIBRARY"
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):   # inside the package or beside it
        path = os.path.join(folder, SONAME)
        if os.path.exists(path):
            yield path, "next to the package"
    yield SONAME, "the system loader path"


def load():
    """Loads the library: $OSTREVAN_LIBRARY when set, else a copy next to the
    package, else by its name on the system loader path."""
    if ctypes.sizeof(c_void_p) != 8:
        raise OSError("ostrevan: the 32-bit library is stdcall, which ctypes has only on Windows")
    tried = []
    for path, how in _candidates():
        try:
            lib = ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{how} ({path}: {error})")
            if how == "$OSTREVAN_LIBRARY":
                break   # an explicit choice that fails is not silently replaced
            continue
        for name, *args in EXPORTS:
            function = getattr(lib, name)
            function.argtypes = [C_TYPES[a] for a in args]
            function.restype = c_int32
        return lib
    raise OSError("ostrevan: the shared library was not found. Looked for it through "
                  "$OSTREVAN_LIBRARY (unset or not loadable), next to the package "
                  f"(in {os.path.dirname(os.path.abspath(__file__))}) and on the system loader "
                  f"path ({SONAME}): " + "; ".join(tried))
