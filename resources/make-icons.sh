#!/usr/bin/env bash
# Remakes the application icon PNGs and the Windows .ico from aaaa.svg.
# The build doesn't run this: the outputs are committed, so run it by hand
# after editing the SVG and commit what changes.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

name=aaaa
sizes=(16 24 32 48 256)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_updated=
apt_install() {
    if [ -z "$apt_updated" ]; then
        as_root apt-get update -qq
        apt_updated=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}

# The first python3 on PATH may be a private one without Pillow; Debian's
# python3-pil lands in the system interpreter, so fall back to that.
find_python() {
    local py
    for py in python3 /usr/bin/python3; do
        if command -v "$py" >/dev/null 2>&1 && "$py" -c 'import PIL' 2>/dev/null; then
            echo "$py"
            return 0
        fi
    done
    return 1
}

command -v rsvg-convert >/dev/null 2>&1 || apt_install librsvg2-bin
python="$(find_python)" || { apt_install python3-pil; python="$(find_python)"; }

mkdir -p icons
for s in "${sizes[@]}"; do
    rsvg-convert --width "$s" --height "$s" --format png \
        --output "icons/$name-$s.png" "$name.svg"
done

"$python" make-ico.py icons "$name" "$name.ico"

# Check the result opens and holds every size.
"$python" - "$name.ico" <<'EOF'
import sys
from PIL import Image
ico = Image.open(sys.argv[1])
sizes = sorted(ico.info["sizes"])
want = [(s, s) for s in (16, 24, 32, 48, 256)]
if sizes != want:
    sys.exit(f"{sys.argv[1]}: sizes {sizes}, expected {want}")
print(f"{sys.argv[1]}: sizes {', '.join(f'{w}x{h}' for w, h in sizes)}")
EOF

# icotool (icoutils) is optional; when present it also checks the bit depths.
if command -v icotool >/dev/null 2>&1; then
    listing="$(icotool -l "$name.ico")"
    echo "$listing"
    count="$(grep -c -- '--icon' <<<"$listing" || true)"
    if [ "$count" -ne 13 ]; then
        echo "$name.ico: expected 13 images, icotool lists $count" >&2
        exit 1
    fi
fi
