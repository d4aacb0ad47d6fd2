#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The DLL's boundary: exactly the eight exports, by their plain names and
# under their ordinals; nothing needed at run time but KERNEL32 and the
# system's C runtime (msvcrt), so no libgcc, libstdc++ or winpthread DLL; and
# an import library that binds the names ostrevan.h declares to them (on
# i686 the stdcall-decorated names, whose @N is the argument bytes).
# Usage: check_dll.sh DLL IMPORT_LIBRARY OBJDUMP NM
set -euo pipefail
dll=$1 implib=$2 objdump=$3 nm=$4

# ordinal, name, stdcall argument bytes
exports="1 BigNumberAlloc 8
2 BigNumberFromPByte 16
3 BigNumberFromPChar 24
4 BigNumberFromDblIntLimb 12
5 BigNumberFromDblLimb 12
6 BigNumberFromIntLimb 8
7 BigNumberFromLimb 8
8 GetOstrevanVersion 4"
status=0
fail() { echo "$*"; status=1; }

dump=$("$objdump" -p "$dll")
case $(sed -n 's/.*file format //p' <<<"$dump" | head -n 1) in
  pei-i386) stdcall=1 ;;
  pei-x86-64) stdcall=0 ;;
  *) echo "$dll is not a PE image for x86 or x86-64"; exit 1 ;;
esac

needed=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort -u)
for n in $needed; do
  case ${n,,} in
    kernel32.dll|msvcrt.dll) ;;
    *) fail "unexpected run-time dependency: $n" ;;
  esac
done

name=$(awk '$1 == "Name" && NF == 3 {print $3}' <<<"$dump")
[ "$name" = ostrevan.dll ] || fail "the export directory names the DLL '$name'"

base=$(sed -n 's/^Ordinal Base[[:space:]]*//p' <<<"$dump")
address_table=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$dump")
entries=$(grep -c 'Export RVA' <<<"$address_table" || true)
forwarders=$(grep -c 'Forwarder RVA' <<<"$address_table" || true)
[ "$entries" = 8 ] && [ "$forwarders" = 0 ] ||
  fail "the export address table has $entries entries and $forwarders forwarders, not 8 functions"

# "[   i] Name" with i counted from the ordinal base, or "[   i] +base[   o] Name"
named=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        awk -v base="$base" '
          /\+base\[/ { match($0, /\+base\[ *[0-9]+\]/); o = substr($0, RSTART + 6, RLENGTH - 7) + 0; print o, $NF; next }
          /^[ \t]*\[ *[0-9]+\]/ { match($0, /\[ *[0-9]+\]/); i = substr($0, RSTART + 1, RLENGTH - 2) + 0; print i + base, $NF }' |
        sort -n)
want=$(awk '{print $1, $2}' <<<"$exports")
if [ "$named" != "$want" ]; then
  fail "exports differ from the eight (ordinal name):"
  diff <(echo "$want") <(echo "$named") || true
fi

if [ "$stdcall" = 1 ]; then
  want_imports=$(awk '{print "__imp__" $2 "@" $3}' <<<"$exports" | sort)
else
  want_imports=$(awk '{print "__imp_" $2}' <<<"$exports" | sort)
fi
imports=$("$nm" "$implib" | awk '$2 == "I" && $3 ~ /^__imp_/ {print $3}' | sort)
if [ "$imports" != "$want_imports" ]; then
  fail "the import library's symbols differ:"
  diff <(echo "$want_imports") <(echo "$imports") || true
fi

[ "$status" = 0 ] && echo "boundary ok: 8 exports with ordinals, needs: $(echo $needed)"
exit $status
