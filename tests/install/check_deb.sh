#!/usr/bin/env bash
# check_deb.sh BUILD_DIR SAMPLE GOLDEN
#
# Builds the Debian package from a build, unpacks it into a temporary root
# (dpkg -x) and checks its contents (both modules), that the packaged tool
# runs with the packaged library, and that a program builds against the
# packaged twopole_stream with its pkg-config file and runs.
set -euo pipefail
build=$1 sample=$2 golden=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(find "$work/out" -maxdepth 1 -name 'twopole_*.deb')
[[ -n $deb ]] || fail "cpack made no .deb"
dpkg-deb --field "$deb" Package | grep -qx twopole || fail "wrong package name"
dpkg -x "$deb" "$work/root"

for file in usr/include/twopole.h usr/include/twopole_stream.h usr/bin/twopole \
    usr/lib/libtwopole.so.1 usr/lib/libtwopole.so usr/lib/libtwopole_stream.so.1 usr/lib/libtwopole_stream.so \
    usr/lib/pkgconfig/twopole.pc usr/lib/pkgconfig/twopole_stream.pc usr/lib/cmake/twopole/twopoleConfig.cmake \
    usr/lib/cmake/twopole/twopoleConfigVersion.cmake usr/lib/cmake/twopole/twopoleTargets.cmake; do
    [[ -e $work/root/$file ]] || fail "the package lacks /$file"
done
grep -qx 'prefix=/usr' "$work/root/usr/lib/pkgconfig/twopole_stream.pc" || fail "twopole_stream.pc does not say prefix=/usr"

# A consumer of the unpacked tree, through its pkg-config files (pointed at
# the unpacked root, as if it were /usr).
export PKG_CONFIG_PATH=$work/root/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$work/root
"${CC:-cc}" $(pkg-config --cflags twopole twopole_stream) "$here/consumer/stream_app.c" \
    $(pkg-config --libs twopole twopole_stream) -o "$work/stream_app"
LD_LIBRARY_PATH=$work/root/usr/lib "$work/stream_app" | grep -q '^stream matches' ||
    fail "a program built against the packaged twopole_stream does not run"
"$work/root/usr/bin/twopole" --filter SuperSmoother:20 --filter Highpass:48 "$sample" | cmp -s - "$golden" ||
    fail "the packaged tool's output differs from the recorded result"
echo "1 passed, 0 failed: $(basename "$deb") holds both libraries, their headers, CMake and pkg-config files and the tool"
