#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes docs/reliability.md (to standard output) from the logs that
# scripts/test-reliability.sh leaves in a log directory.  Every figure comes
# from those logs; nothing here is typed in by hand.
# Usage: scripts/reliability-report.sh [log directory, default build/reliability] >docs/reliability.md
# Differential reports of other builds (files differential-<build>.txt in the
# log directory, written through OSTREVAN_DIFF_REPORT) are taken in as well.
set -u
cd "$(dirname "$0")/.."
logs=${1:-build/reliability}
[ -d "$logs" ] || { echo "no log directory $logs" >&2; exit 1; }

count() {  # count PATTERN FILES...: matching lines over the files that exist
  local pattern=$1
  shift
  local n=0 f
  for f in "$@"; do
    [ -f "$f" ] && n=$((n + $(grep -cE -- "$pattern" "$f" || true)))
  done
  echo $n
}
stage_of() { awk -v s="$1" '$1 == s { print ($2 == 0 ? "passed" : "FAILED") " in " $3 " s" }' "$logs/stages.txt" 2>/dev/null; }
thousands() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }

commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git status --porcelain -- src include tests 2>/dev/null | grep -c . || true)
run_date=$(date -u -r "$logs/stages.txt" "+%Y-%m-%d %H:%M UTC" 2>/dev/null || date -u "+%Y-%m-%d %H:%M UTC")
total=$(awk '$1 == "total" { print $3 }' "$logs/stages.txt" 2>/dev/null)

cat <<'EOF'
# Reliability

How the library is checked beyond its unit tests, and what the last run of
those checks found.  This file is written by `scripts/reliability-report.sh`
from the logs of `scripts/test-reliability.sh`; run that script to bring the
figures up to date rather than editing them here.

## What is checked, and how

**Differential testing** (`tests/differential/`).  Every callable slot of the
method table and every constructor is driven with structured random operands:
random lengths, long runs of zero and all-ones limbs, powers of two and their
neighbours, top limbs of 1 and 0xFFFFFFFF, both signs, the shared constants
and the same object on both sides.  Each call is compared with a model built
on GMP (value, sign, result code), and the object rules are checked on every
call: which object lands in which slot, every reference count, the old
occupants of the slots, and the invariants of every number handed out.  The
seed comes from `OSTREVAN_SEED` (fixed default) and a failure prints the seed
and the operands in hexadecimal; `OSTREVAN_DIFF_OPS` sets the budget.

**Fuzzing** (`tests/fuzz/`).  Four libFuzzer targets, built with clang under
AddressSanitizer and UndefinedBehaviorSanitizer with the library's sources
compiled in, each run for a fixed time from a committed seed corpus:
- `text_reader`: `BigNumberFromPChar` on any characters of width 1, 2 or 4 (or
  a width it must refuse), any count and any flags, including flag words whose
  bytes above the lowest are set.  A reference reader gives the code or the
  value; every number read is written back with `ToDec`, `ToHex` (both forms)
  and `ToPByte`, each output checked character for character, its buffer
  protocol checked (size query, exact buffer, one too small, negative
  capacity), and read back.
- `byte_reader`: `BigNumberFromPByte` on any bytes, longer-than-shortest
  strings included; the value must match and `ToPByte` must give the shortest
  form, which reads back.
- `method_calls`: the input is a program of method calls on a pool of six
  numbers, results going into pool slots that may hold the call's own
  operands.  GMP says what each call must give; after each call every number
  of the pool must still equal its model and every reference count must equal
  the number of pool slots that hold the number.  The results of a division
  or of `EGcd` may share one slot, which must end with the result stored
  there last.
- `large_kernels`: the long-operand algorithms against GMP.  Each step names
  an operation (product, square, division with remainder, square root, the
  writers with their read-backs, the decimal reader, gcd with extended gcd
  and modular inverse) and its operands' lengths, drawn from tables of
  lengths on both sides of every threshold where the library changes
  algorithm (Karatsuba, Toom-3, Toom-4, the transform product, the recursive
  and the Newton division, the recursive root, the divide-and-conquer
  decimal writer and reader, the half-gcd and its recursion), and their limbs:
  all ones, zeros under a top limb, a few single bits, runs of zeros, ones
  and random limbs, or random limbs.
Inputs are handed to the library in exactly sized heap blocks, so a read or
write past their end is an AddressSanitizer report; leaks are caught by
LeakSanitizer on every input.

What each fuzzer leaves to the other checks:
- `text_reader` and `byte_reader` run the readers and writers only, on
  inputs of at most 2048 bytes: no arithmetic, and decimal texts too short
  for more than the first split of the divide-and-conquer reader.
- `method_calls` keeps its numbers to a few hundred limbs (products of
  operands up to 128 limbs in all, the writers up to 64 limbs, the
  number-theoretic methods up to 24 limbs): no product past Karatsuba, no
  recursive or Newton division, no divide-and-conquer decimal reader; the
  modular power's exponents have at most two limbs.
- `large_kernels` checks values and the validity of each result, not the
  object rules (slots, counts, identities: the other targets and the
  differential suite do), and of `EGcd` only the Bezout identity, not which
  cofactors come out (the kernel tests compare them with the word walk's);
  it runs products, squares, `DivMod`/`DivModU`, `Sqrt`, the writers, the
  decimal reader, `Gcd`, `EGcd` and `ModInverse` only, not `Pow`, `ModPow` or
  the word methods; its lengths come from its tables (up to 24000-limb
  factors, 40000-limb radicands, 32769-limb divisors, 150000 digits,
  5000-limb gcd operands), not from between them.
- None of them refuses memory (the allocation-failure test does), runs
  threads, or runs the BMI2/ADX product rows of the default x86-64 build:
  the fuzz builds compile the portable C++ rows, and only for x86-64, so the
  32-bit build and the Windows DLLs are checked by their test suites alone.

**Allocation failure** (`tests/fault/`).  A test-only build links the library's
objects without its heap and with a heap that can fail the k-th allocation.
For every producing method and constructor, with operands that reach every
allocation (the normalised copies of long division, the loop of extended
Euclid, the reductions of the modular power, the square root's scratch block,
the decimal writer's working copy), the call is repeated with allocation k
failing for every k until it succeeds.  Each failed call must return
`E_OUTOFMEMORY` with every result slot, old occupant, operand, count and
out-parameter as it was and no block leaked.  Where the library has another
way that needs no memory (a product, a division or a root without its scratch
block) the call may instead succeed, and must then produce exactly what a
clean call does, as must the call that succeeds at the end.  Every case runs
with unrelated numbers in its result slots and again with the receiver in
each slot.  Calls that need no memory are checked to take none.  The
production library keeps no such hook.

**Sanitizers and memory checking.**  The library and every test are built with
AddressSanitizer and UndefinedBehaviorSanitizer (gcc) and the host, kernel,
differential and concurrency tests run there; valgrind's memcheck runs every
host test executable of the plain build, with zero errors and zero definite or
indirect leaks allowed.

**Threads** (`tests/concurrency/`).  Eight threads read, compare, print and
compute from the same numbers at once, each into result slots of its own, and
must print exactly what one thread alone printed; the shared numbers' counts
must be unchanged.  The test runs in every build and under ThreadSanitizer.

## The last run

EOF

echo "Run of $run_date on commit \`$commit\`$([ "$dirty" -gt 0 ] && echo " with $dirty changed files in src/, include/ and tests/"), on a machine with $(nproc) cores; ${total:-?} s in all."
echo
# The source measured, by the git tree hash of src/ (scripts/test-all.sh
# fails when this is not the current one).
measured=$(cat "$logs/source-tree.txt" 2>/dev/null || scripts/source-tree-hash.sh)
current=$(scripts/source-tree-hash.sh)
echo "Source measured: \`src/\` tree \`$measured\` (\`git rev-parse HEAD:src\` of the commit it was measured on)$([ "$measured" != "$current" ] && echo "; src/ has changed since, so these figures are stale")."
echo
echo "| Stage | Result |"
echo "|---|---|"
for s in install asan fuzz valgrind tsan; do
  r=$(stage_of $s)
  [ -n "$r" ] && echo "| $s | $r |"
done
echo

# Differential suite, per build.
echo "**Operations compared with GMP by the differential suite**"
echo
found=0
for f in "$logs"/differential-*.txt; do
  [ -f "$f" ] || continue
  found=1
  build=$(basename "$f" .txt)
  build=${build#differential-}
  read -r ops methods seconds < <(awk '{ ops += $2; s += $3; m[$1] = 1 } END { n = 0; for (k in m) n++; printf "%d %d %.0f\n", ops, n, s }' "$f")
  case $build in
    asan) what="ASan+UBSan build, full budget" ;;
    valgrind) what="under valgrind, budget $(cat "$logs/valgrind-budget.txt" 2>/dev/null || echo reduced)" ;;
    *) what="$build build" ;;
  esac
  echo "- $what: $(thousands "$ops") operations over $methods callables ($seconds s of test time)"
done
[ $found -eq 1 ] || echo "- no differential report in this run"
echo

# Fuzzing.
echo "**Inputs fuzzed**"
echo
fuzz_total=0
for target in text_reader byte_reader method_calls large_kernels; do
  f=$logs/fuzz-$target.log
  [ -f "$f" ] || continue
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$f" | grep -oE '[0-9]+$' || echo 0)
  added=$(grep -oE 'stat::new_units_added: *[0-9]+' "$f" | grep -oE '[0-9]+$' || echo 0)
  seconds=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$f" | grep -oE '[0-9]+ second' | grep -oE '[0-9]+' || echo "?")
  crashes=$(count 'ERROR: libFuzzer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|=== mismatch' "$f")
  seeds=$(ls "tests/fuzz/corpus/$target" 2>/dev/null | wc -l)
  fuzz_total=$((fuzz_total + ${runs:-0}))
  echo "- \`$target\`: $(thousands "${runs:-0}") inputs in ${seconds} s from $seeds seeds, $added new inputs kept, $crashes failures"
done
echo "- in all: $(thousands "$fuzz_total") inputs"
echo

# Line coverage of src/limbs by the fuzzers' inputs (run-fuzzers.sh replays
# them on a coverage build).
echo "**Lines of src/limbs reached by fuzzing** (each target's seeds and the inputs its fuzzing kept, replayed once each on a coverage build)"
echo
if [ -s "$logs/fuzz-coverage-limbs.txt" ]; then
  echo "| File | Lines | All fuzzers | \`large_kernels\` |"
  echo "|---|---:|---:|---:|"
  awk '{ t += $2; a += $3; k += $4
         printf "| `%s` | %d | %d (%.0f%%) | %d (%.0f%%) |\n", $1, $2, $3, $2 ? 100 * $3 / $2 : 0, $4, $2 ? 100 * $4 / $2 : 0 }
       END { printf "| all | %d | %d (%.0f%%) | %d (%.0f%%) |\n", t, a, t ? 100 * a / t : 0, k, t ? 100 * k / t : 0 }' \
    "$logs/fuzz-coverage-limbs.txt"
else
  echo "- not measured in this run"
fi
echo

# Allocation failure.
echo "**Allocation faults injected**"
echo
if [ -f "$logs/fault.log" ]; then
  summary=$(grep -E '^fault injection:' "$logs/fault.log" | tail -1 | sed 's/^fault injection: //')
  cases=$(grep -oE '^\[==========\] [0-9]+ tests' "$logs/fault.log" | grep -oE '[0-9]+' | tail -1)
  failed_cases=$(grep -cE '^\[  FAILED  \] .*GetParam' "$logs/fault.log" || true)
  echo "- ${summary:-no summary line}; ${cases:-?} cases, $failed_cases failed"
else
  echo "- not run"
fi
echo

# Sanitizers and valgrind.
echo "**Leaks and sanitizer findings**"
echo
asan_logs=("$logs/asan-ctest.log" "$logs/fault.log")
fuzz_logs=("$logs"/fuzz-*.log)
tests_line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/asan-ctest.log" 2>/dev/null | tail -1)
echo "- ASan+UBSan build: ${tests_line:-no ctest summary}"
echo "  - AddressSanitizer reports: $(count 'ERROR: AddressSanitizer' "${asan_logs[@]}" "${fuzz_logs[@]}")"
echo "  - LeakSanitizer reports: $(count 'ERROR: LeakSanitizer' "${asan_logs[@]}" "${fuzz_logs[@]}")"
echo "  - UndefinedBehaviorSanitizer reports: $(count 'runtime error:' "${asan_logs[@]}" "${fuzz_logs[@]}")"
if [ -f "$logs/valgrind-status.txt" ]; then
  executables=$(wc -l <"$logs/valgrind-status.txt")
  bad=$(awk '$2 != 0' "$logs/valgrind-status.txt" | wc -l)
  errors=$(cat "$logs"/valgrind/*.log 2>/dev/null | grep -oE 'ERROR SUMMARY: [0-9]+' | awk '{ s += $3 } END { print s + 0 }')
  definite=$(cat "$logs"/valgrind/*.log 2>/dev/null | grep -oE 'definitely lost: [0-9,]+ bytes' | tr -d , | awk '{ s += $3 } END { print s + 0 }')
  indirect=$(cat "$logs"/valgrind/*.log 2>/dev/null | grep -oE 'indirectly lost: [0-9,]+ bytes' | tr -d , | awk '{ s += $3 } END { print s + 0 }')
  echo "- valgrind memcheck: $executables host test executables, $bad failed; $errors errors, $definite bytes definitely lost, $indirect bytes indirectly lost"
  [ -s "$logs/valgrind-exclude.txt" ] && echo "  (left out under valgrind for their time: \`$(cat "$logs/valgrind-exclude.txt")\`)"
else
  echo "- valgrind memcheck: not run"
fi
if [ -f "$logs/tsan.log" ]; then
  # one PASSED line per test executable: their sum
  passed=$(grep -oE '^\[  PASSED  \] [0-9]+' "$logs/tsan.log" | grep -oE '[0-9]+$' | awk '{ n += $1 } END { print n + 0 }')
  tsan_failed=$(grep -cE '^\[  FAILED  \] [A-Za-z]' "$logs/tsan.log")
  echo "- ThreadSanitizer: $(count 'WARNING: ThreadSanitizer' "$logs/tsan.log") reports; ${passed:-0} tests passed, $tsan_failed failed"
else
  echo "- ThreadSanitizer: not run"
fi

# Another stage of the run writes the times of the methods when their
# scratch memory is refused; it is taken in as it stands.
if [ -f "$logs/fallback-times.md" ]; then
  echo
  echo "## Time when scratch memory is refused"
  echo
  cat "$logs/fallback-times.md"
fi

cat <<'EOF'

## Running it

- Everything: `scripts/test-reliability.sh` (installs clang-14, its runtime
  libraries, llvm-14 and valgrind when missing).  `FUZZ_SECONDS` sets the time per fuzz
  target, `RELIABILITY_STAGES` picks stages (`asan fuzz valgrind tsan report`).
- A longer differential soak: `OSTREVAN_DIFF_OPS=100000000 ctest -R differential/`
  in any build directory; a failure is replayed with the `OSTREVAN_SEED` it
  prints.
- Fuzzing alone: `FUZZ_SECONDS=600 tests/fuzz/run-fuzzers.sh`; an input that
  failed is kept under `build/fuzz/artifacts/` and replayed with
  `build/fuzz/<target> <file>`.  `tests/fuzz/make-corpus.py` rewrites the seeds;
  `FUZZ_COVERAGE=0` skips the coverage replay.
- Allocation failure alone: configure with `-DOSTREVAN_FAULT_INJECTION=ON` and
  run `tests/fault_allocation_failure_test`.
- Threads alone: configure with `-DOSTREVAN_SANITIZE=thread` and run
  `tests/concurrency_shared_numbers_test`.
EOF
