#!/usr/bin/env python3
"""Checks the committed sounds: make_sounds.py still writes exactly these
bytes, and each is a short, non-silent mono 16-bit WAV the mixer can take.

    python3 resources/check_sounds.py
"""

import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["knock.wav", "bump.wav", "slide.wav", "drop.wav", "chime.wav", "chime_long.wav"]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, os.path.join(HERE, "make_sounds.py"), tmp], check=True)
        made = sorted(n for n in os.listdir(tmp))
        if made != sorted(NAMES):
            sys.exit(f"FAIL: make_sounds.py wrote {made}, expected {sorted(NAMES)}")
        for name in NAMES:
            committed = os.path.join(HERE, name)
            with open(committed, "rb") as a, open(os.path.join(tmp, name), "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"FAIL: {name} differs from what make_sounds.py makes")
            with wave.open(committed, "rb") as w:
                if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (1, 2, 22050):
                    sys.exit(f"FAIL: {name} is not mono 16-bit 22050 Hz")
                seconds = w.getnframes() / w.getframerate()
                frames = w.readframes(w.getnframes())
            if not 0.05 <= seconds <= 2.0:
                sys.exit(f"FAIL: {name} lasts {seconds:.2f} s")
            if not any(frames):
                sys.exit(f"FAIL: {name} is silent")
    print("sounds: all %d match make_sounds.py" % len(NAMES))


if __name__ == "__main__":
    main()
