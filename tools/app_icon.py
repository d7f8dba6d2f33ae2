#!/usr/bin/env python3
"""Draws the program's icon and writes assets/app_icon.ico: 16, 24, 32, 48 and
64 px as 32-bit bitmaps, 256 px as PNG (the layout Explorer reads at every
size). Only the standard library: run it again after changing the drawing.

    tools/app_icon.py [out.ico] [--png out.png]
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 256]
TOP_LEFT = (0x22, 0xD3, 0xEE)
BOTTOM_RIGHT = (0x4F, 0x46, 0xE5)
MARK = (0xFF, 0xFF, 0xFF)
DOT = (0xFB, 0xBF, 0x24)


def rounded_box(x, y, half, radius):
    qx, qy = abs(x - 0.5) - half + radius, abs(y - 0.5) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, half_width):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - half_width


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def coverage(distance, size):
    """Distance in icon units to the share of a pixel of `size` the shape covers."""
    return max(0.0, min(1.0, 0.5 - distance * size))


def over(dst, rgb, alpha):
    """Straight-alpha "source over"."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(c * alpha + d * a * (1 - alpha)) / out_a for c, d in zip(rgb, (r, g, b))]
    return (mix[0], mix[1], mix[2], out_a)


def pixel(x, y, size):
    """A rounded square in a diagonal gradient, a white V and a gold dot where
    its arms meet the top: a tap landing."""
    # Small sizes get a thicker mark so it survives at 16 px.
    stroke = 0.085 if size <= 24 else 0.075
    t = (x + y) / 2
    bg = tuple(a + (b - a) * t for a, b in zip(TOP_LEFT, BOTTOM_RIGHT))
    px = (0.0, 0.0, 0.0, 0.0)
    px = over(px, bg, coverage(rounded_box(x, y, 0.47, 0.21), size))
    v = min(segment(x, y, 0.27, 0.31, 0.5, 0.75, stroke), segment(x, y, 0.73, 0.31, 0.5, 0.75, stroke))
    px = over(px, MARK, coverage(v, size))
    px = over(px, DOT, coverage(circle(x, y, 0.5, 0.31, 0.085), size))
    return px


def render(size):
    """Rows top-down of (r, g, b, a) bytes."""
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            r, g, b, a = pixel((i + 0.5) / size, (j + 0.5) / size, size)
            row.append((round(r), round(g), round(b), round(a * 255)))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    """BITMAPINFOHEADER, BGRA bottom-up, then the 1-bit mask (clear where alpha is 0)."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for (r, g, b, a) in row for c in (b, g, r, a)) for row in reversed(rows))
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for i, p in enumerate(row):
            if p[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bytes(bits)
    return header + pixels + mask


def ico(images):
    """images: (size, bytes) in order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def main(argv):
    root = Path(__file__).resolve().parent.parent
    args = list(argv)
    png_out = None
    if "--png" in args:
        at = args.index("--png")
        png_out = Path(args[at + 1])
        del args[at:at + 2]
    target = Path(args[0]) if args else root / "assets" / "app_icon.ico"
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(rows) if size >= 256 else dib(rows)))
        if png_out and size == 256:
            png_out.write_bytes(png(rows))
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(ico(images))
    print(f"{target}: {', '.join(str(s) for s in SIZES)} px")


if __name__ == "__main__":
    main(sys.argv[1:])
