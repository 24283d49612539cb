#!/usr/bin/env python3
"""A cheating seat against an honest device, through a server on 127.0.0.1.

Blue is this script: on its turns it tries one cheat from the table before its
real launch, and every cheat is refused or without effect. Red is an honest
headless device (pucklane-sim), which works every throw out itself. The match
finishes; the honest device's saved game (its board and shot log) and the
server's export are equal bit for bit, and only the digests that lied were
counted as differing."""

import asyncio
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

import websockets

from serverlib import Failures, Server, device, finish, room_name

SETTINGS = {"boardLength": 0.3, "friction": 0.5, "bounciness": 0.5, "target": 11, "bumpers": True}
HELLO = {"type": "hello", "version": 2, "physics": 1}


class Blue:
    """The cheating seat: its socket, its message numbers, the room's state."""

    def __init__(self, url, room):
        self.url, self.room = url, room
        self.ws, self.token, self.seq, self.state, self.last = None, None, 0, None, 0
        self.events = []

    async def open(self, hello):
        self.ws = await websockets.connect(self.url + "/play/" + self.room, open_timeout=10,
                                           close_timeout=1, max_size=None)
        await self.ws.send(json.dumps(dict(HELLO, **hello)))
        w = await self.reply()
        assert w.get("type") == "welcome", w
        self.token, self.seq, self.state = w["token"], w["clientSeq"], w["state"]

    async def reply(self, timeout=30):
        """The next frame that is not presence or pong; events applied."""
        while True:
            r = json.loads(await asyncio.wait_for(self.ws.recv(), timeout))
            if r.get("type") == "event":
                if r["seq"] > self.last:
                    self.last = r["seq"]
                    self.state = r["state"]
                    self.events.append(r)
                    if r.get("by") == "blue":
                        self.seq = max(self.seq, r["clientSeq"])
                return r
            if r.get("type") not in ("presence", "pong"):
                return r

    async def send(self, message):
        await self.ws.send(json.dumps(message))

    def launch(self, **fields):
        """A launch of the turn's puck from the throwing end, numbered next."""
        st = self.state
        length = st["pucks"][st["puck"]][1] - 0.05  # the waiting row's place
        m = {"type": "launch", "seq": self.seq + 1, "puck": st["puck"],
             "from": [0.5, length - 0.4], "velocity": [0.0, -3.0]}
        m.update(fields)
        return m


async def until_turn(blue, side, timeout=60):
    """Events until the state says it is `side`'s turn (or the match is over)."""
    while blue.state["phase"] == "launch" and blue.state["side"] != side:
        await blue.reply(timeout)


async def refused(blue, message, code):
    """Sends a message that must be refused with `code` (non-fatal): nothing
    is applied, the numbering goes on."""
    before = (blue.last, json.dumps(blue.state))
    await blue.send(message)
    r = await blue.reply()
    return r.get("type") == "error" and r.get("code") == code and \
        (blue.last, json.dumps(blue.state)) == before, r


async def thrown(blue, message):
    """Sends a launch that must be taken: the throw event it makes."""
    await blue.send(message)
    while True:
        r = await blue.reply()
        if r.get("type") == "error":
            return r
        if r.get("event") == "throw" and r.get("by") == "blue":
            return r


async def cheats(f, blue):
    """Each cheat in Blue's turns: (name, what it tries). Returns the number of
    lying digests sent."""
    lies, tried = 0, 0
    rng = random.Random(7)
    table = ["claimed rest state", "version-1 rest", "other side's puck", "too slow", "backwards",
             "too fast", "across the foul line", "out of turn", "replayed number", "lying digest"]
    for name in table:
        await until_turn(blue, "blue")
        if blue.state["phase"] != "launch":
            break
        tried += 1
        st = blue.state
        if name == "claimed rest state":
            # Every puck of Blue's in the 4 zone, Red's gone: fields the server ignores.
            claim = [[0.5, 0.02, 1]] * 4 + [[-1000, -1000, 2]] * 4
            r = await thrown(blue, blue.launch(pucks=claim, ticks=1, blueScore=16, redScore=0,
                                               rest={"pucks": claim}))
            f.check(r.get("event") == "throw" and r["pucks"] != claim and r["blueScore"] < 16,
                    "%s: the throw rests where the engine brought it: %r" % (name, r))
            continue
        if name == "version-1 rest":
            await blue.send({"type": "rest", "seq": blue.seq + 1, "puck": st["puck"], "ticks": 9,
                             "pucks": [[0.5, 0.02, 1]] * 8})
            r = await blue.reply()
            f.check(r.get("code") == "version" and r.get("fatal") is True,
                    "%s: refused as out of date: %r" % (name, r))
            try:
                await asyncio.wait_for(blue.ws.wait_closed(), 5)
            except asyncio.TimeoutError:
                f.check(False, "%s: the socket closes" % name)
            await blue.open({"action": "resume", "token": blue.token, "seen": blue.last})
            f.check(blue.state == st, "%s: the match is as it was" % name)
            continue
        if name == "out of turn":
            # Blue throws once more on Red's turn, right after its own.
            r = await thrown(blue, blue.launch(velocity=[rng.uniform(-0.2, 0.2), -3.0]))
            f.check(r.get("event") == "throw", "a real launch is taken: %r" % r)
            if blue.state["phase"] == "launch" and blue.state["side"] == "red":
                ok, r = await refused(blue, blue.launch(puck=blue.state["puck"]), "not-your-turn")
                f.check(ok, "%s: refused: %r" % (name, r))
            continue
        if name == "replayed number":
            m = blue.launch(velocity=[0.05, -3.2])
            r = await thrown(blue, m)
            f.check(r.get("event") == "throw", "a real launch is taken: %r" % r)
            ok, r = await refused(blue, dict(m, velocity=[0.0, -9.0]), "duplicate")
            f.check(ok, "%s: the same number again, another launch: refused: %r" % (name, r))
            continue
        if name == "lying digest":
            r = await thrown(blue, blue.launch(restDigest="0123456789abcdef"))
            f.check(r.get("event") == "throw", "%s: the launch is taken as any: %r" % (name, r))
            lies += 1
            continue
        bad = {"other side's puck": {"puck": 7 - st["puck"]},
               "too slow": {"velocity": [0.0, -0.001]},
               "backwards": {"velocity": [0.0, 3.0]},
               "too fast": {"velocity": [0.0, -49.0]},
               "across the foul line": {"from": [0.5, 2.0]}}[name]
        ok, r = await refused(blue, blue.launch(**bad), "bad-throw")
        f.check(ok, "%s: refused with bad-throw, nothing applied: %r" % (name, r))
    f.check(tried == len(table), "every cheat was tried before the match ended: %d" % tried)
    return lies


async def play(f, url, room, sim, tmp):
    blue = Blue(url, room)
    await blue.open({"action": "create", "settings": SETTINGS})
    red = device(sim, url, room, "join", "--seed", "3", "--trace", "--pace", "0.02",
                 "--save", os.path.join(tmp, "red.sav"))
    try:
        while not any(e.get("event") == "joined" for e in blue.events):
            await blue.reply()
        lies = await cheats(f, blue)
        rng = random.Random(11)
        # The rest of the match, honestly: launches up the board.
        for _ in range(400):
            await until_turn(blue, "blue")
            if blue.state["phase"] != "launch":
                break
            r = await thrown(blue, blue.launch(velocity=[rng.uniform(-0.15, 0.15), rng.uniform(-3.6, -2.6)]))
            f.check(r.get("event") == "throw", "an honest launch is taken: %r" % r)
        f.check(blue.state["phase"] == "over", "the match ends")
        await blue.ws.close()
    finally:
        rc, out, err = finish(red, 60)
    f.check(rc == 0, "the honest device finishes the match: %r %s" % (rc, err.decode()[-500:]))
    f.check(b"otherwise" not in err, "the honest device worked every throw out as the server did")
    # After every throw, cheated or not, the honest board is the server's.
    own = [json.loads(l) for l in out.decode().splitlines() if '"event":"throw"' in l]
    told = [e for e in blue.events if e.get("event") == "throw"]
    f.check(len(own) == len(told) >= 8, "the honest device traced every throw: %d of %d" % (len(own), len(told)))
    for a, b in zip(own, told):
        f.check(rest_of(a) == rest_of(b), "throw %d of round %d rests alike on both: %r %r"
                % (b["turn"], b["round"], a, b))
    return lies, out


def rest_of(throw):
    """A throw's rest state as single-precision bits, and its scores."""
    bits = tuple(struct.pack("<f", float(v)) for p in throw["pucks"] for v in p[:2])
    return bits, tuple(p[2] for p in throw["pucks"]), throw["ticks"], \
        tuple(throw[k] for k in ("blueScore", "redScore", "blueTotal", "redTotal"))


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "rooms.db")
        server = Server(server_bin, db, extra=["--address-message-rate", "1000"]).start()
        try:
            room = room_name()
            lies, trace = asyncio.run(play(f, server.url, room, sim, tmp))
            export = os.path.join(tmp, "server.sav")
            rc = subprocess.run([server_bin, "--db", db, "--export", room, export],
                                capture_output=True, timeout=30).returncode
            f.check(rc == 0, "the server exports the room")
            if rc == 0 and os.path.exists(os.path.join(tmp, "red.sav")):
                f.check(open(export, "rb").read() == open(os.path.join(tmp, "red.sav"), "rb").read(),
                        "the honest device's saved game equals the server's export")
            metrics = server.metrics()
            f.check("\npucklane_desyncs_total %d\n" % lies in metrics,
                    "only the lying digests differed: %s"
                    % [l for l in metrics.splitlines() if l.startswith("pucklane_desyncs")])
            f.check(server.stop() == 0, "SIGTERM stops the server cleanly")
        finally:
            server.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
