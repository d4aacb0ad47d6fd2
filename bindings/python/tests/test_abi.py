# SPDX-License-Identifier: MIT
"""The package's declarations of the interface against the C header: every
slot in its place with its result and argument types, every export, and the
record's layout."""
import ctypes
import os
import re

import pytest

from ostrevan import _library

HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "include", "ostrevan.h")


def c_type(declaration):
    """'BigNumber **result' -> 'BigNumber **': the type without the name."""
    declaration = " ".join(declaration.split())
    text = re.sub(r"\s*\b\w+$", "", declaration)
    return re.sub(r"\s*(\*+)$", r" \1", text)


def header():
    with open(HEADER) as f:
        return f.read()


def test_every_slot_is_declared_in_table_order_with_the_header_types():
    body = re.search(r"struct BigNumberMethods \{(.*?)\n\};", header(), re.S).group(1)
    slots = re.findall(r"([\w ]+?\s*\**)\s*\(OSTREVAN_CALL \*(\w+)\)\(([^)]*)\);", body)
    declared = [(name, c_type(result + " x"), *(c_type(a) for a in args.split(",")[1:]))
                for result, name, args in slots]
    assert all(c_type(args.split(",")[0]) == "BigNumber *" for _, _, args in slots)
    assert len(declared) == 75
    assert [tuple(row) for row in _library.METHODS] == declared


def test_every_export_is_declared_with_the_header_types():
    exports = re.findall(r"OSTREVAN_API HRESULT OSTREVAN_CALL (\w+)\(([^)]*)\)", header())
    declared = [(name, *(c_type(a) for a in args.split(","))) for name, args in exports]
    assert [tuple(row) for row in _library.EXPORTS] == declared
    assert all(t in _library.C_TYPES for row in declared for t in row[1:])


def test_the_record_layout_matches_the_header():
    offsets = {name: getattr(_library.BigNumber, name).offset for name, _ in _library.BigNumber._fields_}
    assert offsets == {"Methods": 0, "RefCount": 8, "Capacity": 12, "Sign": 16, "Used": 20,
                       "Limbs": _library.LIMBS_OFFSET}
    assert ctypes.sizeof(_library.BigNumberMethods) == 75 * 8


def test_a_missing_library_is_reported_with_every_place_looked_at(monkeypatch, tmp_path):
    monkeypatch.setenv("OSTREVAN_LIBRARY", str(tmp_path / "libostrevan.so.58"))
    with pytest.raises(OSError) as error:
        _library.load()
    for place in ("$OSTREVAN_LIBRARY", "next to the package", "system loader path"):
        assert place in str(error.value)
