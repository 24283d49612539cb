#!/usr/bin/env python3
"""End-to-end test of the built game in a real X window.

Starts its own Xvfb, runs the program with its data folder pointed at a
temporary folder and plays it with xdotool as a person would: taps, drags,
keys, closing the window. Every wait polls a condition with a deadline.

usage: e2e_game.py PATH/TO/pucklane [--shots DIR]
  --shots DIR  also save the docs screenshots (settings.png, match.png) and
               the frame of any failed check into DIR
"""

import argparse
import ctypes
import ctypes.util
import math
import os
import plistlib
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import traceback

# The exit status that tells ctest a check was skipped (SKIP_RETURN_CODE).
SKIPPED = 77

SCALE = 2  # pixels a point on a screen with room
WINDOW_SIZE = (320 * SCALE, 460 * SCALE)

# Places on screen, in points.
INFO_BUTTON = (14, 14)
PUCK_START = (192.5, 346)  # board (0.5, 5.6) with the camera at the throwing end
STRIP_X0, STRIP_Y0, STRIP_UNIT = 5.0, 108.0, 55.0  # overview strip, 55 points a board unit
BOARD_X0, BOARD_UNIT = 75.0, 235.0  # big board: x = 75 + 235 * board x
WAITING_ROW_Y = 20 + 235 * 6.05 - 990  # pucks still to play, camera at the throwing end
COMPUTER_ICON = (192.5, 180)  # its centre, camera at the throwing end
BLUE_SWITCH = (278.5, 100)
BLUE_SWITCH_LEFT = (262, 100)  # the knob when off, the green track when on
RED_SWITCH = (278.5, 148)
RED_SWITCH_LEFT = (262, 148)
RESUME = (84, 426)

SETTINGS_BG = (31, 36, 46)
STRIP_BROWN = (153, 102, 51)
SCORING_LIMIT = 2.425  # a puck resting nearer the far end than this scores

STILL_FOR = 0.15  # several of the program's frames, even on a busy machine
DEADLINE_START = 20.0
DEADLINE_SCREEN = 10.0
DEADLINE_EXIT = 15.0
DEADLINE_THROW = 30.0  # a throw, the pause at rest and the camera's return
DEADLINE_ANSWER = 45.0  # the computer's turn as well

# A steady drag of 300 points up the screen at about 2.45 board units a
# second, let go at y ~4.3: at the default friction the puck stops some 3
# units on, in the middle of the scoring area.
THROW_END = (PUCK_START[0], PUCK_START[1] - 300)
THROW_SECONDS = 300 / BOARD_UNIT / 2.45
THROW_STEPS = 13


class Failure(Exception):
    """The program did not do what a check waited for; ends the scenario."""


def is_blue(p):
    r, g, b = p
    return b > 150 and b - r > 100 and b - g > 70


def is_puck_blue(p):
    """The blue puck's own shades, not the pure blue of points labels."""
    return is_blue(p) and p[1] >= 55


def is_red(p):
    r, g, b = p
    return r > 150 and r - g > 100 and r - b > 100


def is_puck_red(p):
    """The red puck's own shades, not the dark red of points labels."""
    r, g, b = p
    return r > 170 and 15 < g < 90 and r - g > 100 and r - b > 100


def is_green(p):
    r, g, b = p
    return g > 150 and g - r > 60 and g - b > 60


def near(p, q, tol=14):
    return all(abs(a - b) <= tol for a, b in zip(p, q))


# --------------------------------------------------------------------------
# Processes and waiting


def _die_with_parent():
    # Should the test itself be killed (a ctest timeout), Xvfb and the game
    # go with it.
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass


class Processes:
    """Every process the test starts, ended on the way out whatever happens."""

    def __init__(self):
        self.procs = []

    def start(self, args, **kw):
        p = subprocess.Popen(args, preexec_fn=_die_with_parent, **kw)
        self.procs.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.procs.clear()


def wait_until(what, predicate, timeout, interval=0.03):
    """Polls predicate() until it returns something truthy; returns that."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def still_frame(pred, still_for=STILL_FOR):
    """A test of successive shots that holds once the frame has not changed
    for `still_for` seconds (and three grabs) and pred holds for it."""
    state = {"data": None, "since": 0.0, "count": 0}

    def test(s):
        now = time.monotonic()
        if s.data != state["data"]:
            state.update(data=s.data, since=now, count=1)
            return False
        state["count"] += 1
        return state["count"] >= 3 and now - state["since"] >= still_for and pred(s)
    return test


def start_xvfb(procs, workdir, screen="1280x1024x24"):
    """Starts Xvfb on a display number it finds free itself; returns ':N'."""
    rfd, wfd = os.pipe()
    log = open(os.path.join(workdir, "xvfb.log"), "wb")
    proc = procs.start(["Xvfb", "-displayfd", str(wfd), "-screen", "0", screen,
                        "-nolisten", "tcp", "-noreset"],
                       pass_fds=(wfd,), stdout=log, stderr=subprocess.STDOUT)
    os.close(wfd)
    number = b""
    end = time.monotonic() + DEADLINE_START
    while not number.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or proc.poll() is not None:
            raise Failure("Xvfb did not start (see %s)" % log.name)
        if select.select([rfd], [], [], left)[0]:
            chunk = os.read(rfd, 16)
            if not chunk:
                raise Failure("Xvfb gave no display number (see %s)" % log.name)
            number += chunk
    os.close(rfd)
    return ":" + number.decode().strip()


# --------------------------------------------------------------------------
# The X server, seen from the test


class XClient:
    """The test's own connection to the X server through libX11: grabs a
    frame in a few milliseconds (spawning `import` takes ~100 ms, and a
    puck rests for only a second before the camera leaves) and closes a
    window as a window manager does."""

    class Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                    ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                    ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                    ("blue_mask", ctypes.c_ulong)]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 24)]  # the rest of the XEvent union

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XClient.Image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XClient.Image)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        # Xlib's default handler ends the process on any error, such as a
        # grab of a window that has just gone; the grab reports it instead.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p,
                                         ctypes.c_void_p)(lambda _d, _e: 0)
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display %s" % display)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def grab(self, window, width, height):
        """The window's pixels as a Shot, or None if they can't be read."""
        img = self.x.XGetImage(self.dpy, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        try:
            im = img.contents
            if (im.bits_per_pixel != 32 or im.byte_order != 0 or im.red_mask != 0xFF0000
                    or im.blue_mask != 0xFF):
                raise Failure("unexpected pixel format (%d bits, masks %x/%x)"
                              % (im.bits_per_pixel, im.red_mask, im.blue_mask))
            stride = im.bytes_per_line
            raw = ctypes.string_at(im.data, stride * height)
        finally:
            self.x.XDestroyImage(img)
        if stride != width * 4:
            raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return Shot(bytes(rgb), width, height)

    def close_window(self, window):
        """Sends WM_DELETE_WINDOW, what a window manager sends when the user
        closes a window (xdotool's windowclose destroys the window instead,
        and the program dies of the X error without saving)."""
        ev = XClient.ClientMessage()
        ev.type = 33  # ClientMessage
        ev.window = window
        ev.message_type = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.format = 32
        ev.l[0] = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev.l[1] = 0  # CurrentTime
        if not self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev)):
            raise Failure("XSendEvent failed")
        self.x.XSync(self.dpy, 0)


class Shot:
    """One frame of the window, looked at in points."""

    def __init__(self, rgb, width, height):
        self.data = rgb
        self.width, self.height = width, height

    def at(self, xpt, ypt):
        x = min(max(int(xpt * SCALE), 0), self.width - 1)
        y = min(max(int(ypt * SCALE), 0), self.height - 1)
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def samples(self, x0, y0, x1, y1, step=1.0):
        out = []
        y = y0
        while y < y1:
            x = x0
            while x < x1:
                out.append(self.at(x, y))
                x += step
            y += step
        return out

    def fraction(self, pred, cx, cy, half, step=1.0):
        s = self.samples(cx - half, cy - half, cx + half, cy + half, step)
        return sum(1 for p in s if pred(p)) / len(s)

    def region(self, x0, y0, x1, y1):
        """The raw bytes of a rectangle, for exact comparisons."""
        a, b = int(x0 * SCALE) * 3, int(x1 * SCALE) * 3
        w = self.width * 3
        return b"".join(self.data[y * w + a:y * w + b]
                        for y in range(int(y0 * SCALE), int(y1 * SCALE)))

    def rows_changed(self, other, x0, y0, x1, y1):
        """Fraction of the pixel rows of a rectangle (every fourth) that
        differ between two shots: near 1 once the camera has moved."""
        a, b = int(x0 * SCALE) * 3, int(x1 * SCALE) * 3
        w = self.width * 3
        rows = range(int(y0 * SCALE), int(y1 * SCALE), 4)
        return sum(1 for y in rows if self.data[y * w + a:y * w + b]
                   != other.data[y * w + a:y * w + b]) / len(rows)

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data
        subprocess.run(["convert", "ppm:-", "-strip", "png:" + path], input=ppm, check=True)

    # What the screens show

    def game_screen(self):
        """The overview strip's brown shows at its left edge (a puck may lie
        over one of the three places)."""
        return sum(1 for p in [(8, 180), (8, 300), (8, 420)]
                   if near(self.at(*p), STRIP_BROWN)) >= 2

    def settings_screen(self):
        return all(near(self.at(*p), SETTINGS_BG, 6)
                   for p in [(4, 30), (316, 30), (4, 456), (316, 456), (160, 394)])

    def at_throwing_end(self):
        """The camera shows the throwing end: the black margin below the
        board's end, wood at the top of the screen. (With the camera at the
        far end a puck resting at y 1.39 shows where the start is.)"""
        return max(self.at(300, 456)) < 40 and max(self.at(300, 8)) > 100

    def blue_to_throw(self):
        """Blue's puck waits at the start for a person to throw it."""
        return (self.game_screen() and self.at_throwing_end()
                and self.puck_at(is_blue, *PUCK_START))

    def puck_at(self, pred, xpt, ypt, half=8):
        """A puck centred about (xpt, ypt), `half` points being half a big
        puck's radius: told by its face between the side's mark (a ring or
        a dot in the middle) and its dark edge."""
        return self.face(pred, xpt, ypt, half * 13.0 / 8) >= 0.6

    def face(self, pred, xpt, ypt, radius):
        """The share of a ring of the radius about (xpt, ypt) that matches."""
        ring = [self.at(xpt + radius * math.cos(a * math.pi / 12),
                        ypt + radius * math.sin(a * math.pi / 12)) for a in range(24)]
        return sum(1 for p in ring if pred(p)) / len(ring)

    def big_puck_at(self, pred, xpt, ypt):
        """A puck on the board centred at (xpt, ypt), told by a ring between
        its points label and its edge (radius 17.6 points)."""
        ring = [self.at(xpt + 13 * math.cos(a * math.pi / 12),
                        ypt + 13 * math.sin(a * math.pi / 12)) for a in range(24)]
        return sum(1 for p in ring if pred(p)) >= 20

    def on_board(self, pred):
        """Whether a puck of the colour shows anywhere on the big board."""
        return sum(1 for p in self.samples(BOARD_X0, 0, BOARD_X0 + BOARD_UNIT, 440, 3)
                   if pred(p)) >= 30

    def strip_markers(self, pred):
        """Board positions of the markers of one colour on the overview strip.

        The strip is one flat colour, so only rows that are not uniform are
        looked at pixel by pixel; matching pixels are grouped by nearness."""
        x0 = int(STRIP_X0 * SCALE)
        n = int(STRIP_UNIT * SCALE)
        groups = []  # [min x, max x, last y, min y, pixels]
        for y in range(int(STRIP_Y0 * SCALE), int((STRIP_Y0 + STRIP_UNIT * 6) * SCALE)):
            i = (y * self.width + x0) * 3
            row = self.data[i:i + n * 3]
            if row == row[:3] * n:
                continue
            for k in range(n):
                if not pred(tuple(row[k * 3:k * 3 + 3])):
                    continue
                x = x0 + k
                for g in groups:
                    if g[0] - 2 <= x <= g[1] + 2 and g[2] >= y - 2:
                        g[0], g[1], g[2], g[4] = min(g[0], x), max(g[1], x), y, g[4] + 1
                        break
                else:
                    groups.append([x, x, y, y, 1])
        markers = []
        for min_x, max_x, max_y, min_y, count in groups:
            if count < 40:  # a marker is 8 points across, half of it its face
                continue
            cx = (min_x + max_x + 1) / 2 / SCALE
            cy = (min_y + max_y + 1) / 2 / SCALE
            markers.append(((cx - STRIP_X0) / STRIP_UNIT, (cy - STRIP_Y0) / STRIP_UNIT))
        return markers

    def on_throwing_line(self, pred):
        """A puck of the colour waits to be thrown (a computer moves its puck
        to the launch point it chose first, so x varies)."""
        return any(5.3 < y < 5.9 for _, y in self.strip_markers(pred))

    def waiting(self, slot):
        """The colour of the puck still to play in `slot` (0-3 Blue's, 4-7
        Red's), or None."""
        x = BOARD_X0 + BOARD_UNIT * (slot + 1) / 9
        for pred, name in ((is_blue, "blue"), (is_red, "red")):
            if self.face(pred, x, WAITING_ROW_Y, 6.5) > 0.5:
                return name
        return None

    def computer_icon(self):
        """The grey computer icon, drawn at 40 % over the wood, takes the
        wood's warmth (red well above blue) from much of its square."""
        x, y = COMPUTER_ICON
        s = self.samples(x - 48, y - 50, x + 48, y + 50, 2)
        return sum(1 for r, g, b in s if r - b < 60) / len(s) > 0.3


# --------------------------------------------------------------------------
# The program


def game_env(t, datadir):
    """The program's environment: the test's display, its data in `datadir`."""
    env = dict(os.environ)
    for k in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"):
        env.pop(k, None)
    env.update(DISPLAY=t.display, HOME=os.path.join(datadir, "home"),
               XDG_DATA_HOME=os.path.join(datadir, "data"), SDL_AUDIODRIVER="dummy")
    os.makedirs(env["HOME"], exist_ok=True)
    return env


def record_path(datadir):
    return os.path.join(datadir, "data", "pucklane", "game.data")


class Game:
    """One run of the program on a data folder."""

    def __init__(self, t, datadir, label, env_extra=None, args=()):
        self.t = t
        self.datadir = datadir
        self.label = label
        self.last = None
        env = game_env(t, datadir)
        env.update(env_extra or {})
        self.log = os.path.join(datadir, label + ".log")
        with open(self.log, "wb") as log:
            self.proc = t.procs.start([t.program] + list(args), env=env, cwd=datadir, stdout=log,
                                      stderr=subprocess.STDOUT)
        self.window = wait_until("the window", self._find_window, DEADLINE_START, 0.1)
        geometry = self.xdo("getwindowgeometry", "--shell", self.window).stdout.decode()
        g = dict(line.split("=", 1) for line in geometry.split())
        size = (int(g["WIDTH"]), int(g["HEIGHT"]))
        if size != WINDOW_SIZE:
            raise Failure("the window is %dx%d pixels, not %dx%d" % (size + WINDOW_SIZE))

    @property
    def record_path(self):
        return record_path(self.datadir)

    def log_text(self):
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def _alive(self):
        if self.proc.poll() is not None:
            raise Failure("%s: the program ended (code %s), its output:\n%s"
                          % (self.label, self.proc.returncode, self.log_text()))

    def _find_window(self):
        self._alive()
        ids = self.xdo("search", "--onlyvisible", "--name", "^Pucklane$",
                       check=False).stdout.split()
        return ids[0].decode() if len(ids) == 1 else None

    def xdo(self, *args, check=True):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.t.xenv,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=check,
                              timeout=30)

    def shot(self):
        self._alive()
        s = self.t.x.grab(int(self.window), *WINDOW_SIZE)
        if s is None:
            raise Failure("cannot read the window's pixels")
        self.last = s
        return s

    def wait_shot(self, what, pred, timeout):
        """Polls frames until pred holds for one; returns it."""
        def poll():
            s = self.shot()
            return s if pred(s) else None
        return wait_until(what, poll, timeout)

    def wait_still(self, what, pred, timeout):
        """Like wait_shot, and the frame must have stayed the same a while
        (no flip, slide or camera move under way)."""
        return self.wait_shot(what, still_frame(pred), timeout)

    # A person's hand

    def _px(self, p):
        return [round(p[0] * SCALE), round(p[1] * SCALE)]

    def tap(self, p):
        self.xdo("mousemove", "--window", self.window, *self._px(p), "click", "1")

    def drag(self, start, end, seconds, steps, release=True):
        """Presses at start and moves in a straight line to end in `seconds`,
        then lets go while still moving (or holds on).

        One xdotool reads the moves as they are written; each goes where a
        steady hand would be at the moment it is sent, so a late step on a
        busy machine doesn't slow the hand the program measures."""
        p = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=self.t.xenv)
        try:
            def send(*words):
                p.stdin.write((" ".join(str(w) for w in words) + "\n").encode())
                p.stdin.flush()
            send("mousemove", "--window", self.window, *self._px(start))
            send("mousedown", 1)
            t0 = time.monotonic()
            for i in range(1, steps + 1):
                # The hand's pace, not a wait for the program.
                time.sleep(max(0.0, t0 + seconds * i / steps - time.monotonic()))
                f = min((time.monotonic() - t0) / seconds, 1.2)
                send("mousemove", "--window", self.window,
                     *self._px((start[0] + f * (end[0] - start[0]),
                                start[1] + f * (end[1] - start[1]))))
            if release:
                send("mouseup", 1)
            send("getmouselocation")  # answered once all before it is done
            if not select.select([p.stdout], [], [], 10)[0]:
                raise Failure("xdotool did not carry out the drag")
        finally:
            p.terminate()  # not EOF: at the end of its input xdotool moves the pointer
            p.wait()

    def release(self):
        self.xdo("mouseup", "1")

    # Ways to end the program

    def quit(self, how):
        if how == "ctrl+q":
            self.xdo("windowfocus", self.window)
            self.xdo("key", "--clearmodifiers", "ctrl+q")
        elif how == "SIGTERM":
            self.proc.send_signal(signal.SIGTERM)
        elif how == "window close":
            self.t.x.close_window(int(self.window))
        elif how == "SIGKILL":
            self.proc.kill()
        else:
            raise ValueError(how)

    def wait_exit(self):
        try:
            return self.proc.wait(DEADLINE_EXIT)
        except subprocess.TimeoutExpired:
            raise Failure("%s: the program did not end" % self.label) from None


def read_record(path):
    """The saved record, with puckXs / puckYs as lists of 8 numbers."""
    with open(path, "rb") as f:
        rec = dict(plistlib.load(f)["$objects"][1])
    for key in ("puckXs", "puckYs"):
        if len(rec[key]) != 64:
            raise Failure("%s holds %d bytes, not 64" % (key, len(rec[key])))
        rec[key] = list(struct.unpack("<8d", rec[key]))
    return rec


# --------------------------------------------------------------------------
# Playing


def big_view_position(p):
    """Where the camera shows a resting puck at board point p: it centres the
    front puck at 250 points, but goes no further than either end."""
    x, y = p
    if y < 0.979:
        sy = 20 + 235 * y
    elif y > 5.19:
        sy = 20 + 235 * y - 990
    else:
        sy = 250.0
    return BOARD_X0 + BOARD_UNIT * x, sy


class Throw:
    """Blue's throw as seen on screen."""

    def __init__(self):
        self.rest = None  # the frame at rest
        self.marker = None  # where the thrown puck lies, from the strip
        self.trail = []  # the marker's y on the way
        self.camera_moved = False
        self.gone = False
        self.frames = 0  # frames while sliding
        self.frames_showing = 0  # of them, those with the puck on the board


def throw_blue(game, lane=0.0):
    """Drags the Blue puck at the start toward the far end (`lane` points to
    the side at the end of the drag), lets go and follows the puck until it
    rests; then the frame holds still, the camera away from the throwing end,
    for a second."""
    before = game.shot()
    if not before.blue_to_throw():
        raise Failure("it is not Blue's turn to throw")
    old = [m for m in before.strip_markers(is_puck_blue) if m[1] < 5.5]
    game.drag(PUCK_START, (THROW_END[0] + lane, THROW_END[1]), THROW_SECONDS, THROW_STEPS)
    th = Throw()
    still = still_frame(lambda s: True)

    def at_rest(s):
        stopped = still(s)
        if not th.camera_moved and s.rows_changed(before, 80, 0, 300, 300) > 0.6:
            th.camera_moved = True
        markers = [m for m in s.strip_markers(is_puck_blue) if m[1] < 5.5]
        new = [m for m in markers
               if not any(abs(m[0] - o[0]) < 0.03 and abs(m[1] - o[1]) < 0.03 for o in old)]
        if new and (not th.trail or th.trail[-1] != new[0][1]):
            th.marker = new[0]
            th.trail.append(new[0][1])
            th.frames += 1
            th.frames_showing += s.on_board(is_puck_blue)
        if s.at_throwing_end() and s.on_throwing_line(is_puck_red):
            th.gone = True  # Red's turn came without a rest: Blue's puck left the board
        return th.gone or (stopped and th.camera_moved and markers)

    found = game.wait_shot("Blue's puck to come to rest", at_rest, DEADLINE_THROW)
    if th.gone or th.marker is None:
        raise Failure("Blue's puck did not stay on the board (trail %s)"
                      % " ".join("%.2f" % y for y in th.trail))
    th.rest = found
    return th


def wait_blue_turn_after_red(game, red_slot):
    """Waits until Red, the computer, has thrown the puck from `red_slot` and
    Blue's next puck is set up at the start."""
    return game.wait_still(
        "Red's answer and Blue's next turn",
        lambda s: s.blue_to_throw() and s.waiting(red_slot) is None, DEADLINE_ANSWER)


# --------------------------------------------------------------------------
# The test


class Test:
    def __init__(self, program, shots_dir):
        self.program = os.path.abspath(program)
        self.shots_dir = shots_dir
        self.passed = 0
        self.failed = 0
        self.skipped = 0
        self.procs = Processes()
        self.work = tempfile.mkdtemp(prefix="pucklane-e2e-")
        self.display = None
        self.xenv = None
        self.x = None
        self.scenario = ""
        self.game = None

    def check(self, ok, name, detail=""):
        if ok:
            self.passed += 1
            print("ok   %s: %s %s" % (self.scenario, name, detail), flush=True)
        else:
            self.failed += 1
            print("FAIL %s: %s %s" % (self.scenario, name, detail), flush=True)
            self.keep_frame(name)
        return ok

    def skip(self, name, why):
        """A check that can't run here: said, and the run reported as skipped."""
        self.skipped += 1
        print("skip %s: %s: %s" % (self.scenario, name, why), flush=True)

    def keep_frame(self, name):
        if self.shots_dir and self.game is not None and self.game.last is not None:
            safe = "".join(c if c.isalnum() else "-" for c in self.scenario + "-" + name)
            try:
                self.game.last.save_png(os.path.join(self.shots_dir, "fail-%s.png" % safe[:80]))
            except Exception:
                pass

    def save_doc(self, shot, name):
        if self.shots_dir:
            shot.save_png(os.path.join(self.shots_dir, name))

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        return path

    def launch(self, datadir, label):
        self.game = Game(self, datadir, label)
        return self.game

    def end(self, game, how):
        """Removes the record, ends the program `how`, and checks that it
        ended normally and wrote the record anew; returns the record."""
        try:
            os.remove(game.record_path)
        except FileNotFoundError:
            pass
        game.quit(how)
        rc = game.wait_exit()
        self.check(rc == 0, "ends normally on %s" % how, "(exit code %s)" % rc)
        if not self.check(os.path.exists(game.record_path), "writes the record on %s" % how):
            raise Failure("no record to look at; the program said:\n" + game.log_text())
        return read_record(game.record_path)

    def run(self):
        self.run_scenarios((self.settings_and_resume, self.throw_and_answer,
                            self.refused_release, self.second_copy, self.unreadable_save,
                            self.hostile_save_folder))

    def run_scenarios(self, scenarios, screen="1280x1024x24"):
        """Each scenario on one X server; a failed one is told and the next
        goes on, with whatever game it left running killed."""
        self.display = start_xvfb(self.procs, self.work, screen)
        self.xenv = dict(os.environ, DISPLAY=self.display)
        self.x = XClient(self.display)
        for scenario in scenarios:
            self.scenario = scenario.__name__
            try:
                scenario()
            except Failure as e:
                self.failed += 1
                print("FAIL %s: %s" % (self.scenario, e), flush=True)
                self.keep_frame("aborted")
            except Exception:
                self.failed += 1
                print("FAIL %s: error\n%s" % (self.scenario, traceback.format_exc()), flush=True)
            finally:
                if self.game is not None and self.game.proc.poll() is None:
                    self.game.proc.kill()
                    self.game.proc.wait()
                self.game = None

    # Scenario 1: settings, quitting three ways, resuming --------------------

    def settings_and_resume(self):
        data = self.folder("settings")
        g = self.launch(data, "first")
        g.wait_still("the game screen", Shot.blue_to_throw, DEADLINE_START)
        g.tap(INFO_BUTTON)
        s = g.wait_still("the settings screen", Shot.settings_screen, DEADLINE_SCREEN)
        self.check(not is_green(s.at(*BLUE_SWITCH_LEFT)) and is_green(s.at(*RED_SWITCH_LEFT)),
                   "the settings show the players: Blue human, Red computer")
        self.save_doc(s, "settings.png")
        g.tap(BLUE_SWITCH)
        g.wait_still("the Blue: computer switch to turn on",
                     lambda s: is_green(s.at(*BLUE_SWITCH_LEFT)), DEADLINE_SCREEN)
        # Red a person: the match then waits on Red's turn for as long as
        # the checks below take, however loaded the machine.
        g.tap(RED_SWITCH)
        g.wait_still("the Red: computer switch to turn off",
                     lambda s: not is_green(s.at(*RED_SWITCH_LEFT)), DEADLINE_SCREEN)
        g.tap(RESUME)
        g.wait_still("the game screen after Resume", Shot.game_screen, DEADLINE_SCREEN)
        rec = self.end(g, "ctrl+q")
        self.check(rec.get("isBlueComputer") is True and rec.get("isRedComputer") is False,
                   "the record holds Blue computer-played and Red a person",
                   "(isBlueComputer %r, isRedComputer %r)"
                   % (rec.get("isBlueComputer"), rec.get("isRedComputer")))
        self.check(rec.get("currentPuck") == -1 and rec.get("blueStarts") is True
                   and rec["puckXs"][0] == 0.5,
                   "the record holds the match, Blue's first puck to throw",
                   "(currentPuck %r, blueStarts %r)" % (rec.get("currentPuck"),
                                                        rec.get("blueStarts")))

        # The match goes on: Blue, now the computer's, throws by itself.
        g = self.launch(data, "second")
        g.wait_shot("the computer icon on Blue's turn",
                    lambda s: (s.game_screen() and s.on_throwing_line(is_puck_blue)
                               and s.computer_icon()), DEADLINE_START)
        g.wait_still("the computer's throw for Blue, then Red's turn",
                     lambda s: s.on_throwing_line(is_puck_red) and s.waiting(0) is None,
                     DEADLINE_ANSWER)
        rec2 = self.end(g, "SIGTERM")
        x0, y0 = rec2["puckXs"][0], rec2["puckYs"][0]
        self.check(rec2.get("currentPuck") == 0 and (x0 == -1.0 or 0 <= y0 < 5.5),
                   "the record shows the computer's throw for Blue",
                   "(currentPuck %r, Blue's puck at %.2f, %.2f)"
                   % (rec2.get("currentPuck"), x0, y0))
        self.check(rec2.get("isBlueComputer") is True, "the setting stays")

        # Resumed at Red's turn, Blue's puck where it lay.
        g = self.launch(data, "third")
        s = g.wait_still("Red's turn resumed",
                         lambda s: s.game_screen() and s.on_throwing_line(is_puck_red),
                         DEADLINE_START)
        if 0 <= x0 <= 1 and 0 <= y0 <= 5.5:
            markers = s.strip_markers(is_puck_blue)
            self.check(any(abs(m[0] - x0) < 0.05 and abs(m[1] - y0) < 0.05 for m in markers),
                       "the strip shows Blue's puck where it was saved",
                       "(markers at %s)" % ", ".join("%.2f %.2f" % m for m in markers))
        rec3 = self.end(g, "window close")
        # Nobody threw for Red: the record is the same.
        self.check(rec3.get("isBlueComputer") is True and rec3.get("currentPuck") == 0
                   and rec3["puckXs"] == rec2["puckXs"],
                   "the record written on closing holds the resumed match",
                   "(currentPuck %r)" % rec3.get("currentPuck"))

    # Scenario 2: a throw and the computer's answer --------------------------

    def throw_and_answer(self):
        g = self.launch(self.folder("throw"), "throw")
        g.wait_still("Blue's puck at the start", Shot.blue_to_throw, DEADLINE_START)
        th = throw_blue(g)
        # One grab in ten may miss it (at least one): on two loaded cores a
        # grab missed it once in nine, the camera a step behind.
        missed = th.frames - th.frames_showing
        self.check(th.camera_moved and th.frames > 0 and missed <= max(1, th.frames // 10),
                   "the camera follows the puck",
                   "(puck on the board in %d of %d frames)" % (th.frames_showing, th.frames))
        self.check(len(th.trail) >= 3 and all(a > b for a, b in zip(th.trail, th.trail[1:])),
                   "the puck slides toward the far end",
                   "(%d places on the strip, y %s)"
                   % (len(th.trail),
                      " ".join("%.2f" % y for y in th.trail[::max(1, len(th.trail) // 6)])))
        self.check(0 < th.marker[1] < SCORING_LIMIT, "the puck rests in the scoring area",
                   "(strip marker at %.2f, %.2f)" % th.marker)
        bx, by = big_view_position(th.marker)
        self.check(th.rest.big_puck_at(is_blue, bx, by), "the board shows the resting puck",
                   "(at %.0f, %.0f)" % (bx, by))
        wait_blue_turn_after_red(g, 7)
        # Killed outright: the save written after each turn holds both throws.
        g.quit("SIGKILL")
        g.wait_exit()
        rec = read_record(g.record_path)
        self.check(rec.get("currentPuck") == 1, "a kill -9 leaves the record of the two throws",
                   "(currentPuck %r)" % rec.get("currentPuck"))
        self.check(not os.path.exists(g.record_path + ".tmp"), "and no temporary file")
        x0, y0 = rec["puckXs"][0], rec["puckYs"][0]
        self.check(x0 == -1.0 or (0 <= x0 <= 1 and 0 <= y0 <= 2.5),
                   "Blue's puck rests in the scoring area or is out of play",
                   "(at %.2f, %.2f)" % (x0, y0))

    # Scenario 3: refused releases, then a match for the docs ----------------

    def refused_release(self):
        g = self.launch(self.folder("refused"), "refused")
        start = g.wait_still("Blue's puck at the start", Shot.blue_to_throw, DEADLINE_START)
        box = (PUCK_START[0] - 30, PUCK_START[1] - 30, PUCK_START[0] + 30, PUCK_START[1] + 30)
        back = lambda s: s.region(*box) == start.region(*box)  # noqa: E731

        # Barely moved: one point.
        g.drag(PUCK_START, (PUCK_START[0], PUCK_START[1] - 1), 0.05, 1)
        g.wait_still("the puck at the start", back, DEADLINE_SCREEN)
        # Dragged sideways and let go: no throw along the board either. Had
        # the first release been taken as a throw, the puck would not take
        # this drag at all.
        aside = (PUCK_START[0] + 40, PUCK_START[1])
        g.drag(PUCK_START, aside, 0.3, 10, release=False)
        held = g.wait_shot("the puck to follow the pointer",
                           lambda s: s.puck_at(is_blue, *aside), DEADLINE_SCREEN)
        self.check(not held.puck_at(is_blue, *PUCK_START, 3), "the puck follows the drag")
        g.release()
        s = g.wait_still("the puck put back at the start", back, DEADLINE_SCREEN)
        self.check(s.waiting(0) is None and s.waiting(1) == "blue" and s.waiting(7) == "red"
                   and not s.computer_icon(),
                   "after refused releases it is still Blue's turn, with the same puck")

        # The same puck can be thrown now; two more exchanges, in other
        # lanes, put pucks on the board for the picture of a match.
        best = None
        for n, lane in enumerate((0.0, -20.0, 20.0)):
            th = throw_blue(g, lane)
            if n == 0:
                self.check(th.marker[1] < 5.0, "the same puck is thrown then",
                           "(it rests at %.2f, %.2f)" % th.marker)
            shown = (len(th.rest.strip_markers(is_puck_blue))
                     + 2 * len(th.rest.strip_markers(is_puck_red)))
            if best is None or shown >= best[0]:
                best = (shown, th.rest)
            wait_blue_turn_after_red(g, 7 - n)
        self.save_doc(best[1], "match.png")
        rec = self.end(g, "ctrl+q")
        self.check(rec.get("currentPuck") == 5,
                   "the record counts only the real throws, three a side",
                   "(currentPuck %r)" % rec.get("currentPuck"))


    # Scenario 4: a second copy beside a running one -------------------------

    def second_copy(self):
        data = self.folder("second")
        g = self.launch(data, "first")
        g.wait_still("the game screen", Shot.blue_to_throw, DEADLINE_START)
        with open(g.record_path, "rb") as f:
            before = f.read()
        log = os.path.join(data, "second.log")
        with open(log, "wb") as out:
            other = self.procs.start([self.program], env=game_env(self, data), cwd=data,
                                     stdout=out, stderr=subprocess.STDOUT)

        def ended():
            # It tells the player in a message box, closed here as a person would.
            boxes = g.xdo("search", "--name", "^Pucklane is already open$",
                          check=False).stdout.split()
            for box in boxes:
                self.x.close_window(int(box))
            return other.poll() is not None
        wait_until("the second copy to end", ended, DEADLINE_START)
        with open(log, "rb") as f:
            said = f.read().decode(errors="replace")
        self.check(other.returncode == 1 and "already open" in said,
                   "a second copy says the game is already open and ends",
                   "(exit code %s, said %r)" % (other.returncode, said.strip()))
        with open(g.record_path, "rb") as f:
            self.check(f.read() == before, "and leaves the first one's save alone")
        g.shot()  # the first copy plays on
        rec = self.end(g, "ctrl+q")
        self.check(rec.get("currentPuck") == -1, "the first copy saves its own match")

    # Scenario 5: an unreadable save ------------------------------------------

    def unreadable_save(self):
        data = self.folder("unreadable")
        path = record_path(data)
        os.makedirs(os.path.dirname(path))
        junk = b"bplist00 damaged by a sync tool"
        with open(path, "wb") as f:
            f.write(junk)
        g = self.launch(data, "unreadable")

        def fresh_record():
            try:
                with open(path, "rb") as f:
                    rec = dict(plistlib.load(f)["$objects"][1])
            except Exception:
                return None
            return rec
        rec = wait_until("a fresh match saved", fresh_record, DEADLINE_START)
        self.check(rec.get("currentPuck") == -1 and rec.get("blueScore") == 0
                   and rec.get("redScore") == 0, "the game starts a fresh match")
        with open(path + ".unreadable", "rb") as f:
            self.check(f.read() == junk, "the unreadable save is kept as game.data.unreadable")
        self.check("game.data.unreadable" in g.log_text(), "and says so")
        self.end(g, "SIGTERM")


    # Scenario 6: hostile things in and around the save folder ---------------

    def hostile_save_folder(self):
        """A table of things a careless system or a hostile user leaves in the
        save folder: the game starts, or refuses with its message, never
        hangs, and leaves the save byte for byte as it was."""
        template = self.folder("hostile")
        g = self.launch(template, "template")
        g.wait_still("the game screen", Shot.blue_to_throw, DEADLINE_START)
        g.quit("ctrl+q")
        g.wait_exit()
        with open(g.record_path, "rb") as f:
            saved = f.read()

        def fifo(path):
            os.mkfifo(path)
            return lambda: stat.S_ISFIFO(os.lstat(path).st_mode)

        def folder(path):
            os.mkdir(path)
            return lambda: stat.S_ISDIR(os.lstat(path).st_mode)

        def symlink(path):
            victim = os.path.join(self.work, "victim-%d" % len(os.listdir(self.work)))
            with open(victim, "w") as f:
                f.write("someone's file\n")
            os.symlink(victim, path)

            def intact():
                with open(victim) as f:
                    return os.path.islink(path) and f.read() == "someone's file\n"
            return intact

        def data_folder_file(save_folder):
            shutil.rmtree(save_folder)
            with open(save_folder, "w") as f:
                f.write("not a folder\n")
            return lambda: os.path.isfile(save_folder)

        cases = []
        for name in ("first-throw", "game.lock", "game.data.tmp"):
            for kind, make in (("FIFO", fifo), ("folder", folder), ("symlink", symlink)):
                if name == "game.lock":
                    cases.append(("%s as %s" % (kind, name), name, make, "cannot be locked"))
                else:
                    cases.append(("%s as %s" % (kind, name), name, make, None))
        for label, name, make, refusal in cases:
            data = self.folder("hostile-" + "".join(c if c.isalnum() else "-" for c in label))
            shutil.copytree(os.path.join(template, "data"), os.path.join(data, "data"))
            target = os.path.join(os.path.dirname(record_path(data)), name)
            if os.path.lexists(target):
                os.remove(target)
            intact = make(target)
            self.hostile_case(label, data, saved, refusal)
            self.check(intact(), "%s: left as it was" % label)

        data = self.folder("hostile-data-folder-file")
        shutil.copytree(os.path.join(template, "data"), os.path.join(data, "data"))
        intact = data_folder_file(os.path.dirname(record_path(data)))
        self.hostile_case("a file as the data folder", data, None, "is a file, not a folder")
        self.check(intact(), "a file as the data folder: left as it was")

        self.unsavable_case("an unwritable folder", template, saved, None)
        self.unsavable_case("a full disk", template, saved, "256k")

    def hostile_case(self, label, data, saved, refusal):
        """Runs the game on `data`: it refuses saying `refusal`, or (None)
        starts, plays and quits; then the save must be `saved`, byte for byte."""
        path = record_path(data)
        if refusal is None:
            g = self.launch(data, "game")
            g.wait_still("%s: the game screen" % label, Shot.blue_to_throw, DEADLINE_START)
            g.quit("ctrl+q")
            rc = g.wait_exit()
            self.check(rc == 0, "%s: the game starts and ends normally" % label,
                       "(exit code %s, said %r)" % (rc, g.log_text()))
        else:
            log = os.path.join(data, "game.log")
            with open(log, "wb") as out:
                p = self.procs.start([self.program], env=game_env(self, data), cwd=data,
                                     stdout=out, stderr=subprocess.STDOUT)
            self.xdo_close_when_shown(p, "^Pucklane cannot start$", label)
            with open(log, "rb") as f:
                said = f.read().decode(errors="replace")
            self.check(p.returncode == 1 and refusal in said,
                       "%s: the game refuses, saying why" % label,
                       "(exit code %s, said %r)" % (p.returncode, said.strip()))
        if saved is not None:
            with open(path, "rb") as f:
                self.check(f.read() == saved, "%s: the save is as it was" % label)

    def xdo_close_when_shown(self, proc, title, label):
        """Waits for `proc` to end, closing its message box as a person would."""
        def ended():
            boxes = subprocess.run(["xdotool", "search", "--name", title], env=self.xenv,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   timeout=30).stdout.split()
            for box in boxes:
                self.x.close_window(int(box))
            return proc.poll() is not None
        wait_until("%s: the game to end" % label, ended, DEADLINE_START)

    def unsavable_case(self, label, template, saved, tmpfs_size):
        """The save folder can't take the save (read-only, or a full disk on a
        tmpfs of `tmpfs_size`): the game plays on, says so, and the old save
        stays. Needs mount(8) for root (who may write anywhere) and for the
        full disk; skipped with a message without it."""
        data = self.folder("hostile-" + label.replace(" ", "-"))
        folder = os.path.dirname(record_path(data))
        os.makedirs(folder)
        mounted = False
        root = os.geteuid() == 0
        if tmpfs_size or root:
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o",
                                      "size=%s,mode=0700" % (tmpfs_size or "1m"), "tmpfs", folder],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     timeout=30).returncode == 0
            if not mounted:
                self.skip(label, "cannot mount a tmpfs here")
                return
        try:
            src = os.path.dirname(record_path(template))
            for name in os.listdir(src):
                shutil.copy(os.path.join(src, name), folder)
            if tmpfs_size:
                with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
                    try:
                        while f.write(b"\0" * 4096):
                            pass
                    except OSError:
                        pass  # full
            elif mounted:
                subprocess.run(["mount", "-o", "remount,ro", folder], check=True, timeout=30)
            else:
                os.chmod(folder, 0o500)
            g = self.launch(data, "game")
            wait_until("%s: word that the match can't be saved" % label,
                       lambda: "could not be saved" in g.log_text(), DEADLINE_START)
            g.wait_still("%s: the window drawn" % label, lambda s: max(s.at(300, 8)) > 40,
                         DEADLINE_START)
            g.quit("SIGTERM")
            rc = g.wait_exit()
            self.check(rc == 0, "%s: the game plays on, says it can't save, and ends" % label,
                       "(exit code %s, said %r)" % (rc, g.log_text()))
            with open(record_path(data), "rb") as f:
                self.check(f.read() == saved, "%s: the save is as it was" % label)
            left = sorted(os.listdir(folder))
            self.check(left == sorted(os.listdir(src) + (["filler"] if tmpfs_size else [])),
                       "%s: nothing left beside the save" % label, "(%s)" % ", ".join(left))
        finally:
            if self.game is not None and self.game.proc.poll() is None:
                self.game.proc.kill()
                self.game.proc.wait()
            if mounted:
                subprocess.run(["umount", folder], timeout=30)
            else:
                os.chmod(folder, 0o700)


def run_main(description, make_test):
    """The command line every suite takes (the program, --shots DIR); runs
    the test that make_test(program, shots_dir) makes."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("program")
    ap.add_argument("--shots", default=os.environ.get("PUCKLANE_DOC_SHOTS"),
                    help="save the docs screenshots and failed frames here "
                         "(default $PUCKLANE_DOC_SHOTS, as scripts/doc-pictures.sh sets it)")
    args = ap.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    return run_suite(make_test(args.program, args.shots))


def main():
    return run_main(__doc__.splitlines()[0], Test)


class Interrupted(BaseException):
    pass


def run_suite(t):
    """Runs a test object's checks, stops its programs and X server whatever
    happens, keeps its folder when something failed; returns the exit status."""

    def on_signal(signum, _frame):
        raise Interrupted(signal.Signals(signum).name)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    started = time.monotonic()
    try:
        t.run()
    except Failure as e:
        t.failed += 1
        print("FAIL setup: %s" % e, flush=True)
    except Interrupted as e:
        t.failed += 1
        print("FAIL interrupted by %s" % e, flush=True)
    finally:
        if t.x is not None:
            t.x.close()
        t.procs.stop_all()
        if t.failed:
            print("the program's output and data are kept in %s" % t.work)
        else:
            shutil.rmtree(t.work, ignore_errors=True)
    print("took %.0f s" % (time.monotonic() - started))
    print("%d passed, %d failed, %d skipped" % (t.passed, t.failed, t.skipped))
    if t.failed or not t.passed:
        return 1
    return SKIPPED if t.skipped else 0

if __name__ == "__main__":
    sys.exit(main())
