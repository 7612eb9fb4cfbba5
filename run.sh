#!/usr/bin/env bash
# Builds Drelmark and starts its window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "drelmark: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session." >&2
    exit 1
fi
ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build --target drelmark
exec build/drelmark
