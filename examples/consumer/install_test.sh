#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a built ostrevan into a fresh prefix, then builds the C host
# against the installed files alone, once with find_package(ostrevan CONFIG)
# and once with pkg-config, and runs both builds; with the static library
# installed, also linked with it both ways.  The calculator, run from the
# prefix, finds the library by its rpath.
# Usage: install_test.sh BUILD_DIR WORK_DIR CMAKE C_COMPILER
set -eu
build=$1 work=$2 cmake=$3 cc=$4
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "FAIL: $*" >&2; exit 1; }
for header in "$here"/../../include/*; do
  [ -e "$prefix/include/$(basename "$header")" ] || fail "include/$(basename "$header") not installed"
done

# The versioned library and its two links, with the SONAME hosts record.
library=$(find "$prefix" -name 'libostrevan.so.58.*' -type f)
[ -n "$library" ] || fail "no libostrevan.so.58.* installed"
libdir=$(dirname "$library")
[ "$(readlink "$libdir/libostrevan.so")" = libostrevan.so.58 ] || fail "libostrevan.so does not link to libostrevan.so.58"
[ "$(readlink "$libdir/libostrevan.so.58")" = "$(basename "$library")" ] || fail "libostrevan.so.58 does not link to $library"
readelf -d "$library" | grep -q 'SONAME.*\[libostrevan\.so\.58\]' || fail "SONAME is not libostrevan.so.58"

# find_package(ostrevan CONFIG) and the target ostrevan::ostrevan.
"$cmake" -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" >"$work/cmake.log"
"$cmake" --build "$work/cmake" >>"$work/cmake.log"
readelf -d "$work/cmake/c_host" | grep -q 'NEEDED.*\[libostrevan\.so\.58\]' || fail "the CMake build does not need libostrevan.so.58"
"$work/cmake/c_host" | diff -u "$here/c_host.expected" - || fail "CMake-built host: wrong output"

# pkg-config, from wherever the .pc file went.
pcdir=$(dirname "$(find "$prefix" -name ostrevan.pc)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs ostrevan)
[ "$(PKG_CONFIG_PATH=$pcdir pkg-config --modversion ostrevan)" = 58.0.0 ] || fail "pkg-config version"
# shellcheck disable=SC2086
"$cc" -o "$work/c_host_pc" "$here/../c_host.c" $flags
LD_LIBRARY_PATH=$libdir "$work/c_host_pc" | diff -u "$here/c_host.expected" - || fail "pkg-config-built host: wrong output"

# The licence, the calculator with its man page, when the build has them.
[ -n "$(find "$prefix/share/doc" -name LICENSE)" ] || fail "no LICENSE in share/doc"
if [ -f "$build/examples/ostrevan-calc" ]; then
  [ -f "$prefix/share/man/man1/ostrevan-calc.1" ] || fail "no man page for ostrevan-calc"
  [ "$(env -u LD_LIBRARY_PATH "$prefix/bin/ostrevan-calc" '2^64 - 1')" = 18446744073709551615 ] ||
    fail "the installed ostrevan-calc does not run"
fi

# The static library, when installed: no libostrevan.so needed at run time.
if [ -f "$libdir/libostrevan.a" ]; then
  [ -f "$work/cmake/c_host_static" ] || fail "no ostrevan::ostrevan_static target for the static library"
  if readelf -d "$work/cmake/c_host_static" | grep -q 'NEEDED.*libostrevan'; then
    fail "the host linked with ostrevan::ostrevan_static needs libostrevan.so"
  fi
  "$work/cmake/c_host_static" | diff -u "$here/c_host.expected" - || fail "statically linked host: wrong output"
  static_flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --static --libs ostrevan)
  case " $static_flags " in *" -lm "*) ;; *) fail "pkg-config --static does not add -lm" ;; esac
fi

echo "installed, built with find_package and with pkg-config, and ran: all agree"
