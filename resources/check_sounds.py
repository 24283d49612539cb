#!/usr/bin/env python3
"""Checks the committed sounds: make_sounds.py still writes exactly these
bytes, and each is a short mono IMA ADPCM WAV at its rate that decodes (as
SDL's loader does) to the sound it was made from.

    python3 resources/check_sounds.py
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_sounds  # noqa: E402

NAMES = ["knock.wav", "bump.wav", "slide.wav", "drop.wav", "chime.wav", "chime_long.wav"]
# The coding noise 4 bits a sample leaves, well under what a fault makes.
MIN_SNR_DB = 20.0


def fail(message):
    sys.exit(f"FAIL: {message}")


def chunks(data, name):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{name} is not a RIFF WAVE file")
    found, pos = {}, 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        found[tag] = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return found


def decode(block_bytes, data):
    """IMA ADPCM, mono: per block an exact sample and the step index, then
    two codes a byte, low nibble first."""
    out = []
    for start in range(0, len(data) - 3, block_bytes):
        block = data[start:start + block_bytes]
        sample, index = struct.unpack_from("<hB", block)
        if index > 88:
            fail(f"step index {index} at byte {start}")
        out.append(sample)
        for byte in block[4:]:
            for code in (byte & 0x0F, byte >> 4):
                step = make_sounds.IMA_STEPS[index]
                delta = step >> 3
                if code & 4:
                    delta += step
                if code & 2:
                    delta += step >> 1
                if code & 1:
                    delta += step >> 2
                sample = max(-32768, min(32767, sample - delta if code & 8 else sample + delta))
                index = max(0, min(88, index + make_sounds.IMA_INDEX_STEPS[code & 7]))
                out.append(sample)
    return out


def main():
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, os.path.join(HERE, "make_sounds.py"), tmp], check=True)
        made = sorted(n for n in os.listdir(tmp))
        if made != sorted(NAMES):
            fail(f"make_sounds.py wrote {made}, expected {sorted(NAMES)}")
        for name in NAMES:
            with open(os.path.join(HERE, name), "rb") as a, open(os.path.join(tmp, name), "rb") as b:
                if a.read() != b.read():
                    fail(f"{name} differs from what make_sounds.py makes")
    sources = make_sounds.make_all()
    for name in NAMES:
        with open(os.path.join(HERE, name), "rb") as f:
            found = chunks(f.read(), name)
        tag, channels, rate, _, block_bytes, bits, _, per_block = struct.unpack(
            "<HHIIHHHH", found[b"fmt "][:20])
        want_rate, source = sources[name]
        if (tag, channels, rate, bits) != (0x11, 1, want_rate, 4):
            fail(f"{name} is not mono 4-bit IMA ADPCM at {want_rate} Hz")
        if per_block != 1 + (block_bytes - 4) * 2 or len(found[b"data"]) % block_bytes:
            fail(f"{name}: {per_block} samples in blocks of {block_bytes} bytes")
        frames = struct.unpack("<I", found[b"fact"])[0]
        if not 0.05 <= frames / rate <= 2.0:
            fail(f"{name} lasts {frames / rate:.2f} s")
        got = decode(block_bytes, found[b"data"])
        want = [make_sounds.clamp16(s) for s in source]
        if len(want) != frames or len(got) < frames:
            fail(f"{name}: {len(got)} samples decoded, {frames} in its fact chunk, {len(want)} made")
        # SDL plays the last block whole: its filling must be silent.
        if max((abs(s) for s in got[frames:]), default=0) > 16:
            fail(f"{name} is not silent after its end")
        signal = sum(s * s for s in want)
        noise = sum((g - w) ** 2 for g, w in zip(got, want))
        snr = 10 * math.log10(signal / max(noise, 1))
        if snr < MIN_SNR_DB:
            fail(f"{name} decodes {snr:.1f} dB from the sound it was made from")
    print("sounds: all %d match make_sounds.py and decode to their sounds" % len(NAMES))


if __name__ == "__main__":
    main()
