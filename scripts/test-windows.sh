#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds ostrevan.dll for 32- and 64-bit Windows with Debian's mingw-w64
# cross compilers, builds the Windows tests and the whole test suite for
# both, runs them under Wine, and packs both DLLs into one zip archive.
# Installs whatever is missing first.
#
# GMP, the tests' oracle, has no mingw package in Debian: it is cross-built
# from Debian's own source package (a deb-src entry is added when none gives
# it), once, and kept under the build root.  Wine runs in a prefix of its own
# under the build root, created once (the slow first start) and then served
# by one wineserver for the whole run.
#
# Usage: scripts/test-windows.sh [build-root]      (default: build;
#        OSTREVAN_JOBS sets the parallelism, default all cores)
# Leaves: <root>/windows-i686, <root>/windows-x86_64 (the builds),
#         <root>/ostrevan-<version>-windows.zip (both DLLs, their import
#         libraries, the .def files, the headers and the licence),
#         <root>/gmp/<arch> (GMP for each target), <root>/wine-prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build}")
jobs=${OSTREVAN_JOBS:-$(nproc)}
arches=(i686 x86_64)
mkdir -p "$root"

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

# --- packages ------------------------------------------------------------
install_packages() {
  local packages=(cmake make binutils googletest m4 dpkg-dev
                  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386)
  local need_update="" missing=() p
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
    need_update=1
  fi
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if gmp_needed && ! apt-cache showsrc gmp 2>/dev/null | grep -q '^Package: gmp$'; then
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" | $sudo_cmd tee /etc/apt/sources.list.d/ostrevan-deb-src.sources >/dev/null
    need_update=1
  fi
  if [ ${#missing[@]} -gt 0 ] || [ -n "$need_update" ]; then
    $sudo_cmd apt-get update
    [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
  fi
}

# --- GMP for each target -------------------------------------------------
gmp_needed() {
  local arch
  for arch in "${arches[@]}"; do
    [ -f "$root/gmp/$arch/include/gmpxx.h" ] || return 0
  done
  return 1
}

fetch_gmp_source() {
  local dir=$root/gmp
  [ -x "$dir/source/configure" ] && return
  rm -rf "$dir/source" "$dir/download"
  mkdir -p "$dir/download"
  if ! (cd "$dir/download" && apt-get source --download-only gmp >fetch.log 2>&1 &&
        dpkg-source -x "$(ls gmp_*.dsc | tail -n 1)" "$dir/source" >>fetch.log 2>&1); then
    echo "could not fetch and unpack Debian's gmp source package; see $dir/download/fetch.log"
    exit 1
  fi
  # The source package leaves out the manual; configure still lists its
  # Makefile, so it gets one that builds nothing.
  if [ ! -f "$dir/source/doc/Makefile.in" ]; then
    mkdir -p "$dir/source/doc"
    printf 'all install install-data install-exec uninstall check installcheck clean distclean mostlyclean maintainer-clean installdirs:\n\t@:\n' \
      >"$dir/source/doc/Makefile.in"
  fi
}

build_gmp() {
  local arch=$1 prefix=$root/gmp/$1 work=$root/gmp/build-$1
  [ -f "$prefix/include/gmpxx.h" ] && return
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  if ! (cd "$work" &&
        "$root/gmp/source/configure" --host="$arch-w64-mingw32" --prefix="$prefix" \
          --enable-static --disable-shared --enable-cxx >build.log 2>&1 &&
        make -j"$(( (jobs + 1) / 2 ))" >>build.log 2>&1 && make install >>build.log 2>&1); then
    echo "GMP for $arch failed to build; the end of $work/build.log:"
    tail -n 30 "$work/build.log"
    rm -rf "$prefix"
    return 1
  fi
  rm -rf "$work"
}

# --- Wine ------------------------------------------------------------------
export WINEPREFIX=$root/wine-prefix WINEDEBUG=-all
# no Mono or Gecko installers: console programs need neither
export WINEDLLOVERRIDES="mscoree,mshtml="

start_wine_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
}

# --- main ------------------------------------------------------------------
install_packages

echo "=== Wine prefix and GMP"
start_wine_prefix &
wine_boot=$!
if gmp_needed; then
  fetch_gmp_source
  gmp_jobs=()
  for arch in "${arches[@]}"; do build_gmp "$arch" & gmp_jobs+=($!); done
  gmp_status=0
  for j in "${gmp_jobs[@]}"; do wait "$j" || gmp_status=1; done
  [ "$gmp_status" = 0 ] || { wait "$wine_boot" || true; exit 1; }
fi

status=0
for arch in "${arches[@]}"; do
  dir=$root/windows-$arch
  echo "=== windows-$arch: configure and build"
  if ! cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$arch.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DOSTREVAN_GMP_PREFIX="$root/gmp/$arch" -DOSTREVAN_WINEPREFIX="$WINEPREFIX" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"
    exit 1
  fi
  grep -F "Not built for Windows" "$dir.configure.log" || true
  keep_going=()
  [ -f "$dir/Makefile" ] && keep_going=(-- -k)
  # a test that does not build shows up as failed below, the others still run
  cmake --build "$dir" -j"$jobs" "${keep_going[@]}" || status=1
done

# --- the archive: both DLLs with their import libraries, the headers, the
# module-definition files and the licence
make_archive() {
  local version name stage arch dir sub
  version=$(sed -n 's/^project(ostrevan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  name=ostrevan-$version-windows
  stage=$root/archive/$name
  rm -rf "$root/archive" "$root/$name.zip"
  mkdir -p "$stage/include" "$stage/x86" "$stage/x64"
  cp include/ostrevan.h include/ostrevan.hpp "$stage/include/"
  cp src/ostrevan.def LICENSE "$stage/"
  for arch in "${arches[@]}"; do
    dir=$root/windows-$arch
    sub=x64
    [ "$arch" = i686 ] && sub=x86
    cp "$dir/ostrevan.dll" "$dir/libostrevan.dll.a" "$stage/$sub/" || return 1
    # the decorated stdcall names the 32-bit import library maps
    [ "$arch" = i686 ] && cp "$dir/ostrevan-stdcall.def" "$stage/$sub/"
  done
  (cd "$root/archive" && cmake -E tar cf "$root/$name.zip" --format=zip "$name") || return 1
  echo "=== $name.zip"
  (cd "$root/archive" && find "$name" -type f | sort)
}
make_archive || { echo "the Windows archive could not be made"; status=1; }

wait "$wine_boot" || { echo "wineboot failed in $WINEPREFIX"; exit 1; }
# One server for every test process; stopped when the run ends.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first start of each loader (32- and 64-bit) in a prefix is slow: take
# it here, once, rather than in the tests' discovery under a timeout.
for arch in "${arches[@]}"; do
  wine "$root/windows-$arch/tests/windows/windows_exports_test.exe" --gtest_list_tests >/dev/null 2>&1 || true
done

for arch in "${arches[@]}"; do
  echo "=== windows-$arch: tests under Wine"
  # A test process under Wine has been seen to die once, at random, when the
  # machine was loaded, and pass on every rerun: a failing test gets one more
  # run here (the Linux builds run the same code without such a retry).
  (cd "$root/windows-$arch" && ctest -j"$jobs" --output-on-failure --timeout 900 --repeat until-pass:2) || status=1
done
exit $status
