#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every build and runs every test: Linux x86-64, its tests again with
# the portable rows forced in place of the BMI2/ADX ones, and i386 (kernel, host,
# differential and example tests), the two Windows DLLs under Wine, and the
# reliability run (sanitizers, valgrind, fuzzing, allocation-failure injection).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh test
jobs=$(nproc)
status=0
# docs/reliability.md must name the src/ tree it measured.  A report of
# another tree fails the run, checked here before the reliability stage
# writes a fresh one (commit that one); the other stages still run.
src_tree=$(scripts/source-tree-hash.sh)
report_tree=$(grep -oE 'src/. tree .[0-9a-f]{40}' docs/reliability.md 2>/dev/null | grep -oE '[0-9a-f]{40}' | head -1 || true)
stale_report=""
if [ "$report_tree" != "$src_tree" ]; then
  stale_report="docs/reliability.md measured src/ tree ${report_tree:-(none named)}, but src/ is now $src_tree"
  echo "=== FAILED: $stale_report"
  status=1
fi
echo "=== licence lines"
# Every tracked file but data, documents and the licence itself names its
# licence in its first lines.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  unlabelled=$(git ls-files | grep -vE '(^|/)(LICENSE|\.gitignore)$|\.(md|png|tsv|expected)$|^tests/fuzz/corpus/' |
    while read -r file; do head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"; done)
  [ -z "$unlabelled" ] || { echo "no SPDX-License-Identifier line in:"; echo "$unlabelled"; status=1; }
fi
# x86_64-portable runs the x86_64 build's tests again with the portable rows
# forced at load, so that both copies the library chooses from are tested.
for build in x86_64 x86_64-portable i386; do
  dir=build/$build
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  cpu=
  [ "$build" = x86_64-portable ] && dir=build/x86_64 cpu=portable
  [ "$build" = x86_64 ] && args+=(-DOSTREVAN_STATIC=ON)
  [ "$build" = i386 ] && args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake)
  if [ "$build" != x86_64-portable ]; then
    echo "=== $build: configure and build"
    # the CMake files stay clean: no uninitialized variable, no policy
    # warning (from a fresh cache, so that the options given are all used)
    mkdir -p "$dir"
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" "${args[@]}" --warn-uninitialized >"$dir/configure.log" 2>&1 ||
      { cat "$dir/configure.log"; exit 1; }
    if grep -q "^CMake [A-Za-z ]*Warning" "$dir/configure.log"; then
      cat "$dir/configure.log"
      echo "the configuration of $build warns"
      status=1
    fi
    cmake --build "$dir" -j"$jobs"
  fi
  echo "=== $build: tests"
  mkdir -p build/reliability
  rm -f "build/reliability/differential-$build.txt"
  (cd "$dir" && OSTREVAN_CPU=$cpu OSTREVAN_DIFF_REPORT="$root/build/reliability/differential-$build.txt" \
     ctest -j"$jobs" --output-on-failure --timeout 900) || status=1
done
echo "=== x86_64 with clang and lld: build and tests"
clang_args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
cmake -S . -B build/x86_64-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo "${clang_args[@]}" >/dev/null
cmake --build build/x86_64-clang -j"$jobs"
(cd build/x86_64-clang && ctest -j"$jobs" --output-on-failure --timeout 900) || status=1
echo "=== Debian packages"
packaging/debian-packages.sh build/packages || status=1
echo "=== windows"
scripts/test-windows.sh build || status=1
echo "=== reliability"
scripts/test-reliability.sh || status=1
[ -z "$stale_report" ] || echo "=== FAILED: $stale_report; commit the docs/reliability.md this run wrote"
exit $status
