#!/usr/bin/env bash
# Cross-builds Drelmark for 64-bit Windows and runs its tests under Wine on
# an Xvfb display, then makes the installer from that build and checks its
# round trip. Arguments go to both test programs (for example
# --gtest_filter=...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
build="$root/build-windows"

# Wine's programs are not on the PATH with the wine64 package alone.
export PATH="$PATH:/usr/lib/wine"
wine="$(command -v wine || command -v wine64)"

run_tests() {
    local prefix="$1"
    shift
    # A fresh Wine prefix for every run, so nothing from an earlier run (the
    # registry, files in the profile) can make a test pass; the last run's
    # stays until the next one, to look into.
    rm -rf "$build"/wine-*
    export WINEPREFIX="$build/wine-$(date +%Y%m%d-%H%M%S)"
    export WINEDEBUG=-all
    # No prompts to install Mono or Gecko: the programs need neither. No
    # debugger either: a program that crashes ends at once instead of waiting.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    # libsndfile's DLL and sox.exe, where the programs and the tests look;
    # Wine shows this machine's files as drive Z:.
    export WINEPATH="Z:${prefix//\//\\}\\bin"
    trap 'wineserver -k 2>/dev/null || true' EXIT

    local start=$SECONDS
    "$wine" wineboot -i >/dev/null 2>&1
    echo "Wine prefix: $((SECONDS - start)) s"

    local status=0
    start=$SECONDS
    (cd "$build/tests" && "$wine" core_tests.exe "$@") || status=$?
    echo "Core tests under Wine: $((SECONDS - start)) s"
    start=$SECONDS
    (cd "$build/tests" && "$wine" gui_tests.exe "$@") || status=$?
    echo "Window tests under Wine: $((SECONDS - start)) s"
    start=$SECONDS
    local setup
    setup="$(scripts/windows/make-package.sh "$build" "$prefix" "$build/dist" | tail -n 1)"
    scripts/windows/installer-test.sh "$setup" "$build/installer-test" || status=$?
    echo "Installer round trip under Wine: $((SECONDS - start)) s"
    return $status
}

if [ "${1:-}" = "--run-tests" ]; then
    shift
    run_tests "$@"
    exit
fi

prefix="$(scripts/windows/deps.sh | tail -n 1)"

start=$SECONDS
nice -n 19 cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRELMARK_BUILD_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$build" -j2
echo "Cross-build: $((SECONDS - start)) s"

# Wine needs a display for the window tests and for starting processes.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --run-tests "$prefix" "$@"
fi
run_tests "$prefix" "$@"
