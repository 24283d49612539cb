#!/usr/bin/env python3
"""Checks the committed images: each is a well-formed PNG (the wood a
baseline JPEG) of the size and kind the game draws it at (the desktop icons
at theirs), and make_images.py
still produces exactly these bytes, so the images never drift from the
script that owns them.

    python3 resources/check_images.py

Exits non-zero on the first problem. Takes about a minute (the wood).
"""

import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (width, height, PNG colour type: 2 = RGB, 6 = RGBA)
EXPECTED = {
    "comp_icon.png": (200, 206, 6),
    "redpuck.png": (72, 72, 6),
    "bluepuck.png": (72, 72, 6),
    "redpuck-large.png": (160, 160, 6),
    "bluepuck-large.png": (160, 160, 6),
    "web/icon-192.png": (192, 192, 2),
    "web/icon-512.png": (512, 512, 2),
    "web/icon-maskable-512.png": (512, 512, 2),
    "web/apple-touch-icon.png": (180, 180, 2),
}
# name: (width, height); baseline JPEG, three components.
EXPECTED_JPEG = {
    "wood.jpg": (470, 2820),
}


def jpeg_frame(path):
    """Walks the markers up to the start of the scan and returns (baseline,
    width, height, components)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        fail(f"{path}: not a complete JPEG")
    pos = 2
    frame = None
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            fail(f"{path}: bad marker at {pos}")
        marker = data[pos + 1]
        (length,) = struct.unpack(">H", data[pos + 2:pos + 4])
        if marker in (0xC0, 0xC1, 0xC2):
            _, h, w, n = struct.unpack(">BHHB", data[pos + 4:pos + 10])
            frame = (marker == 0xC0, w, h, n)
        if marker == 0xDA:
            break
        pos += 2 + length
    if frame is None:
        fail(f"{path}: no frame header")
    return frame


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def decode(path):
    """Walks the chunks, checking every CRC, and returns (width, height,
    colour type, unfiltered rows as a list of bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG signature")
    pos = 8
    ihdr = None
    idat = b""
    seen_end = False
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            fail(f"{path}: bad CRC on {kind!r}")
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            seen_end = True
        pos += 12 + length
    if ihdr is None or not seen_end:
        fail(f"{path}: missing IHDR or IEND")
    width, height, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or interlace != 0:
        fail(f"{path}: expected 8-bit, non-interlaced")
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        fail(f"{path}: pixel data is {len(raw)} bytes, expected {height * (stride + 1)}")
    rows = []
    prev = bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if ftype == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif ftype != 0:
            fail(f"{path}: unexpected filter {ftype} on row {y}")
        rows.append(bytes(line))
        prev = line
    return width, height, ctype, rows


def check_sprite(name, width, height, rows):
    """A sprite must be see-through at its corners and solid somewhere, or
    it would draw as a box or not at all."""
    def alpha(x, y):
        return rows[y][x * 4 + 3]

    corners = [alpha(0, 0), alpha(width - 1, 0), alpha(0, height - 1), alpha(width - 1, height - 1)]
    if any(corners):
        fail(f"{name}: corners not transparent: {corners}")
    if max(alpha(x, y) for y in range(height) for x in range(width)) != 255:
        fail(f"{name}: no fully opaque pixel")


def check_puck_colour(name, rows, want):
    """The puck's face, between its mark and its rim, must be clearly the
    colour it's named for."""
    c = len(rows) // 2
    x = c + int(c * 0.72)
    r, g, b = rows[c][x * 4:x * 4 + 3]
    ok = r > 2 * max(g, b) if want == "red" else b > 2 * max(r, g)
    if not ok:
        fail(f"{name}: face ({r}, {g}, {b}) is not clearly {want}")


APP_ICON_SIZES = (32, 48, 64, 128, 256)


def check_app_icons(made_dir):
    """The desktop icons in icons/: square sprites of each size and a
    well-formed SVG, all exactly what the generator wrote into made_dir."""
    names = [f"icon-{n}.png" for n in APP_ICON_SIZES] + ["icon.svg"]
    for n in APP_ICON_SIZES:
        name = f"icons/icon-{n}.png"
        path = os.path.join(HERE, name)
        if not os.path.isfile(path):
            fail(f"{name} is missing")
        width, height, ctype, rows = decode(path)
        if (width, height, ctype) != (n, n, 6):
            fail(f"{name}: {width}x{height} type {ctype}, expected {n}x{n} type 6")
        check_sprite(name, width, height, rows)
    try:
        root = xml.etree.ElementTree.parse(os.path.join(HERE, "icons", "icon.svg")).getroot()
    except (OSError, xml.etree.ElementTree.ParseError) as e:
        fail(f"icons/icon.svg: {e}")
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        fail(f"icons/icon.svg: root element is {root.tag}")
    missing = sorted(set(names) - set(os.listdir(made_dir)))
    if missing:
        fail(f"generator did not write the icons {missing}")
    for name in names:
        with open(os.path.join(HERE, "icons", name), "rb") as a, \
                open(os.path.join(made_dir, name), "rb") as b:
            if a.read() != b.read():
                fail(f"icons/{name} differs from what make_images.py produces; re-run it and commit")


def main():
    for name, (w, h, ctype) in EXPECTED.items():
        path = os.path.join(HERE, name)
        if not os.path.isfile(path):
            fail(f"{name} is missing")
        width, height, got_type, rows = decode(path)
        if (width, height, got_type) != (w, h, ctype):
            fail(f"{name}: {width}x{height} type {got_type}, expected {w}x{h} type {ctype}")
        if ctype == 6:
            check_sprite(name, width, height, rows)
    for name, (w, h) in EXPECTED_JPEG.items():
        path = os.path.join(HERE, name)
        if not os.path.isfile(path):
            fail(f"{name} is missing")
        if jpeg_frame(path) != (True, w, h, 3):
            fail(f"{name}: {jpeg_frame(path)}, expected a baseline {w}x{h} colour JPEG")
    check_puck_colour("redpuck.png", decode(os.path.join(HERE, "redpuck.png"))[3], "red")
    check_puck_colour("bluepuck.png", decode(os.path.join(HERE, "bluepuck.png"))[3], "blue")
    check_puck_colour("redpuck-large.png", decode(os.path.join(HERE, "redpuck-large.png"))[3],
                      "red")
    check_puck_colour("bluepuck-large.png", decode(os.path.join(HERE, "bluepuck-large.png"))[3],
                      "blue")

    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, os.path.join(HERE, "make_images.py"), tmp],
                       check=True, stdout=subprocess.DEVNULL)
        # The desktop icons in icons/ are checked on their own below.
        made = sorted(os.path.relpath(os.path.join(d, f), tmp)
                      for d, _, files in os.walk(tmp) for f in files
                      if os.path.relpath(d, tmp).split(os.sep)[0] != "icons")
        wanted = sorted(list(EXPECTED) + list(EXPECTED_JPEG))
        if made != wanted:
            fail(f"generator wrote {made}, expected {wanted}")
        for name in wanted:
            with open(os.path.join(HERE, name), "rb") as a, open(os.path.join(tmp, name), "rb") as b:
                if a.read() != b.read():
                    fail(f"{name} differs from what make_images.py produces; re-run it and commit")
        check_app_icons(os.path.join(tmp, "icons"))
    print("ok: images well-formed and reproducible")


if __name__ == "__main__":
    main()
