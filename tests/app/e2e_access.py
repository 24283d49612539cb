#!/usr/bin/env python3
"""End-to-end test of what makes the game playable by everyone, in a real X
window: the contrast of the texts and the pucks' edges on the window's own
pixels; the pucks told apart by their marks in greyscale and through
deuteranopia and protanopia simulations; the settings reached, worked and
left by the keyboard; and a match against the computer played to its end
with the keys alone (xdotool).

usage: e2e_access.py PATH/TO/pucklane [--shots DIR]
  --shots DIR  also save the docs screenshot of the pucks' marks (marks.png)
               and failed frames
"""

import math
import os
import plistlib
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_game as e2e  # noqa: E402

# Texts on flat backings (points), with the ratio each needs: 4.5:1, or 3:1
# for text of 24 points or 18.7 bold.
TEXTS = [
    ("\"SCORES\"", (6, 28, 61, 48), 4.5),
    ("Blue's total", (5, 50, 30, 70), 3.0),
    ("Blue's round points", (33, 50, 63, 70), 4.5),
    ("Red's total", (5, 70, 30, 90), 3.0),
    ("Red's round points", (33, 70, 63, 90), 4.5),
    ("the turn's name", (6, 91, 66, 107), 4.5),
]
PUCK_RADIUS = 0.15 * 235 / 2  # a puck on the big board, points
WAITING_RADIUS = PUCK_RADIUS / 2

# Colour-vision filters on linear sRGB (Machado, Oliveira and Fernandes
# 2009, severity 1), and plain greyscale.
FILTERS = {
    "greyscale": ((0.2126, 0.7152, 0.0722),) * 3,
    "deuteranopia": ((0.367322, 0.860646, -0.227968), (0.280085, 0.672501, 0.047413),
                     (-0.011820, 0.042940, 0.968881)),
    "protanopia": ((0.152286, 1.052583, -0.204868), (0.114503, 0.786281, 0.099216),
                   (-0.003882, -0.048116, 1.051998)),
}


def linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(p):
    r, g, b = (linear(c) for c in p)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(p, q):
    a, b = luminance(p), luminance(q)
    return (max(a, b) + 0.05) / (min(a, b) + 0.05)


def filtered(p, f):
    rgb = [linear(c) for c in p]
    out = [sum(m * v for m, v in zip(row, rgb)) for row in f]
    return 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2]


def text_contrast(shot, box):
    """The commonest colour of the box is the backing, the text its most
    different pixel."""
    counts = {}
    seen = shot.samples(*box, step=0.5)
    for p in seen:
        counts[p] = counts.get(p, 0) + 1
    bg = max(counts, key=counts.get)
    return max(ratio(p, bg) for p in seen)


def side_by_mark(shot, cx, cy, radius, f):
    """Red's puck has a pale middle, Blue's a pale ring round a dark one."""
    def ring(fraction):
        return sum(filtered(shot.at(cx + fraction * radius * math.cos(a * math.pi / 4),
                                    cy + fraction * radius * math.sin(a * math.pi / 4)), f)
                   for a in range(8))
    return "red" if ring(0.1) > ring(0.52) else "blue"


def edge_contrast(shot, cx, cy, radius):
    """The worst ratio round the puck between its edge and the board by it."""
    worst = 100.0
    for k in range(16):
        a = k * math.pi / 8
        inside = shot.at(cx + (radius - 1.0) * math.cos(a), cy + (radius - 1.0) * math.sin(a))
        outside = shot.at(cx + (radius + 2.5) * math.cos(a), cy + (radius + 2.5) * math.sin(a))
        worst = min(worst, ratio(inside, outside))
    return worst


def near_the_end(record_path):
    """Both sides one point short of 11: the match ends with the round."""
    with open(record_path, "rb") as f:
        archive = plistlib.load(f)
    rec = archive["$objects"][1]
    rec["gamePoints"] = 11
    rec["blueScore"] = 10
    rec["redScore"] = 10
    rec["currentPuck"] = 8  # a new round
    rec["isBlueComputer"] = False
    rec["isRedComputer"] = True
    with open(record_path, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY, sort_keys=False)


def read_totals(path):
    try:
        rec = e2e.read_record(path)
    except Exception:  # being written: the next poll reads it
        return None
    return rec.get("blueScore"), rec.get("redScore")


class AccessTest(e2e.Test):
    def run(self):
        self.run_scenarios((self.contrast_marks_and_settings, self.keyboard_match))

    def key(self, g, *keys):
        g.xdo("windowfocus", g.window)
        g.xdo("key", "--clearmodifiers", *keys)

    def hold(self, g, key, seconds):
        """Holds a key down for `seconds` (the hold is the throw's strength)."""
        g.xdo("windowfocus", g.window)
        g.xdo("keydown", key)
        time.sleep(seconds)
        g.xdo("keyup", key)

    def contrast_marks_and_settings(self):
        g = self.launch(self.folder("contrast"), "fresh")
        g.wait_still("Blue's puck at the start, the turn's note gone",
                     lambda s: s.blue_to_throw(), e2e.DEADLINE_START)
        # The note's dark backing gone from under the computer's icon.
        s = g.wait_still("the turn's note to fade", lambda s: s.blue_to_throw() and not any(
            max(p) < 90 for p in s.samples(150, 238, 235, 254, 2)), e2e.DEADLINE_SCREEN)
        for name, box, need in TEXTS:
            r = text_contrast(s, box)
            self.check(r >= need, "%s reads at %.1f:1 or more" % (name, need), "(%.2f:1)" % r)
        px, py = e2e.PUCK_START
        r = edge_contrast(s, px, py, PUCK_RADIUS)
        self.check(r >= 3.0, "the puck's edge stands 3:1 off the board", "(%.2f:1)" % r)
        # Blue's puck to throw and the row still to play, whose by mark alone.
        pucks = [("blue", px, py, PUCK_RADIUS)]
        for slot in (1, 2, 5, 6):
            pucks.append(("blue" if slot < 4 else "red",
                          e2e.BOARD_X0 + e2e.BOARD_UNIT * (slot + 1) / 9, e2e.WAITING_ROW_Y,
                          WAITING_RADIUS))
        for name, f in FILTERS.items():
            seen = [side_by_mark(s, x, y, r, f) for _, x, y, r in pucks]
            self.check(seen == [want for want, _, _, _ in pucks],
                       "in %s each puck shows whose it is" % name, "(%s)" % ", ".join(seen))
        if self.shots_dir:
            self.save_doc(s, "marks.png")

        # The settings by the keyboard: Tab to the "i" button, Space; then
        # Tab to Blue's switch, Space; Escape resumes.
        self.key(g, "Tab")
        self.key(g, "space")
        g.wait_still("the settings screen", e2e.Shot.settings_screen, e2e.DEADLINE_SCREEN)
        self.key(g, "Tab")
        self.key(g, "space")
        g.wait_still("Blue's switch on", lambda s: e2e.is_green(s.at(*e2e.BLUE_SWITCH_LEFT)),
                     e2e.DEADLINE_SCREEN)
        self.key(g, "space")
        g.wait_still("Blue's switch off again",
                     lambda s: not e2e.is_green(s.at(*e2e.BLUE_SWITCH_LEFT)), e2e.DEADLINE_SCREEN)
        self.key(g, "Escape")
        g.wait_still("the game screen after Escape", e2e.Shot.blue_to_throw, e2e.DEADLINE_SCREEN)
        self.check(True, "Tab, Space and Escape work the settings")
        rec = self.end(g, "ctrl+q")
        self.check(rec.get("isBlueComputer") is False, "the switch's two presses leave Blue a person")

    def keyboard_match(self):
        data = self.folder("match")
        first = self.launch(data, "fresh")
        first.wait_still("the game screen", e2e.Shot.game_screen, e2e.DEADLINE_START)
        self.end(first, "ctrl+q")
        near_the_end(first.record_path)

        g = self.launch(data, "keys")
        throws = 0
        over = lambda: read_totals(g.record_path) == (0, 0)  # noqa: E731
        # A round, two at most (were every puck to foul), bounded in throws.
        while throws < 9:
            # Blue's turn, or the match over: the totals back to 0 for the next.
            g.wait_still("Blue's turn or the match's end",
                         lambda s: over() or s.blue_to_throw(), e2e.DEADLINE_ANSWER)
            if over():
                break
            self.key(g, "Left")
            self.key(g, "Right")
            # Strength for the middle of the far zones from the start line.
            y = 5.6
            self.hold(g, "space", (y - 0.3) / (y + 0.2) * 1.5)
            throws += 1
            g.wait_shot("the throw to start", lambda s: not s.blue_to_throw(), e2e.DEADLINE_SCREEN)
        self.check(read_totals(g.record_path) == (0, 0) and throws >= 1,
                   "a whole match against the computer, by the keys alone",
                   "(%d throws)" % throws)
        self.end(g, "ctrl+q")


def main():
    return e2e.run_main(__doc__.splitlines()[0], AccessTest)


if __name__ == "__main__":
    sys.exit(main())
