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
# x86_64-portable runs the x86_64 build's tests again with the portable rows
# forced at load, so that both copies the library chooses from are tested.
for build in x86_64 x86_64-portable i386; do
  dir=build/$build
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  cpu=
  [ "$build" = x86_64-portable ] && dir=build/x86_64 cpu=portable
  [ "$build" = i386 ] && args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake)
  if [ "$build" != x86_64-portable ]; then
    echo "=== $build: configure and build"
    cmake -S . -B "$dir" "${args[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs"
  fi
  echo "=== $build: tests"
  mkdir -p build/reliability
  rm -f "build/reliability/differential-$build.txt"
  (cd "$dir" && OSTREVAN_CPU=$cpu OSTREVAN_DIFF_REPORT="$root/build/reliability/differential-$build.txt" \
     ctest -j"$jobs" --output-on-failure --timeout 900) || status=1
done
echo "=== windows"
scripts/test-windows.sh build || status=1
echo "=== reliability"
scripts/test-reliability.sh || status=1
exit $status
