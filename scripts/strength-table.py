#!/usr/bin/env python3
"""Plays a round-robin of the computer player's skill settings (and the
champion above the slider's end) with the headless runner and writes the win rates, with 95 % Wilson intervals, as a
Markdown table and as a heat map (PNG, with Debian's python3-matplotlib).

Every pairing plays half its matches with each side as Blue, who throws first
in a match, so the table measures skill rather than colour.

  scripts/strength-table.py [--sim build/release/tools/pucklane-sim]

Past one machine it runs as pieces: `--pieces P --piece I --piece-out FILE`
plays the I-th of P shares of the matches (I from 0; under a Slurm array job
I defaults to the array's task), and `--merge FILE...` writes the table
from every piece's file. The merged table is the whole run's, match for match
(docs/strength-table.md shows GNU parallel over ssh and Slurm).
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys
import time

DEFAULT_SKILLS = "0,0.1,0.3,0.5,0.7,0.9,1,champion"
CHAMPION = 2.0  # the champion's place in the table: above every setting
DEFAULT_SETTING = 0.3  # a fresh record's skill (record/GameInfo.cpp)
WINS = re.compile(r"^wins: Blue (\d+), Red (\d+)$", re.M)


def wilson(wins, n, z=1.96):
    """The 95 % Wilson score interval of a win rate, as (low, high)."""
    if n == 0:
        return 0.0, 1.0
    p = wins / n
    denom = 1 + z * z / n
    centre = (p + z * z / (2 * n)) / denom
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denom
    return max(0.0, centre - half), min(1.0, centre + half)


def play(sim, blue, red, matches, seed, points, jobs, first=1):
    """(Blue's wins, Red's wins) over matches `first` to `first + matches - 1`
    of a run."""
    cmd = [sim, "--seed", str(seed), "--matches", str(matches), "--points", str(points),
           "--jobs", str(jobs), "--first-match", str(first),
           "--blue-difficulty", option(blue), "--red-difficulty", option(red)]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    m = WINS.search(out)
    if not m:
        sys.exit(f"strength-table: no wins line from {' '.join(cmd)}:\n{out}")
    return int(m.group(1)), int(m.group(2))


def label(skill):
    return "champion" if skill == CHAMPION else f"{skill:g}"


def option(skill):
    """The runner's value for a skill."""
    return "champion" if skill == CHAMPION else str(skill)


def parse_skill(text):
    return CHAMPION if text.strip() == "champion" else float(text)


def pct(rate):
    """A rate as a percentage: whole numbers, but a tenth near 0 and 100."""
    x = 100 * rate
    if 1 <= x <= 99:
        return f"{x:.0f}"
    return f"{x:.1f}".rstrip("0").rstrip(".")


def cell(wins, n):
    low, high = wilson(wins, n)
    return f"{pct(wins / n)} % ({pct(low)}–{pct(high)})"


def markdown(skills, wins, n, blue_wins, total, made, args):
    strongest = max(skills)
    lines = [
        "# How strong is each skill setting?",
        "",
        "Win rate of the computer player at the row's skill setting against the computer",
        "at the column's, in matches to %d points, with the 95 %% confidence interval"
        % args.points,
        "(Wilson). %d matches per pairing, half of them with each side throwing first."
        % n,
        "",
        "| skill | " + " | ".join(f"vs {label(s)}" for s in skills) + " |",
        "|---|" + "---|" * len(skills),
    ]
    for a in skills:
        row = [f"**{label(a)}**"]
        for b in skills:
            row.append("—" if a == b else cell(wins[a, b], n))
        lines.append("| " + " | ".join(row) + " |")
    lines += ["", "In a player's words:", ""]
    for a in skills:
        words = []
        if a != strongest:
            words.append(f"wins {pct(wins[a, strongest] / n)} % against the strongest "
                         + ("(the champion)" if strongest == CHAMPION
                            else f"setting ({label(strongest)})"))
        if a != DEFAULT_SETTING and DEFAULT_SETTING in skills:
            words.append(f"{pct(wins[a, DEFAULT_SETTING] / n)} % against the default "
                         f"({label(DEFAULT_SETTING)})")
        if not words:
            words.append("the strongest setting here")
        elif not words[0].startswith(("wins", "the")):
            words[0] = "wins " + words[0]
        name = "the champion" if a == CHAMPION else f"skill {label(a)}"
        lines.append(f"- {name}: " + " and ".join(words) + ".")
    lines += [
        "",
        "Blue, who throws first in a match, won %.1f %% of all %d matches." %
        (100 * blue_wins / total, total),
        "",
        "Made by `scripts/strength-table.py --matches %d --seed %d`: %d matches, %s." %
        (n, args.seed, total, made),
        "",
    ]
    return "\n".join(lines)


def heat_map(skills, wins, n, points, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("strength-table: no matplotlib (scripts/install-deps.sh --docs installs it); "
              "the picture was not drawn", file=sys.stderr)
        return
    k = len(skills)
    rates = [[float("nan") if a == b else 100 * wins[a, b] / n for b in skills] for a in skills]
    fig, ax = plt.subplots(figsize=(1.0 + 0.85 * k, 0.9 + 0.7 * k), dpi=100)
    colours = matplotlib.colormaps["RdBu"].copy()
    colours.set_bad("lightgrey")  # a setting against itself
    image = ax.imshow(rates, cmap=colours, vmin=0.0, vmax=100.0)
    ax.set_xticks(range(k), [label(s) for s in skills])
    ax.set_yticks(range(k), [label(s) for s in skills])
    ax.set_xlabel("opponent's skill setting")
    ax.set_ylabel("skill setting")
    ax.set_title(f"Win rate (%), {n} matches to {points} per pairing")
    for i, a in enumerate(skills):
        for j, b in enumerate(skills):
            if a != b:
                r = 100 * wins[a, b] / n
                ax.text(j, i, f"{r:.0f}", ha="center", va="center", fontsize=9,
                        color="white" if abs(r - 50) > 30 else "black")
    fig.colorbar(image, ax=ax, fraction=0.046, pad=0.04)
    fig.tight_layout()
    fig.savefig(path, metadata={"Software": None})
    plt.close(fig)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sim", default=os.path.join(root, "build/release/tools/pucklane-sim"))
    parser.add_argument("--skills", default=DEFAULT_SKILLS,
                        help="skill settings 0..1 or champion, comma-separated")
    parser.add_argument("--matches", type=int, default=200,
                        help="matches per pairing, an even number (default 200)")
    parser.add_argument("--points", type=int, choices=(11, 21), default=11)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=0, help="threads (default: one per core)")
    parser.add_argument("--out", default=os.path.join(root, "docs/strength-table.md"))
    parser.add_argument("--png", default=os.path.join(root, "docs/strength-table.png"))
    slurm_task = os.environ.get("SLURM_ARRAY_TASK_ID")
    parser.add_argument("--pieces", type=int, help="play one piece of this many")
    parser.add_argument("--piece", type=int, default=int(slurm_task) if slurm_task else None,
                        help="which piece, from 0 (default: $SLURM_ARRAY_TASK_ID)")
    parser.add_argument("--piece-out", help="where a piece writes its results (JSON)")
    parser.add_argument("--merge", nargs="+", metavar="PIECE",
                        help="write the table from the pieces' files, playing nothing")
    args = parser.parse_args()
    try:
        skills = sorted({parse_skill(s) for s in args.skills.split(",")})
    except ValueError:
        parser.error(f"--skills takes numbers 0..1 or champion, not {args.skills!r}")
    if len(skills) < 2 or not all(0.0 <= s <= 1.0 or s == CHAMPION for s in skills):
        parser.error("--skills takes at least two settings from 0 to 1 or champion")
    if args.matches < 2 or args.matches % 2:
        parser.error("--matches takes an even number of at least 2")
    if args.pieces is not None and (args.pieces < 1 or args.piece is None):
        parser.error("--pieces takes a count of at least 1, with --piece")
    if not args.merge and not os.access(args.sim, os.X_OK):
        sys.exit(f"strength-table: no runner at {args.sim} (build it, or give --sim)")

    if args.merge:
        skills, parts, seconds, pieces = merge_pieces(args)
        made = "%d pieces, %.0f s of work in all" % (pieces, seconds)
    else:
        runs = plan(skills, args.matches // 2, args.seed)
        if args.pieces is not None:
            if args.piece_out is None:
                parser.error("--pieces needs --piece-out")
            write_piece(args, skills, runs)
            return
        started = time.monotonic()
        parts = [play_part(args, run, 1, run[3]) for run in runs]
        seconds = time.monotonic() - started
        cores = args.jobs if args.jobs > 0 else os.cpu_count()
        made = "%.0f s on %d cores" % (seconds, cores)
    wins, blue_wins, total = tally(skills, args.matches // 2, parts)

    with open(args.out, "w", encoding="utf-8") as f:
        f.write(markdown(skills, wins, args.matches, blue_wins, total, made, args))
    heat_map(skills, wins, args.matches, args.points, args.png)
    print(f"{total} matches, {made}: {args.out}", file=sys.stderr)


def plan(skills, half, seed):
    """Every run of the table in order, as (Blue's skill, Red's skill, seed,
    matches): each pairing once with each side as Blue, on seeds of its own."""
    runs = []
    for i, a in enumerate(skills):
        for b in skills[i + 1:]:
            runs.append((a, b, seed, half))
            runs.append((b, a, seed + half, half))
            seed += 2 * half
    return runs


def play_part(args, run, first, count):
    """Matches first..first+count-1 of one run, as a piece's part."""
    blue, red, seed, _ = run
    blue_wins, red_wins = play(args.sim, blue, red, count, seed, args.points, args.jobs, first)
    print(f"{label(blue)} (Blue) vs {label(red)}, matches {first}-{first + count - 1}: "
          f"{blue_wins}-{red_wins}", file=sys.stderr)
    return {"blue": blue, "red": red, "seed": seed, "first": first, "matches": count,
            "blueWins": blue_wins, "redWins": red_wins}


def piece_range(total, pieces, piece):
    """The piece's share of the table's matches, counted over every run in
    order: [start, end)."""
    return total * piece // pieces, total * (piece + 1) // pieces


def write_piece(args, skills, runs):
    if not 0 <= args.piece < args.pieces:
        sys.exit(f"strength-table: --piece {args.piece} is not one of 0..{args.pieces - 1}")
    start, end = piece_range(sum(r[3] for r in runs), args.pieces, args.piece)
    started = time.monotonic()
    parts = []
    offset = 0
    for run in runs:
        lo, hi = max(start, offset), min(end, offset + run[3])
        if lo < hi:
            parts.append(play_part(args, run, lo - offset + 1, hi - lo))
        offset += run[3]
    piece = {"config": config(args, skills), "pieces": args.pieces, "piece": args.piece,
             "seconds": time.monotonic() - started, "parts": parts}
    os.makedirs(os.path.dirname(os.path.abspath(args.piece_out)), exist_ok=True)
    with open(args.piece_out + ".new", "w", encoding="utf-8") as f:
        json.dump(piece, f)
    os.replace(args.piece_out + ".new", args.piece_out)  # a piece's file is whole or absent


def config(args, skills):
    """What must agree between the pieces of one table."""
    return {"skills": skills, "matches": args.matches, "points": args.points, "seed": args.seed}


def merge_pieces(args):
    """The parts of every piece, checked to be one table's, every piece once."""
    pieces = []
    for path in args.merge:
        try:
            with open(path, encoding="utf-8") as f:
                pieces.append(json.load(f))
        except (OSError, ValueError) as e:
            sys.exit(f"strength-table: {path}: {e}")
    first = pieces[0]
    count = first["pieces"]
    seen = sorted(p["piece"] for p in pieces)
    if seen != list(range(count)):
        sys.exit(f"strength-table: pieces {seen} given, the table has pieces 0..{count - 1}")
    for p in pieces:
        if p["config"] != first["config"] or p["pieces"] != count:
            sys.exit("strength-table: the pieces are of different tables")
    cfg = first["config"]
    args.matches, args.points, args.seed = cfg["matches"], cfg["points"], cfg["seed"]
    parts = [part for p in pieces for part in p["parts"]]
    return cfg["skills"], parts, sum(p["seconds"] for p in pieces), count


def tally(skills, half, parts):
    """Wins per pairing from the parts, which must cover every run's matches
    once each."""
    covered = {}
    for part in parts:
        covered.setdefault((part["blue"], part["red"]), []).append(
            (part["first"], part["matches"]))
    for key, spans in covered.items():
        spans.sort()
        at = 1
        for first, count in spans:
            if first != at:
                sys.exit(f"strength-table: {key}: matches from {at} are missing or repeated")
            at += count
        if at != half + 1:
            sys.exit(f"strength-table: {key}: {at - 1} of {half} matches")
    wins = {}
    blue_wins = total = 0
    for i, a in enumerate(skills):
        for b in skills[i + 1:]:
            if (a, b) not in covered or (b, a) not in covered:
                sys.exit(f"strength-table: no matches of {label(a)} against {label(b)}")
    for part in parts:
        a, b = part["blue"], part["red"]
        wins[a, b] = wins.get((a, b), 0) + part["blueWins"]
        wins[b, a] = wins.get((b, a), 0) + part["redWins"]
        blue_wins += part["blueWins"]
        total += part["matches"]
    return wins, blue_wins, total


if __name__ == "__main__":
    main()
