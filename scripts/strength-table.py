#!/usr/bin/env python3
"""Plays a round-robin of the computer player's skill settings with the
headless runner and writes the win rates, with 95 % Wilson intervals, as a
Markdown table and as a heat map (PNG, with Debian's python3-matplotlib).

Every pairing plays half its matches with each side as Blue, who throws first
in a match, so the table measures skill rather than colour.

  scripts/strength-table.py [--sim build/release/tools/pucklane-sim]
"""

import argparse
import math
import os
import re
import subprocess
import sys
import time

DEFAULT_SKILLS = "0,0.1,0.3,0.5,0.7,0.9,1"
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


def play(sim, blue, red, matches, seed, points, jobs):
    """(Blue's wins, Red's wins) over `matches` matches."""
    cmd = [sim, "--seed", str(seed), "--matches", str(matches), "--points", str(points),
           "--jobs", str(jobs), "--blue-difficulty", str(blue), "--red-difficulty", str(red)]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    m = WINS.search(out)
    if not m:
        sys.exit(f"strength-table: no wins line from {' '.join(cmd)}:\n{out}")
    return int(m.group(1)), int(m.group(2))


def label(skill):
    return f"{skill:g}"


def pct(rate):
    """A rate as a percentage: whole numbers, but a tenth near 0 and 100."""
    x = 100 * rate
    if 1 <= x <= 99:
        return f"{x:.0f}"
    return f"{x:.1f}".rstrip("0").rstrip(".")


def cell(wins, n):
    low, high = wilson(wins, n)
    return f"{pct(wins / n)} % ({pct(low)}–{pct(high)})"


def markdown(skills, wins, n, blue_wins, total, seconds, cores, args):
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
                         f"setting ({label(strongest)})")
        if a != DEFAULT_SETTING and DEFAULT_SETTING in skills:
            words.append(f"{pct(wins[a, DEFAULT_SETTING] / n)} % against the default "
                         f"({label(DEFAULT_SETTING)})")
        if not words[0].startswith("wins"):
            words[0] = "wins " + words[0]
        lines.append(f"- skill {label(a)}: " + " and ".join(words) + ".")
    lines += [
        "",
        "Blue, who throws first in a match, won %.1f %% of all %d matches." %
        (100 * blue_wins / total, total),
        "",
        "Made by `scripts/strength-table.py --matches %d --seed %d`: %d matches in %.0f s "
        "on %d cores." % (n, args.seed, total, seconds, cores),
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
                        help="skill settings 0..1, comma-separated")
    parser.add_argument("--matches", type=int, default=200,
                        help="matches per pairing, an even number (default 200)")
    parser.add_argument("--points", type=int, choices=(11, 21), default=11)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=0, help="threads (default: one per core)")
    parser.add_argument("--out", default=os.path.join(root, "docs/strength-table.md"))
    parser.add_argument("--png", default=os.path.join(root, "docs/strength-table.png"))
    args = parser.parse_args()
    try:
        skills = sorted({float(s) for s in args.skills.split(",")})
    except ValueError:
        parser.error(f"--skills takes numbers 0..1, not {args.skills!r}")
    if len(skills) < 2 or not all(0.0 <= s <= 1.0 for s in skills):
        parser.error("--skills takes at least two settings from 0 to 1")
    if args.matches < 2 or args.matches % 2:
        parser.error("--matches takes an even number of at least 2")
    if not os.access(args.sim, os.X_OK):
        sys.exit(f"strength-table: no runner at {args.sim} (build it, or give --sim)")

    half = args.matches // 2
    wins = {}
    blue_wins = 0
    total = 0
    seed = args.seed
    started = time.monotonic()
    for i, a in enumerate(skills):
        for b in skills[i + 1:]:
            # a as Blue, then b as Blue; each run's matches use seeds of their own.
            a_blue, b_red = play(args.sim, a, b, half, seed, args.points, args.jobs)
            b_blue, a_red = play(args.sim, b, a, half, seed + half, args.points, args.jobs)
            seed += 2 * half
            wins[a, b] = a_blue + a_red
            wins[b, a] = b_red + b_blue
            blue_wins += a_blue + b_blue
            total += 2 * half
            print(f"{label(a)} vs {label(b)}: {wins[a, b]}-{wins[b, a]}", file=sys.stderr)
    seconds = time.monotonic() - started
    cores = args.jobs if args.jobs > 0 else os.cpu_count()

    with open(args.out, "w", encoding="utf-8") as f:
        f.write(markdown(skills, wins, args.matches, blue_wins, total, seconds, cores, args))
    heat_map(skills, wins, args.matches, args.points, args.png)
    print(f"{total} matches in {seconds:.0f} s on {cores} cores: {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
