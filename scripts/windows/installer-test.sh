#!/usr/bin/env bash
# The installer's round trip under Wine, in a fresh Wine prefix:
#
#   scripts/windows/installer-test.sh SETUP.exe WORK
#
# a silent install, the installed window started and closed (its geometry is
# then in the registry), the installed drelmark-cli splitting a generated set
# with both engines, a reinstall that keeps an edited profile and the settings
# file, and a silent uninstall that removes the programs and keeps them.
# WORK receives the Wine prefix and the files; it needs a display (Xvfb).
set -euo pipefail
setup="$(realpath "$1")"
work="$2"

export PATH="$PATH:/usr/lib/wine"
# The installed programs find their DLL and SoX by themselves.
unset WINEPATH
wine="$(command -v wine || command -v wine64)"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export WINEPREFIX="$work/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
trap 'wineserver -k 2>/dev/null || true' EXIT

failures=0
check() {
    local what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}
# Runs a Windows program and waits for it and for everything it started (the
# uninstaller runs on from a copy of itself).
run() {
    "$wine" "$@"
    wineserver -w
}
registry_has() { "$wine" reg query "$1" "${@:2}" >/dev/null 2>&1; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null; }

"$wine" wineboot -i >/dev/null 2>&1
wineserver -w
user_folder="$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
folder="$user_folder/AppData/Local/Programs/Drelmark"
shortcut="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Drelmark.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Drelmark'
verb_key='HKCU\Software\Classes\SystemFileAssociations\.wav\shell\Drelmark\command'
geometry_key="HKCU\\Software\\Ambrel's Tonmerk\\Drelmark\\ScreenPosition"

echo "--- silent install"
run "$setup" /S
for file in drelmark.exe drelmark-cli.exe libsndfile.dll sox/sox.exe drelmark.ini uninstall.exe \
    "Profiles/Podcast.txt" licences/libsndfile.txt; do
    check "installed $file" test -f "$folder/$file"
done
check "the Start-menu entry" test -f "$shortcut"
check "the entry in the list of programs" registry_has "$uninstall_key" /v UninstallString
check "Open with Drelmark for WAV files" registry_has "$verb_key"
check "the settings file names the SoX folder" grep -q '^SoxDirectory=sox' "$folder/drelmark.ini"

echo "--- the installed window, started and closed"
"$wine" "$folder/drelmark.exe" &
window=$!
window_shown() { timeout 120 xdotool search --sync --onlyvisible --name "Drelmark" >/dev/null; }
check "the window opens" window_shown
# Wine's taskkill without /f asks the window to close, as its close box does.
"$wine" taskkill /im drelmark.exe >/dev/null 2>&1 || true
check "the window closes when asked" timeout 60 tail --pid=$window -f /dev/null
for value in x y width height; do
    check "geometry value $value in the registry" registry_has "$geometry_key" /v $value
done

echo "--- the installed command line splits a generated set"
set_file="$work/Gig.wav"
sox -n -r 48000 -b 24 -c 2 "$set_file" synth 0.5 sine 220 sine 330 gain -8
declare -A REMIX=([Host]=1 [Guest]=2 [Both]=1-2)
for engine in sox builtin; do
    outputs="$work/$engine"
    check "drelmark-cli --engine $engine" "$wine" "$folder/drelmark-cli.exe" --profile Podcast \
        --engine $engine --output-dir "$(windows_path "$outputs")" "$(windows_path "$set_file")"
    for stem in "${!REMIX[@]}"; do
        # The stem's samples are the channels SoX here picks and mixes.
        check "$engine stem $stem.wav" cmp -s <(sox "$outputs/$stem.wav" -t s24 - 2>/dev/null) \
            <(sox "$set_file" -t s24 - remix "${REMIX[$stem]}")
    done
done

echo "--- a reinstall keeps edited profiles and settings"
edit="; edited after the install"
echo "$edit" >>"$folder/Profiles/Podcast.txt"
echo "$edit" >>"$folder/drelmark.ini"
rm "$folder/Profiles/Rig 32ch.txt"
run "$setup" /S
check "the edited profile is kept" grep -qxF "$edit" "$folder/Profiles/Podcast.txt"
check "the edited settings file is kept" grep -qxF "$edit" "$folder/drelmark.ini"
check "a missing shipped profile is put back" test -f "$folder/Profiles/Rig 32ch.txt"

echo "--- silent uninstall"
# The uninstaller hands over to a copy of itself in the temporary folder and
# ends; under Wine the first process's status is sometimes not 0 although
# the copy goes on and removes everything: what it leaves is checked below.
run "$folder/uninstall.exe" /S || echo "note: the uninstaller's first process ended with status $?"
wineserver -w
for file in drelmark.exe drelmark-cli.exe libsndfile.dll sox uninstall.exe licences; do
    check "removed $file" test ! -e "$folder/$file"
done
check "removed the Start-menu entry" test ! -e "$shortcut"
check "removed the entry in the list of programs" bash -c "! \"$wine\" reg query '$uninstall_key' >/dev/null 2>&1"
check "removed Open with Drelmark" bash -c "! \"$wine\" reg query '$verb_key' >/dev/null 2>&1"
check "kept the edited profile" grep -qxF "$edit" "$folder/Profiles/Podcast.txt"
check "kept the settings file" grep -qxF "$edit" "$folder/drelmark.ini"
check "kept the window's geometry" registry_has "$geometry_key" /v width

if [ $failures -gt 0 ]; then
    echo "installer round trip: $failures check(s) failed" >&2
    exit 1
fi
echo "installer round trip: passed"
