#!/usr/bin/env bash
# Builds the command line and the benchmark in build-bench (optimised) and
# runs the benchmark on the shipped 32-channel rig among its cases. Arguments
# go to it: --seconds N (length of each of the three parts, default 30),
# --repeat N (rounds of the builtin engine, default 5), --folder DIR (where
# its sets are made, default $TMPDIR or /tmp), --no-large (no 4 GB set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# ffmpeg is only compared against here, never needed to build or test.
ensure_packages "${BUILD_PACKAGES[@]}" ffmpeg
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDRELMARK_BUILD_TESTS=OFF \
      -DDRELMARK_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target drelmark-cli drelmark_bench
exec build-bench/bench/drelmark_bench --cli build-bench/drelmark-cli \
     --rig "resources/Profiles/Rig 32ch.txt" "$@"
