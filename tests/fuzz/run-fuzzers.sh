#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each for a fixed time, all at once,
# starting from its committed seed corpus.  A crash, a leak, a sanitizer
# report or a mismatch with the oracle fails the run.
#
# Usage: tests/fuzz/run-fuzzers.sh [output directory, default build/fuzz]
# Environment: FUZZ_SECONDS (per target, default 60), FUZZ_TARGETS (default
# all three), CLANGXX (default clang++-14), FUZZ_BUILD_JOBS (default nproc).
# Each target's log is <output>/<target>.log; inputs that failed are kept as
# <output>/artifacts/<target>-crash-*, to be replayed with
#   <output>/<target> <file>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"text_reader byte_reader method_calls"}
cxx=${CLANGXX:-clang++-14}
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
mkdir -p "$out/obj" "$out/artifacts"

# The library's code keeps its own flags; only the sanitizers and the
# fuzzer's coverage instrumentation are added.
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
library_flags=(-std=c++20 -O1 -g "${sanitizers[@]}" -fsanitize=fuzzer-no-link
               -fno-exceptions -fno-rtti -fno-threadsafe-statics -DOSTREVAN_BUILDING_LIBRARY
               -I"$root/include" -I"$root/src")
echo "fuzz: compiling the library with $cxx"
objects=()
for source in "$root"/src/*/*.cpp; do
  objects+=("$out/obj/$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o")
done
printf '%s\n' "$root"/src/*/*.cpp | xargs -P "$jobs" -I{} sh -c '
  source="$1"; shift; out="$1"; shift
  object="$out/obj/$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o"
  exec "$@" -c "$source" -o "$object"' sh {} "$out" "$cxx" "${library_flags[@]}"

builds=()
for target in $targets; do
  echo "fuzz: building ${target}_fuzz"
  "$cxx" -std=c++20 -O1 -g "${sanitizers[@]}" -fsanitize=fuzzer -I"$root/include" -I"$root/src" \
    "$root/tests/fuzz/${target}_fuzz.cpp" "${objects[@]}" -lgmp -o "$out/$target" &
  builds+=($!)
done
for pid in "${builds[@]}"; do wait "$pid"; done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for target in $targets; do
  # New inputs go into a working corpus under the output directory; the
  # committed seeds are only read.
  work="$out/corpus/$target"
  mkdir -p "$work"
  echo "fuzz: running $target for ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" \
    "$work" "$root/tests/fuzz/corpus/$target" >"$out/$target.log" 2>&1 &
  pids+=($!)
done
status=0
set -- $targets
for pid in "${pids[@]}"; do
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$1.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $1 passed, $runs inputs"
  else
    echo "fuzz: $1 FAILED; the end of $out/$1.log:"
    tail -40 "$out/$1.log"
    status=1
  fi
  shift
done
exit $status
