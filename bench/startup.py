#!/usr/bin/env python3
"""Start-up, memory and idle figures of the built game in a real X window.

Starts its own Xvfb (1366 x 768), then launches the game several times on a
fresh data folder and reports, as medians:
  - window:  launch to the window mapped;
  - board:   launch to the first frame that shows the board;
  - rss:     resident memory once the board shows (and of it, what the
             libraries of the renderer map: the GL and DRI drivers);
and once: the share of a core the game uses, and how often its threads
switch, while idle on a human turn.

usage: bench/startup.py PATH/TO/pucklane [--runs N] [--idle SECONDS]
"""

import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
import e2e_game as e2e  # noqa: E402

SCALE = 1.5
TICKS = os.sysconf("SC_CLK_TCK")


def find_window(xenv):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pucklane$"],
                         env=xenv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    ids = out.split()
    return int(ids[0]) if len(ids) == 1 else None


def pixel(x, window, xpt, ypt):
    """The window's pixel at a point, as (r, g, b), or None. One pixel a
    request: grabbing the whole window each time kept the X server (which
    the game waits on as it starts) busy, and turning 1.3 MB into a shot
    took the benchmark a few milliseconds a look."""
    img = x.x.XGetImage(x.dpy, window, int(xpt * SCALE), int(ypt * SCALE), 1, 1, 0xFFFFFFFF,
                        2)  # ZPixmap
    if not img:
        return None
    try:
        b, g, r = ctypes.string_at(img.contents.data, 3)
    finally:
        x.x.XDestroyImage(img)
    return r, g, b


def shows_board(x, window):
    """None when the window can't be read."""
    # The wood at the top of the board view and the overview strip's brown.
    wood = pixel(x, window, 190, 200)
    strip = pixel(x, window, 30, 300)
    if wood is None or strip is None:
        return None
    (r, g, b), (sr, sg, sb) = wood, strip
    return r > 150 and r - b > 40 and abs(sr - 153) < 20 and abs(sg - 102) < 20


def rss_kib(pid, gl_only=False):
    if not gl_only:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0
    total, lib = 0, None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            parts = line.split()
            if "-" in parts[0] and len(parts) >= 5:
                lib = parts[5] if len(parts) > 5 else ""
            elif parts[0] == "Rss:" and lib and any(k in lib for k in ("dri", "libGL", "LLVM",
                                                                     "libgallium", "glapi")):
                total += int(parts[1])
    return total


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wakeups(pid, threads=True):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid) if threads else [str(pid)]:
        with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def one_run(program, xenv, x, work, n):
    data = os.path.join(work, "run%d" % n)
    os.makedirs(os.path.join(data, "home"))
    env = dict(xenv, HOME=os.path.join(data, "home"), XDG_DATA_HOME=os.path.join(data, "data"),
               SDL_AUDIODRIVER="dummy")
    t0 = time.monotonic()
    proc = subprocess.Popen([program], env=env, cwd=data, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        window = None
        while window is None:
            window = find_window(xenv)
            if time.monotonic() - t0 > 20:
                raise RuntimeError("no window")
        t_window = time.monotonic() - t0
        while True:
            shown = shows_board(x, window)
            if shown:
                break
            if shown is None:
                # The first window found can be one SDL replaces while it
                # sets up its renderer: look again.
                window = find_window(xenv) or window
            if time.monotonic() - t0 > 20:
                raise RuntimeError("no board")
        t_board = time.monotonic() - t0
        time.sleep(0.5)
        return proc, t_window, t_board, rss_kib(proc.pid), rss_kib(proc.pid, True)
    except BaseException:
        proc.kill()
        proc.wait()
        raise


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--idle", type=float, default=10.0)
    args = ap.parse_args()
    e2e.SCALE = SCALE
    procs = e2e.Processes()
    work = tempfile.mkdtemp(prefix="pucklane-startup-")
    try:
        display = e2e.start_xvfb(procs, work, "1366x768x24")
        xenv = dict(os.environ, DISPLAY=display)
        for k in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"):
            xenv.pop(k, None)
        x = e2e.XClient(display)
        results = []
        for n in range(args.runs):
            proc, *figures = one_run(os.path.abspath(args.program), xenv, x, work, n)
            results.append(figures)
            if n < args.runs - 1:
                proc.terminate()
                proc.wait()
        # The last run stays up for the idle figures.
        time.sleep(2.0)  # the turn's note fades
        c0, w0, m0 = cpu_seconds(proc.pid), wakeups(proc.pid), wakeups(proc.pid, False)
        time.sleep(args.idle)
        c1, w1, m1 = cpu_seconds(proc.pid), wakeups(proc.pid), wakeups(proc.pid, False)
        proc.terminate()
        proc.wait()
        med = [statistics.median(col) for col in zip(*results)]
        print("runs: %d" % args.runs)
        print("window mapped:      %4.0f ms (median; %s)" % (med[0] * 1000, " ".join(
            "%.0f" % (r[0] * 1000) for r in results)))
        print("first board frame:  %4.0f ms (median; %s)" % (med[1] * 1000, " ".join(
            "%.0f" % (r[1] * 1000) for r in results)))
        print("resident memory:    %4.1f MB (median), of it the GL drivers %.1f MB"
              % (med[2] / 1024, med[3] / 1024))
        print("idle on a turn:     %4.2f %% of a core; context switches a second: %.1f in "
              "the main thread, %.1f in all (the renderer's threads too)"
              % ((c1 - c0) / args.idle * 100, (m1 - m0) / args.idle, (w1 - w0) / args.idle))
        x.close()
    finally:
        procs.stop_all()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
