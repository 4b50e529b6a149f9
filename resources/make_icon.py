#!/usr/bin/env python3
# Draws the KZM program icon and writes resources/kzm.ico and the installer
# examples' copy of it, which the build holds to be the same file.
#
# Regenerate (Python 3, standard library only), then commit both .ico files
# with this script; the build uses the committed files and never runs the
# script:
#
#     python3 resources/make_icon.py            # writes both
#     python3 resources/make_icon.py OUT.ico    # writes elsewhere
#
# The output is byte-for-byte the same on every run. The picture: a rounded
# square with a blue gradient carrying a white, round-capped "K" mark.
# Ten images: 32 and 16 pixels at 4 bits per pixel, 48, 32 and 16 at 8 bits
# (both with palettes of their own and a transparency mask), 256 as PNG and
# 64, 48, 32 and 16 at 32 bits with alpha.

import math
import os
import struct
import sys
import zlib

TOP = (0x3D, 0x8B, 0xF2)
BOTTOM = (0x17, 0x46, 0x9E)
MARK = (0xFF, 0xFF, 0xFF)

IMAGES = [  # (size, bits per pixel); 256 is stored as PNG
    (32, 4), (16, 4),
    (48, 8), (32, 8), (16, 8),
    (256, 32), (64, 32), (48, 32), (32, 32), (16, 32),
]

# Geometry in units of the icon's side.
INSET = 1.0 / 32
CORNER = 7.0 / 32
STROKE = 0.135
STROKES = [  # centre lines of the mark, drawn with round caps
    ((0.34, 0.26), (0.34, 0.74)),
    ((0.40, 0.53), (0.67, 0.26)),
    ((0.47, 0.47), (0.68, 0.74)),
]


def rounded_square_distance(x, y):
    half = 0.5 - INSET - CORNER
    qx = abs(x - 0.5) - half
    qy = abs(y - 0.5) - half
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - CORNER


def segment_distance(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def coverage(distance_in_pixels):
    return min(max(0.5 - distance_in_pixels, 0.0), 1.0)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def render(size):
    """Rows top-down of (gradient position, mark coverage, alpha), each 0..1."""
    rows = []
    for py in range(size):
        y = (py + 0.5) / size
        gradient = min(max((y - INSET) / (1 - 2 * INSET), 0.0), 1.0)
        row = []
        for px in range(size):
            x = (px + 0.5) / size
            alpha = coverage(rounded_square_distance(x, y) * size)
            mark_distance = min(segment_distance(x, y, a, b) for a, b in STROKES) - STROKE / 2
            row.append((gradient, coverage(mark_distance * size), alpha))
        rows.append(row)
    return rows


def true_colour(pixel):
    gradient, mark, alpha = pixel
    return mix(mix(TOP, BOTTOM, gradient), MARK, mark), alpha


# Palettes: entry 0 is black, so that masked pixels leave the screen as it is.
# 4 bits: 7 gradient steps of plain background, the same 7 half-covered by the
# mark, and white. 8 bits: 16 gradient steps times 15 mark levels.
def palette_4():
    colours = [(0, 0, 0)]
    colours += [mix(TOP, BOTTOM, i / 6) for i in range(7)]
    colours += [mix(mix(TOP, BOTTOM, i / 6), MARK, 0.5) for i in range(7)]
    colours += [MARK]
    return colours


def index_4(pixel):
    gradient, mark, _ = pixel
    if mark >= 0.75:
        return 15
    step = round(gradient * 6)
    return (8 + step) if mark >= 0.25 else (1 + step)


def palette_8():
    colours = [(0, 0, 0)]
    for g in range(16):
        for m in range(15):
            colours.append(mix(mix(TOP, BOTTOM, g / 15), MARK, m / 14))
    return colours + [(0, 0, 0)] * (256 - len(colours))


def index_8(pixel):
    gradient, mark, _ = pixel
    return 1 + round(gradient * 15) * 15 + round(mark * 14)


def row_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_row(values, bits):
    """Packs palette indices or mask bits MSB first, padded to 32 bits."""
    out = bytearray()
    per_byte = 8 // bits
    for start in range(0, len(values), per_byte):
        byte = 0
        chunk = values[start:start + per_byte]
        for i, v in enumerate(chunk):
            byte |= v << (8 - bits * (i + 1))
        out.append(byte)
    out.extend(b"\0" * (row_stride(len(values), bits) - len(out)))
    return bytes(out)


def bmp_image(size, bits):
    rows = render(size)
    colours = {4: palette_4, 8: palette_8}.get(bits, lambda: [])()
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # DIBs are stored bottom-up
        if bits == 32:
            line = bytearray()
            for pixel in row:
                (r, g, b), alpha = true_colour(pixel)
                a = round(alpha * 255)
                line += bytes((b, g, r, a)) if a else b"\0\0\0\0"
            pixels += line
            mask += pack_row([1 if round(p[2] * 255) == 0 else 0 for p in row], 1)
        else:
            index = index_4 if bits == 4 else index_8
            opaque = [p[2] >= 0.5 for p in row]
            pixels += pack_row([index(p) if o else 0 for p, o in zip(row, opaque)], bits)
            mask += pack_row([0 if o else 1 for o in opaque], 1)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(pixels) + len(mask), 0, 0, len(colours), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    return header + table + bytes(pixels) + bytes(mask)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_image(size):
    raw = bytearray()
    for row in render(size):
        raw.append(0)  # filter: none
        for pixel in row:
            (r, g, b), alpha = true_colour(pixel)
            a = round(alpha * 255)
            raw += bytes((r, g, b, a)) if a else b"\0\0\0\0"
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def icon_file():
    images = [png_image(s) if s == 256 else bmp_image(s, b) for s, b in IMAGES]
    directory = struct.pack("<HHH", 0, 1, len(IMAGES))
    offset = len(directory) + 16 * len(IMAGES)
    for (size, bits), data in zip(IMAGES, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0,
                                 0, 1, bits, len(data), offset)
        offset += len(data)
    return directory + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    sample = os.path.join(here, "..", "examples", "release", "KZM", "share", "images", "kzm.ico")
    targets = sys.argv[1:2] or [os.path.join(here, "kzm.ico"), sample]
    data = icon_file()
    for target in targets:
        with open(target, "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
