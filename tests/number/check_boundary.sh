#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's boundary: exactly the eight exports, and nothing needed at run
# time but libc and libm (no C++ runtime, no libgcc_s).
set -euo pipefail
lib=$1
expected="BigNumberAlloc
BigNumberFromDblIntLimb
BigNumberFromDblLimb
BigNumberFromIntLimb
BigNumberFromLimb
BigNumberFromPByte
BigNumberFromPChar
GetOstrevanVersion"
exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort)
if [ "$exports" != "$expected" ]; then
  echo "exports differ from the eight:"; diff <(echo "$expected") <(echo "$exports") || true; exit 1
fi
needed=$(readelf -d "$lib" | awk '/NEEDED/ {gsub(/[\[\]]/, "", $5); print $5}' | sort)
for n in $needed; do
  case "$n" in
    libc.so.*|libm.so.*) ;;
    *) echo "unexpected run-time dependency: $n"; exit 1 ;;
  esac
done
soname=$(readelf -d "$lib" | awk '/SONAME/ {gsub(/[\[\]]/, "", $5); print $5}')
[ "$soname" = "libostrevan.so.58" ] || { echo "SONAME is '$soname'"; exit 1; }
# every symbol it takes from outside comes from the C library
foreign=$(nm -D --undefined-only "$lib" | awk '$1 == "U" {print $2}' | grep -v -E '@GLIBC_' || true)
if [ -n "$foreign" ]; then
  echo "symbols taken from outside the C library:"; echo "$foreign"; exit 1
fi
echo "boundary ok: 8 exports, needs: $(echo $needed)"
