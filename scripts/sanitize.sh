#!/usr/bin/env bash
# ./test.sh --sanitize: builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery) into build-sanitize and runs every
# test, the window's under Xvfb. The programs the tests start (drelmark-cli,
# the window) are built so too; every report, from a test or a program it
# started, is written to build-sanitize/sanitizer-reports, and any report
# fails the run, whatever the exit status the test saw.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

export LC_ALL=C.UTF-8
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRELMARK_SANITIZE=ON \
    -DDRELMARK_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"

reports=$PWD/build-sanitize/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan-suppressions.txt:print_suppressions=0"

status=0
cd build-sanitize
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@" || status=$?
else
    ctest --output-on-failure "$@" || status=$?
fi

if compgen -G "$reports/*" >/dev/null; then
    echo
    echo "Sanitizer reports:"
    for report in "$reports"/*; do
        echo "== $report"
        cat "$report"
    done
    exit 1
fi
exit "$status"
