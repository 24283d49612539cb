#!/usr/bin/env python3
"""Checks the saved-game file against Python's plistlib, an independent reader
and writer of binary property lists.

  check_plist_interop.py RECORD_TOOL

(a) A file the program writes has exactly the keyed-archive layout, the kinds
    and the object widths the platform's archiver uses.
(b) Files written by plistlib (and by a small writer here that repeats equal
    objects and uses wide refs) in shuffled key order, with repeated and
    unreferenced objects, are read back field for field.
(c) Files with a value of the wrong kind are refused.
"""

import os
import plistlib
import random
import struct
import subprocess
import sys
import tempfile

BOOL_KEYS = ["isRedComputer", "isBlueComputer", "bumpers", "soundOn", "vibration", "reduceMotion",
             "largerText", "aiChampion", "speakMatch", "keepNotes", "blueStarts"]
DOUBLE_KEYS = ["aiDifficulty", "boardHeight", "friction", "elasticity"]
INT_KEYS = ["gamePoints", "currentPuck", "blueScore", "redScore"]
# The order in which the record encodes its values.
FILE_ORDER = ["isRedComputer", "isBlueComputer", "aiDifficulty", "bumpers", "boardHeight",
              "friction", "elasticity", "gamePoints", "soundOn", "vibration", "reduceMotion",
              "largerText", "aiChampion", "speakMatch", "keepNotes", "currentPuck", "blueStarts",
              "blueScore", "redScore", "puckXs", "puckYs"]
# Written after the match, read as off and zero when missing.
EXTRA_ORDER = ["aimGuide", "winsAgainstComputer", "lossesAgainstComputer", "blueWinsOnDevice",
               "redWinsOnDevice", "onlineWins", "onlineLosses",
               # How the player throws: buttons, sound, and each action's key.
               "throwByButtons", "aimBySound", "keyStronger", "keyWeaker", "keyAimLeft",
               "keyAimRight", "keyThrow", "keyMoveLeft", "keyMoveRight"]
MARKER = b"\xef\xbe\xad\xde"

VALUES = {
    "isRedComputer": False, "isBlueComputer": True, "aiDifficulty": 0.123456789,
    "bumpers": True, "boardHeight": 0.0, "friction": -1.0, "elasticity": 1.0 / 3,
    "gamePoints": 11, "soundOn": False, "vibration": True, "reduceMotion": True,
    "largerText": True, "aiChampion": True, "speakMatch": True, "keepNotes": True, "currentPuck": -1, "blueStarts": True, "blueScore": 300,
    "redScore": 70000,
    "puckXs": [0.5, -1.0, 0.25, 0.0, -1.0, 0.875, 0.1, 1e300],
    "puckYs": [5.5, 0.0, 3.25, 0.0, 2.0, 1.0 / 7, 0.0, -0.0],
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def bits(d):
    return struct.pack("<d", d).hex()


def tool_args(values):
    args = []
    for k in BOOL_KEYS + INT_KEYS:
        args.append("%s=%d" % (k, int(values[k])))
    for k in DOUBLE_KEYS:
        args.append("%s=%r" % (k, values[k]))
    for i in range(8):
        args.append("puckX%d=%r" % (i, values["puckXs"][i]))
        args.append("puckY%d=%r" % (i, values["puckYs"][i]))
    return args


def read_with_tool(tool, path):
    """The record's fields as the program reads them, or None when unusable."""
    p = subprocess.run([tool, "read", path], capture_output=True, text=True, timeout=60)
    if p.returncode == 3:
        return None
    if p.returncode != 0:
        raise RuntimeError("record_tool read failed: %s" % p.stderr)
    return dict(line.split(" ", 1) for line in p.stdout.splitlines())


def expected_fields(values):
    """The fields as the program reads them: totals clamped to 0..999, and a
    puck whose place a float cannot hold out of play."""
    out = {}
    for k in BOOL_KEYS + INT_KEYS:
        v = int(values[k])
        out[k] = str(min(max(v, 0), 999) if k in ("blueScore", "redScore") else v)
    for k in DOUBLE_KEYS:
        out[k] = struct.pack(">d", values[k]).hex()
    for i in range(8):
        x, y = values["puckXs"][i], values["puckYs"][i]
        if not x < 0 and not all(abs(v) < 3.4028235677973366e38 for v in (x, y)):
            x = -1.0
        out["puckX%d" % i] = struct.pack(">d", x).hex()
        out["puckY%d" % i] = struct.pack(">d", y).hex()
    return out


def raw_objects(data):
    """(marker, object bytes) of every object of a binary plist, and the trailer's widths."""
    offset_width, ref_width = data[-26], data[-25]
    count, _top, table = struct.unpack(">QQQ", data[-24:])
    offsets = [int.from_bytes(data[table + i * offset_width:table + (i + 1) * offset_width], "big")
               for i in range(count)]
    ends = sorted(set(offsets)) + [table]
    next_start = {ends[i]: ends[i + 1] for i in range(len(ends) - 1)}
    objects = [(data[off], data[off:next_start[off]]) for off in offsets]
    return objects, offset_width, ref_width


def smallest_width(v):
    return 1 if v < 1 << 8 else 2 if v < 1 << 16 else 4 if v < 1 << 32 else 8


def check_widths(data):
    objects, _, _ = raw_objects(data)
    for marker, body in objects:
        kind, low = marker >> 4, marker & 0x0F
        if kind == 0x1:
            width = 1 << low
            value = int.from_bytes(body[1:1 + width], "big", signed=(width == 8))
            want = 8 if value < 0 else smallest_width(value)
            check(width == want, "integer %d written in %d bytes, not %d" % (value, width, want))
        elif kind == 0x2:
            check(marker == 0x23, "real written with marker %#x, not 0x23" % marker)
        elif kind == 0x8:
            value = int.from_bytes(body[1:low + 2], "big")
            check(low + 1 == smallest_width(value), "UID %d in %d bytes" % (value, low + 1))
        elif kind == 0x4:
            check(low < 15 or len(body) > 15 + 1, "data length form")
        check(kind not in (0x3, 0xC), "date or set object %#x" % marker)


def check_written_file(tool, folder):
    path = os.path.join(folder, "written.data")
    subprocess.run([tool, "write", path] + tool_args(VALUES), check=True, timeout=60)
    with open(path, "rb") as f:
        data = f.read()
    check(data.startswith(b"bplist00"), "binary plist magic")
    archive = plistlib.loads(data)
    check(set(archive) == {"$archiver", "$version", "$top", "$objects"}, "top keys")
    check(archive.get("$archiver") == "NSKeyedArchiver", "$archiver")
    check(type(archive.get("$version")) is int and archive["$version"] == 100000, "$version")
    check(archive.get("$top") == {"root": plistlib.UID(1)}, "$top")
    objects = archive.get("$objects", [])
    check(len(objects) == 3, "three objects")
    check(objects[0] == "$null", "object 0 is $null")
    check(objects[2] == {"$classname": "GameInfo", "$classes": ["GameInfo", "NSObject"]},
          "class record")
    record = objects[1]
    check(record.get("$class") == plistlib.UID(2), "$class is UID(2)")
    check([k for k in record if k != "$class"] == ["$0"] + FILE_ORDER + EXTRA_ORDER,
          "keys in the record's order: %s" % list(record))
    check(record.get("$0") == MARKER, "key-less marker under $0")
    for k in BOOL_KEYS:
        check(type(record[k]) is bool and record[k] == VALUES[k], "boolean " + k)
    for k in DOUBLE_KEYS:
        check(type(record[k]) is float and bits(record[k]) == bits(VALUES[k]), "double " + k)
    for k in INT_KEYS:
        check(type(record[k]) is int and record[k] == VALUES[k], "integer " + k)
    for k in ("puckXs", "puckYs"):
        check(record[k] == struct.pack("<8d", *VALUES[k]), "64 little-endian bytes " + k)
    check_widths(data)
    check(read_with_tool(tool, path) == expected_fields(VALUES), "program reads its own file")


def shuffled(d, rng):
    items = list(d.items())
    rng.shuffle(items)
    return dict(items)


def foreign_archive(values, rng, junk=3, replace=None):
    """A keyed archive of a record as another writer might lay it out."""
    record = {"$0": MARKER}
    for k in FILE_ORDER:
        v = values[k]
        record[k] = struct.pack("<8d", *v) if k in ("puckXs", "puckYs") else v
    if replace:
        record.update(replace)
    class_record = {"$classes": ["GameInfo", "NSObject"], "$classname": "GameInfo"}
    decoy = dict(record, gamePoints=99, puckXs=b"\0" * 64)  # an unreferenced look-alike
    others = [dict(class_record), decoy, "GameInfo", True, True, plistlib.UID(1)]
    others += [1000 + i for i in range(junk)]  # small unique objects: the file stays under 1 MB
    rng.shuffle(others)
    # $null first, then the others with the record and its class record in between.
    objects = ["$null"] + others
    class_at = rng.randrange(1, len(objects) + 1)
    objects.insert(class_at, shuffled(class_record, rng))
    root_at = rng.randrange(1, len(objects) + 1)
    objects.insert(root_at, None)
    if root_at <= class_at:
        class_at += 1
    record["$class"] = plistlib.UID(class_at)
    objects[root_at] = shuffled(record, rng)
    top = {"$archiver": "NSKeyedArchiver", "$version": 100000,
           "$top": {"root": plistlib.UID(root_at)}, "$objects": objects}
    return shuffled(top, rng)


def dump_without_sharing(obj, ref_width, offset_width, extra=()):
    """A binary plist in which every value is its own object (equal ones
    repeated), refs and offsets as wide as asked, and `extra` objects that
    nothing references appended."""
    bodies = []

    def count_marker(kind, n):
        if n < 15:
            return bytes([kind | n])
        return bytes([kind | 0xF]) + scalar(n)

    def scalar(v):
        if isinstance(v, bool):
            return b"\x09" if v else b"\x08"
        if isinstance(v, plistlib.UID):
            return b"\x87" + struct.pack(">Q", v.data)
        if isinstance(v, int):
            return b"\x13" + struct.pack(">q", v)
        if isinstance(v, float):
            return b"\x23" + struct.pack(">d", v)
        if isinstance(v, bytes):
            return count_marker(0x40, len(v)) + v
        if isinstance(v, str):
            return count_marker(0x50, len(v)) + v.encode("ascii")
        raise TypeError(v)

    def add(v):
        index = len(bodies)
        bodies.append(None)
        if isinstance(v, dict):
            refs = [add(k) for k in v] + [add(x) for x in v.values()]
            kind, n = 0xD0, len(v)
        elif isinstance(v, list):
            refs = [add(x) for x in v]
            kind, n = 0xA0, len(v)
        else:
            bodies[index] = scalar(v)
            return index
        bodies[index] = count_marker(kind, n) + b"".join(
            r.to_bytes(ref_width, "big") for r in refs)
        return index

    add(obj)
    for e in extra:
        add(e)
    out = bytearray(b"bplist00")
    offsets = []
    for b in bodies:
        offsets.append(len(out))
        out += b
    table = len(out)
    for off in offsets:
        out += off.to_bytes(offset_width, "big")
    out += bytes(6) + bytes([offset_width, ref_width]) + struct.pack(">QQQ", len(bodies), 0, table)
    return bytes(out)


def check_foreign_files(tool, folder):
    rng = random.Random(20240611)
    want = expected_fields(VALUES)
    cases = []
    for junk, refs in ((3, 1), (300, 2), (70000, 4)):
        data = plistlib.dumps(foreign_archive(VALUES, rng, junk), fmt=plistlib.FMT_BINARY,
                              sort_keys=False)
        _, _, ref_width = raw_objects(data)
        check(ref_width == refs, "plistlib file with %d-byte refs (got %d)" % (refs, ref_width))
        cases.append(("plistlib, %d-byte refs" % refs, data))
    for width in (1, 2, 4, 8):  # refs; offsets need 2 bytes at least
        archive = foreign_archive(VALUES, rng)
        data = dump_without_sharing(archive, width, max(width, 2),
                                    extra=["unreferenced", {"x": 1}])
        check(plistlib.loads(data) == archive, "own writer's %d-byte file reads in plistlib" % width)
        cases.append(("repeated objects, %d-byte refs" % width, data))
    for what, data in cases:
        path = os.path.join(folder, "foreign.data")
        with open(path, "wb") as f:
            f.write(data)
        check(read_with_tool(tool, path) == want, "reads " + what)

    # A file from before the sound setting reads with the sound on; one from
    # before the accessibility switches and the champion, with them off.
    older = foreign_archive(VALUES, rng)
    gone = ("soundOn", "vibration", "reduceMotion", "largerText", "aiChampion", "speakMatch", "keepNotes")
    for o in older["$objects"]:
        if isinstance(o, dict) and "puckXs" in o:
            for key in gone:
                o.pop(key, None)
    path = os.path.join(folder, "older.data")
    with open(path, "wb") as f:
        plistlib.dump(older, f, fmt=plistlib.FMT_BINARY, sort_keys=False)
    check(read_with_tool(tool, path) == dict(want, soundOn="1", vibration="0", reduceMotion="0",
                                             largerText="0", aiChampion="0", speakMatch="0", keepNotes="0"),
          "reads a file without soundOn, the accessibility switches and the champion")


def check_wrong_kinds(tool, folder):
    rng = random.Random(7)
    cases = [
        ("boolean stored as an integer", {"bumpers": 1}),
        ("double stored as an integer", {"aiDifficulty": 0}),
        ("integer stored as a real", {"gamePoints": 21.0}),
        ("integer out of 32 bits", {"redScore": 2 ** 31}),
        ("puckXs of 63 bytes", {"puckXs": b"\0" * 63}),
        ("marker of 3 bytes", {"$0": MARKER[:3]}),
    ]
    for what, replace in cases:
        path = os.path.join(folder, "wrong.data")
        with open(path, "wb") as f:
            plistlib.dump(foreign_archive(VALUES, rng, replace=replace), f,
                          fmt=plistlib.FMT_BINARY, sort_keys=False)
        check(read_with_tool(tool, path) is None, "refuses " + what)
    other = foreign_archive(VALUES, rng)
    for o in other["$objects"]:
        if isinstance(o, dict) and o.get("$classname") == "GameInfo":
            o["$classname"] = "Other"
    path = os.path.join(folder, "wrong.data")
    with open(path, "wb") as f:
        plistlib.dump(other, f, fmt=plistlib.FMT_BINARY, sort_keys=False)
    check(read_with_tool(tool, path) is None, "refuses another class")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        check_written_file(tool, folder)
        check_foreign_files(tool, folder)
        check_wrong_kinds(tool, folder)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
