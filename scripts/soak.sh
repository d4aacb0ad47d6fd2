#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long differential run against GMP: many more operations than CI's, with
# a fresh seed each time.
#
#   scripts/soak.sh [build-dir [extra cmake arguments...]]
#
# OSTREVAN_DIFF_OPS  operations for the whole suite (default 50,000,000)
# OSTREVAN_SEED      the random stream (default: a random one, printed)
# JOBS               tests run at once (default: the machine's cores)
#
# A failure prints the seed, the test and the operands; run that test again
# with the same OSTREVAN_SEED (and any budget at least as large) to replay it.
# For the 32-bit build:
#   scripts/soak.sh build/soak-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/soak}
shift || true
ops=${OSTREVAN_DIFF_OPS:-50000000}
seed=${OSTREVAN_SEED:-$(( (RANDOM << 30) ^ (RANDOM << 15) ^ RANDOM ))}
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DOSTREVAN_EXAMPLES=OFF "$@"
fi
targets=()
for source in "$root"/tests/differential/*_test.cpp; do
    targets+=("differential_$(basename "$source" .cpp)")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
echo "soak: OSTREVAN_DIFF_OPS=$ops OSTREVAN_SEED=$seed"
status=0
OSTREVAN_DIFF_OPS=$ops OSTREVAN_SEED=$seed OSTREVAN_DIFF_REPORT=$report \
    ctest --test-dir "$build" -j "$jobs" -R '^differential/' --timeout 86400 --output-on-failure || status=$?
awk -v seed="$seed" '{ n += $2; t += $3 } END { printf "soak: %d operations compared in %.1f s of test time (OSTREVAN_SEED=%s)\n", n, t, seed }' "$report"
exit $status
