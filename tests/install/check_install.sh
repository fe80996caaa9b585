#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR C_COMPILER SAMPLE GOLDEN
#
# Installs a build into a temporary prefix and uses both modules the three
# ways a user would: find_package, pkg-config, and the source tree as a
# subproject; then runs the installed tool, which must find the installed
# library by itself.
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
"$work/find/stream_app" | grep -q '^stream matches' || fail "find_package twopole_stream consumer did not run"

# The FFIs' declarations beside the headers, as they stand in the source.
cmp -s "$source/include/twopole.cdef" "$work/prefix/include/twopole.cdef" ||
    fail "include/twopole.cdef is not installed beside the headers"

# 2. pkg-config: plain paths under the prefix, and the include folder once.
for module in twopole twopole_stream; do
    [[ -f $work/prefix/lib/pkgconfig/$module.pc ]] || fail "no $module.pc installed"
done
export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
cflags=$(pkg-config --cflags twopole_stream twopole)
[[ ${cflags% } == "-I$work/prefix/include" ]] || fail "pkg-config gives the include folder as $cflags"
[[ $(pkg-config --variable=libdir twopole) == "$work/prefix/lib" ]] ||
    fail "pkg-config gives the library folder as $(pkg-config --variable=libdir twopole)"
mkdir "$work/pc" && cp "$here/consumer/app.c" "$here/consumer/stream_app.c" "$work/pc/"
# The README's command lines, with the compiler under test.
(cd "$work/pc" && CC=$cc && cc() { "$CC" "$@"; } &&
    cc app.c $(pkg-config --cflags --libs twopole) -o app &&
    cc stream_app.c $(pkg-config --cflags --libs twopole twopole_stream) -o stream_app)
export LD_LIBRARY_PATH=$work/prefix/lib
"$work/pc/app" | grep -q '^last close' || fail "pkg-config consumer did not run"
"$work/pc/stream_app" | grep -q '^stream matches' || fail "pkg-config twopole_stream consumer did not run"
unset LD_LIBRARY_PATH
for module in twopole twopole_stream; do
    [[ $(pkg-config --modversion $module) == "$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$source/CMakeLists.txt")" ]] ||
        fail "pkg-config reports the wrong version of $module"
done

# Both CMake targets, each naming the include folder once.
includes=$(grep 'INTERFACE_INCLUDE_DIRECTORIES' "$work/prefix/lib/cmake/twopole/twopoleTargets.cmake")
[[ $includes == $'  INTERFACE_INCLUDE_DIRECTORIES "${_IMPORT_PREFIX}/include"\n  INTERFACE_INCLUDE_DIRECTORIES "${_IMPORT_PREFIX}/include"' ]] ||
    fail "the CMake targets do not both name the include folder exactly once: $includes"

# 3. add_subdirectory: the library only, none of the project's tests, tools or benchmarks.
cmake -S "$here/consumer" -B "$work/sub" -G Ninja -DCMAKE_C_COMPILER="$cc" -DTWOPOLE_SOURCE_DIR="$source" >/dev/null
cmake --build "$work/sub" >/dev/null
"$work/sub/app" | grep -q '^last close' || fail "subproject consumer did not run"
"$work/sub/stream_app" | grep -q '^stream matches' || fail "subproject twopole_stream consumer did not run"
for unwanted in twopole_tests module_tests twopole_bench cli_tests dlopen_host; do
    [[ -z $(find "$work/sub" -name "$unwanted" -type f) ]] || fail "the subproject built $unwanted"
done
[[ -z $(find "$work/sub" -path '*/bin/twopole' -type f) ]] || fail "the subproject built the tool"

# 4. The installed sonames, and the installed tool on the sample.
for module in twopole twopole_stream; do
    lib=$work/prefix/lib/lib$module.so.1
    [[ -e $lib ]] || fail "no lib$module.so.1 installed"
    readelf -d "$lib" | grep -q "SONAME.*\\[lib$module.so.1\\]" || fail "lib$module.so.1 has the wrong soname"
done
"$work/prefix/bin/twopole" --filter SuperSmoother:20 --filter Highpass:48 "$sample" | cmp -s - "$golden" ||
    fail "the installed tool's output differs from the recorded result"
zcat "$work/prefix/share/man/man1/twopole.1.gz" | grep -q '^\.TH TWOPOLE 1' || fail "man twopole is not installed"
echo "1 passed, 0 failed: installed twopole and twopole_stream used through find_package, pkg-config and add_subdirectory"
