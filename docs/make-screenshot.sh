#!/usr/bin/env bash
# Takes the README's pictures under Xvfb: docs/window.png, the window as it
# opens with the example profiles listed; docs/levels.png, the levels view
# of a recording of eight tracks, one silent and one clipped; and
# docs/profile-editor.png, the editor with the profile made from its track
# names.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth imagemagick xdotool
configure_and_build --target drelmark

work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1000x800x24 -nolisten tcp &
xvfb=$!
sleep 1

export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data LC_ALL=C.UTF-8
build/drelmark &
app=$!
sleep 3
# The whole window: the menu bar and the status bar lie outside the panel.
import -window "Ambrel's Drelmark" docs/window.png
echo "wrote docs/window.png"
kill "$app"
wait "$app" 2>/dev/null || true

# Two seconds of eight tracks as a desk writes them, named in an iXML chunk:
# tones at different levels, Tom 2 silent and the bass clipping.
mkdir -p "$work/show"
python3 - "$work/show/Show_1.wav" <<'PY'
import math, struct, sys
names = ["Kick", "Snare", "Hi-hat", "Tom 1", "Tom 2", "Bass", "Keys", "Vocals"]
levels = [0.5, 0.35, 0.08, 0.2, 0.0, 1.2, 0.1, 0.6]
rate, frames = 48000, 96000
samples = bytearray()
for f in range(frames):
    for c, level in enumerate(levels):
        value = level * math.sin(2 * math.pi * (110 + 55 * c) * f / rate)
        samples += struct.pack("<h", max(-32768, min(32767, round(value * 32767))))
tracks = "".join(
    "<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d</INTERLEAVE_INDEX>"
    "<NAME>%s</NAME></TRACK>" % (c + 1, c + 1, n) for c, n in enumerate(names))
ixml = ('<?xml version="1.0" encoding="UTF-8"?><BWFXML><TRACK_LIST><TRACK_COUNT>%d'
        "</TRACK_COUNT>%s</TRACK_LIST></BWFXML>" % (len(names), tracks)).encode()
if len(ixml) % 2:
    ixml += b"\0"
fmt = struct.pack("<HHIIHH", 1, len(names), rate, rate * 2 * len(names), 2 * len(names), 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
body += b"data" + struct.pack("<I", len(samples)) + bytes(samples)
body += b"iXML" + struct.pack("<I", len(ixml)) + ixml
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY

# Opens a menu item by its mnemonics, waits for the dialog and takes it.
take() {
    local menu=$1 item=$2 title=$3 file=$4
    build/drelmark "$work/show/Show_1.wav" &
    app=$!
    sleep 3
    xdotool search --sync --name "Ambrel's Drelmark" windowfocus --sync
    xdotool key "alt+$menu"
    sleep 1
    xdotool key "$item"
    xdotool search --sync --name "$title" >/dev/null
    sleep 2
    import -window "$title" "$file"
    echo "wrote $file"
    kill "$app"
    wait "$app" 2>/dev/null || true
}
take t l "Channel levels" docs/levels.png
take p n "Edit profile" docs/profile-editor.png
