#!/usr/bin/env bash
# Builds the command line and the benchmark in build-bench (optimised) and
# runs the benchmark. Arguments go to it: --seconds N (length of each of the
# three parts, default 20), --repeat N (default 5), --folder DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDRELMARK_BUILD_TESTS=OFF \
      -DDRELMARK_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target drelmark-cli drelmark_bench
exec build-bench/bench/drelmark_bench --cli build-bench/drelmark-cli "$@"
