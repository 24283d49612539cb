#!/usr/bin/env python3
"""End-to-end test of what the player sees and hears beyond the match
itself, in a real X window on a 1366 x 768 screen: the window's size and
icon, the note on a refused throw, and the sound of a contact through SDL's
disk audio driver (and none with the Sound switch off).

usage: e2e_feedback.py PATH/TO/pucklane [--shots DIR]
  --shots DIR  also save the docs screenshot (feedback.png) and failed frames
"""

import array
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_game as e2e  # noqa: E402

SCREEN = "1366x768x24"
SCALE = 1.5  # the largest quarter step at which 320 x 460 points fit
# Where the notes over the board show with the camera at the throwing end.
NOTE_BOX = (110, 232, 275, 260)
AUDIO_RATE = 22050  # stereo 16-bit frames a second on the disk


def is_warning(p):
    r, g, b = p
    return r > 225 and g > 185 and b < 130


def note_pixels(shot, pred):
    return sum(1 for p in shot.samples(*NOTE_BOX, step=1.0) if pred(p))


def loud_samples(path, skip_seconds=0.0):
    """How many samples of the disk driver's output are far from silence."""
    with open(path, "rb") as f:
        f.seek(int(skip_seconds * AUDIO_RATE) * 4)
        data = f.read()
    samples = array.array("h")
    samples.frombytes(data[:len(data) // 2 * 2])
    return sum(1 for s in samples if abs(s) > 200), len(samples)


def set_up_strike(record_path, sound_on):
    """Red has thrown one puck, which rests in Blue's lane at (0.5, 1.3);
    Blue, a person, is to throw next."""
    with open(record_path, "rb") as f:
        archive = plistlib.load(f)
    rec = archive["$objects"][1]
    xs = list(struct.unpack("<8d", rec["puckXs"]))
    ys = list(struct.unpack("<8d", rec["puckYs"]))
    xs[7], ys[7] = 0.5, 1.3
    rec["puckXs"] = struct.pack("<8d", *xs)
    rec["puckYs"] = struct.pack("<8d", *ys)
    rec["blueStarts"] = False
    rec["currentPuck"] = 0
    rec["isBlueComputer"] = False
    rec["soundOn"] = sound_on
    with open(record_path, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY, sort_keys=False)


class FeedbackTest(e2e.Test):
    def run(self):
        self.run_scenarios((self.window_and_refusal, self.contact_heard), SCREEN)

    def launch_with(self, datadir, label, env):
        self.game = e2e.Game(self, datadir, label, env)
        return self.game

    # The window checks its own size on launch (e2e.WINDOW_SIZE).
    def window_and_refusal(self):
        g = self.launch(self.folder("window"), "window")
        self.check(True, "the window is %dx%d on a %s screen" % (e2e.WINDOW_SIZE + (SCREEN,)))

        def icon_property():
            out = subprocess.run(["xprop", "-id", g.window, "_NET_WM_ICON"], env=self.xenv,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
            return out.stdout.decode(errors="replace")

        # The icon is set once the window is up, so it may come a moment later.
        try:
            text = e2e.wait_until("the window's icon",
                                  lambda: (lambda t: t if "Icon (" in t else None)(icon_property()),
                                  e2e.DEADLINE_SCREEN)
        except e2e.Failure:
            text = icon_property()
        self.check("not found" not in text and "Icon (" in text, "the window has an icon",
                   "(%s)" % text.strip()[:60])
        # The turn's note fades; then a tap on the puck is refused, and said so.
        g.wait_still("Blue's puck at the start, the turn's note gone",
                     lambda s: s.blue_to_throw() and note_pixels(s, is_warning) == 0,
                     e2e.DEADLINE_START)
        g.tap(e2e.PUCK_START)
        s = g.wait_shot("the note on the refused throw",
                        lambda s: note_pixels(s, is_warning) > 40, e2e.DEADLINE_SCREEN)
        self.check(s.puck_at(e2e.is_blue, *e2e.PUCK_START), "the note leaves the puck in view")
        self.save_doc(s, "feedback.png")
        g.wait_still("the note to fade", lambda s: note_pixels(s, is_warning) == 0,
                     e2e.DEADLINE_SCREEN)
        self.check(True, "\"Too slow\" shows and fades")
        self.end(g, "ctrl+q")

    def contact_heard(self):
        for sound_on in (True, False):
            data = self.folder("sound-%s" % ("on" if sound_on else "off"))
            first = self.launch(data, "fresh")
            first.wait_still("the game screen", e2e.Shot.game_screen, e2e.DEADLINE_START)
            self.end(first, "ctrl+q")
            set_up_strike(first.record_path, sound_on)

            wav = os.path.join(data, "audio.raw")
            g = self.launch_with(data, "strike", {"SDL_AUDIODRIVER": "disk",
                                                  "SDL_DISKAUDIOFILE": wav})
            g.wait_still("Blue's turn", e2e.Shot.blue_to_throw, e2e.DEADLINE_START)
            e2e.wait_until("the sound output to open", lambda: os.path.exists(wav),
                           e2e.DEADLINE_SCREEN)
            quiet, total = loud_samples(wav)
            self.check(quiet == 0, "silent before the throw", "(%d of %d loud)" % (quiet, total))
            start = os.path.getsize(wav) / 4 / AUDIO_RATE
            e2e.throw_blue(g)
            # The disk driver writes in real time: wait for the strike to be
            # heard, or (Sound off) for a second of output past the throw,
            # several times what the strike takes to come with Sound on.
            if sound_on:
                e2e.wait_until("the strike to be heard", lambda: loud_samples(wav, start)[0] > 500,
                               e2e.DEADLINE_SCREEN)
            else:
                e2e.wait_until("a second of output after the throw",
                               lambda: loud_samples(wav, start)[1] >= 2 * AUDIO_RATE,  # stereo
                               e2e.DEADLINE_SCREEN)
            loud, total = loud_samples(wav, start)
            if sound_on:
                self.check(loud > 500, "the strike is heard", "(%d of %d loud)" % (loud, total))
            else:
                self.check(loud == 0 and total > 0, "with Sound off the strike is silent",
                           "(%d of %d loud)" % (loud, total))
            self.end(g, "ctrl+q")


def main():
    e2e.SCALE = SCALE
    e2e.WINDOW_SIZE = (int(320 * SCALE), int(460 * SCALE))
    return e2e.run_main(__doc__.splitlines()[0], FeedbackTest)


if __name__ == "__main__":
    sys.exit(main())
