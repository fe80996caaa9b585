#!/usr/bin/env bash
# check_deb.sh BUILD_DIR SAMPLE GOLDEN
#
# Builds the Debian package from a build, unpacks it into a temporary root
# (dpkg -x) and checks its contents, and that the packaged tool runs with the
# packaged library.
set -euo pipefail
build=$1 sample=$2 golden=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(find "$work/out" -maxdepth 1 -name 'twopole_*.deb')
[[ -n $deb ]] || fail "cpack made no .deb"
dpkg-deb --field "$deb" Package | grep -qx twopole || fail "wrong package name"
dpkg -x "$deb" "$work/root"

for file in usr/include/twopole.h usr/bin/twopole usr/lib/libtwopole.so.1 usr/lib/libtwopole.so \
    usr/lib/pkgconfig/twopole.pc usr/lib/cmake/twopole/twopoleConfig.cmake \
    usr/lib/cmake/twopole/twopoleConfigVersion.cmake usr/lib/cmake/twopole/twopoleTargets.cmake; do
    [[ -e $work/root/$file ]] || fail "the package lacks /$file"
done
"$work/root/usr/bin/twopole" --filter SuperSmoother:20 --filter Highpass:48 "$sample" | cmp -s - "$golden" ||
    fail "the packaged tool's output differs from the recorded result"
echo "1 passed, 0 failed: $(basename "$deb") holds the library, header, CMake and pkg-config files and the tool"
