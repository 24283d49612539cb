#!/usr/bin/env python3
"""Two people, two devices, one match: the page in headless chromium (a phone
viewport with touch) and the desktop game in a real X window (its own Xvfb)
play each other through pucklane-server on 127.0.0.1, which serves the page.

The page invites (Blue) and the desktop joins with `pucklane --join LINK`
(Red). Each throws in turn with a finger or the mouse; each sees the other's
throw; the page is reloaded mid-match and takes its seat back; the server is
killed and restarted on its database mid-match and both go on; at the end the
page's pucks are the server's record of the room. Every wait has a deadline.

Then, with --sim, the page opened from an invite link and the desktop game
started with --join each play a headless device (pucklane-sim --online) that
made the room, and the page opened from a link it can't join says why and
then joins a device's room from a link pasted into its address.

usage: online_test.py SERVER GAME PAGE_DIR OUT_DIR [--sim SIM] [--shots DIR]
Environment: CHROMIUM, PLAYWRIGHT (as browser_test.cjs).
"""

import argparse
import json
import os
import queue
import re
import secrets
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
import e2e_game as e2e  # noqa: E402
import serverlib  # noqa: E402

DEADLINE = 60.0


class Page:
    """online_page.cjs, read a line at a time."""

    def __init__(self, procs, url, out_dir, mode="invite", *more):
        self.lines = queue.Queue()
        self.proc = procs.start(["node", os.path.join(HERE, "online_page.cjs"), url, out_dir, mode,
                                 *more],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode(errors="replace").rstrip("\n"))
        self.lines.put(None)

    def expect(self, word, timeout=DEADLINE * 2):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.1, end - time.monotonic()))
            except queue.Empty:
                raise e2e.Failure("the page said nothing for %.0f s (waiting for %s)"
                                  % (timeout, word)) from None
            if line is None:
                raise e2e.Failure("the page's script ended (waiting for %s)" % word)
            print("page:", line[:200], flush=True)
            if line.startswith("FAILED") or line.startswith("ERROR"):
                raise e2e.Failure("the page: " + line)
            if line.split(" ", 1)[0] == word:
                return line[len(word):].strip()

    def tell(self, word):
        self.proc.stdin.write((word + "\n").encode())
        self.proc.stdin.flush()


class Server:
    def __init__(self, procs, program, page_dir, db, port=0):
        self.proc = procs.start([program, "--bind", "127.0.0.1", "--port", str(port),
                                 "--web", page_dir, "--db", db],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = e2e.wait_until("the server's address", self.proc.stdout.readline, 15)
        m = re.search(rb"listening on (http://\S+)", line)
        if not m:
            raise e2e.Failure("the server said %r" % line)
        self.url = m.group(1).decode()
        self.port = int(self.url.rsplit(":", 1)[1])
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()

    def kill(self):
        self.proc.kill()
        self.proc.wait(10)


class T:
    """What e2e.Game asks of a test."""

    def __init__(self, program, procs, workdir):
        self.program = program
        self.procs = procs
        self.display = e2e.start_xvfb(procs, workdir)
        self.xenv = dict(os.environ, DISPLAY=self.display)
        self.x = e2e.XClient(self.display)


def page_pucks(text):
    return json.loads(text)


def new_room():
    return "".join(secrets.choice("23456789abcdefghjkmnpqrstuvwxyz") for _ in range(10))


def headless_device(procs, sim, url, room, work, label, more=()):
    """pucklane-sim in a new room as Blue, the computer choosing its throws."""
    log = open(os.path.join(work, label + ".log"), "wb")
    return procs.start([sim, "--online", url, "--room", room, "--create", "--bot", "computer",
                        "--difficulty", "0.6", "--seed", "7", "--points", "11", *more],
                       stdout=log, stderr=subprocess.STDOUT)


def metric(url, name):
    m = re.search(r"^" + name + r" (\d+)", serverlib.metrics(url, timeout=5), re.M)
    return int(m.group(1)) if m else None


def rooms_open(url):
    return metric(url, "pucklane_rooms_open") or 0


def device_in_room(procs, sim, server, room, work, label, more=()):
    """Starts the device and waits for its room to be open on the server."""
    before = rooms_open(server.url)
    headless_device(procs, sim, server.url, room, work, label, more)
    e2e.wait_until("the device's room", lambda: rooms_open(server.url) > before, DEADLINE)


def check_round(check, throws, states):
    """The page's throws of a round (pucklaneOnlineThrows) against the
    server's rest states and the device's own ticks (--tick-states)."""
    turns = sorted(throws, key=lambda t: [int(n) for n in t.split(".")])
    check(len([t for t in turns if t.startswith("1.1.")]) == 8, "the page saw the round's 8 throws",
          str(turns))
    wrong = [t for t in turns if throws[t].get("predicted") is None or
             throws[t].get("predicted") != throws[t].get("server") or
             throws[t].get("rested") != throws[t].get("server")]
    check(not wrong, "the page's prediction at each launch is the server's rest state, and its "
          "board came to it", "(differ: %s)" % wrong)
    with open(states, encoding="utf-8") as f:
        device = {line["turn"]: {fr[0]: fr[1] for fr in line["frames"]}
                  for line in map(json.loads, f)}
    compared = []
    for t in turns:
        if throws[t].get("own") is not False or t not in device:
            continue
        frames = throws[t].get("frames") or []
        for moment in (10, 25, 50):  # 0.2 s, 0.5 s and 1 s after the launch
            shown = next((fr for fr in frames if fr[0] >= moment), None)
            if shown is None or shown[0] not in device[t]:
                continue
            compared.append((t, shown[0], shown[1] == device[t][shown[0]]))
    differ = [(t, k) for t, k, ok in compared if not ok]
    check(len(compared) >= 8 and not differ,
          "the device's throws slide on the page through the device's own ticks",
          "(%d moments; differ: %s)" % (len(compared), differ))


def against_devices(a, t, procs, server, work, check):
    """The page opened from a link, and the desktop started with --join,
    each against a headless device that made the room."""
    room = new_room()
    device_in_room(procs, a.sim, server, room, work, "device-page")
    link = "%s/#join=%s" % (server.url, room)
    page = Page(procs, link, a.out_dir, "join")
    page.expect("JOINED")
    check(True, "the page opened from a link joins the device's room at once")
    saw = page_pucks(page.expect("SAW"))
    check(any(p[2] == 1 and p[1] < 5.5 for p in saw[:4]), "the page shows the device's throw")
    threw = page_pucks(page.expect("THREW"))
    check(any(p[2] in (1, 2) for p in threw[4:]), "the page's touch throw is played")
    page.expect("SAW")
    page.expect("DONE")
    check(True, "the device plays on after the page's throw")

    # A round against the device: the page works out every throw, its own
    # and the device's, as the server has it, and the device's slide on the
    # page passes through the ticks it passed through on the device.
    room = new_room()
    states = os.path.join(work, "device-ticks.jsonl")
    device_in_room(procs, a.sim, server, room, work, "device-round", ["--tick-states", states])
    page = Page(procs, "%s/#join=%s" % (server.url, room), a.out_dir, "round", "1")
    throws = json.loads(page.expect("THROWS"))
    page.expect("DONE")
    with open(os.path.join(a.out_dir, "online-round.json"), "w", encoding="utf-8") as f:
        json.dump(throws, f)  # what the page saw, for a failure's reader
    shutil.copy(states, os.path.join(a.out_dir, "online-round-device.jsonl"))
    check_round(check, throws, states)
    desyncs = metric(server.url, "pucklane_desyncs_total")
    check(desyncs == 0, "the server found no throw whose digest differs from its own",
          "(pucklane_desyncs_total %s)" % desyncs)

    # A link that can't be joined says why; one pasted into the open page
    # joins without a reload.
    room = new_room()
    device_in_room(procs, a.sim, server, room, work, "device-links")
    page = Page(procs, server.url + "/#join=hello", a.out_dir, "links", room)
    said = page.expect("BADLINK")
    check("Ask your friend" in said, "a bad #join= link says why", said)
    said = page.expect("SHORT")
    check("cut short" in said, "a shortened room pasted into the open page says why", said)
    pasted = page.expect("PASTED")
    check(pasted.startswith("same page"), "a link pasted into the open page joins, no reload",
          pasted)

    room = new_room()
    device_in_room(procs, a.sim, server, room, work, "device-desktop")
    data = os.path.join(work, "desktop-vs-device")
    os.makedirs(data)
    game = e2e.Game(t, data, "desktop-device", args=["--join", "%s/#join=%s" % (server.url, room)])
    game.wait_still("the device's throw on the desktop and Red to throw",
                    lambda s: s.game_screen() and
                    any(m[1] < 5.5 for m in s.strip_markers(e2e.is_puck_blue)) and
                    s.puck_at(e2e.is_red, *e2e.PUCK_START), DEADLINE)
    check(True, "the desktop started with --join shows the device's throw")
    game.drag(e2e.PUCK_START, e2e.THROW_END, e2e.THROW_SECONDS, e2e.THROW_STEPS)
    game.wait_still("the device's second throw and Red to throw again",
                    lambda s: len([m for m in s.strip_markers(e2e.is_puck_blue) if m[1] < 5.5]) +
                    len([m for m in s.strip_markers(e2e.is_puck_red) if m[1] < 5.5]) >= 2 and
                    s.puck_at(e2e.is_red, *e2e.PUCK_START), DEADLINE)
    check(True, "the desktop's throw reaches the device, which answers")
    game.quit("ctrl+q")
    game.wait_exit()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("server")
    ap.add_argument("game")
    ap.add_argument("page_dir")
    ap.add_argument("out_dir")
    ap.add_argument("--sim", help="pucklane-sim, for the headless devices")
    ap.add_argument("--shots", default=os.environ.get("PUCKLANE_DOC_SHOTS"),
                    help="save the docs screenshots here (default $PUCKLANE_DOC_SHOTS)")
    a = ap.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="pucklane-online-")
    procs = e2e.Processes()
    results = []

    def check(ok, name, detail=""):
        results.append(ok)
        print("%s %s %s" % ("ok  " if ok else "FAIL", name, detail), flush=True)

    try:
        db = os.path.join(work, "rooms.db")
        server = Server(procs, a.server, a.page_dir, db)
        page = Page(procs, server.url + "/", a.out_dir)
        room = page.expect("ROOM")
        check(re.fullmatch(r"[2-9a-hjkmnp-z]{10}", room) is not None, "the page made a room",
              room)

        t = T(os.path.abspath(a.game), procs, work)
        link = "%s/#join=%s-%s-%s" % (server.url, room[:4], room[4:8], room[8:])
        data = os.path.join(work, "desktop")
        os.makedirs(data)
        game = e2e.Game(t, data, "desktop", args=["--join", link])
        said = page.expect("JOINED")
        check(True, "the desktop joined with --join and the page says whose turn",
              "(screen reader: %s)" % said)
        check(said == "said", "the page's note reaches screen readers")
        game.wait_still("the desktop on the match", e2e.Shot.game_screen, DEADLINE)

        threw = page_pucks(page.expect("THREW"))
        check(threw[0][2] in (1, 2), "a touch throw on the page is played", str(threw[0]))
        # The desktop plays it, then Red (this side) takes the turn.
        shot = game.wait_still("the page's throw played on the desktop and Red to throw",
                               lambda s: s.puck_at(e2e.is_red, *e2e.PUCK_START), DEADLINE)
        check(True, "the page's throw reached the desktop")
        game.drag(e2e.PUCK_START, e2e.THROW_END, e2e.THROW_SECONDS, e2e.THROW_STEPS)
        saw = page_pucks(page.expect("SAW"))
        check(saw[7][2] in (1, 2), "the desktop's mouse throw reached the page", str(saw[7]))
        if a.shots:
            os.makedirs(a.shots, exist_ok=True)
            shutil.copy(os.path.join(a.out_dir, "online-invite.png"),
                        os.path.join(a.shots, "online-invite.png"))
            shot = game.wait_still("the desktop at rest", lambda s: True, DEADLINE)
            shot.save_png(os.path.join(a.shots, "online-match.png"))
        page.tell("reload")
        same = page.expect("RELOADED")
        check(same.startswith("same"), "a reloaded page takes its seat back where the match was",
              same)
        check(same.endswith("hint done"), "the first-throw hint stays gone after a reload", same)

        server.kill()
        page.tell("killed")
        page.expect("DOWN")
        check(True, "the page says it is reconnecting")
        game.wait_shot("the desktop's reconnecting note",
                       lambda s: sum(1 for p in s.samples(60, 406, 300, 430, 2)
                                     if p[0] > 110 and p[1] < 60 and p[2] < 50) > 40, DEADLINE)
        check(True, "the desktop says it is reconnecting")
        server = Server(procs, a.server, a.page_dir, db, server.port)
        page.tell("restarted")
        page.expect("THREW")
        game.wait_still("Red to throw again on the desktop",
                        lambda s: s.puck_at(e2e.is_red, *e2e.PUCK_START), DEADLINE)
        game.drag(e2e.PUCK_START, e2e.THROW_END, e2e.THROW_SECONDS, e2e.THROW_STEPS)
        final = page_pucks(page.expect("SAW"))
        page.expect("DONE")
        check(True, "after the server's restart both devices play on")

        # The server's record of the room is the page's match.
        exported = os.path.join(work, "room.data")
        subprocess.run([a.server, "--db", db, "--export", room, exported], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        record = e2e.read_record(exported)
        played = [i for i in range(8) if final[i][2] == 1 and final[i][1] < 5.5]

        def single(v):
            return struct.unpack("<f", struct.pack("<f", v))[0]
        mismatched = [i for i in played
                      if (single(record["puckXs"][i]), single(record["puckYs"][i]))
                      != (single(final[i][0]), single(final[i][1]))]
        check(len(played) >= 2, "pucks of both sides lie on the board", str(played))
        check(not mismatched, "the page's pucks are the server's record of the room",
              "(differ: %s)" % mismatched)
        game.quit("ctrl+q")
        game.wait_exit()
        if a.sim:
            against_devices(a, t, procs, server, work, check)
    except e2e.Failure as f:
        check(False, "online match", str(f))
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    ok = all(results) and results
    print("online: %s (%d checks)" % ("passed" if ok else "FAILED", len(results)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
