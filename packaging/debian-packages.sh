#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (libostrevan58, libostrevan-dev, ostrevan-calc)
# with CPack, shows and checks them with dpkg-deb, unpacks them into a
# throwaway root (never the machine's own), builds the C host against the
# unpacked development files with pkg-config and with CMake and runs it and
# the calculator from there, and runs lintian on them when it is installed:
# no errors allowed.
# Usage: packaging/debian-packages.sh [build-dir]   (default build/packages)
# Leaves the .deb files in <build-dir>.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
dir=$(realpath -m "${1:-build/packages}")
jobs=${OSTREVAN_JOBS:-$(nproc)}
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DOSTREVAN_TESTS=OFF \
      -DOSTREVAN_STATIC=ON -DOSTREVAN_DEBIAN_PACKAGES=ON >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$jobs" >/dev/null
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log"; exit 1; }

version=$(sed -n 's/^project(ostrevan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
arch=$(dpkg --print-architecture)
lib=$dir/libostrevan${major}_${version}_$arch.deb
dev=$dir/libostrevan-dev_${version}_$arch.deb
calc=$dir/ostrevan-calc_${version}_$arch.deb
for deb in "$lib" "$dev" "$calc"; do
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb"); it made: $(ls "$dir"/*.deb 2>/dev/null)"
  echo "=== $(basename "$deb")"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
done

# What each package must hold, and nothing of another's.
contents() { dpkg-deb --contents "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
has() { contents "$1" | grep -qE "$2" || fail "$(basename "$1") has no file matching $2"; }
lacks() { ! contents "$1" | grep -qE "$2" || fail "$(basename "$1") holds $2"; }
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
has "$lib" "^$libdir/libostrevan\.so\.$major\.[0-9.]*$"
has "$lib" "^$libdir/libostrevan\.so\.$major$"
has "$lib" "^/usr/share/doc/libostrevan$major/copyright$"
lacks "$lib" "\.h$|\.a$|libostrevan\.so$|/bin/"
has "$dev" "^/usr/include/ostrevan\.h$"
has "$dev" "^/usr/include/ostrevan\.hpp$"
has "$dev" "^$libdir/libostrevan\.a$"
has "$dev" "^$libdir/libostrevan\.so$"
has "$dev" "^$libdir/pkgconfig/ostrevan\.pc$"
has "$dev" "^$libdir/cmake/ostrevan/ostrevanConfig\.cmake$"
lacks "$dev" "libostrevan\.so\.$major"
has "$calc" "^/usr/bin/ostrevan-calc$"
has "$calc" "^/usr/share/man/man1/ostrevan-calc\.1\.gz$"
dpkg-deb --ctrl-tarfile "$lib" | tar -t | grep -q shlibs || fail "libostrevan$major has no shlibs file"
dpkg-deb -f "$dev" Depends | grep -q "libostrevan$major (= $version)" ||
  fail "libostrevan-dev does not depend on libostrevan$major (= $version)"
dpkg-deb -f "$calc" Depends | grep -q "libostrevan$major" || fail "ostrevan-calc does not depend on libostrevan$major"

# Unpacked into a throwaway root: a host built against it, and run from it.
root=$dir/root
rm -rf "$root" "$dir/consumer"
for deb in "$lib" "$dev" "$calc"; do dpkg-deb -x "$deb" "$root"; done
export LD_LIBRARY_PATH=$root$libdir
flags=$(PKG_CONFIG_PATH=$root$libdir/pkgconfig pkg-config --cflags --libs ostrevan)
case "$flags" in *"$root"*) ;; *) fail "the unpacked pkg-config file does not point into its root: $flags" ;; esac
# shellcheck disable=SC2086
cc -o "$dir/c_host" examples/c_host.c $flags
"$dir/c_host" | diff -u examples/consumer/c_host.expected - || fail "host built with pkg-config: wrong output"
cmake -S examples/consumer -B "$dir/consumer" -DCMAKE_PREFIX_PATH="$root/usr" >"$dir/consumer.log" 2>&1 ||
  { cat "$dir/consumer.log"; fail "find_package(ostrevan) in the unpacked root"; }
cmake --build "$dir/consumer" >>"$dir/consumer.log" 2>&1 || { cat "$dir/consumer.log"; fail "consumer build"; }
"$dir/consumer/c_host" | diff -u examples/consumer/c_host.expected - || fail "host built with CMake: wrong output"
"$dir/consumer/c_host_static" | diff -u examples/consumer/c_host.expected - || fail "static host: wrong output"
[ "$("$root/usr/bin/ostrevan-calc" '2^100')" = 1267650600228229401496703205376 ] || fail "the unpacked calculator"
unset LD_LIBRARY_PATH

if command -v lintian >/dev/null; then
  echo "=== lintian"
  lintian --tag-display-limit 0 "$lib" "$dev" "$calc" | tee "$dir/lintian.log" || true
  ! grep -q '^E:' "$dir/lintian.log" || fail "lintian reports errors"
else
  echo "lintian is not installed: the packages are not checked by it"
fi
echo "Debian packages built, checked and used from $root: $(cd "$dir" && ls ./*.deb | tr '\n' ' ')"
