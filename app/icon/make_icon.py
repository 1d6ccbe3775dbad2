#!/usr/bin/env python3
"""Draws the program's icon: a film frame with a play triangle on a rounded navy square.

Writes kinolo.ico (one 32x32 image, 256-colour palette, as the Windows resource and the window
icon use it) and kinolo.png (the same picture, for the desktop's icon theme). Run it again after
changing the drawing; both outputs are committed.
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32
PALETTE = [
    (0, 0, 0),        # 0: transparent corners (masked)
    (29, 53, 87),     # 1: navy
    (241, 250, 238),  # 2: off-white
    (244, 162, 97),   # 3: orange
    (16, 30, 50),     # 4: dark navy, the film frame
    (69, 123, 157),   # 5: steel blue, the rim
]


def inside_rounded_square(x, y, radius=6):
    cx = min(max(x, radius), SIZE - 1 - radius)
    cy = min(max(y, radius), SIZE - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def pixel(x, y):
    if not inside_rounded_square(x, y):
        return None
    if not inside_rounded_square(x, y, 6) or x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return 5
    if 4 <= y <= 27 and 3 <= x <= 28:
        # Perforations along the top and bottom of the strip.
        if (y in (5, 6) or y in (25, 26)) and x % 4 in (1, 2) and 5 <= x <= 26:
            return 2
        if 9 <= y <= 22:
            # Play triangle, pointing right.
            dx = x - 11
            half = (13 - dx) * 6.5 / 13
            if 0 <= dx <= 13 and abs(y - 15.5) <= half:
                return 3
        return 4
    return 1


def picture():
    return [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]


def ico(rows):
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    palette += b"\0" * (4 * (256 - len(PALETTE)))
    xor = b"".join(bytes(0 if p is None else p for p in row) for row in reversed(rows))
    and_rows = []
    for row in reversed(rows):
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is None else 0)
        and_rows.append(struct.pack(">I", bits))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, len(xor) + 4 * SIZE, 0, 0, 256, 0)
    image = header + palette + xor + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 22)
    return directory + image


def png(rows):
    raw = b""
    for row in rows:
        raw += b"\0" + b"".join(
            bytes((0, 0, 0, 0)) if p is None else bytes(PALETTE[p] + (255,)) for p in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    rows = picture()
    (out / "kinolo.ico").write_bytes(ico(rows))
    (out / "kinolo.png").write_bytes(png(rows))
