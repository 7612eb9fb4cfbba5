#!/usr/bin/env bash
# Builds the libraries and tools the Windows programs need, from Debian's own
# source packages, with the MinGW-w64 cross compilers. Everything lands in a
# cache folder keyed by the source versions, so a second run reuses it.
#
#   scripts/windows/deps.sh           build what is missing, print the prefix
#   scripts/windows/deps.sh --prefix  only print the prefix the build would use
#
# The sources come through apt with a configuration of our own (deb-src
# entries made from the machine's deb entries, apt's lists and caches inside
# the cache folder); the machine's apt sources are left as they are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../packages.sh"

HOST=x86_64-w64-mingw32
# Raise when a recipe below changes in a way that needs a fresh prefix.
RECIPE=1
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    libz-mingw-w64-dev wine64 nsis xvfb xauth googletest dpkg-dev cmake pkg-config
    autoconf automake libtool)
SOURCES=(wxwidgets3.2 libogg flac libvorbis opus libsndfile sox)

log() { echo "deps: $*" >&2; }

cache_root="${DRELMARK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drelmark-windows}"
apt_dir="$cache_root/apt"

# deb-src twins of the machine's deb entries, in both of apt's formats.
write_source_list() {
    local out="$apt_dir/sources"
    mkdir -p "$out"
    rm -f "$out"/*
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed -E 's/^Types:.*$/Types: deb-src/' "$file" >"$out/$(basename "$file")"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >"$out/$(basename "$file")"
    done
}

apt_private() {
    local tool="$1"
    shift
    # apt's download user cannot enter a cache under root's home.
    local sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
    "$tool" "${sandbox[@]}" -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$apt_dir/sources" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o Dir::Cache::archives="$apt_dir/cache/archives" \
        -o APT::Get::List-Cleanup=false "$@"
}

update_source_lists() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    write_source_list
    # A day-old list is fresh enough: the key only moves with Debian's updates.
    local stamp="$apt_dir/lists/updated"
    if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
        log "reading Debian's source lists"
        apt_private apt-get update -qq >&2
        touch "$stamp"
    fi
}

source_version() {
    apt_private apt-cache showsrc --only-source "$1" 2>/dev/null |
        sed -n 's/^Version: //p' | sort -V | tail -n 1
}

installed_version() { dpkg-query -W -f='${Version}' "$1"; }

declare -A VERSION
resolve_versions() {
    local name
    for name in "${SOURCES[@]}"; do
        VERSION[$name]="$(source_version "$name")"
        [ -n "${VERSION[$name]}" ] || { log "no source package $name in Debian's lists"; exit 1; }
    done
    VERSION[googletest]="$(installed_version googletest)"
    VERSION[zlib]="$(installed_version libz-mingw-w64-dev)"
    VERSION[compiler]="$(installed_version g++-mingw-w64-x86-64-posix)"
}

version_lines() {
    local name
    for name in $(printf '%s\n' "${!VERSION[@]}" | sort); do
        echo "$name=${VERSION[$name]}"
    done
    echo "recipe=$RECIPE"
}

# Unpacked Debian source, patches applied, in $work/src/NAME. When the mirror
# serves the upstream tarball but not Debian's part, the build goes on from
# the upstream source and says so loudly: it lacks Debian's fixes.
fetch_source() {
    local name="$1" folder="$work/src/$1"
    [ -d "$folder" ] && return 0
    local download="$work/download/$name"
    mkdir -p "$download" "$work/src"
    log "fetching the source of $name ${VERSION[$name]}"
    rm -rf "$folder.partial"
    if (cd "$download" && apt_private apt-get source -qq --download-only "$name=${VERSION[$name]}" >&2); then
        dpkg-source --no-check --no-copy -x "$(ls "$download"/*.dsc | head -n 1)" "$folder.partial" >&2
    else
        local orig
        orig="$(ls "$download"/*.orig.tar.* 2>/dev/null | head -n 1)"
        [ -n "$orig" ] || { log "cannot fetch the source of $name"; exit 1; }
        log "WARNING: Debian's patches for $name are not on the mirror; building its upstream source"
        echo "$name ${VERSION[$name]}: built without Debian's patches (not on the mirror)" >>"$prefix/WARNINGS.txt"
        mkdir -p "$folder.partial"
        tar -xf "$orig" -C "$folder.partial" --strip-components=1
    fi
    mv "$folder.partial" "$folder"
}

# Each dependency builds once; its time goes to the log and to timings.txt.
build_step() {
    local name="$1"
    shift
    [ -f "$prefix/.built/$name" ] && return 0
    local start=$SECONDS
    log "building $name"
    "$@"
    mkdir -p "$prefix/.built"
    echo "$name $((SECONDS - start)) s" | tee -a "$prefix/timings.txt" >&2
    touch "$prefix/.built/$name"
}

cross_env() {
    export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix"
    export AR="$HOST-ar" RANLIB="$HOST-ranlib" RC="$HOST-windres" WINDRES="$HOST-windres"
    export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
    export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
}

niced() { nice -n 19 "$@"; }

autotools_build() {
    local folder="$1"
    shift
    (cd "$folder" && niced ./configure --host=$HOST --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
        --prefix="$prefix" "$@" >&2 && niced make -j2 >&2 && make install >&2)
}

cmake_build() {
    local source="$1" binary="$2"
    shift 2
    niced cmake -S "$source" -B "$binary" -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >&2
    niced cmake --build "$binary" -j2 >&2
    cmake --install "$binary" >&2
}

build_libogg() {
    fetch_source libogg
    autotools_build "$work/src/libogg" --disable-shared --enable-static
}

build_flac() {
    fetch_source flac
    # Debian's patches touch the automake input; its CMake build needs no autotools.
    cmake_build "$work/src/flac" "$work/build/flac" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
        -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON
}

# libsndfile's Xiph support is all or nothing: FLAC, Ogg Vorbis and Opus.
build_libvorbis() {
    fetch_source libvorbis
    cmake_build "$work/src/libvorbis" "$work/build/libvorbis" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF
}

build_opus() {
    fetch_source opus
    # Its release lacks a file its CMake build includes; configure is complete.
    # MinGW's checked string functions would need libssp in every program.
    autotools_build "$work/src/opus" --disable-shared --enable-static --disable-doc \
        --disable-extra-programs --disable-stack-protector CPPFLAGS="$CPPFLAGS -D_FORTIFY_SOURCE=0"
}

build_libsndfile() {
    fetch_source libsndfile
    # FLAC is linked in statically: no DLL imports for it.
    cmake_build "$work/src/libsndfile" "$work/build/libsndfile" -DBUILD_SHARED_LIBS=ON \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DINSTALL_MANPAGES=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Sqlite3=ON -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON \
        -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc"
}

build_googletest() {
    rm -rf "$work/src/googletest"
    mkdir -p "$work/src"
    cp -r /usr/src/googletest "$work/src/googletest"
    cmake_build "$work/src/googletest" "$work/build/googletest" -DBUILD_SHARED_LIBS=OFF \
        -Dgtest_force_shared_crt=ON -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
}

build_wxwidgets() {
    fetch_source wxwidgets3.2
    local folder="$work/build/wxwidgets"
    mkdir -p "$folder"
    (cd "$folder" && niced "$work/src/wxwidgets3.2/configure" --host=$HOST \
        --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --prefix="$prefix" \
        --with-msw --disable-shared --enable-unicode \
        --without-libpng --without-libjpeg --without-libtiff --without-expat --with-zlib=sys \
        --without-liblzma --without-opengl --disable-svg --disable-xrc --disable-webview \
        --disable-mediactrl --disable-stc --disable-richtext --disable-propgrid --disable-ribbon \
        --disable-aui --disable-html --with-regex=builtin >&2 &&
        niced make -j2 >&2 && make install >&2)
}

build_sox() {
    fetch_source sox
    local folder="$work/src/sox"
    # Debian's source comes without a configure script.
    if [ ! -x "$folder/configure" ]; then
        (cd "$folder" && autoreconf -fi >&2)
    fi
    autotools_build "$folder" --disable-shared --enable-static --without-magic --without-png \
        --without-ladspa --without-mad --without-id3tag --without-lame --without-twolame \
        --without-oggvorbis --without-opus --without-flac --without-amrwb --without-amrnb \
        --without-wavpack --without-sndfile --without-mp3 --without-gsm --without-lpc10 \
        --without-sndio --without-coreaudio --without-alsa --without-ao --without-pulseaudio \
        --without-waveaudio --without-oss --without-sunaudio --disable-openmp \
        LDFLAGS="-L$prefix/lib -static -static-libgcc"
}

main() {
    ensure_packages "${WINDOWS_PACKAGES[@]}" >&2
    update_source_lists
    resolve_versions
    local key
    key="$(version_lines | sha256sum | cut -c1-16)"
    prefix="$cache_root/$key"
    work="$cache_root/work-$key"
    if [ "${1:-}" = "--prefix" ]; then
        echo "$prefix"
        return 0
    fi
    mkdir -p "$prefix" "$work"
    version_lines >"$prefix/versions.txt"
    cross_env
    # Named steps only, when given (the others must be built already).
    local steps=("$@")
    [ ${#steps[@]} -gt 0 ] || steps=(wxwidgets libogg flac libvorbis opus libsndfile googletest sox)
    local step
    for step in "${steps[@]}"; do
        build_step "$step" "build_$step"
    done
    echo "$prefix"
}

main "$@"
