#!/usr/bin/env python3
"""Writes a 16x16 RGBA PNG (a two-colour checkerboard) with the stdlib only."""
import struct
import sys
import zlib

SIZE = 16
CELL = 4
GREEN = (40, 200, 90, 255)
YELLOW = (250, 220, 40, 255)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b""
    for y in range(SIZE):
        rows += b"\x00"  # filter: none
        for x in range(SIZE):
            rows += bytes(GREEN if (x // CELL + y // CELL) % 2 == 0 else YELLOW)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
