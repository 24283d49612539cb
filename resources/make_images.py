#!/usr/bin/env python3
"""Draws the game's images: the board's wood, the computer player's icon,
the two pucks and the browser page's home-screen icons; and, in icons/, the
application's desktop icons.

Standard library only, and deterministic: every random number comes from an
integer hash of a fixed seed, so running this again writes the same bytes.

    python3 resources/make_images.py [output-folder]

The folder defaults to the one holding this script.
"""

import bisect
import math
import os
import struct
import sys
import zlib

SEED = 0x5EED_B0A2D

# ---------------------------------------------------------------- PNG output


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _filter_rows(raw, width, height, bpp):
    """Picks, per row, whichever of the None/Sub/Up filters leaves the
    smallest residuals; the wood changes slowly down the board, so Up wins
    there and shrinks the file a lot."""
    stride = width * bpp
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(stride))
        up = bytes((a - b) & 0xFF for a, b in zip(row, prev))

        def cost(r):
            return sum(v if v < 128 else 256 - v for v in r)

        best = min(((cost(row), 0, row), (cost(sub), 1, sub), (cost(up), 2, up)),
                   key=lambda t: (t[0], t[1]))
        out.append(best[1])
        out += best[2]
        prev = row
    return bytes(out)


def write_png(path, width, height, pixels, channels):
    """pixels: flat bytes, row-major, 3 (RGB) or 4 (RGBA) per pixel."""
    assert len(pixels) == width * height * channels
    color_type = 6 if channels == 4 else 2
    ihdr = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    # Whichever is smaller: the rows filtered, or left as they are (flat
    # fields with few levels, as in the page's icons, pack better raw).
    stride = width * channels
    raw = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    data = min((zlib.compress(_filter_rows(pixels, width, height, channels), 9),
                zlib.compress(raw, 9)), key=len)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", ihdr))
        f.write(_chunk(b"IDAT", data))
        f.write(_chunk(b"IEND", b""))


# --------------------------------------------------------------- JPEG output
# A plain baseline JPEG (4:2:0, Huffman tables fitted to the image): the wood is a
# photograph-like texture that PNG can't shrink, and SDL_image decodes this
# kind on every platform. Integer arithmetic throughout, so the bytes never
# depend on the machine's maths library.

_ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
]
_LUMA_Q = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
]
_CHROMA_Q = [
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
] + [99] * 32
# cos((2x + 1) u pi / 16) * c(u) / 2, scaled by 2**14 and rounded once here.
_DCT_SHIFT = 14
_DCT = [[int(round((math.sqrt(0.5) if u == 0 else 1.0) * 0.5
                   * math.cos((2 * x + 1) * u * math.pi / 16.0) * (1 << _DCT_SHIFT)))
         for x in range(8)] for u in range(8)]


def _huffman_codes(table):
    counts, symbols = table
    codes = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def _scaled_quant(base, quality):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * scale + 50) // 100)) for q in base]


class _BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def _fdct_quant(block, quant):
    """Forward DCT of 64 level-shifted samples, quantised, in zigzag order."""
    rows = [[sum(c * v for c, v in zip(cu, block[y * 8:y * 8 + 8])) for cu in _DCT] for y in range(8)]
    out = [0] * 64
    for u in range(8):
        col = [rows[y][u] for y in range(8)]
        for v in range(8):
            f = sum(c * s for c, s in zip(_DCT[v], col))
            q = quant[v * 8 + u] << (2 * _DCT_SHIFT)
            # Round half away from zero, in integers.
            out[v * 8 + u] = (f + (q >> 1)) // q if f >= 0 else -((-f + (q >> 1)) // q)
    return [out[i] for i in _ZIGZAG]


def _magnitude(v):
    n = abs(v).bit_length()
    return n, (v if v >= 0 else v + (1 << n) - 1)


def _symbols(coeffs, prev_dc):
    """The block as (Huffman symbol, extra bits, their count): the DC size
    category first, then each AC (run, size) pair, ZRL (0xF0) and end of
    block (0x00)."""
    n, val = _magnitude(coeffs[0] - prev_dc)
    out = [(n, val, n)]
    run = 0
    for v in coeffs[1:]:
        if v == 0:
            run += 1
            continue
        while run > 15:
            out.append((0xF0, 0, 0))
            run -= 16
        n, val = _magnitude(v)
        out.append(((run << 4) | n, val, n))
        run = 0
    if run:
        out.append((0x00, 0, 0))
    return out


def _count_block(freq, coeffs, prev_dc):
    symbols = _symbols(coeffs, prev_dc)
    freq[0][symbols[0][0]] += 1
    for sym, _, _ in symbols[1:]:
        freq[1][sym] += 1
    return coeffs[0]


def _optimal_table(freq):
    """(code-length counts 1..16, symbols) of a Huffman code for freq, at
    most 16 bits long and with no code of all ones (the JPEG standard's
    procedure: a reserved symbol takes that code, then is dropped)."""
    freq = list(freq) + [1]
    size = [0] * 257
    others = [-1] * 257
    while True:
        c1 = c2 = -1
        for i in range(257):  # the two least frequent; of equals, the last
            if freq[i] and (c1 < 0 or freq[i] <= freq[c1]):
                c1 = i
        for i in range(257):
            if freq[i] and i != c1 and (c2 < 0 or freq[i] <= freq[c2]):
                c2 = i
        if c2 < 0:
            break
        freq[c1] += freq[c2]
        freq[c2] = 0
        for c in (c1, c2):
            size[c] += 1
            while others[c] >= 0:
                c = others[c]
                size[c] += 1
        c = c1
        while others[c] >= 0:
            c = others[c]
        others[c] = c2
    counts = [0] * 33
    for n in size:
        if n:
            counts[n] += 1
    for n in range(32, 16, -1):
        while counts[n] > 0:
            j = n - 2
            while counts[j] == 0:
                j -= 1
            counts[n] -= 2
            counts[n - 1] += 1
            counts[j + 1] += 2
            counts[j] -= 1
    n = 16
    while counts[n] == 0:
        n -= 1
    counts[n] -= 1  # the reserved symbol
    symbols = [s for n in range(1, 33) for s in range(256) if size[s] == n]
    return counts[1:17], symbols


def _encode_block(bits, coeffs, prev_dc, dc_codes, ac_codes):
    for k, (sym, val, n) in enumerate(_symbols(coeffs, prev_dc)):
        bits.put(*(ac_codes if k else dc_codes)[sym])
        if n:
            bits.put(val, n)
    return coeffs[0]


def write_jpeg(path, width, height, rgb, quality):
    """rgb: flat bytes, row-major, 3 per pixel. Baseline, 4:2:0."""
    assert len(rgb) == width * height * 3
    qy = _scaled_quant(_LUMA_Q, quality)
    qc = _scaled_quant(_CHROMA_Q, quality)
    # Full-range YCbCr (JFIF), in 16.16 fixed point, level-shifted by 128.
    ys = [0] * (width * height)
    cbs = [0] * (width * height)
    crs = [0] * (width * height)
    for i in range(width * height):
        r, g, b = rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]
        ys[i] = ((19595 * r + 38470 * g + 7471 * b + 32768) >> 16) - 128
        cbs[i] = (-11059 * r - 21709 * g + 32768 * b + 32768) >> 16
        crs[i] = (32768 * r - 27439 * g - 5329 * b + 32768) >> 16

    def sample(plane, x, y):
        return plane[min(y, height - 1) * width + min(x, width - 1)]

    # The quantised blocks in scan order (0 luma, 1 chroma), then Huffman
    # tables fitted to their symbols: a smaller file of the same pixels.
    blocks = []
    for my in range(0, height, 16):
        for mx in range(0, width, 16):
            for by, bx in ((0, 0), (0, 8), (8, 0), (8, 8)):
                block = [sample(ys, mx + bx + x, my + by + y) for y in range(8) for x in range(8)]
                blocks.append((0, 0, _fdct_quant(block, qy)))
            for plane, which in ((cbs, 1), (crs, 2)):
                block = []
                for y in range(8):
                    for x in range(8):
                        sx, sy = mx + 2 * x, my + 2 * y
                        s = (sample(plane, sx, sy) + sample(plane, sx + 1, sy)
                             + sample(plane, sx, sy + 1) + sample(plane, sx + 1, sy + 1))
                        block.append((s + 2) >> 2)
                blocks.append((1, which, _fdct_quant(block, qc)))
    freqs = [([0] * 256, [0] * 256), ([0] * 256, [0] * 256)]  # (dc, ac) of luma, chroma
    prev = [0, 0, 0]
    for table, comp, coeffs in blocks:
        prev[comp] = _count_block(freqs[table], coeffs, prev[comp])
    tables = [(_optimal_table(dc), _optimal_table(ac)) for dc, ac in freqs]
    codes = [(_huffman_codes(dc), _huffman_codes(ac)) for dc, ac in tables]
    bits = _BitWriter()
    prev = [0, 0, 0]
    for table, comp, coeffs in blocks:
        prev[comp] = _encode_block(bits, coeffs, prev[comp], *codes[table])
    bits.flush()

    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    def dht(cls_id, table):
        counts, symbols = table
        return bytes([cls_id]) + bytes(counts) + bytes(symbols)

    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"\x00" + bytes(qy[i] for i in _ZIGZAG) + b"\x01" + bytes(qc[i] for i in _ZIGZAG))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3)
                   + b"\x01\x22\x00" + b"\x02\x11\x01" + b"\x03\x11\x01")
    out += segment(0xC4, dht(0x00, tables[0][0]) + dht(0x10, tables[0][1])
                   + dht(0x01, tables[1][0]) + dht(0x11, tables[1][1]))
    out += segment(0xDA, b"\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
    out += bits.out
    out += b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(out)


# ------------------------------------------------------------- noise helpers


def _hash(ix, iy, salt):
    """Integer hash of a lattice point to [0, 1); no global RNG state, so
    the order things are drawn in never changes the result."""
    h = (ix * 0x27D4EB2D) ^ (iy * 0x165667B1) ^ (salt * 0x9E3779B1) ^ SEED
    h &= 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
    h ^= h >> 12
    h = (h * 0x297A2D39) & 0xFFFFFFFF
    h ^= h >> 15
    return h / 4294967296.0


def _smooth(t):
    return t * t * (3.0 - 2.0 * t)


def value_noise(x, y, salt):
    """Smooth value noise in [-1, 1]."""
    x0 = math.floor(x)
    y0 = math.floor(y)
    fx = _smooth(x - x0)
    fy = _smooth(y - y0)
    a = _hash(x0, y0, salt)
    b = _hash(x0 + 1, y0, salt)
    c = _hash(x0, y0 + 1, salt)
    d = _hash(x0 + 1, y0 + 1, salt)
    top = a + (b - a) * fx
    bot = c + (d - c) * fx
    return (top + (bot - top) * fy) * 2.0 - 1.0


def fbm(x, y, salt, octaves):
    total = 0.0
    amp = 1.0
    norm = 0.0
    for o in range(octaves):
        total += amp * value_noise(x, y, salt + o * 101)
        norm += amp
        amp *= 0.5
        x *= 2.03
        y *= 2.03
    return total / norm


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def to_byte(v):
    v = int(v + 0.5)
    return 0 if v < 0 else (255 if v > 255 else v)


# ---------------------------------------------------------------------- wood

WOOD_W, WOOD_H = 470, 2820
# About 105 KB; the difference from the exact pixels is below what the eye
# finds on this low-contrast grain (PSNR 43 dB).
WOOD_QUALITY = 80


def _column_table(width, height, step, fn):
    """Samples fn(x, y) on a coarse grid (every `step` px down the board) and
    returns a per-row lookup by linear interpolation. The slow fields vary
    over hundreds of pixels, so this is indistinguishable from sampling every
    pixel and several times quicker."""
    rows = [[fn(x, y) for x in range(width)] for y in range(0, height + step, step)]

    def at(y):
        i = y // step
        t = (y - i * step) / step
        r0, r1 = rows[i], rows[i + 1]
        return [a + (b - a) * t for a, b in zip(r0, r1)]

    return at


def make_wood():
    w, h = WOOD_W, WOOD_H
    light = (228, 193, 144)   # early wood, pale maple
    mid = (212, 170, 118)
    dark = (170, 118, 72)     # late wood

    # The board is a flat slice through a log. Rings are cylinders round the
    # pith; the slice's depth below the pith drifts along the board, so
    # where it comes close to a ring's radius the ring sweeps across in a
    # long arch and elsewhere the rings run straight down the edges.
    rings = []
    r = 0.0
    k = 0
    while r < 900.0:
        width = 9.0 + 15.0 * _hash(k, 0, 41) ** 1.5
        rings.append(r)
        r += width
        k += 1
    rings.append(r)

    def slice_depth(y):
        return 210.0 + 45.0 * math.sin(y / 760.0 + 2.1) + 20.0 * fbm(0.0, y / 400.0, 3, 2)

    def pith_x(y):
        return 250.0 + 70.0 * math.sin(y / 1500.0 + 0.4) + 20.0 * fbm(5.0, y / 500.0, 4, 2)

    # Small sideways wander so no ring is a perfect curve.
    def wander(x, y):
        return 10.0 * fbm(x / 120.0, y / 300.0, 1, 3)

    def tone(x, y):
        return fbm(x / 160.0, y / 520.0, 7, 3)

    # Fine fibres: narrow streaks along the board, each stretched tall.
    def fibre(x, y):
        return 0.6 * value_noise(x / 1.6, y / 150.0, 11) + 0.4 * value_noise(x / 4.1, y / 340.0, 12)

    # Faint cross-wise shimmer of curl, only in patches: how strong it is
    # and how its ripples bend both vary slowly; the ripple itself is
    # evaluated per pixel below.
    def curl_patch(x, y):
        return clamp01(0.3 + 1.5 * fbm(x / 200.0, y / 400.0, 13, 2))

    def curl_bend(x, y):
        return 6.0 * fbm(x / 60.0, y / 80.0, 14, 2)

    wander_at = _column_table(w, h, 8, wander)
    tone_at = _column_table(w, h, 16, tone)
    fibre_at = _column_table(w, h, 4, fibre)
    patch_at = _column_table(w, h, 8, curl_patch)
    bend_at = _column_table(w, h, 4, curl_bend)
    strengths = [0.45 + 0.55 * _hash(i, 0, 21) for i in range(len(rings))]

    lr, lg, lb = light
    mr, mg, mb = mid
    dr, dg, db = dark
    out = bytearray(w * h * 3)
    i = 0
    for y in range(h):
        wanders = wander_at(y)
        tones = tone_at(y)
        fibres = fibre_at(y)
        patches = patch_at(y)
        bends = bend_at(y)
        d2 = slice_depth(y) ** 2
        px0 = pith_x(y)
        for x in range(w):
            dx = x - px0 + wanders[x]
            rr = math.sqrt(dx * dx + d2)
            n = bisect.bisect_right(rings, rr) - 1
            f = (rr - rings[n]) / (rings[n + 1] - rings[n])
            # Each year darkens gradually into its late wood and then stops
            # at a crisp line where the next year starts.
            late = _smooth(clamp01((f - 0.55) / 0.42)) ** 2
            edge = math.exp(-((1.0 - f) / 0.05) ** 2)
            g = clamp01((0.5 * late + 0.5 * edge) * strengths[n]) * 0.65
            # Ease across the boundary over a pixel and a half, so the
            # arches' edges don't stair-step.
            into = rr - rings[n]
            if into < 1.5 and n > 0:
                g += (strengths[n - 1] * 0.65 - g) * (1.0 - into / 1.5)
            t = clamp01(0.5 + 0.7 * tones[x])
            r0 = lr + (mr - lr) * t
            g0 = lg + (mg - lg) * t
            b0 = lb + (mb - lb) * t
            # Fibres, curl and a touch of per-pixel grit, all kept faint.
            kf = 1.0 + 0.045 * fibres[x] + 0.014 * patches[x] * math.sin(y / 5.5 + bends[x]) + 0.018 * (_hash(x, y, 31) - 0.5)
            out[i] = to_byte((r0 + (dr - r0) * g) * kf)
            out[i + 1] = to_byte((g0 + (dg - g0) * g) * kf)
            out[i + 2] = to_byte((b0 + (db - b0) * g) * kf * 0.99)
            i += 3
    return w, h, bytes(out)


# ------------------------------------------------------- shape rasterising


def rrect_sdf(px, py, cx, cy, hw, hh, r):
    """Signed distance to a rounded rectangle centred at (cx, cy)."""
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    ox = max(qx, 0.0)
    oy = max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


def coverage(d):
    """Anti-aliased coverage from a signed distance in pixels."""
    return clamp01(0.5 - d)


def over(dst, src, a):
    """Source-over for straight (unpremultiplied) RGBA; dst is [r,g,b,a]
    with components in 0..1, src an RGB tuple in 0..1."""
    if a <= 0.0:
        return
    da = dst[3]
    oa = a + da * (1.0 - a)
    for k in range(3):
        dst[k] = (src[k] * a + dst[k] * da * (1.0 - a)) / oa
    dst[3] = oa


def pack_rgba(buf):
    out = bytearray()
    for r, g, b, a in buf:
        if a <= 0.0:
            out += b"\0\0\0\0"
        else:
            out += bytes((to_byte(r * 255), to_byte(g * 255), to_byte(b * 255), to_byte(a * 255)))
    return bytes(out)


# ------------------------------------------------------------- computer icon

ICON_W, ICON_H = 200, 206


def make_comp_icon():
    w, h = ICON_W, ICON_H
    # Shown faint over the wood, so it is mostly near-black with one bright
    # screen: the silhouette alone has to say "computer".
    case = (0.10, 0.11, 0.13)
    case_hi = (0.24, 0.26, 0.30)
    screen_top = (0.36, 0.72, 0.95)
    screen_bot = (0.10, 0.34, 0.62)
    glyph = (0.92, 0.97, 1.0)

    cx = w / 2.0
    mon_cy, mon_hw, mon_hh = 78.0, 92.0, 70.0
    scr_hw, scr_hh = 76.0, 54.0

    buf = []
    for y in range(h):
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            c = [0.0, 0.0, 0.0, 0.0]

            # Stand: a tapered neck and a wide foot.
            t = clamp01((py - 146.0) / 34.0)
            neck_hw = 15.0 + 9.0 * t
            d_neck = max(abs(px - cx) - neck_hw, 140.0 - py, py - 184.0)
            over(c, case, coverage(d_neck))
            d_foot = rrect_sdf(px, py, cx, 190.0, 56.0, 10.0, 8.0)
            over(c, mix(case_hi, case, clamp01((py - 181.0) / 14.0)), coverage(d_foot))

            # Bezel, with a lighter lip along its top edge for some depth.
            d_mon = rrect_sdf(px, py, cx, mon_cy, mon_hw, mon_hh, 14.0)
            lip = clamp01(1.0 - (py - 8.0) / 10.0)
            over(c, mix(case, case_hi, lip), coverage(d_mon))

            # Screen: vertical gradient plus a diagonal sheen.
            d_scr = rrect_sdf(px, py, cx, mon_cy - 2.0, scr_hw, scr_hh, 6.0)
            a_scr = coverage(d_scr)
            if a_scr > 0.0:
                g = clamp01((py - (mon_cy - 2.0 - scr_hh)) / (2.0 * scr_hh))
                col = mix(screen_top, screen_bot, g)
                sheen = (px - 24.0) + 0.9 * (py - 24.0)
                if 20.0 < sheen < 70.0:
                    col = mix(col, (1.0, 1.0, 1.0), 0.12)
                over(c, col, a_scr)

                # A prompt on the screen: a chevron and a cursor bar.
                gx, gy = 70.0, 76.0
                d_a = abs((px - gx) + 0.8 * abs(py - gy)) - 5.5
                d_a = max(d_a, abs(py - gy) - 22.0, px - gx - 4.0)
                over(c, glyph, coverage(d_a))
                d_bar = rrect_sdf(px, py, 118.0, 96.0, 24.0, 5.5, 2.0)
                over(c, glyph, coverage(d_bar))

            # Power light on the chin.
            d_led = math.hypot(px - 170.0, py - 140.0) - 3.5
            over(c, (0.40, 0.95, 0.50), coverage(d_led))
            buf.append(c)
    return w, h, pack_rgba(buf)


# --------------------------------------------------------------------- pucks

PUCK = 72
# The larger source the desktop draws when a puck is shown bigger than PUCK
# pixels (0.15 board units at up to about 4.5 pixels a point). The browser
# page keeps the small one for its weight.
LARGE_PUCK = 160


RED_PUCK = dict(body=(0.86, 0.14, 0.12), deep=(0.38, 0.03, 0.03), bright=(1.0, 0.78, 0.72))
BLUE_PUCK = dict(body=(0.14, 0.36, 0.90), deep=(0.03, 0.08, 0.36), bright=(0.78, 0.88, 1.0))
# What the game draws: each side's pucks carry a mark of their own, so they
# are told apart without their colour (Blue a pale ring, Red a pale dot in the
# middle), and a dark edge sets every puck off from the board.
GAME_RED_PUCK = dict(RED_PUCK, mark="dot", outline=True)
GAME_BLUE_PUCK = dict(BLUE_PUCK, mark="ring", outline=True)
MARK = (0.97, 0.96, 0.92)
OUTLINE = (0.06, 0.05, 0.05)


def make_puck(body, deep, bright, size=PUCK, samples=4, mark=None, outline=False):
    """A round puck seen from above: a domed metal-and-plastic look with a
    bevelled rim, lit from the upper left, and a hard anti-aliased edge.
    Drawn `size` pixels across, samples x samples per pixel for the shading;
    the shading scales with the size."""
    n = size
    scale = size / PUCK
    c0 = n / 2.0
    R = n / 2.0 - 0.5
    rim_in = 0.80 * R
    light = (-0.45, -0.55, 0.70)
    ll = math.sqrt(sum(v * v for v in light))
    light = tuple(v / ll for v in light)

    buf = []
    for y in range(n):
        for x in range(n):
            # Several samples per pixel for the shading; the outer edge uses
            # the analytic distance so it stays smooth.
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples - c0
                    py = y + (sy + 0.5) / samples - c0
                    r = math.hypot(px, py)
                    if r > R:
                        continue
                    hits += 1
                    ux, uy = (px / r, py / r) if r > 1e-6 else (0.0, 0.0)
                    if r >= rim_in:
                        # The rim rolls off like a rounded edge.
                        t = (r - rim_in) / (R - rim_in)
                        tilt = math.sin(t * math.pi / 2.0) * 1.2
                        nz = math.cos(tilt)
                        nx, ny = ux * math.sin(tilt), uy * math.sin(tilt)
                    else:
                        # The face dips slightly toward a central ring.
                        s = r / rim_in
                        tilt = -0.12 * math.sin(s * math.pi)
                        nz = math.cos(tilt)
                        nx, ny = ux * math.sin(tilt), uy * math.sin(tilt)
                    lam = max(0.0, nx * light[0] + ny * light[1] + nz * light[2])
                    # Shadowed slopes sink to the deep colour, the lit
                    # rim lifts toward the bright one.
                    col = mix(deep, body, clamp01(lam / 0.82))
                    if lam > 0.82:
                        col = mix(col, bright, 0.55 * (lam - 0.82) / 0.18)
                    # A thin groove where the face meets the rim.
                    groove = math.exp(-((r - rim_in) / (0.9 * scale)) ** 2)
                    col = mix(col, deep, 0.55 * groove)
                    # Glint: the half-vector highlight, tight and bright.
                    hx, hy, hz = light[0], light[1], light[2] + 1.0
                    hl = math.sqrt(hx * hx + hy * hy + hz * hz)
                    glint = max(0.0, (nx * hx + ny * hy + nz * hz) / hl) ** 60
                    col = mix(col, bright, clamp01(glint * 0.9))
                    # A soft sheen across the upper-left of the face.
                    sheen = math.exp(-(((px + 9.0 * scale) ** 2) / (140.0 * scale * scale)
                                       + ((py + 11.0 * scale) ** 2) / (70.0 * scale * scale)))
                    col = mix(col, bright, 0.30 * sheen)
                    # Big and bold, to read on the strip's pucks a few
                    # pixels across.
                    if mark == "dot" and r < 0.34 * R:
                        col = MARK
                    elif mark == "ring" and 0.40 * R < r < 0.64 * R:
                        col = MARK
                    if outline and r > 0.88 * R:
                        col = OUTLINE
                    for k in range(3):
                        acc[k] += col[k]
            if hits == 0:
                buf.append([0.0, 0.0, 0.0, 0.0])
                continue
            col = [v / hits for v in acc]
            d = math.hypot(x + 0.5 - c0, y + 0.5 - c0) - R
            buf.append(col + [coverage(d)])
    return n, n, pack_rgba(buf)


# -------------------------------------------------------- home-screen icons
# The browser page's icons: Blue's puck on the pale maple of the board,
# edge to edge so the platform can cut any shape out of it. The maskable one
# keeps the puck inside the central circle every mask leaves.

WEB_ICON_BACKGROUND = (228, 193, 144)
WEB_ICONS = [
    # (file, pixels, puck diameter as a fraction of the icon)
    ("icon-192.png", 192, 0.74),
    ("icon-512.png", 512, 0.74),
    ("icon-maskable-512.png", 512, 0.60),
    ("apple-touch-icon.png", 180, 0.70),
]


def make_web_icon(size, fraction):
    n = int(round(size * fraction))
    _, _, puck = make_puck(**BLUE_PUCK, size=n, samples=2)
    out = bytearray(bytes(WEB_ICON_BACKGROUND) * (size * size))
    off = (size - n) // 2
    for y in range(n):
        for x in range(n):
            j = (y * n + x) * 4
            a = puck[j + 3]
            if a == 0:
                continue
            i = ((y + off) * size + x + off) * 3
            for c in range(3):
                out[i + c] = (puck[j + c] * a + out[i + c] * (255 - a) + 127) // 255
    # Six bits a channel (the top bits repeated below): the page's weight
    # counts every byte, and at icon sizes the steps don't show.
    return size, size, bytes((v & 0xFC) | (v >> 6) for v in out)


def write_web_icons(out_dir):
    """Writes the icons into out_dir/web/ and returns their names."""
    folder = os.path.join(out_dir, "web")
    os.makedirs(folder, exist_ok=True)
    names = []
    for name, size, fraction in WEB_ICONS:
        w, h, px = make_web_icon(size, fraction)
        write_png(os.path.join(folder, name), w, h, px, 3)
        names.append("web/" + name)
    return names


# ---------------------------------------------------------- desktop icons

APP_ICON_SIZES = (32, 48, 64, 128, 256)

# Both pucks, as fractions of the icon's side: Blue's behind at the upper
# left, Red's in front at the lower right, as if it had just struck it.
ICON_PUCK = 0.60
ICON_MARGIN = 0.02


def make_app_icon(n):
    """The application's icon, n pixels square: the game's two pucks drawn
    at that size (not scaled images of the 72-pixel ones)."""
    m = round(n * ICON_PUCK)
    a = round(n * ICON_MARGIN)
    buf = [[0.0, 0.0, 0.0, 0.0] for _ in range(n * n)]
    for colours, x0 in ((BLUE_PUCK, a), (RED_PUCK, n - m - a)):
        _, _, px = make_puck(size=m, **colours)
        for y in range(m):
            for x in range(m):
                r, g, b, al = px[(y * m + x) * 4:(y * m + x) * 4 + 4]
                over(buf[(x0 + y) * n + x0 + x], (r / 255.0, g / 255.0, b / 255.0), al / 255.0)
    return n, n, pack_rgba(buf)


def _hex(c):
    return "#%02x%02x%02x" % tuple(to_byte(v * 255) for v in c)


def make_app_icon_svg():
    """The same icon as vector shapes: each puck a disc shaded from the lit
    upper left, its rim and groove, and a sheen."""
    n = 256
    r = n * ICON_PUCK / 2.0
    a = n * ICON_MARGIN
    pucks = (("blue", BLUE_PUCK, a + r), ("red", RED_PUCK, n - a - r))
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{n}" height="{n}" '
           f'viewBox="0 0 {n} {n}">',
           "  <defs>"]
    for name, c, _ in pucks:
        out += [f'    <radialGradient id="{name}-face" cx="0.4" cy="0.36" r="0.72">',
                f'      <stop offset="0" stop-color="{_hex(mix(c["body"], c["bright"], 0.35))}"/>',
                f'      <stop offset="0.55" stop-color="{_hex(c["body"])}"/>',
                f'      <stop offset="1" stop-color="{_hex(mix(c["body"], c["deep"], 0.7))}"/>',
                "    </radialGradient>"]
    out.append("  </defs>")
    for name, c, centre in pucks:
        cc = f'cx="{centre:g}" cy="{centre:g}"'
        out += [f'  <circle {cc} r="{r:g}" fill="{_hex(c["deep"])}"/>',
                f'  <circle {cc} r="{r * 0.94:g}" fill="url(#{name}-face)"/>',
                f'  <circle {cc} r="{r * 0.78:g}" fill="none" stroke="{_hex(c["deep"])}" '
                f'stroke-opacity="0.5" stroke-width="{r * 0.04:g}"/>',
                f'  <ellipse cx="{centre - r * 0.3:g}" cy="{centre - r * 0.36:g}" '
                f'rx="{r * 0.32:g}" ry="{r * 0.2:g}" fill="{_hex(c["bright"])}" '
                f'fill-opacity="0.3" transform="rotate(-35 {centre - r * 0.3:g} '
                f'{centre - r * 0.36:g})"/>']
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_app_icons(out_dir):
    """icon-N.png for each size of APP_ICON_SIZES and icon.svg, for the
    desktop (installed in the icon theme's hicolor folders)."""
    os.makedirs(out_dir, exist_ok=True)
    for n in APP_ICON_SIZES:
        w, h, px = make_app_icon(n)
        write_png(os.path.join(out_dir, f"icon-{n}.png"), w, h, px, 4)
        print(f"icons/icon-{n}.png: {w}x{h}")
    with open(os.path.join(out_dir, "icon.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(make_app_icon_svg())
    print("icons/icon.svg")


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)

    red = make_puck(**GAME_RED_PUCK)
    blue = make_puck(**GAME_BLUE_PUCK)
    jobs = [
        ("redpuck.png", red, 4),
        ("bluepuck.png", blue, 4),
        ("redpuck-large.png", make_puck(**RED_PUCK, size=LARGE_PUCK), 4),
        ("bluepuck-large.png", make_puck(**BLUE_PUCK, size=LARGE_PUCK), 4),
        ("comp_icon.png", make_comp_icon(), 4),
    ]
    for name, (w, h, px), ch in jobs:
        write_png(os.path.join(out_dir, name), w, h, px, ch)
        print(f"{name}: {w}x{h}")
    w, h, px = make_wood()
    write_jpeg(os.path.join(out_dir, "wood.jpg"), w, h, px, WOOD_QUALITY)
    print(f"wood.jpg: {w}x{h}")
    for name in write_web_icons(out_dir):
        print(name)
    write_app_icons(os.path.join(out_dir, "icons"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
