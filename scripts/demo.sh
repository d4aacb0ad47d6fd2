#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and runs the demo hosts: the calculator on a few
# expressions, then the C demo that loads the library by path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target ostrevan-calc ostrevan_demo >/dev/null
calc=build/demo/examples/ostrevan-calc
echo "\$ ostrevan-calc '2^521-1' 'sqrt(10^100)' 'modpow(3, 10^20, 2^127-1)' '(2^64+1)*(2^64-1)'"
"$calc" '2^521-1' 'sqrt(10^100)' 'modpow(3, 10^20, 2^127-1)' '(2^64+1)*(2^64-1)' || true
echo
build/demo/examples/ostrevan_demo
