#!/usr/bin/env bash
# Builds the Windows programs for release, makes the installer and the
# portable zip into dist/ and checks the installer's round trip under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
build="$root/build-windows-package"

if [ "${1:-}" = "--check" ]; then
    exec scripts/windows/installer-test.sh "$2" "$build/installer-test"
fi

prefix="$(scripts/windows/deps.sh | tail -n 1)"
nice -n 19 cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DDRELMARK_BUILD_TESTS=OFF \
    -DDRELMARK_BUILD_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$build" -j2 --target drelmark drelmark-cli
setup="$(scripts/windows/make-package.sh "$build" "$prefix" "$root/dist" | tail -n 1)"

# Wine needs a display for the window.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --check "$setup"
fi
exec "$0" --check "$setup"
