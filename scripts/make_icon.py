#!/usr/bin/env python3
"""Draws Varnolt's 32x32, 16-colour icon and writes it as res/Varnolt.ico (the
Windows icon group MAINICON) and res/Varnolt.png (Linux), the same picture."""
import math
import struct
import sys
import zlib
from pathlib import Path

# The classic 16-colour palette (RGB).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, LIME, YELLOW, WHITE, CYAN = 0, 4, 7, 8, 10, 11, 15, 14
SIZE = 32


def draw():
    """Index per pixel, None for transparent; row 0 at the top."""
    px = [[None] * SIZE for _ in range(SIZE)]
    # A rounded dark tile with a black edge.
    for y in range(SIZE):
        for x in range(SIZE):
            dx = max(3 - x, x - 28, 0)
            dy = max(3 - y, y - 28, 0)
            d = math.hypot(dx, dy)
            if d <= 3.0:
                px[y][x] = BLACK if d > 2.0 or x in (0, 31) or y in (0, 31) else NAVY
    nodes = [(8, 9), (23, 8), (16, 23), (25, 22)]
    links = [(0, 1), (0, 2), (1, 2), (1, 3), (2, 3)]

    def line(a, b, colour):
        (x0, y0), (x1, y1) = a, b
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            px[y][x] = colour

    for a, b in links:
        line(nodes[a], nodes[b], CYAN)
    for i, (cx, cy) in enumerate(nodes):
        for y in range(cy - 3, cy + 4):
            for x in range(cx - 3, cx + 4):
                d = math.hypot(x - cx, y - cy)
                if d <= 3.2:
                    px[y][x] = BLACK if d > 2.3 else (LIME if i == 3 else YELLOW)
    # A white highlight on the listening node.
    px[21][24] = WHITE
    return px


def ico(px):
    # 4-bit BMP: header with double height (XOR + AND masks), palette, pixels
    # bottom-up, then the 1-bit transparency mask, rows padded to 4 bytes.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):
        row = px[y]
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            xor.append((hi << 4) | lo)
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += bits.to_bytes(4, "big")
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png(px):
    raw = bytearray()
    for row in px:
        raw.append(0)
        for index in row:
            raw += bytes(PALETTE[index]) + b"\xff" if index is not None else b"\0\0\0\0"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    res = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "res"
    px = draw()
    (res / "Varnolt.ico").write_bytes(ico(px))
    (res / "Varnolt.png").write_bytes(png(px))


if __name__ == "__main__":
    main()
