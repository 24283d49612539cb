#!/usr/bin/env python3
"""A PostgreSQL cluster of the tests' own, made in a temporary folder
(initdb, pg_ctl), on 127.0.0.1 at a free port, run as nobody when the test
runs as root. Every wait is bounded.

    pgcluster.py -- COMMAND ARGS...     runs COMMAND with PUCKLANE_TEST_PG (its
                                        URL) and PUCKLANE_TEST_PG_CTL (a command
                                        that takes stop or start) set; exits 77
                                        (a skip) where PostgreSQL is absent
    pgcluster.py --dir DIR stop|start   stops or starts the cluster in DIR
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

from serverlib import free_port

SKIP = 77


def binaries():
    """The folder of initdb and pg_ctl, or None."""
    for d in sorted(glob.glob("/usr/lib/postgresql/*/bin"), reverse=True):
        if os.path.exists(os.path.join(d, "pg_ctl")) and os.path.exists(os.path.join(d, "initdb")):
            return d
    found = shutil.which("pg_ctl")
    if found and shutil.which("initdb"):
        return os.path.dirname(os.path.realpath(found))
    return None


class Cluster:
    def __init__(self, folder=None):
        self.own = folder is None
        self.dir = folder or tempfile.mkdtemp(prefix="pucklane-pg-")
        self.conf = os.path.join(self.dir, "cluster.json")
        if os.path.exists(self.conf):
            with open(self.conf) as f:
                c = json.load(f)
            self.bin, self.port = c["bin"], c["port"]
        else:
            self.bin, self.port = binaries(), free_port()

    @property
    def data(self):
        return os.path.join(self.dir, "data")

    @property
    def url(self):
        return "postgresql://pucklane@127.0.0.1:%d/postgres" % self.port

    def _as_owner(self, args):
        # PostgreSQL won't run as root: as nobody, in a folder nobody owns.
        if os.geteuid() == 0:
            return ["runuser", "-u", "nobody", "--"] + args
        return args

    def _run(self, args, timeout=60):
        return subprocess.run(self._as_owner(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)

    def make(self, settings=()):
        """initdb and start; `settings`: extra "name=value" for postgres."""
        if os.geteuid() == 0:
            os.chown(self.dir, 65534, 65534)
        r = self._run([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "pucklane",
                       "--auth=trust", "-E", "UTF8", "--no-sync"], timeout=120)
        if r.returncode != 0:
            raise RuntimeError("initdb: " + r.stdout.decode()[-2000:])
        with open(os.path.join(self.data, "postgresql.conf"), "a") as f:
            f.write("listen_addresses = '127.0.0.1'\nport = %d\nunix_socket_directories = '%s'\n"
                    "max_connections = 200\n" % (self.port, self.dir))
            for s in settings:
                f.write(s + "\n")
        with open(self.conf, "w") as f:
            json.dump({"bin": self.bin, "port": self.port}, f)
        self.start()
        return self

    def start(self):
        r = self._run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l",
                       os.path.join(self.dir, "log"), "-w", "-t", "60", "start"], timeout=90)
        if r.returncode != 0:
            raise RuntimeError("pg_ctl start: " + r.stdout.decode()[-2000:] + self.log()[-2000:])

    def stop(self, mode="fast"):
        self._run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", mode, "-w", "-t", "60",
                   "stop"], timeout=90)

    def psql(self, sql):
        """The rows of one query, as tuples of text (psql's unaligned output)."""
        r = subprocess.run([os.path.join(self.bin, "psql"), "-X", "-A", "-t", "-F", "\t", "-v",
                            "ON_ERROR_STOP=1", "-d", self.url, "-c", sql],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if r.returncode != 0:
            raise RuntimeError("psql: " + r.stderr.decode())
        return [tuple(line.split("\t")) for line in r.stdout.decode().splitlines() if line]

    def log(self):
        try:
            with open(os.path.join(self.dir, "log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def remove(self):
        self.stop("immediate")
        if self.own:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def main(argv):
    if len(argv) >= 3 and argv[0] == "--dir":
        c = Cluster(argv[1])
        c.start() if argv[2] == "start" else c.stop()
        return 0
    if not argv or argv[0] != "--":
        print(__doc__)
        return 2
    if binaries() is None:
        print("PostgreSQL is not installed: skipped")
        return SKIP
    with Cluster() as c:
        c.make()
        env = dict(os.environ, PUCKLANE_TEST_PG=c.url,
                   PUCKLANE_TEST_PG_CTL="%s %s --dir %s" % (sys.executable, os.path.abspath(__file__), c.dir))
        return subprocess.call(argv[1:], env=env)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
