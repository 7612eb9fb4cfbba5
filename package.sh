#!/usr/bin/env bash
# Builds the Debian package, installs it and checks the installed programs.
# With --windows it makes the Windows installer and the portable zip into
# dist/ instead and checks the installer under Wine.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--windows" ]; then
    exec scripts/windows/package.sh
fi
source scripts/packages.sh

export LC_ALL=C.UTF-8
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" desktop-file-utils dpkg-dev

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DDRELMARK_PACKAGE=ON \
    -DDRELMARK_BUILD_TESTS=OFF -DDRELMARK_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target package

deb=$(ls -t build-package/drelmark_*.deb | head -n 1)
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
install_deb() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --reinstall \
        -o Dpkg::Options::=--force-confold "./$deb"
}
install_deb

echo "drelmark-cli on the PATH: $(command -v drelmark-cli)"
drelmark-cli --version
desktop-file-validate /usr/share/applications/drelmark.desktop
grep -qx 'Exec=drelmark %f' /usr/share/applications/drelmark.desktop

# The profiles are the user's to edit: a reinstall keeps an edited one.
profiles=(/opt/drelmark/Profiles/*)
profile=${profiles[0]}
kept=$(mktemp)
cp "$profile" "$kept"
trap '"${sudo[@]}" cp "$kept" "$profile"; rm -f "$kept"' EXIT
edit="Edited by package.sh to check that a reinstall keeps it"
echo "$edit" | "${sudo[@]}" tee -a "$profile" >/dev/null
install_deb
if ! grep -qxF "$edit" "$profile"; then
    echo "the reinstall replaced the edited profile $profile" >&2
    exit 1
fi
echo "an edited profile survives a reinstall: $profile"
echo "$deb installed and checked"
