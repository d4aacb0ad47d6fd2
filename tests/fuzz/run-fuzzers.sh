#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each for a fixed time, all at once,
# starting from its committed seed corpus.  A crash, a leak, a sanitizer
# report or a mismatch with the oracle fails the run.
#
# Then, unless FUZZ_COVERAGE=0, the line coverage that the fuzzing reached:
# the library and the targets built again with clang's source-based coverage
# (no sanitizers), each target replaying its seeds and the inputs this run
# kept, and llvm-cov's line figures for each file of src/limbs, over all the
# targets and for large_kernels alone, in <output>/coverage/limbs.txt
# (file, lines, lines covered by all, lines covered by large_kernels).
#
# Usage: tests/fuzz/run-fuzzers.sh [output directory, default build/fuzz]
# Environment: FUZZ_SECONDS (per target, default 60), FUZZ_TARGETS (default
# all four), CLANGXX (default clang++-14), FUZZ_BUILD_JOBS (default nproc),
# FUZZ_COVERAGE (default 1).
# Each target's log is <output>/<target>.log; inputs that failed are kept as
# <output>/artifacts/<target>-crash-*, to be replayed with
#   <output>/<target> <file>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"text_reader byte_reader method_calls large_kernels"}
cxx=${CLANGXX:-clang++-14}
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
mkdir -p "$out/obj" "$out/artifacts"

# The library's code keeps its own flags; only the sanitizers and the
# fuzzer's coverage instrumentation are added.
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
library_flags=(-std=c++20 -O1 -g "${sanitizers[@]}" -fsanitize=fuzzer-no-link
               -fno-exceptions -fno-rtti -fno-threadsafe-statics -DOSTREVAN_BUILDING_LIBRARY
               -I"$root/include" -I"$root/src")
compile_library() {  # compile_library OBJECT-DIRECTORY FLAGS...: fills the array `objects`
  local dir=$1 source
  shift
  objects=()
  for source in "$root"/src/*/*.cpp; do
    objects+=("$dir/$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o")
  done
  printf '%s\n' "$root"/src/*/*.cpp | xargs -P "$jobs" -I{} sh -c '
    source="$1"; shift; dir="$1"; shift
    object="$dir/$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o"
    exec "$@" -c "$source" -o "$object"' sh {} "$dir" "$cxx" "$@"
}
echo "fuzz: compiling the library with $cxx"
compile_library "$out/obj" "${library_flags[@]}"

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
  # the long operands' blocks would fill a large quarantine within seconds
  options=$ASAN_OPTIONS
  [ "$target" = large_kernels ] && options+=":quarantine_size_mb=64:allocator_release_to_os_interval_ms=500"
  ASAN_OPTIONS=$options "$out/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=2048 \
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

coverage() {
  local cov=$out/coverage target
  rm -rf "$cov"
  mkdir -p "$cov/obj" "$cov/profiles"
  local flags=(-std=c++20 -O1 -g -fprofile-instr-generate -fcoverage-mapping)
  echo "fuzz: coverage build"
  compile_library "$cov/obj" "${flags[@]}" -fno-exceptions -fno-rtti -fno-threadsafe-statics \
    -DOSTREVAN_BUILDING_LIBRARY -I"$root/include" -I"$root/src" || return 1
  local binaries=()
  for target in $targets; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer -I"$root/include" -I"$root/src" "$root/tests/fuzz/${target}_fuzz.cpp" \
      "${objects[@]}" -lgmp -o "$cov/$target" || return 1
    binaries+=("$cov/$target")
  done
  for target in $targets; do  # -runs=0: each input of the corpora once, no fuzzing
    LLVM_PROFILE_FILE="$cov/profiles/$target-%p.profraw" "$cov/$target" -runs=0 -timeout=60 -rss_limit_mb=4096 \
      "$out/corpus/$target" "$root/tests/fuzz/corpus/$target" >"$cov/$target.log" 2>&1 || return 1
  done
  local profdata=llvm-profdata-14 llvmcov=llvm-cov-14 objects_args=() b
  for b in "${binaries[@]:1}"; do objects_args+=("-object=$b"); done
  "$profdata" merge -sparse "$cov"/profiles/*.profraw -o "$cov/all.profdata" || return 1
  "$llvmcov" report "${binaries[0]}" "${objects_args[@]}" -instr-profile="$cov/all.profdata" \
    "$root"/src/limbs/*.cpp >"$cov/all.txt" || return 1
  : >"$cov/large_kernels.txt"
  if [ -f "$cov/large_kernels" ]; then
    "$profdata" merge -sparse "$cov"/profiles/large_kernels-*.profraw -o "$cov/large_kernels.profdata" &&
      "$llvmcov" report "$cov/large_kernels" -instr-profile="$cov/large_kernels.profdata" \
        "$root"/src/limbs/*.cpp >"$cov/large_kernels.txt" || return 1
  fi
  # the line columns of llvm-cov's report: Lines, Missed Lines, Cover
  awk 'FNR == NR { if ($1 ~ /\.(cpp|h)$/) large[$1] = $(NF - 5) - $(NF - 4); next }
       $1 ~ /\.(cpp|h)$/ { n = split($1, p, "/"); printf "%s %d %d %d\n", p[n], $(NF - 5), $(NF - 5) - $(NF - 4), large[$1] }' \
    "$cov/large_kernels.txt" "$cov/all.txt" >"$cov/limbs.txt"
  echo "fuzz: line coverage of src/limbs written to $cov/limbs.txt"
}
if [ "${FUZZ_COVERAGE:-1}" = 1 ]; then
  coverage || { echo "fuzz: the coverage replay FAILED"; status=1; }
fi
exit $status
