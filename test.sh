#!/usr/bin/env bash
# Checks the code's format, builds Drelmark and runs every test; the window
# tests run under Xvfb when there is no display. With --windows it builds the
# Windows programs instead and runs their tests under Wine. With --sanitize
# it runs every test built with AddressSanitizer and UndefinedBehaviorSanitizer;
# with --fuzz [SECONDS] it runs each fuzz target that long (see the README).
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
--windows)
    shift
    exec scripts/windows/test.sh "$@"
    ;;
--sanitize)
    shift
    exec scripts/sanitize.sh "$@"
    ;;
--fuzz)
    shift
    exec scripts/fuzz.sh "$@"
    ;;
esac
source scripts/packages.sh

export LC_ALL=C.UTF-8
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
scripts/check-format.sh
configure_and_build

cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@"
fi
exec ctest --output-on-failure "$@"
