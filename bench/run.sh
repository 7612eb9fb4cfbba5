#!/usr/bin/env bash
# Builds the command line and the benchmark in build-bench (optimised) and
# runs the benchmark on the shipped 32-channel rig among its cases. Arguments
# go to it: --seconds N (length of each of the three parts, default 30),
# --repeat N (rounds of the builtin engine, default 5), --folder DIR (where
# its sets are made, default $TMPDIR or /tmp), --no-large (no 4 GB set),
# --only PATTERN (the cases whose name or title matches), --windows-cli PATH
# (also the Windows command line under Wine). --windows, taken here, first
# cross-builds the Windows command line into build-windows-bench and passes
# it as --windows-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

arguments=()
windows=false
for argument in "$@"; do
    if [ "$argument" = "--windows" ]; then
        windows=true
    else
        arguments+=("$argument")
    fi
done

# ffmpeg is only compared against here, never needed to build or test.
ensure_packages "${BUILD_PACKAGES[@]}" ffmpeg
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDRELMARK_BUILD_TESTS=OFF \
      -DDRELMARK_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target drelmark-cli drelmark_bench

if $windows; then
    # The dependencies as the Windows tests build them (cached), then the
    # command line alone, optimised; it finds libsndfile's DLL on WINEPATH.
    prefix="$(scripts/windows/deps.sh | tail -n 1)"
    cmake -S . -B build-windows-bench -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DDRELMARK_BUILD_TESTS=OFF \
          -DDRELMARK_BUILD_BENCH=OFF >/dev/null
    cmake --build build-windows-bench -j"$(nproc)" --target drelmark-cli
    export PATH="$PATH:/usr/lib/wine"
    export WINEPATH="Z:${prefix//\//\\}\\bin"
    arguments+=(--windows-cli build-windows-bench/drelmark-cli.exe)
fi
exec build-bench/bench/drelmark_bench --cli build-bench/drelmark-cli \
     --rig "resources/Profiles/Rig 32ch.txt" "${arguments[@]}"
