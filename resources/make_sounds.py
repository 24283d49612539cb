#!/usr/bin/env python3
"""Makes the game's sounds: short mono WAV files, synthesised from noise and
damped partials with a fixed seed, so every run writes the same bytes. They
are stored as IMA ADPCM (4 bits a sample, which SDL's WAV loader decodes):
a quarter of the 16-bit size, which the browser page has to download.

    python3 resources/make_sounds.py [OUTPUT_DIR]

OUTPUT_DIR defaults to this folder. Standard library only.
"""

import math
import os
import random
import struct
import sys

RATE = 22050
# The chimes are tones with nothing above 3.2 kHz: half the rate holds them
# whole in half the bytes (the mixer converts them to its rate on loading).
CHIME_RATE = RATE // 2
SEED = 20260418
# 512-byte blocks, the usual size at this rate: each starts from an exact
# sample, so an error can't run on for long.
BLOCK_BYTES = 512
SAMPLES_PER_BLOCK = 1 + (BLOCK_BYTES - 4) * 2

IMA_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767,
]
IMA_INDEX_STEPS = [-1, -1, -1, -1, 2, 4, 6, 8]


def clamp16(x):
    return max(-32767, min(32767, int(round(x * 32767.0))))


def ima_nibble(sample, predictor, index):
    """The 4-bit code nearest `sample` from the decoder's state, and the
    state after it (predictor, index), exactly as the decoder steps."""
    step = IMA_STEPS[index]
    diff = sample - predictor
    code = 8 if diff < 0 else 0
    diff = abs(diff)
    delta = step >> 3
    for bit, part in ((4, step), (2, step >> 1), (1, step >> 2)):
        if diff >= part:
            code |= bit
            diff -= part
            delta += part
    predictor += -delta if code & 8 else delta
    predictor = max(-32768, min(32767, predictor))
    index = max(0, min(88, index + IMA_INDEX_STEPS[code & 7]))
    return code, predictor, index


def ima_adpcm(pcm):
    """Mono 16-bit samples as IMA ADPCM blocks; the last block is filled out
    with silence."""
    out = bytearray()
    index = 0
    padded = pcm + [0] * (-len(pcm) % SAMPLES_PER_BLOCK)
    for start in range(0, len(padded), SAMPLES_PER_BLOCK):
        block = padded[start:start + SAMPLES_PER_BLOCK]
        predictor = block[0]
        out += struct.pack("<hBB", predictor, index, 0)
        codes = []
        for sample in block[1:]:
            code, predictor, index = ima_nibble(sample, predictor, index)
            codes.append(code)
        out += bytes(lo | (hi << 4) for lo, hi in zip(codes[0::2], codes[1::2]))
    return bytes(out)


def write(path, rate, samples):
    pcm = [clamp16(s) for s in samples]
    data = ima_adpcm(pcm)
    blocks_per_second = rate / SAMPLES_PER_BLOCK
    fmt = struct.pack("<HHIIHHHH", 0x11, 1, rate, int(round(blocks_per_second * BLOCK_BYTES)),
                      BLOCK_BYTES, 4, 2, SAMPLES_PER_BLOCK)
    chunks = (b"fmt " + struct.pack("<I", len(fmt)) + fmt
              + b"fact" + struct.pack("<II", 4, len(pcm))
              + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


def lowpass(samples, k):
    """One-pole low-pass: k near 0 is dull, 1 passes everything."""
    out, y = [], 0.0
    for s in samples:
        y += k * (s - y)
        out.append(y)
    return out


def normalise(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def fade_ends(samples, ms=3, rate=RATE):
    n = min(len(samples) // 2, int(rate * ms / 1000))
    for i in range(n):
        g = i / n
        samples[i] *= g
        samples[-1 - i] *= g
    return samples


def knock(rng, seconds, partials, noise_k, decay, peak):
    """A struck hard body: a click of filtered noise and a few damped
    partials."""
    n = int(RATE * seconds)
    noise = lowpass([rng.uniform(-1.0, 1.0) for _ in range(n)], noise_k)
    out = []
    for i in range(n):
        t = i / RATE
        body = sum(a * math.sin(2 * math.pi * f * t) * math.exp(-t * d)
                   for f, a, d in partials)
        click = noise[i] * math.exp(-t * decay)
        out.append(body + click)
    return fade_ends(normalise(out, peak))


def slide(rng):
    """Wood rubbing on wood: low, soft noise with a slow swell."""
    n = int(RATE * 0.30)
    noise = lowpass(lowpass([rng.uniform(-1.0, 1.0) for _ in range(n)], 0.08), 0.2)
    out = [s * math.sin(math.pi * i / n) for i, s in enumerate(noise)]
    return fade_ends(normalise(out, 0.35), ms=10)


def drop(rng):
    """A puck falling off the end: a falling tone and a dull thud."""
    n = int(RATE * 0.35)
    noise = lowpass([rng.uniform(-1.0, 1.0) for _ in range(n)], 0.05)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        phase += 2 * math.pi * (300.0 - 500.0 * t) / RATE
        tone = 0.5 * math.sin(phase) * math.exp(-t * 9.0)
        thud = noise[i] * (math.exp(-(t - 0.22) * 18.0) if t > 0.22 else 0.0)
        out.append(tone + 2.5 * thud)
    return fade_ends(normalise(out, 0.8))


def chime(notes, seconds):
    """Bell-like partials on each note, one after another."""
    n = int(CHIME_RATE * seconds)
    out = [0.0] * n
    step = seconds / (len(notes) + 2)
    for k, f in enumerate(notes):
        start = int(CHIME_RATE * k * step)
        for i in range(start, n):
            t = (i - start) / CHIME_RATE
            env = math.exp(-t * 3.5)
            out[i] += env * (math.sin(2 * math.pi * f * t)
                             + 0.4 * math.sin(2 * math.pi * 2.0 * f * t)
                             + 0.15 * math.sin(2 * math.pi * 3.01 * f * t))
    return fade_ends(normalise(out, 0.6), ms=20, rate=CHIME_RATE)


def make_all():
    """Each sound's name, its rate and its samples (floats, -1 to 1)."""
    rng = random.Random(SEED)
    return {
        "knock.wav": (RATE, knock(rng, 0.12, [(1150, 1.0, 60), (1730, 0.6, 80), (2650, 0.3, 110)],
                                  0.6, 140, 0.9)),
        "bump.wav": (RATE, knock(rng, 0.16, [(330, 1.0, 35), (520, 0.5, 50)], 0.15, 90, 0.8)),
        "slide.wav": (RATE, slide(rng)),
        "drop.wav": (RATE, drop(rng)),
        "chime.wav": (CHIME_RATE, chime([659.3, 880.0], 0.7)),
        "chime_long.wav": (CHIME_RATE, chime([523.3, 659.3, 784.0, 1046.5], 1.6)),
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, (rate, samples) in make_all().items():
        write(os.path.join(out, name), rate, samples)


if __name__ == "__main__":
    main()
