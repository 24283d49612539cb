#!/usr/bin/env python3
"""A stand-in for the speech service, for tests: listens on a Unix socket
and speaks SSIP (text lines ending in CR LF) well enough for a client to
connect and SPEAK, writing each message it is given to LOG, one JSON string
a line, as it arrives.

    ssip_stub.py SOCKET LOG [--mute]

With --mute it takes connections and never answers. It ends after 300 s,
or when its parent does, whichever is first."""
import json
import os
import socket
import sys
import time

MAX_LINE = 64 * 1024
LIFETIME = 300.0


def serve(conn, log, mute):
    conn.settimeout(1.0)
    buffer = b""
    receiving = None  # the message's lines, while a SPEAK is being sent
    parent = os.getppid()
    deadline = time.monotonic() + LIFETIME
    while time.monotonic() < deadline and os.getppid() == parent:
        try:
            chunk = conn.recv(4096)
        except socket.timeout:
            continue
        if not chunk:
            return
        buffer += chunk
        if len(buffer) > MAX_LINE and b"\r\n" not in buffer:
            return
        while b"\r\n" in buffer:
            line, buffer = buffer.split(b"\r\n", 1)
            text = line.decode("utf-8", "replace")
            if mute:
                continue
            if receiving is not None:
                if text == ".":
                    log.write(json.dumps("\n".join(receiving)) + "\n")
                    log.flush()
                    receiving = None
                    conn.sendall(b"225-1\r\n225 OK MESSAGE QUEUED\r\n")
                else:
                    receiving.append(text[1:] if text.startswith("..") else text)
                continue
            command = text.upper()
            if command == "SPEAK":
                receiving = []
                conn.sendall(b"230 OK RECEIVING DATA\r\n")
            elif command == "QUIT":
                conn.sendall(b"231 HAPPY HACKING\r\n")
                return
            elif command.startswith("HISTORY GET CLIENT_ID"):
                conn.sendall(b"240-1\r\n240 OK CLIENT ID SENT\r\n")
            else:
                conn.sendall(b"200 OK\r\n")


def main():
    path, log_path = sys.argv[1], sys.argv[2]
    mute = "--mute" in sys.argv[3:]
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    server.settimeout(1.0)
    parent = os.getppid()
    deadline = time.monotonic() + LIFETIME
    with open(log_path, "w", encoding="utf-8") as log:
        while time.monotonic() < deadline and os.getppid() == parent:
            try:
                conn, _ = server.accept()
            except socket.timeout:
                continue
            with conn:
                serve(conn, log, mute)


if __name__ == "__main__":
    main()
