#!/usr/bin/env bash
# Builds the libraries and tools the Windows programs need, from Debian's own
# source packages, with the MinGW-w64 cross compilers, once: a second run
# reuses what the first one built.
#
#   scripts/windows/deps.sh           build what is missing, print the prefix
#   scripts/windows/deps.sh --prefix  only print the prefix the build would use
#   scripts/windows/deps.sh NAME...   build the named dependencies only
#
# The cache ($DRELMARK_WINDOWS_CACHE, by default ~/.cache/drelmark-windows):
#   debian/                      apt's lists and downloads for our own deb-src
#                                entries (the machine's apt sources are left
#                                as they are)
#   src/NAME_VERSION/            a Debian source package, Debian's patches applied
#   NAME-VERSION-rRECIPE-INPUTS/ one dependency, installed; INPUTS is a digest
#                                of the compiler and of the dependencies it was
#                                built against, so a new FLAC rebuilds
#                                libsndfile and SoX too, and nothing else
#   prefix-KEY/                  all of them together (hard links): the prefix
#                                the Windows build uses, printed last
# A dependency's recipe number below rises when the way it is built changes;
# only that dependency and those built on it are built again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../packages.sh"

HOST=x86_64-w64-mingw32
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    libz-mingw-w64-dev wine64 nsis xvfb xauth xdotool zip googletest dpkg-dev cmake pkg-config
    autoconf automake libtool)

# The dependencies in build order, the Debian source package of each, its
# recipe number and what it is built against.
STEPS=(wxwidgets libogg flac libvorbis opus libsndfile googletest sox)
declare -A SOURCE=([wxwidgets]=wxwidgets3.2 [libogg]=libogg [flac]=flac [libvorbis]=libvorbis
    [opus]=opus [libsndfile]=libsndfile [sox]=sox)
declare -A RECIPE=([wxwidgets]=1 [libogg]=1 [flac]=1 [libvorbis]=1 [opus]=1 [libsndfile]=1
    [googletest]=1 [sox]=2)
declare -A NEEDS=([wxwidgets]="" [libogg]="" [flac]="libogg" [libvorbis]="libogg" [opus]=""
    [libsndfile]="libogg flac libvorbis opus" [googletest]="" [sox]="libogg flac")
# This mirror lacks Debian's part of bookworm's SoX source (the .debian.tar.xz
# answers 404). The next release's source of the same upstream version has
# every patch of bookworm's and the security fixes since; SoX comes from it.
NEWER_SUITE=trixie
declare -A SUITE=([sox]=$NEWER_SUITE)

log() { echo "deps: $*" >&2; }

cache_root="${DRELMARK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drelmark-windows}"
apt_dir="$cache_root/debian"

# deb-src twins of the machine's deb entries, in both of apt's formats, and
# the newer suite from the machine's first Debian mirror.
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
    local mirror
    mirror="$(cat "$out"/* | grep -oE 'https?://[^ ]*/debian/?( |$)' | head -n 1 | tr -d ' ')"
    cat >"$out/newer.sources" <<EOF
Types: deb-src
URIs: ${mirror:-http://deb.debian.org/debian}
Suites: $NEWER_SUITE
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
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
    # A day-old list is fresh enough: versions only move with Debian's updates.
    local stamp="$apt_dir/lists/updated"
    if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
        log "reading Debian's source lists"
        apt_private apt-get update -qq >&2
        touch "$stamp"
    fi
}

# The newest version in the machine's suites, or in the suite named for it.
source_version() {
    local name="$1" suite="${SUITE[$1]:-}"
    apt_private apt-cache madison "$name" 2>/dev/null | awk -F' *[|] *' -v suite="$suite" \
        -v newer="$NEWER_SUITE" '$3 ~ / Sources$/ && (suite == "" ? $3 !~ " " newer "/" : $3 ~ " " suite "/") { print $2 }' |
        sort -V | tail -n 1
}

installed_version() { dpkg-query -W -f='${Version}' "$1"; }

declare -A VERSION FOLDER
resolve_versions() {
    local step
    for step in "${STEPS[@]}"; do
        [ -n "${SOURCE[$step]:-}" ] || continue
        VERSION[$step]="$(source_version "${SOURCE[$step]}")"
        [ -n "${VERSION[$step]}" ] || { log "no source package ${SOURCE[$step]} in Debian's lists"; exit 1; }
    done
    VERSION[googletest]="$(installed_version googletest)"
    VERSION[compiler]="$(installed_version g++-mingw-w64-x86-64-posix)"
    VERSION[zlib]="$(installed_version libz-mingw-w64-dev)"
    # Each folder's name carries the version and recipe, and a digest of the
    # compiler, zlib and the folders of what it is built against.
    local inputs need
    for step in "${STEPS[@]}"; do
        inputs="compiler=${VERSION[compiler]} zlib=${VERSION[zlib]}"
        for need in ${NEEDS[$step]}; do
            inputs+=" ${FOLDER[$need]##*/}"
        done
        FOLDER[$step]="$cache_root/$step-${VERSION[$step]//:/_}-r${RECIPE[$step]}-$(echo "$inputs" | sha256sum | cut -c1-8)"
    done
}

# Unpacked Debian source, patches applied, in $src. Without Debian's part
# there are no Debian fixes: that stops the build.
fetch_source() {
    local step="$1" name="${SOURCE[$1]}"
    src="$cache_root/src/${name}_${VERSION[$step]//:/_}"
    [ -d "$src" ] && return 0
    local download="$cache_root/src/download"
    mkdir -p "$download"
    log "fetching the source of $name ${VERSION[$step]}"
    (cd "$download" && apt_private apt-get source -qq --download-only "$name=${VERSION[$step]}" >&2)
    rm -rf "$src.partial"
    dpkg-source --no-check --no-copy -x "$download/${name}_${VERSION[$step]#*:}.dsc" "$src.partial" >&2
    mv "$src.partial" "$src"
}

cross_env() {
    export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix"
    export AR="$HOST-ar" RANLIB="$HOST-ranlib" RC="$HOST-windres" WINDRES="$HOST-windres"
}

niced() { nice -n 19 "$@"; }

# A step builds in $build against $with (its dependencies, hard-linked
# together) and installs into $stage; $dest is where the files end up, the
# path they were configured for.
autotools_build() {
    local folder="$1"
    shift
    (cd "$folder" && niced ./configure --host=$HOST --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
        --prefix="$dest" "$@" >&2 && niced make -j2 >&2 && make install DESTDIR="$stage" >&2)
}

cmake_build() {
    local source="$1"
    shift
    niced cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_PREFIX_PATH="$with" "$@" >&2
    niced cmake --build "$build" -j2 >&2
    DESTDIR="$stage" cmake --install "$build" >&2
}

build_libogg() {
    fetch_source libogg
    cp -a "$src" "$build"
    autotools_build "$build" --disable-shared --enable-static
}

build_flac() {
    fetch_source flac
    # Debian's patches touch the automake input; its CMake build needs no autotools.
    cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
        -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON
}

# libsndfile's Xiph support is all or nothing: FLAC, Ogg Vorbis and Opus.
build_libvorbis() {
    fetch_source libvorbis
    cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
}

build_opus() {
    fetch_source opus
    # Its release lacks a file its CMake build includes; configure is complete.
    # MinGW's checked string functions would need libssp in every program.
    cp -a "$src" "$build"
    autotools_build "$build" --disable-shared --enable-static --disable-doc \
        --disable-extra-programs --disable-stack-protector CPPFLAGS="$CPPFLAGS -D_FORTIFY_SOURCE=0"
}

build_libsndfile() {
    fetch_source libsndfile
    # FLAC is linked in statically: no DLL imports for it.
    cmake_build "$src" -DBUILD_SHARED_LIBS=ON \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DINSTALL_MANPAGES=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Sqlite3=ON -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON \
        -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc"
}

build_googletest() {
    cmake_build /usr/src/googletest -DBUILD_SHARED_LIBS=OFF \
        -Dgtest_force_shared_crt=ON -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
}

build_wxwidgets() {
    fetch_source wxwidgets
    mkdir -p "$build"
    (cd "$build" && niced "$src/configure" --host=$HOST \
        --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --prefix="$dest" \
        --with-msw --disable-shared --enable-unicode \
        --without-libpng --without-libjpeg --without-libtiff --without-expat --with-zlib=sys \
        --without-liblzma --without-opengl --disable-svg --disable-xrc --disable-webview \
        --disable-mediactrl --disable-stc --disable-richtext --disable-propgrid --disable-ribbon \
        --disable-aui --disable-html --with-regex=builtin >&2 &&
        niced make -j2 >&2 && make install DESTDIR="$stage" >&2)
}

# WAV is all the programs ask of SoX; FLAC is there for the stems people ask
# for in FLAC. Everything linked in: sox.exe needs no DLL.
build_sox() {
    fetch_source sox
    # Debian's source comes without a configure script.
    cp -a "$src" "$build"
    (cd "$build" && autoreconf -fi >&2)
    # libFLAC was built with Ogg and statically.
    autotools_build "$build" --disable-shared --enable-static --without-magic --without-png \
        --without-ladspa --without-mad --without-id3tag --without-lame --without-twolame \
        --without-oggvorbis --without-opus --with-flac --without-amrwb --without-amrnb \
        --without-wavpack --without-sndfile --without-mp3 --without-gsm --without-lpc10 \
        --without-sndio --without-coreaudio --without-alsa --without-ao --without-pulseaudio \
        --without-waveaudio --without-oss --without-sunaudio --disable-openmp \
        CPPFLAGS="$CPPFLAGS -DFLAC__NO_DLL" LIBS="-logg" \
        LDFLAGS="$LDFLAGS -static -static-libgcc"
    # The build stops when the FLAC format is missing rather than ship without it.
    grep -q '^#define HAVE_FLAC 1' "$build/src/soxconfig.h" || { log "SoX configured without FLAC"; exit 1; }
}

# Hard links of the given folders' files, together in the folder INTO, which
# will be found at FINAL. The files that name a folder (pkg-config's, wx-config)
# are copies naming FINAL instead: the cross-build looks for headers and
# libraries inside its prefix only.
link_together() {
    local into="$1" final="$2" folder file target
    shift 2
    mkdir -p "$into"
    for folder in "$@"; do
        cp -al --remove-destination "$folder/." "$into/"
    done
    for folder in "$@"; do
        grep -rlIF -e "$folder" "$into" | while IFS= read -r file; do
            sed "s|$folder|$final|g" "$file" >"$file.new"
            chmod --reference="$file" "$file.new"
            mv "$file.new" "$file"
        done
        find "$into" -type l | while IFS= read -r file; do
            target="$(readlink "$file")"
            [ "${target#"$folder"}" = "$target" ] || ln -sfn "$final${target#"$folder"}" "$file"
        done
    done
}

# Each dependency builds once, into a folder of its own that appears only
# when it is complete.
build_step() {
    local step="$1"
    dest="${FOLDER[$step]}"
    [ -d "$dest" ] && return 0
    local start=$SECONDS need folders=()
    log "building $step ${VERSION[$step]} (recipe ${RECIPE[$step]})"
    build="$cache_root/build/${dest##*/}"
    stage="$build.stage"
    with="$build.with"
    rm -rf "$build" "$stage" "$with"
    for need in ${NEEDS[$step]}; do
        [ -d "${FOLDER[$need]}" ] || { log "$step needs $need built first"; exit 1; }
        folders+=("${FOLDER[$need]}")
    done
    link_together "$with" "$with" "${folders[@]}"
    (
        export PKG_CONFIG_LIBDIR="$with/lib/pkgconfig" PKG_CONFIG_PATH=""
        export CPPFLAGS="-I$with/include" LDFLAGS="-L$with/lib"
        "build_$step"
    )
    # libtool's archives name the build's folders; static linking needs none.
    rm -f "$stage$dest"/lib/*.la
    mkdir -p "$stage$dest/share/drelmark-deps"
    echo "$step ${VERSION[$step]} recipe ${RECIPE[$step]}: $((SECONDS - start)) s" |
        tee "$stage$dest/share/drelmark-deps/$step.txt" >&2
    mv "$stage$dest" "$dest"
    rm -rf "$build" "$stage" "$with"
}

# The licence of each dependency, as its Debian source states it.
copy_licences() {
    local into="$1" step
    for step in "${STEPS[@]}"; do
        mkdir -p "$into/share/licenses/$step"
        if [ "$step" = googletest ]; then
            cp /usr/share/doc/googletest/copyright "$into/share/licenses/$step/"
        else
            fetch_source "$step"
            cp "$src/debian/copyright" "$into/share/licenses/$step/"
        fi
    done
    mkdir -p "$into/share/licenses/zlib"
    cp /usr/share/doc/libz-mingw-w64-dev/copyright "$into/share/licenses/zlib/"
}

main() {
    ensure_packages "${WINDOWS_PACKAGES[@]}" >&2
    mkdir -p "$cache_root"
    # One run at a time builds in a cache.
    exec 9>"$cache_root/lock"
    flock 9
    update_source_lists
    resolve_versions
    local step folders=()
    for step in "${STEPS[@]}"; do
        folders+=("${FOLDER[$step]}")
    done
    local prefix
    prefix="$cache_root/prefix-$(printf '%s\n' "${folders[@]##*/}" | sha256sum | cut -c1-16)"
    if [ "${1:-}" = "--prefix" ]; then
        echo "$prefix"
        return 0
    fi
    cross_env
    # Named steps only, when given.
    local steps=("$@")
    [ ${#steps[@]} -gt 0 ] || steps=("${STEPS[@]}")
    for step in "${steps[@]}"; do
        build_step "$step"
    done
    [ $# -eq 0 ] || return 0
    if [ ! -d "$prefix" ]; then
        rm -rf "$prefix.partial"
        link_together "$prefix.partial" "$prefix" "${folders[@]}"
        copy_licences "$prefix.partial"
        for step in "${STEPS[@]}"; do
            echo "${SOURCE[$step]:-$step} ${VERSION[$step]}"
        done >"$prefix.partial/sources.txt"
        mv "$prefix.partial" "$prefix"
    fi
    echo "$prefix"
}

main "$@"
