#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every build and runs every test: Linux x86-64, x86-64 with the
# portable rows in place of the BMI2/ADX ones, and i386 (kernel, host,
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
for build in x86_64 x86_64-portable i386; do
  dir=build/$build
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$build" = x86_64-portable ] && args+=(-DOSTREVAN_X86_64_ADX=OFF)
  [ "$build" = i386 ] && args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake)
  echo "=== $build: configure and build"
  cmake -S . -B "$dir" "${args[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $build: tests"
  mkdir -p build/reliability
  rm -f "build/reliability/differential-$build.txt"
  (cd "$dir" && OSTREVAN_DIFF_REPORT="$root/build/reliability/differential-$build.txt" \
     ctest -j"$jobs" --output-on-failure --timeout 900) || status=1
done
echo "=== windows"
scripts/test-windows.sh build || status=1
echo "=== reliability"
scripts/test-reliability.sh || status=1
[ -z "$stale_report" ] || echo "=== FAILED: $stale_report; commit the docs/reliability.md this run wrote"
exit $status
