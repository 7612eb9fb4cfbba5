#!/usr/bin/env bash
# Takes docs/window.png: the window as it opens under Xvfb, with the example
# profiles listed, so the README shows what a user sees.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth imagemagick
configure_and_build --target drelmark

work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x700x24 -nolisten tcp &
xvfb=$!
sleep 1

export DISPLAY=$display XDG_CONFIG_HOME=$work/config LC_ALL=C.UTF-8
build/drelmark &
app=$!
sleep 3
# The whole window: the menu bar and the status bar lie outside the panel.
import -window "Ambrel's Drelmark" docs/window.png
echo "wrote docs/window.png"
