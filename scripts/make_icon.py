#!/usr/bin/env python3
"""Draws the project's window icon, res/icon.png: a chevron "V" on a rounded
square with transparent corners. Standard library only."""
import math
import struct
import sys
import zlib

SIZE = 128


def coverage(distance):
    # Anti-aliased edge: 1 inside, 0 outside, a one-pixel ramp between.
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_square(x, y, half, radius):
    qx = abs(x) - (half - radius)
    qy = abs(y) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - t * dx, py - t * dy)


def pixel(col, row):
    x = col + 0.5 - SIZE / 2
    y = row + 0.5 - SIZE / 2
    tile = coverage(rounded_square(x, y, SIZE / 2 - 2, 24))
    if tile == 0.0:
        return (0, 0, 0, 0)
    # Background: a vertical gradient from deep blue to violet.
    t = row / (SIZE - 1)
    r, g, b = 40 + 60 * t, 60 - 20 * t, 150 + 40 * t
    stroke = min(segment(x, y, -34, -32, 0, 36), segment(x, y, 34, -32, 0, 36)) - 11
    mark = coverage(stroke)
    r = r + (250 - r) * mark
    g = g + (190 - g) * mark
    b = b + (60 - b) * mark
    return (round(r), round(g), round(b), round(255 * tile))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "res/icon.png"
    rows = [[pixel(c, r) for c in range(SIZE)] for r in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))
