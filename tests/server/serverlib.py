"""Starting and stopping pucklane-server and headless devices for the tests.

Every wait is bounded; every process a test starts, the test stops."""

import os
import re
import resource
import secrets
import signal
import subprocess
import sys
import tempfile
import time

ALPHABET = "23456789abcdefghjkmnpqrstuvwxyz"

# A load run comes from one address: the limits one address meets, raised.
LOAD_RUN = ["--per-address-limit", "4000", "--address-message-rate", "1000000",
            "--rooms-per-minute", "1000000", "--rooms-per-address", "1000000"]


def room_name():
    return "".join(secrets.choice(ALPHABET) for _ in range(10))


class Server:
    def __init__(self, binary, db, port=0, extra=(), files=None, log_path=None):
        """`files`: the server's limit of open files, when given."""
        self.binary, self.db, self.extra, self.files = binary, db, list(extra), files
        self.log_path = log_path or db + ".log"
        self.proc = None
        self.port = port
        self.metrics_port = None
        self.log = None

    def _limit(self):
        if self.files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (self.files, self.files))

    def start(self, timeout=10):
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(
            [self.binary, "--bind", "127.0.0.1", "--port", str(self.port), "--db", self.db] + self.extra,
            stdout=subprocess.PIPE, stderr=self.log, preexec_fn=self._limit if self.files else None)
        deadline = time.monotonic() + timeout
        line = b""
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if line or self.proc.poll() is not None:
                break
        m = re.match(rb"listening on (https?)://127\.0\.0\.1:(\d+)", line)
        if not m:
            self.kill()
            raise RuntimeError("server did not start: %r" % line)
        self.port = int(m.group(2))
        if any(a == "--metrics-bind" for a in self.extra):
            m = re.match(rb"metrics on http://[^ ]+:(\d+)/metrics", self.proc.stdout.readline())
            self.metrics_port = int(m.group(1)) if m else None
        return self

    @property
    def url(self):
        return "ws://127.0.0.1:%d" % self.port

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.proc = None

    def stop(self, timeout=10):
        """SIGTERM; returns the exit status (None when it had to be killed)."""
        if not self.proc:
            return None
        self.proc.send_signal(signal.SIGTERM)
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            return None
        self.proc = None
        return rc

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def device(sim, url, room, role, *args):
    return subprocess.Popen([sim, "--online", url, "--room", room, "--" + role] + list(args),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(proc, timeout):
    """(returncode, stdout, stderr); killed when it takes longer."""
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate(timeout=10)
        return None, out, err
    return proc.returncode, out, err


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        if not ok:
            self.items.append(what)
            print("FAIL:", what, flush=True)

    def exit(self):
        if self.items:
            print("%d failure(s)" % len(self.items))
            sys.exit(1)
        print("ok")
        sys.exit(0)
