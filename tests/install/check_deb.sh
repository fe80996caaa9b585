#!/usr/bin/env bash
# check_deb.sh BUILD_DIR SAMPLE GOLDEN ARCHITECTURE ELF_MACHINE CC [EMULATOR ARG...]
#
# Builds the Debian package from a build, unpacks it into a temporary root
# (dpkg -x) and checks its contents (both modules): that it is a package of
# ARCHITECTURE (Debian's name, amd64 or arm64, say) whose programs and
# libraries are ELF files for ELF_MACHINE (as readelf -h names it), that the
# packaged tool runs with the packaged library, and that a program built with
# CC against the packaged twopole_stream, with its pkg-config file, runs.  A
# cross-built package's programs run under EMULATOR.
set -euo pipefail
build=$1 sample=$2 golden=$3 architecture=$4 machine=$5 cc=$6
shift 6
emulator=("$@")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(find "$work/out" -maxdepth 1 -name 'twopole_*.deb')
[[ -n $deb ]] || fail "cpack made no .deb"
[[ $(basename "$deb") == *_"$architecture".deb ]] || fail "$(basename "$deb") is not named for $architecture"
dpkg-deb --field "$deb" Package | grep -qx twopole || fail "wrong package name"
dpkg-deb --field "$deb" Architecture | grep -qx "$architecture" ||
    fail "the package is for $(dpkg-deb --field "$deb" Architecture), not $architecture"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libgcc-s1 libstdc++6; do
    [[ ", $depends" == *", $library ("* ]] || fail "the package does not depend on $library (Depends: $depends)"
done
dpkg -x "$deb" "$work/root"

files=(usr/include/twopole.h usr/include/twopole_stream.h usr/include/twopole.cdef usr/bin/twopole
    usr/lib/libtwopole.so.1 usr/lib/libtwopole.so usr/lib/libtwopole_stream.so.1 usr/lib/libtwopole_stream.so
    usr/lib/pkgconfig/twopole.pc usr/lib/pkgconfig/twopole_stream.pc usr/lib/cmake/twopole/twopoleConfig.cmake
    usr/lib/cmake/twopole/twopoleConfigVersion.cmake usr/lib/cmake/twopole/twopoleTargets.cmake
    usr/lib/twopole_sqlite.so usr/lib/twopole.duckdb_extension)
listing=$(dpkg-deb -c "$deb")
for file in "${files[@]}"; do
    [[ -e $work/root/$file ]] || fail "the package lacks /$file"
    grep -q " \./$file\( -> .*\)\?$" <<<"$listing" || fail "dpkg-deb -c does not list /$file"
done
for file in usr/bin/twopole usr/lib/libtwopole.so.1 usr/lib/libtwopole_stream.so.1 usr/lib/twopole_sqlite.so \
    usr/lib/twopole.duckdb_extension; do
    found=$(readelf -h "$work/root/$file" | sed -n 's/^ *Machine: *//p')
    [[ $found == "$machine" ]] || fail "/$file is an ELF file for '$found', not '$machine'"
done
grep -qx 'prefix=/usr' "$work/root/usr/lib/pkgconfig/twopole_stream.pc" || fail "twopole_stream.pc does not say prefix=/usr"

# A consumer of the unpacked tree, through its pkg-config files (pointed at
# the unpacked root, as if it were /usr).
export PKG_CONFIG_PATH=$work/root/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$work/root
"$cc" $(pkg-config --cflags twopole twopole_stream) "$here/consumer/stream_app.c" \
    $(pkg-config --libs twopole twopole_stream) -o "$work/stream_app"
LD_LIBRARY_PATH=$work/root/usr/lib "${emulator[@]}" "$work/stream_app" | grep -q '^stream matches' ||
    fail "a program built against the packaged twopole_stream does not run"
"${emulator[@]}" "$work/root/usr/bin/twopole" --filter SuperSmoother:20 --filter Highpass:48 "$sample" |
    cmp -s - "$golden" || fail "the packaged tool's output differs from the recorded result"
# The SQLite extension takes the SQLite that loads it: it links none.
! readelf -d "$work/root/usr/lib/twopole_sqlite.so" | grep -qi 'NEEDED.*sqlite' ||
    fail "/usr/lib/twopole_sqlite.so links an SQLite of its own"
if ((${#emulator[@]} == 0)) && command -v sqlite3 >/dev/null; then
    loaded=$(printf '.load %s\nSELECT supersmoother(104.25, 20);\n' "$work/root/usr/lib/twopole_sqlite" | sqlite3 -batch)
    [[ $loaded == 104.25 ]] || fail "the sqlite3 shell does not load the packaged extension (it printed '$loaded')"
fi
# DuckDB's loader reads the footer at the end of the file: not stripped away.
footer_platform=$(tail -c 320 "$work/root/usr/lib/twopole.duckdb_extension" | head -c 32 | tr -d '\0')
[[ $footer_platform == linux_$architecture ]] ||
    fail "/usr/lib/twopole.duckdb_extension's footer names platform '$footer_platform', not linux_$architecture"
echo "1 passed, 0 failed: $(basename "$deb") holds both libraries for $architecture, their headers," \
    "CMake and pkg-config files, the tool and the SQLite and DuckDB extensions"
