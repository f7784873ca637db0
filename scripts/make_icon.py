#!/usr/bin/env python3
"""Draws Varnolt's icon: a 32x32, 16-colour picture written as res/Varnolt.ico
(the Windows icon group MAINICON) and res/Varnolt.png (the Qt window's icon),
and the same design as shapes, written as a scalable SVG and as smooth PNGs at
the hicolor theme's sizes under res/icons/ (the Linux desktop's icons)."""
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
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The design, in the 32-unit square of the pixel picture (pixel x covers x..x+1).
NODES = [(8, 9), (23, 8), (16, 23), (25, 22)]
LINKS = [(0, 1), (0, 2), (1, 2), (1, 3), (2, 3)]
LISTENING = 3  # the lime node; the others are yellow
HIGHLIGHT = (24, 21)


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
    nodes, links = NODES, LINKS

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
                    px[y][x] = BLACK if d > 2.3 else (LIME if i == LISTENING else YELLOW)
    # A white highlight on the listening node.
    px[HIGHLIGHT[1]][HIGHLIGHT[0]] = WHITE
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
    return png_rgba([[PALETTE[i] + (255,) if i is not None else (0, 0, 0, 0) for i in row]
                     for row in px])


def png_rgba(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# --- the same design as shapes ------------------------------------------------

def centre(node):
    return node[0] + 0.5, node[1] + 0.5


def shapes():
    """(RGB, test(x, y) -> inside, SVG element), painted in order."""
    tile_radius = 3.5
    edge = 1.0
    node_radius, core_radius = 3.7, 2.8
    link_width = 1.2

    def rounded(inset, radius):
        lo, hi = inset, SIZE - inset

        def inside(x, y):
            dx = max(lo + radius - x, x - (hi - radius), 0.0)
            dy = max(lo + radius - y, y - (hi - radius), 0.0)
            return lo <= x <= hi and lo <= y <= hi and math.hypot(dx, dy) <= radius
        svg = (f'<rect x="{lo:g}" y="{lo:g}" width="{hi - lo:g}" height="{hi - lo:g}" '
               f'rx="{radius:g}" fill="{{}}"/>')
        return inside, svg

    def disc(cx, cy, r):
        return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{{}}"/>')

    def segment(a, b, width):
        (x0, y0), (x1, y1) = centre(a), centre(b)
        length2 = (x1 - x0) ** 2 + (y1 - y0) ** 2

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / length2))
            return math.hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0))) <= width / 2
        return inside, (f'<line x1="{x0:g}" y1="{y0:g}" x2="{x1:g}" y2="{y1:g}" '
                        f'stroke="{{}}" stroke-width="{width:g}" stroke-linecap="round"/>')

    out = [(BLACK, *rounded(0, tile_radius)), (NAVY, *rounded(edge, tile_radius - edge))]
    out += [(CYAN, *segment(NODES[a], NODES[b], link_width)) for a, b in LINKS]
    for i, node in enumerate(NODES):
        out.append((BLACK, *disc(*centre(node), node_radius)))
        out.append((LIME if i == LISTENING else YELLOW, *disc(*centre(node), core_radius)))
    out.append((WHITE, *disc(*centre(HIGHLIGHT), 0.8)))
    return [(PALETTE[colour], inside, svg) for colour, inside, svg in out]


def svg():
    body = "\n".join("  " + element.format("#%02x%02x%02x" % rgb) for rgb, _, element in shapes())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}">\n{body}\n</svg>\n')


def render(size, samples=4):
    """The shapes at `size` pixels, each pixel the mean of samples x samples points."""
    layers = shapes()
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = []
        for px_ in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px_ + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    for rgb, inside, _ in reversed(layers):
                        if inside(x, y):
                            r, g, b, a = r + rgb[0], g + rgb[1], b + rgb[2], a + 1
                            break
            n = samples * samples
            row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)) if a
                       else (0, 0, 0, 0))
        rows.append(row)
    return rows


def main():
    res = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "res"
    px = draw()
    (res / "Varnolt.ico").write_bytes(ico(px))
    (res / "Varnolt.png").write_bytes(png(px))
    theme = res / "icons" / "hicolor"
    (theme / "scalable" / "apps").mkdir(parents=True, exist_ok=True)
    (theme / "scalable" / "apps" / "varnolt.svg").write_text(svg())
    for size in THEME_SIZES:
        folder = theme / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "varnolt.png").write_bytes(png_rgba(render(size)))


if __name__ == "__main__":
    main()
