"""Starting and stopping pucklane-server and headless devices, for the tests
and the benchmarks: free ports, bounded waits, the server's /metrics.

Every wait is bounded; every process a test starts, the test stops."""

import base64
import hashlib
import re
import resource
import secrets
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

ALPHABET = "23456789abcdefghjkmnpqrstuvwxyz"

# A load run comes from few addresses: the rates one address meets, raised;
# LOAD_RUN, from one address, raises its sockets too.
LOAD_RATES = ["--address-message-rate", "1000000", "--rooms-per-minute", "1000000",
              "--rooms-per-address", "1000000"]
LOAD_RUN = ["--per-address-limit", "4000"] + LOAD_RATES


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

    def metrics(self):
        """The text of the server's /metrics."""
        return metrics("http://127.0.0.1:%d" % self.port)


def metrics(base_url, timeout=10):
    """The text of /metrics at `base_url` (http://HOST:PORT)."""
    with urllib.request.urlopen(base_url + "/metrics", timeout=timeout) as r:
        return r.read().decode()


def free_port():
    """A loopback port nothing listens on (at the moment of asking)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts_connections(port, timeout):
    """Whether 127.0.0.1:port takes a connection within `timeout` seconds."""
    def connects():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False
    return wait_for(connects, timeout)


def _text_frame(payload):
    assert len(payload) < 126
    return bytes([0x81, len(payload)]) + payload


class Listener:
    """A TCP listener on 127.0.0.1 that serves each connection with
    self._serve(conn) on a thread of its own. Stops by itself after
    `lifetime` seconds at the latest."""

    def __init__(self, lifetime):
        self.deadline = time.monotonic() + lifetime
        self._stop = threading.Event()
        self._conns = []
        self._lock = threading.Lock()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(16)
        self._sock.settimeout(0.2)
        self.port = self._sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _running(self):
        return not self._stop.is_set() and time.monotonic() < self.deadline

    def _accept(self):
        while self._running():
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self._lock:
                self._conns.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def stop(self):
        self._stop.set()
        self._sock.close()
        with self._lock:
            for c in self._conns:
                try:
                    c.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


class HostileServer(Listener):
    """A WebSocket server on 127.0.0.1 that turns on its clients, on threads
    of its own: "silent" takes the upgrade and then says nothing; "flood"
    takes it and sends small frames as fast as the socket takes them. Stops
    by itself after `lifetime` seconds at the latest."""

    GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

    def __init__(self, mode, lifetime=120):
        self.mode = mode
        self.upgrades = 0
        self.frames = 0
        super().__init__(lifetime)

    @property
    def url(self):
        return "ws://127.0.0.1:%d" % self.port

    def _serve(self, conn):
        try:
            conn.settimeout(5)
            request = b""
            while b"\r\n\r\n" not in request and len(request) < 16384:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                request += chunk
            key = re.search(rb"(?i)sec-websocket-key:\s*(\S+)", request)
            if not key:
                return
            accept = base64.b64encode(hashlib.sha1(key.group(1) + self.GUID).digest())
            conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
            self.upgrades += 1
            conn.settimeout(0.5 if self.mode == "silent" else 5)
            burst = _text_frame(b'{"type":"pong"}') * 64
            while self._running():
                try:
                    if self.mode == "flood":
                        conn.sendall(burst)
                        self.frames += 64
                    elif not conn.recv(4096):
                        return
                except socket.timeout:
                    if self.mode == "flood":
                        return  # a partial frame went: the stream is spoiled
        except OSError:
            pass
        finally:
            conn.close()


def wait_for(predicate, timeout, interval=0.05):
    """Polls predicate() until it is truthy or `timeout` seconds pass; returns its last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(interval)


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
