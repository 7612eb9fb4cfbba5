#!/usr/bin/env bash
# Builds the Debian package, installs it and checks the installed programs.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

export LC_ALL=C.UTF-8
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" desktop-file-utils dpkg-dev

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DDRELMARK_PACKAGE=ON \
    -DDRELMARK_BUILD_TESTS=OFF -DDRELMARK_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target package

deb=$(ls -t build-package/drelmark_*.deb | head -n 1)
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --reinstall "./$deb"

echo "drelmark-cli on the PATH: $(command -v drelmark-cli)"
drelmark-cli --version
desktop-file-validate /usr/share/applications/drelmark.desktop
echo "$deb installed and checked"
