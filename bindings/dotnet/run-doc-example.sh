#!/bin/sh
# SPDX-License-Identifier: MIT
# Compiles the C# example of a page (its first ```csharp block) against the
# binding, runs it and compares what it prints with the page's ```text block.
# Usage: run-doc-example.sh PAGE OSTREVAN_DLL MCS WORKDIR
set -eu
page=$1 binding=$2 mcs=$3 work=$4
mkdir -p "$work"
extract() { awk -v kind="$1" '$0 == "```" kind { inside = 1; next } inside && $0 == "```" { exit } inside' "$page"; }
extract csharp > "$work/Example.cs"
extract text > "$work/expected.txt"
[ -s "$work/Example.cs" ] && [ -s "$work/expected.txt" ] || { echo "no example or no output in $page"; exit 1; }
cp "$binding" "$work/"
"$mcs" -langversion:7.2 -warnaserror -nologo -r:System.Numerics.dll -r:"$work/Ostrevan.dll" -out:"$work/Example.exe" "$work/Example.cs"
mono "$work/Example.exe" | diff -u "$work/expected.txt" -
echo "the example of $page prints what the page shows"
