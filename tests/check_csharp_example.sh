#!/usr/bin/env bash
# check_csharp_example.sh LIBRARY TOOL
#
# Compiles the README's C# P/Invoke example (examples/TwoPole.cs) with Mono's
# compiler and runs it against the shared library (Mono maps "twopole.dll"
# to libtwopole.so); its value must be the one the tool computes.
set -euo pipefail
library=$1 tool=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mcs -nologo -out:"$work/TwoPole.exe" "$root/examples/TwoPole.cs"
cp "$library" "$work/libtwopole.so"
actual=$(cd "$work" && LD_LIBRARY_PATH="$work" mono TwoPole.exe)
expected=$(printf '%s\n' 100.0 100.5 101.25 100.75 99.5 98.75 99.25 100.5 |
    "$tool" --filter SuperSmoother:10 | tail -n 1 | cut -d, -f2)
if [[ $actual != "SuperSmoother(10) of the last price: $expected" ]]; then
    echo "check_csharp_example: the C# example printed \"$actual\", the tool computes $expected" >&2
    exit 1
fi
echo "1 passed, 0 failed: the C# example gives the library's $expected"
