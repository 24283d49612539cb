#!/usr/bin/env python3
"""Makes the game's sounds: short mono 16-bit WAV files, synthesised from
noise and damped partials with a fixed seed, so every run writes the same
bytes.

    python3 resources/make_sounds.py [OUTPUT_DIR]

OUTPUT_DIR defaults to this folder. Standard library only.
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050
SEED = 20260418


def clamp16(x):
    return max(-32767, min(32767, int(round(x * 32767.0))))


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", clamp16(s)) for s in samples))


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


def fade_ends(samples, ms=3):
    n = min(len(samples) // 2, int(RATE * ms / 1000))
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
    n = int(RATE * seconds)
    out = [0.0] * n
    step = seconds / (len(notes) + 2)
    for k, f in enumerate(notes):
        start = int(RATE * k * step)
        for i in range(start, n):
            t = (i - start) / RATE
            env = math.exp(-t * 3.5)
            out[i] += env * (math.sin(2 * math.pi * f * t)
                             + 0.4 * math.sin(2 * math.pi * 2.0 * f * t)
                             + 0.15 * math.sin(2 * math.pi * 3.01 * f * t))
    return fade_ends(normalise(out, 0.6), ms=20)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(SEED)
    sounds = {
        "knock.wav": knock(rng, 0.12, [(1150, 1.0, 60), (1730, 0.6, 80), (2650, 0.3, 110)],
                           0.6, 140, 0.9),
        "bump.wav": knock(rng, 0.16, [(330, 1.0, 35), (520, 0.5, 50)], 0.15, 90, 0.8),
        "slide.wav": slide(rng),
        "drop.wav": drop(rng),
        "chime.wav": chime([659.3, 880.0], 0.7),
        "chime_long.wav": chime([523.3, 659.3, 784.0, 1046.5], 1.6),
    }
    for name, samples in sounds.items():
        write(os.path.join(out, name), samples)


if __name__ == "__main__":
    main()
