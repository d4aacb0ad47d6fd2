#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Python package from a copy of its source tree with pip, offline,
# and runs the example from the installed copy: once with the library beside
# the package, once with the library missing, which must fail naming every
# place it was looked for.
# Usage: install_test.sh PYTHON LIBRARY SCRATCH
set -eu
python=$1 library=$2 scratch=$3
source=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/source"
cp -R "$source/pyproject.toml" "$source/ostrevan" "$scratch/source/"
"$python" -m pip install --quiet --no-build-isolation --no-deps --no-index \
  --target "$scratch/site" "$scratch/source"
cd "$scratch"
unset OSTREVAN_LIBRARY
export PYTHONPATH="$scratch/site" PYTHONDONTWRITEBYTECODE=1
if "$python" -c 'import ostrevan' 2> missing.txt; then
  echo "the package loaded without a library (is libostrevan.so.58 installed system-wide?)"
else
  for place in OSTREVAN_LIBRARY "next to the package" "system loader path"; do
    grep -q "$place" missing.txt || { echo "the error does not name $place:"; cat missing.txt; exit 1; }
  done
fi
cp "$library" "$scratch/site/ostrevan/libostrevan.so.58"
cp "$source/example.py" "$scratch/example.py"   # run from here, not beside the source tree
"$python" "$scratch/example.py" --check > example.txt || { cat example.txt; exit 1; }
"$python" -c 'import ostrevan, sys; sys.exit(not ostrevan.__file__.startswith(sys.argv[1]))' "$scratch/site"
