#!/usr/bin/env bash
# Builds the command line and the window's benchmark in build-bench
# (optimised) and runs it under Xvfb: the window's one-pass run against the
# command line on the same set. Arguments go to it: --seconds N (length of
# each of the three parts, default 30), --rounds N (paired rounds of each
# profile, default 5), --folder DIR (where its set is made, default $TMPDIR
# or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDRELMARK_BUILD_TESTS=OFF \
      -DDRELMARK_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target drelmark-cli drelmark_window_bench
exec xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/drelmark_window_bench \
     --cli build-bench/drelmark-cli --rig "resources/Profiles/Rig 32ch.txt" "$@"
