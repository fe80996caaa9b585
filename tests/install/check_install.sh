#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR C_COMPILER SAMPLE GOLDEN
#
# Installs a build into a temporary prefix and uses it the three ways a user
# would: find_package, pkg-config, and the source tree as a subproject; then
# runs the installed tool, which must find the installed library by itself.
set -euo pipefail
build=$1 source=$2 cc=$3 sample=$4 golden=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null

# 1. find_package(twopole CONFIG REQUIRED)
cmake -S "$here/consumer" -B "$work/find" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/find" >/dev/null
"$work/find/app" | grep -q '^last close' || fail "find_package consumer did not run"

# 2. pkg-config
pc=$(find "$work/prefix" -name twopole.pc)
[[ -n $pc ]] || fail "no twopole.pc installed"
export PKG_CONFIG_PATH=$(dirname "$pc")
mkdir "$work/pc" && cp "$here/consumer/app.c" "$work/pc/"
# The README's command line, with the compiler under test.
(cd "$work/pc" && CC=$cc && cc() { "$CC" "$@"; } &&
    cc app.c $(pkg-config --cflags --libs twopole) -o app)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir twopole) "$work/pc/app" | grep -q '^last close' ||
    fail "pkg-config consumer did not run"
[[ $(pkg-config --modversion twopole) == "$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$source/CMakeLists.txt")" ]] ||
    fail "pkg-config reports the wrong version"

# 3. add_subdirectory: the library only, none of the project's tests, tools or benchmarks.
cmake -S "$here/consumer" -B "$work/sub" -G Ninja -DCMAKE_C_COMPILER="$cc" -DTWOPOLE_SOURCE_DIR="$source" >/dev/null
cmake --build "$work/sub" >/dev/null
"$work/sub/app" | grep -q '^last close' || fail "subproject consumer did not run"
for unwanted in twopole_tests module_tests twopole_bench cli_tests dlopen_host; do
    [[ -z $(find "$work/sub" -name "$unwanted" -type f) ]] || fail "the subproject built $unwanted"
done
[[ -z $(find "$work/sub" -path '*/bin/twopole' -type f) ]] || fail "the subproject built the tool"

# 4. The installed soname, and the installed tool on the sample.
lib=$(find "$work/prefix" -name 'libtwopole.so.1' | head -n 1)
[[ -n $lib ]] || fail "no libtwopole.so.1 installed"
readelf -d "$lib" | grep -q 'SONAME.*\[libtwopole.so.1\]' || fail "libtwopole.so.1 has the wrong soname"
"$work/prefix/bin/twopole" --filter SuperSmoother:20 --filter Highpass:48 "$sample" | cmp -s - "$golden" ||
    fail "the installed tool's output differs from the recorded result"
echo "1 passed, 0 failed: installed tree used through find_package, pkg-config and add_subdirectory"
