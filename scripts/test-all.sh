#!/usr/bin/env bash
# Builds every build (Linux x86-64 and Linux i386) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)
status=0
for build in x86_64 i386; do
  dir=build/$build
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$build" = i386 ] && args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake)
  echo "=== $build: configure and build"
  cmake -S . -B "$dir" "${args[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $build: tests"
  (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 900) || status=1
done
exit $status
