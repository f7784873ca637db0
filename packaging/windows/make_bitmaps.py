#!/usr/bin/env python3
"""Draws the installer's two pictures with Varnolt's icon (scripts/make_icon.py),
so that every page shows the same one: the welcome and finish pages' picture
(164x314) and the header picture of the pages between (150x57), as 24-bit BMP
files, the only kind NSIS takes.

    make_bitmaps.py WIZARD.bmp HEADER.bmp
"""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import make_icon  # noqa: E402

WHITE = (255, 255, 255)


def picture(width, height, icon_size, left, top):
    """White, with the icon at (left, top); rows from the top."""
    icon = make_icon.render(icon_size)
    rows = [[WHITE] * width for _ in range(height)]
    for y, icon_row in enumerate(icon):
        for x, (r, g, b, a) in enumerate(icon_row):
            under = rows[top + y][left + x]
            rows[top + y][left + x] = tuple(
                round((c * a + u * (255 - a)) / 255) for c, u in zip((r, g, b), under))
    return rows


def bmp(rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows go from the bottom up
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    Path(argv[1]).write_bytes(bmp(picture(164, 314, 128, 18, 40)))
    Path(argv[2]).write_bytes(bmp(picture(150, 57, 48, 150 - 48 - 4, 4)))


if __name__ == "__main__":
    main(sys.argv)
