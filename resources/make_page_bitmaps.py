#!/usr/bin/env python3
"""Draws the property pages' two bitmaps into OUTDIR.

about_logo.bmp: 238 x 166, 32 bits per pixel (fourth byte 255), 3780 pixels per metre.
separator.bmp:  280 x 2, 24 bits per pixel, shades of blue, 0 pixels per metre.
Both: BITMAPINFOHEADER (40 bytes), BI_RGB, no colour table, rows bottom-up.
"""
import math
import struct
import sys
from pathlib import Path


def write_bmp(path, width, height, bits, ppm, pixel):
    """pixel(x, y) gives (r, g, b) with y = 0 the top row."""
    bpp = bits // 8
    stride = (width * bpp + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r)) + (b"\xff" if bpp == 4 else b"")
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(image), ppm, ppm, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    Path(path).write_bytes(header + info + image)


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


# The logo: a webcam on a blue gradient, a lens in rings, a "Z" on its body.
W, H = 238, 166
TOP, BOTTOM = (18, 52, 112), (70, 150, 220)
BODY = (236, 242, 250)
BODY_EDGE = (150, 170, 200)
LENS_RINGS = [(34, (40, 50, 70)), (28, (90, 110, 140)), (22, (20, 60, 130)), (14, (30, 110, 200)), (6, (10, 20, 40))]
CX, CY = 119, 72
BODY_BOX = (49, 30, 189, 114)  # left, top, right, bottom
Z_COLOUR = (20, 60, 130)


def rounded_inside(x, y, box, radius):
    left, top, right, bottom = box
    if not (left <= x <= right and top <= y <= bottom):
        return False
    nx = min(max(x, left + radius), right - radius)
    ny = min(max(y, top + radius), bottom - radius)
    return (x - nx) ** 2 + (y - ny) ** 2 <= radius * radius


def in_z(x, y):
    # A "Z" of three strokes on the body's left part.
    left, top, size, thick = 62, 44, 26, 5
    if not (left <= x < left + size and top <= y < top + size):
        return False
    if y < top + thick or y >= top + size - thick:
        return True
    # The diagonal from the top right to the bottom left.
    t = (y - top) / (size - 1)
    dx = left + (size - 1) * (1 - t)
    return abs(x - dx) <= thick * 0.7


def logo(x, y):
    colour = mix(TOP, BOTTOM, y / (H - 1))
    # Stand under the camera.
    if 110 <= x <= 128 and 114 <= y <= 134:
        colour = BODY_EDGE
    if 84 <= x <= 154 and 134 <= y <= 142:
        colour = BODY_EDGE
    if rounded_inside(x, y, BODY_BOX, 16):
        colour = BODY_EDGE
    if rounded_inside(x, y, (BODY_BOX[0] + 2, BODY_BOX[1] + 2, BODY_BOX[2] - 2, BODY_BOX[3] - 2), 14):
        colour = BODY
        if in_z(x, y):
            colour = Z_COLOUR
    d = math.hypot(x - CX, y - CY)
    for radius, ring in LENS_RINGS:
        if d <= radius:
            colour = ring
    # Highlight on the lens and the recording light.
    if math.hypot(x - (CX - 6), y - (CY - 7)) <= 3:
        colour = (220, 235, 255)
    if math.hypot(x - 170, y - 44) <= 5:
        colour = (220, 40, 40)
    return colour


# The separator: a dark blue line over a light one, fading towards both ends.
SEP_W, SEP_H = 280, 2
SEP_ROWS = [(40, 80, 160), (150, 190, 235)]
SEP_BACK = (214, 226, 242)


def separator(x, y):
    edge = min(x, SEP_W - 1 - x) / 40.0
    return mix(SEP_BACK, SEP_ROWS[y], min(1.0, edge))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_page_bitmaps.py OUTDIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_bmp(out / "about_logo.bmp", W, H, 32, 3780, logo)
    write_bmp(out / "separator.bmp", SEP_W, SEP_H, 24, 0, separator)


if __name__ == "__main__":
    main()
