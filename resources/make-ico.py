#!/usr/bin/env python3
"""Pack the rendered icon PNGs into a Windows .ico.

Usage: make-ico.py PNG_DIR NAME OUT.ico
Reads PNG_DIR/NAME-{16,24,32,48,256}.png (RGBA).

Each small size goes in three times: 4 bpp and 8 bpp palettized (for
old shells and low-colour remote sessions) and 32 bpp with alpha. The 256 px
image is stored as PNG, which keeps the file small.
"""

import io
import struct
import sys

from PIL import Image

SMALL_SIZES = (16, 24, 32, 48)
BIG_SIZE = 256
# Palettized images have only a 1-bit mask, so edge pixels must pick a side.
ALPHA_CUTOFF = 128

# Pillow moved these constants into enums; accept both spellings.
MEDIANCUT = getattr(getattr(Image, "Quantize", Image), "MEDIANCUT")
NO_DITHER = getattr(getattr(Image, "Dither", Image), "NONE")


def row_stride(bits_per_row):
    # DIB rows are padded to a 4-byte boundary.
    return ((bits_per_row + 31) // 32) * 4


def and_mask(img):
    """1-bit mask, bottom-up; a set bit lets the screen show through."""
    w, h = img.size
    alpha = img.getchannel("A").load()
    stride = row_stride(w)
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if alpha[x, y] < ALPHA_CUTOFF:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def info_header(w, h, bpp, image_bytes, colours_used):
    # Height is doubled: the XOR bitmap and the AND mask are stacked.
    return struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bpp, 0,
                       image_bytes, 0, 0, colours_used, 0)


def dib_32(img):
    w, h = img.size
    px = img.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = px[x, y]
            xor += bytes((b, g, r, a))
    mask = and_mask(img)
    return info_header(w, h, 32, len(xor) + len(mask), 0) + bytes(xor) + mask


def quantize(img, colours):
    """Index image and palette with `colours` entries; index 0 is black.

    Masked pixels use index 0: black XOR leaves the screen unchanged, so
    the transparent corners stay transparent.
    """
    w, h = img.size
    px = img.load()
    opaque = [px[x, y][:3] for y in range(h) for x in range(w)
              if px[x, y][3] >= ALPHA_CUTOFF]
    # Build the palette from visible pixels only, so the transparent corners
    # don't use up one of the few entries.
    sample = Image.new("RGB", (len(opaque), 1))
    sample.putdata(opaque)
    # Median cut alone spends most of 16 entries on the background gradient
    # and loses a strand colour; a few k-means passes pull them back.
    pal_img = sample.quantize(colors=colours - 1, method=MEDIANCUT, kmeans=8)
    # No dithering: at these sizes it only adds noise to flat shapes.
    mapped = img.convert("RGB").quantize(palette=pal_img,
                                         dither=NO_DITHER)
    raw_pal = mapped.getpalette()[: 3 * (colours - 1)]
    raw_pal += [0] * (3 * (colours - 1) - len(raw_pal))
    palette = [(0, 0, 0)] + [tuple(raw_pal[i:i + 3])
                             for i in range(0, len(raw_pal), 3)]
    idx = mapped.load()
    indices = [[0 if px[x, y][3] < ALPHA_CUTOFF else idx[x, y] + 1
                for x in range(w)] for y in range(h)]
    return indices, palette


def dib_palettized(img, bpp):
    w, h = img.size
    colours = 1 << bpp
    indices, palette = quantize(img, colours)
    pal_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    stride = row_stride(w * bpp)
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x, i in enumerate(indices[y]):
            if bpp == 8:
                row[x] = i
            else:
                # Two pixels a byte, left one in the high nibble.
                row[x // 2] |= i << (4 if x % 2 == 0 else 0)
        xor += row
    mask = and_mask(img)
    header = info_header(w, h, bpp, len(xor) + len(mask), colours)
    return header + pal_bytes + bytes(xor) + mask


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


def load(path, size):
    img = Image.open(path).convert("RGBA")
    if img.size != (size, size):
        sys.exit(f"{path}: expected {size}x{size}, got {img.size[0]}x{img.size[1]}")
    return img


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    png_dir, name, out_path = argv[1:]

    entries = []  # (size, bpp, data)
    for size in SMALL_SIZES:
        img = load(f"{png_dir}/{name}-{size}.png", size)
        entries.append((size, 4, dib_palettized(img, 4)))
        entries.append((size, 8, dib_palettized(img, 8)))
        entries.append((size, 32, dib_32(img)))
    big = load(f"{png_dir}/{name}-{BIG_SIZE}.png", BIG_SIZE)
    entries.append((BIG_SIZE, 32, png_bytes(big)))

    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, bpp, data in entries:
        dim = 0 if size >= 256 else size  # 0 means 256 here
        colour_count = 16 if bpp == 4 else 0
        out += struct.pack("<BBBBHHII", dim, dim, colour_count, 0, 1, bpp,
                           len(data), offset)
        offset += len(data)
    for _, _, data in entries:
        out += data

    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
