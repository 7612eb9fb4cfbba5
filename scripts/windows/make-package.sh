#!/usr/bin/env bash
# Makes the Windows installer and the portable zip from a cross-build:
#
#   scripts/windows/make-package.sh BUILD PREFIX OUT
#
# BUILD holds drelmark.exe and drelmark-cli.exe, PREFIX is what
# scripts/windows/deps.sh printed (libsndfile's DLL, sox.exe, the licences),
# OUT receives drelmark-VERSION-windows-x64-setup.exe and
# drelmark-VERSION-windows-x64.zip. Prints the installer's path last.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
prefix="$2"
out="$3"
HOST=x86_64-w64-mingw32

version="$(sed -nE 's/^project\(Drelmark VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"
name="drelmark-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/sox" "$stage/licences" "$out"

# The programs without their debugging sections, libsndfile beside them (a
# DLL, as its licence asks), SoX in a folder of its own.
for file in "$build/drelmark.exe" "$build/drelmark-cli.exe" "$prefix/bin/libsndfile.dll"; do
    "$HOST-strip" -o "$stage/$(basename "$file")" "$file"
done
"$HOST-strip" -o "$stage/sox/sox.exe" "$prefix/bin/sox.exe"

# The settings file names the SoX folder beside the programs: relative, so the
# same file serves the installed and the portable copy. Windows line ends, for
# Notepad.
sed -e 's/@SOX_DIRECTORY@/sox/' -e 's/$/\r/' "$root/resources/drelmark.ini.in" >"$stage/drelmark.ini"
cp -r "$root/resources/Profiles" "$stage/"

# What is linked into what is shipped, and under which terms.
cp "$root/LICENSE" "$stage/licences/Drelmark.txt"
declare -A LICENCE=([wxWidgets]=wxwidgets [libsndfile]=libsndfile [FLAC]=flac [Ogg]=libogg
    [Vorbis]=libvorbis [Opus]=opus [SoX]=sox [zlib]=zlib)
for shipped in "${!LICENCE[@]}"; do
    cp "$prefix/share/licenses/${LICENCE[$shipped]}/copyright" "$stage/licences/$shipped.txt"
done
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/GCC runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/MinGW-w64 runtime.txt"
{
    echo "Drelmark $version for Windows is built from Debian's source packages:"
    echo
    grep -v '^googletest ' "$prefix/sources.txt"
    dpkg-query -W -f='${source:Package} ${source:Version}\n' libz-mingw-w64-dev \
        gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    echo
    echo "Each is kept in Debian's archive (https://snapshot.debian.org/) by name and"
    echo "version. libsndfile.dll may be replaced by another build of libsndfile."
} | sed 's/$/\r/' >"$stage/licences/Sources.txt"
for file in "$stage/licences/"*.txt; do
    sed -i 's/\r\?$/\r/' "$file"
done

rm -f "$out/$name.zip" "$out/$name-setup.exe"
(cd "$build/package" && zip -qr9 "$out/$name.zip" "$name")

size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$root/resources/aaaa.ico" \
    -DSIZE_KB="$size_kb" -DOUTFILE="$out/$name-setup.exe" "$root/scripts/windows/drelmark.nsi" >&2
ls -l "$out/$name.zip" "$out/$name-setup.exe" >&2
echo "$out/$name-setup.exe"
