#!/usr/bin/env bash
# ./test.sh --fuzz [SECONDS]: builds the fuzz targets with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz, and runs
# each for SECONDS (60 unless given) from its corpus in fuzz/corpus/<target>.
# The corpus in the tree is only read; what libFuzzer adds goes to
# build-fuzz/grown. An input that breaks a target is kept in
# build-fuzz/findings/<target>/ and named at the end; the run then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: ./test.sh --fuzz [SECONDS]" >&2
    exit 2
fi

export LC_ALL=C.UTF-8
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRELMARK_FUZZ=ON \
    -DDRELMARK_BUILD_TESTS=OFF -DDRELMARK_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan-suppressions.txt:print_suppressions=0"
broken=()
for program in build-fuzz/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    target=${program##*/fuzz_}
    findings=build-fuzz/findings/$target
    grown=build-fuzz/grown/$target
    mkdir -p "$findings" "$grown"
    echo "== $target: ${seconds}s"
    if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$grown" "fuzz/corpus/$target" \
        2>"build-fuzz/$target.log"; then
        tail -n 60 "build-fuzz/$target.log"
        broken+=("$target")
    else
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "build-fuzz/$target.log" || true
    fi
done

if [ ${#broken[@]} -ne 0 ]; then
    echo
    echo "Inputs that break the targets (each replays with build-fuzz/fuzz/fuzz_TARGET INPUT):"
    for target in "${broken[@]}"; do
        ls -1 "build-fuzz/findings/$target"/* 2>/dev/null || echo "build-fuzz/$target.log"
    done
    echo "Copy each into fuzz/corpus/TARGET/ with the fix; the test FuzzCorpus.TARGET replays it."
    exit 1
fi
echo "No target broke in ${seconds}s each."
