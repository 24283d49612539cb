#!/usr/bin/env python3
"""The installed match server under what of its systemd unit holds without
systemd as PID 1: no new privileges, no capabilities, the unit's umask, and
(when the test runs as root) a user of no account, as the unit's is. It
plays matches and backs its database up while strace records every system
call it makes and every socket family it opens; each must be one the unit's
SystemCallFilter= and RestrictAddressFamilies= let through. Then the backup
unit's own commands, run beside it, keep the 7 newest backups.

usage: confined_server.py SERVER SIM UNIT_FOLDER
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time


def unit_lines(path, key):
    with open(path) as f:
        return [ln.split("=", 1)[1].strip() for ln in f if ln.startswith(key + "=")]


def expand(name, seen=None):
    """The system calls of a name or of a group (@...), its groups expanded."""
    seen = set() if seen is None else seen
    if not name.startswith("@"):
        return {name}
    if name in seen:
        return set()
    seen.add(name)
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True, text=True,
                         timeout=30).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        line = line.strip()
        if line and not line.startswith("#"):
            calls |= expand(line, seen)
    return calls


def allowed_calls(unit):
    """What the unit's SystemCallFilter= lines let through, in order."""
    allowed = None
    for value in unit_lines(unit, "SystemCallFilter"):
        deny = value.startswith("~")
        names = set()
        for word in value.lstrip("~").split():
            names |= expand(word)
        if deny:
            allowed = (allowed or set()) - names
        else:
            allowed = names if allowed is None else allowed | names
    return allowed


def unit_command(unit, key, stage_bin, server):
    """The unit's command line as its shell would run it, on `server`."""
    line = unit_lines(unit, key)[0].replace("$$", "$").replace("%%", "%")
    return line.replace(stage_bin, server)


def main(server, sim, units):
    failures = []

    def check(ok, what):
        print(("ok: " if ok else "FAIL: ") + what)
        if not ok:
            failures.append(what)

    unit = os.path.join(units, "pucklane-server.service")
    backup_unit = os.path.join(units, "pucklane-server-backup.service")
    allowed = allowed_calls(unit)
    families = set(" ".join(unit_lines(unit, "RestrictAddressFamilies")).split())
    umask = int(unit_lines(unit, "UMask")[0], 8)
    # The unit's user is no one's; as root, SQLite would also hand its files
    # to the database's owner (fchown, which the unit's filter refuses).
    confine = ["setpriv", "--no-new-privs", "--bounding-set=-all", "--inh-caps=-all"]
    if os.geteuid() == 0:
        confine += ["--reuid=65534", "--regid=65534", "--clear-groups"]
    with tempfile.TemporaryDirectory() as state:
        os.mkdir(os.path.join(state, "backups"))
        if os.geteuid() == 0:
            for d in (state, os.path.join(state, "backups")):
                os.chown(d, 65534, 65534)
        trace = os.path.join(state, "strace.txt")
        proc = subprocess.Popen(
            confine + ["strace", "-f", "-qq", "-o", trace, server, "--port", "0", "--db", os.path.join(state, "server.db")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=lambda: os.umask(umask))
        try:
            line = b""
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not line:
                line = proc.stdout.readline()
            m = re.match(rb"listening on http://127\.0\.0\.1:(\d+)", line)
            check(m is not None, "the confined server starts: %r" % line)
            if m:
                port = int(m.group(1))
                run = subprocess.run([sim, "--online", "ws://127.0.0.1:%d" % port, "--rooms", "4", "--bot",
                                      "random", "--points", "11"], capture_output=True, timeout=120)
                check(run.returncode == 0 and b"online: 4 rooms, 4 finished, 0 errors" in run.stdout,
                      "the confined server plays matches: %s" % run.stdout.decode()[-300:])
                for n in range(1, 9):
                    old = os.path.join(state, "backups", "server-20200101T00000%dZ.db" % n)
                    open(old, "w").close()
                    if os.geteuid() == 0:
                        os.chown(old, 65534, 65534)
                env = dict(os.environ, STATE_DIRECTORY=state)
                stage_bin = "/usr/bin/pucklane-server"
                ran = all(subprocess.run(confine + ["bash", "-c", unit_command(backup_unit, key, stage_bin, server)],
                                         env=env, timeout=60).returncode == 0
                          for key in ("ExecStart", "ExecStartPost"))
                kept = sorted(os.listdir(os.path.join(state, "backups")))
                check(ran and len(kept) == 7 and kept[0] == "server-20200101T000003Z.db"
                      and not kept[-1].startswith("server-2020"),
                      "the backup unit, beside the running server, keeps the 7 newest: %r" % kept)
                mode = os.stat(os.path.join(state, "server.db")).st_mode & 0o777
                check(mode & 0o077 == 0, "the database is the service's alone: %o" % mode)
        finally:
            # The server is strace's child; strace ends when it does.
            try:
                with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as c:
                    children = [int(p) for p in c.read().split()]
            except OSError:
                children = []
            for pid in children:
                os.kill(pid, signal.SIGTERM)
            try:
                rc = proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
                rc = proc.wait(timeout=10)
        check(rc == 0, "the confined server stops cleanly: %r %s" % (rc, proc.stderr.read().decode()[-500:]))

        calls, opened = set(), set()
        with open(trace) as t:
            for ln in t:
                m = re.match(r"\d+\s+(\w+)\(", ln)
                if m:
                    calls.add(m.group(1))
                m = re.match(r"\d+\s+socket\((AF_\w+)", ln)
                if m:
                    opened.add(m.group(1))
        check(len(calls) > 20, "strace saw the server's calls (%d)" % len(calls))
        check(calls <= allowed, "every system call is in the unit's filter; not: %s"
              % " ".join(sorted(calls - allowed)))
        check(opened <= families, "every socket is of the unit's families; not: %s"
              % " ".join(sorted(opened - families)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
