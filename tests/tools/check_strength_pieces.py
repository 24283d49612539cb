#!/usr/bin/env python3
"""A small round-robin of scripts/strength-table.py played whole and as four
pieces: the merged table is the whole run's. The pieces go through GNU
parallel (its ssh login ':' is this machine) when it is installed, and one of
them as a Slurm array task would see it; the runner's own pieces
(--first-match, --summary-json, scripts/merge-summaries.py) print what the
whole run prints."""

import os
import shutil
import subprocess
import sys
import tempfile

SIM = sys.argv[1]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(ROOT, "scripts", "strength-table.py")
MERGE = os.path.join(ROOT, "scripts", "merge-summaries.py")
failures = []


def expect(cond, message):
    if not cond:
        failures.append(message)


def run(cmd, env=None, check=True):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=240, env=env)
    if check and p.returncode != 0:
        raise AssertionError(f"{cmd}: exit {p.returncode}: {p.stderr}")
    return p


def table(path):
    """The table without its last line, which says how long it took."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().rstrip("\n").split("\n")
    expect(lines[-1].startswith("Made by"), f"last line of {path}: {lines[-1]}")
    return lines[:-1]


with tempfile.TemporaryDirectory() as tmp:
    game = ["--sim", SIM, "--skills", "0,0.5,champion", "--matches", "6", "--points", "11",
            "--seed", "40", "--jobs", "2", "--png", os.path.join(tmp, "t.png")]
    whole = os.path.join(tmp, "whole.md")
    run([sys.executable, TABLE, *game, "--out", whole])
    expect(any(line.startswith("| **champion** |") for line in table(whole))
           and any("vs champion |" in line for line in table(whole)), "no champion row and column")

    # 18 matches in 4 pieces: pieces cut through runs, and some pieces hold
    # parts of two runs.
    piece = [sys.executable, TABLE, *game, "--pieces", "4"]
    out = os.path.join(tmp, "pieces")
    env = dict(os.environ)
    env.pop("SLURM_ARRAY_TASK_ID", None)
    parallel = shutil.which("parallel")
    todo = [0, 1, 2]
    if parallel:
        run([parallel, "--will-cite", "--sshlogin", "2/:", "--halt", "now,fail=1",
             *piece, "--piece", "{}", "--piece-out", os.path.join(out, "{}.json"),
             ":::", *map(str, todo)], env=env)
    else:
        for i in todo:
            run([*piece, "--piece", str(i), "--piece-out", os.path.join(out, f"{i}.json")],
                env=env)
    slurm = dict(env, SLURM_ARRAY_TASK_ID="3")
    run([*piece, "--piece-out", os.path.join(out, "3.json")], env=slurm)

    pieces = [os.path.join(out, f"{i}.json") for i in range(4)]
    merged = os.path.join(tmp, "merged.md")
    run([sys.executable, TABLE, "--merge", *pieces, "--out", merged,
         "--png", os.path.join(tmp, "m.png")])
    expect(table(merged) == table(whole), "the merged table is not the whole run's:\n" +
           "\n".join(table(merged)) + "\n--- whole ---\n" + "\n".join(table(whole)))

    # A missing piece, or pieces of another table, are refused.
    p = run([sys.executable, TABLE, "--merge", *pieces[:3], "--out", merged], check=False)
    expect(p.returncode != 0 and "pieces" in p.stderr, f"a missing piece: {p.stderr}")
    other = os.path.join(tmp, "other.json")
    run([*piece[:-2], "--pieces", "4", "--piece", "3", "--seed", "41", "--piece-out", other],
        env=env)
    p = run([sys.executable, TABLE, "--merge", *pieces[:3], other, "--out", merged],
            check=False)
    expect(p.returncode != 0 and "different tables" in p.stderr, f"another table: {p.stderr}")

    # The runner's pieces: traces and summaries, put together, are the whole run's.
    args = ["--seed", "12", "--points", "11"]
    whole_trace = run([SIM, *args, "--matches", "5", "--jobs", "3", "--trace"]).stdout
    whole_summary = run([SIM, *args, "--matches", "5", "--jobs", "3"]).stdout
    cuts = ((1, 1), (2, 2), (4, 2))
    traces = "".join(run([SIM, *args, "--first-match", str(f), "--matches", str(c), "--trace"])
                     .stdout for f, c in cuts)
    expect(traces == whole_trace, "the pieces' traces are not the whole run's")
    summaries = []
    for first, count in reversed(cuts):  # the merge puts them in order
        path = os.path.join(tmp, f"summary{first}.json")
        run([SIM, *args, "--first-match", str(first), "--matches", str(count),
             "--summary-json", path])
        summaries.append(path)
    merged_summary = run([sys.executable, MERGE, *summaries]).stdout
    expect(merged_summary == whole_summary,
           f"merged summary:\n{merged_summary}whole run's:\n{whole_summary}")
    p = run([sys.executable, MERGE, summaries[0], summaries[2]], check=False)
    expect(p.returncode != 0 and "missing" in p.stderr, f"a gap between pieces: {p.stderr}")
    p = run([SIM, "--first-match", "2", "--throws", "3"], check=False)
    expect(p.returncode == 2 and "whole matches" in p.stderr, f"--first-match --throws: {p.stderr}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("strength table pieces: ok")
