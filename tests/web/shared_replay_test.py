#!/usr/bin/env python3
"""A shared match plays on the page: pucklane-server on 127.0.0.1 serves the
page and stores a finished match's log; the page opened at the link
http://127.0.0.1:PORT/#replay=ID fetches it and shows the replay.

usage: shared_replay_test.py SERVER PAGE_DIR
Environment: CHROMIUM, PLAYWRIGHT (as browser_test.cjs).
"""

import base64
import http.client
import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
from serverlib import Server  # noqa: E402

FIXTURE = os.path.join(HERE, "..", "server", "replay_fixture.json")


def throw_count(body):
    """The log's throws: its entry count, after the starting state (174 bytes)."""
    return struct.unpack_from("<I", base64.b64decode(json.loads(body)["log"]), 174)[0]


def main(server_bin, page_dir):
    with open(FIXTURE, "rb") as f:
        body = f.read()
    with tempfile.TemporaryDirectory() as tmp:
        s = Server(server_bin, os.path.join(tmp, "rooms.db"), extra=["--web", page_dir]).start()
        try:
            c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
            c.request("POST", "/api/replays", body=body, headers={"Content-Type": "application/json"})
            r = c.getresponse()
            answer = r.read()
            c.close()
            if r.status != 201:
                print("FAILED the server did not store the replay: %d %r" % (r.status, answer[:200]))
                return 1
            link = "http://127.0.0.1:%d/#replay=%s" % (s.port, json.loads(answer)["id"])
            print("opening", link, flush=True)
            page = subprocess.run(["node", os.path.join(HERE, "shared_replay_page.cjs"), link,
                                   str(throw_count(body))], timeout=150)
            return page.returncode
        finally:
            s.kill()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
