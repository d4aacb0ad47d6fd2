#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the git tree hash of the library's sources (src/) as they stand in
# the working tree, changed and new files included (ignored ones left out):
# on a clean checkout it is `git rev-parse HEAD:src`.  docs/reliability.md
# names this hash as the source it measured, and scripts/test-all.sh checks
# that the report names the current one.  Prints "unknown" outside git.
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --git-dir >/dev/null 2>&1 || { echo unknown; exit 0; }
index=$(mktemp)
trap 'rm -f "$index"' EXIT
# a private index: the repository's own index and objects of src/ are left
# as they are, apart from the blobs of changed files written to the store
GIT_INDEX_FILE=$index git read-tree HEAD
GIT_INDEX_FILE=$index git add -A -- src
GIT_INDEX_FILE=$index git write-tree --prefix=src/
