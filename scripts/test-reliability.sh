#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reliability run: every check that goes beyond the plain test builds.
#   asan      ASan+UBSan build (gcc) of the library and every test; the host,
#             kernel, differential and concurrency tests under ctest, then the
#             allocation-failure test (a test-only library without its heap).
#   fuzz      the four libFuzzer targets (clang), each for FUZZ_SECONDS, then
#             the line coverage their inputs reach in src/limbs.
#   valgrind  memcheck over every host test executable of the plain build:
#             zero errors and zero definite or indirect leaks.
#   tsan      ThreadSanitizer build of the shared-number concurrency tests.
#   fallback  release build with the failing heap: the long methods' times
#             with their scratch refused beside the normal ones, as a
#             markdown table in fallback-times.md (about a minute).
#   report    docs/reliability.md from the logs of the stages above.
# Every stage runs even when an earlier one fails; the script exits non-zero
# if any failed.  Builds go to build/asan, build/fuzz, build/tsan and the plain
# build; logs to build/reliability/.
#
# Environment:
#   FUZZ_SECONDS               seconds per fuzz target (default 60)
#   RELIABILITY_STAGES         stages to run (default "asan fuzz valgrind tsan fallback report")
#   RELIABILITY_PLAIN_BUILD    the plain build valgrind runs (default build/x86_64,
#                              the directory scripts/test-all.sh builds; reused if built)
#   RELIABILITY_VALGRIND_DIFF_OPS   differential budget under valgrind (default 20000;
#                              the ASan build runs the suite's full default budget)
#   RELIABILITY_VALGRIND_EXCLUDE    gtest filter of tests too slow for valgrind, see below
#   RELIABILITY_JOBS           parallel jobs (default nproc)
#   RELIABILITY_BUILD_ROOT     where the builds and logs go (default build)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
broot=${RELIABILITY_BUILD_ROOT:-build}
case $broot in /*) ;; *) broot=$root/$broot ;; esac
logs=$broot/reliability
jobs=${RELIABILITY_JOBS:-$(nproc)}
stages=${RELIABILITY_STAGES:-"asan fuzz valgrind tsan fallback report"}
export FUZZ_SECONDS=${FUZZ_SECONDS:-60}
plain=${RELIABILITY_PLAIN_BUILD:-$broot/x86_64}
case $plain in /*) ;; *) plain=$root/$plain ;; esac
valgrind_ops=${RELIABILITY_VALGRIND_DIFF_OPS:-20000}
# Under valgrind these take minutes each and add nothing the rest does not
# cover: the million-limb product, and the random long-division check with
# its thousands-of-limbs operands (the differential suite's division runs).
valgrind_exclude=${RELIABILITY_VALGRIND_EXCLUDE:-"MulLarge.MillionLimb*:DivMod.MatchesGmpOnRandomOperands"}

mkdir -p "$logs"
: >"$logs/stages.txt"
scripts/source-tree-hash.sh >"$logs/source-tree.txt"  # the source this run measures, named in the report
failed=0
started=$(date +%s)

stage() {  # stage NAME COMMAND...: runs one stage, records its status and time
  local name=$1 t0 status
  shift
  t0=$(date +%s)
  echo "=== reliability: $name"
  "$@"
  status=$?
  echo "$name $status $(($(date +%s) - t0))" >>"$logs/stages.txt"
  if [ $status -ne 0 ]; then
    echo "=== reliability: $name FAILED (status $status)"
    failed=1
  fi
}

install_tools() {
  scripts/install-deps.sh test || return 1
  local missing=()
  command -v clang++-14 >/dev/null || missing+=(clang-14)
  ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
  command -v valgrind >/dev/null || missing+=(valgrind)
  command -v llvm-cov-14 >/dev/null || missing+=(llvm-14)
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    # one update: none if install-deps.sh has just made one
    if [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -60 2>/dev/null | head -1)" ]; then
      $sudo_cmd apt-get update || return 1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
  fi
}

# Builds on past a target that fails (with make), so that one broken test
# does not keep every other check from running; the failure still counts.
build_all() {  # build_all DIR [TARGET]
  local keep_going=()
  grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles' "$1/CMakeCache.txt" 2>/dev/null && keep_going=(-- -k)
  cmake --build "$1" -j"$jobs" ${2:+--target "$2"} "${keep_going[@]}"
}

run_asan() {
  local dir=$broot/asan status=0
  rm -f "$logs"/differential-asan.txt
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_SANITIZE=address,undefined \
        -DOSTREVAN_FAULT_INJECTION=ON >"$logs/asan-build.log" 2>&1 || { tail -30 "$logs/asan-build.log"; return 1; }
  if ! build_all $dir >>"$logs/asan-build.log" 2>&1; then
    grep -E 'error|Error [0-9]' "$logs/asan-build.log" | head -20
    status=1
  fi
  (cd $dir && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     OSTREVAN_DIFF_REPORT="$logs/differential-asan.txt" \
     ctest -j"$jobs" -E '^fault/' --output-on-failure --timeout 1200) >"$logs/asan-ctest.log" 2>&1 || status=1
  tail -5 "$logs/asan-ctest.log"
  # Run whole, so that its closing line gives the figures of every case.
  ASAN_OPTIONS=detect_leaks=1 $dir/tests/fault_allocation_failure_test >"$logs/fault.log" 2>&1 || status=1
  grep -E "fault injection:|PASSED|FAILED" "$logs/fault.log" | tail -3
  return $status
}

run_fuzz() {
  local status=0
  rm -f "$broot"/fuzz/*.log "$logs"/fuzz-*.log "$logs"/fuzz-coverage-limbs.txt
  tests/fuzz/run-fuzzers.sh "$broot/fuzz" >"$logs/fuzz.log" 2>&1 || status=1
  for target in text_reader byte_reader method_calls large_kernels; do
    [ -f "$broot/fuzz/$target.log" ] && cp "$broot/fuzz/$target.log" "$logs/fuzz-$target.log"
  done
  [ -f "$broot/fuzz/coverage/limbs.txt" ] && cp "$broot/fuzz/coverage/limbs.txt" "$logs/fuzz-coverage-limbs.txt"
  grep "^fuzz:" "$logs/fuzz.log" | tail -6
  [ $status -eq 0 ] || tail -60 "$logs/fuzz.log"
  return $status
}

# The host tests: every test executable but the kernel-level ones (limbs/,
# *_internal_test) and the allocation-failure test, which links the library's
# objects with a heap of its own.
host_tests() {
  ls "$1"/tests | grep '_test$' | grep -vE '^limbs_|_internal_test$|^fault_'
}

run_valgrind() {
  local status=0
  cmake -S . -B "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/valgrind-build.log" 2>&1 ||
    { tail -30 "$logs/valgrind-build.log"; return 1; }
  if ! build_all "$plain" >>"$logs/valgrind-build.log" 2>&1; then
    grep -E 'error|Error [0-9]' "$logs/valgrind-build.log" | head -20
    status=1
  fi
  rm -rf "$logs/valgrind"
  mkdir -p "$logs/valgrind"
  rm -f "$logs/differential-valgrind.txt"
  echo "$valgrind_ops" >"$logs/valgrind-budget.txt"
  echo "$valgrind_exclude" >"$logs/valgrind-exclude.txt"
  host_tests "$plain" | OSTREVAN_DIFF_OPS=$valgrind_ops OSTREVAN_DIFF_REPORT="$logs/differential-valgrind.txt" \
    GTEST_FILTER="-$valgrind_exclude" xargs -P "$jobs" -I{} sh -c '
      valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
               --show-leak-kinds=definite,indirect "$1/tests/{}" >"$2/valgrind/{}.log" 2>&1
      echo "{} $?"' sh "$plain" "$logs" | sort >"$logs/valgrind-status.txt"
  local bad
  bad=$(awk '$2 != 0' "$logs/valgrind-status.txt")
  echo "valgrind: $(wc -l <"$logs/valgrind-status.txt") host test executables, $(echo -n "$bad" | grep -c .) failed"
  if [ -n "$bad" ]; then
    echo "$bad"
    return 1
  fi
  return $status
}

run_tsan() {
  local dir=$broot/tsan
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_SANITIZE=thread >"$logs/tsan-build.log" 2>&1 &&
    build_all $dir concurrency_shared_numbers_test >>"$logs/tsan-build.log" 2>&1 ||
    { tail -30 "$logs/tsan-build.log"; return 1; }
  build_all $dir cpp_shared_integer_test >>"$logs/tsan-build.log" 2>&1 || { tail -30 "$logs/tsan-build.log"; return 1; }
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" $dir/tests/concurrency_shared_numbers_test >"$logs/tsan.log" 2>&1
  local status=$?
  # the C++ interface's Integers shared by sixteen threads
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" $dir/tests/cpp_shared_integer_test >>"$logs/tsan.log" 2>&1 || status=$?
  tail -3 "$logs/tsan.log"
  return $status
}

run_fallback() {
  local dir=$broot/fallback
  cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_FAULT_INJECTION=ON >"$logs/fallback-build.log" 2>&1 &&
    build_all $dir fault_fallback_times >>"$logs/fallback-build.log" 2>&1 ||
    { tail -30 "$logs/fallback-build.log"; return 1; }
  $dir/tests/fault_fallback_times "$logs/fallback-times.md" && cat "$logs/fallback-times.md"
}

run_report() {
  scripts/reliability-report.sh "$logs" >docs/reliability.md && echo "docs/reliability.md written"
}

stage install install_tools
for s in $stages; do
  case $s in
    asan) stage asan run_asan ;;
    fuzz) stage fuzz run_fuzz ;;
    valgrind) stage valgrind run_valgrind ;;
    tsan) stage tsan run_tsan ;;
    fallback) stage fallback run_fallback ;;
    report)
      echo "total $failed $(($(date +%s) - started))" >>"$logs/stages.txt"
      stage report run_report ;;
    *) echo "unknown stage $s"; failed=1 ;;
  esac
done
echo "=== reliability: $( [ $failed -eq 0 ] && echo passed || echo FAILED ) in $(($(date +%s) - started)) s"
exit $failed
