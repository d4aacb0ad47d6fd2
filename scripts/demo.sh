#!/usr/bin/env bash
# Builds the library and runs the demo host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target ostrevan_demo >/dev/null
build/demo/examples/ostrevan_demo
