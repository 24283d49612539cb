#!/usr/bin/env python3
"""Adds up the summaries of pieces of one headless run
(`pucklane-sim --first-match K --summary-json FILE`) and prints the summary
the whole run prints, line for line; --json writes the merged object too, so
merged pieces can be merged again.

  scripts/merge-summaries.py [--json OUT] PIECE.json...

The pieces must share a seed and cover consecutive matches, in any order.
"""

import argparse
import json
import sys

COUNTS = ("matches", "rounds", "throws", "refused", "blueWins", "redWins", "bluePoints",
          "redPoints")


def merge(pieces):
    """One summary from pieces of a run; raises ValueError when they don't fit."""
    if not pieces:
        raise ValueError("no pieces")
    pieces = sorted(pieces, key=lambda p: p["firstMatch"])
    seeds = {p["seed"] for p in pieces}
    if len(seeds) != 1:
        raise ValueError(f"pieces of different runs (seeds {sorted(seeds)})")
    total = dict(pieces[0])
    for p in pieces[1:]:
        expected = total["firstMatch"] + total["matches"]
        if p["firstMatch"] != expected:
            raise ValueError(f"the piece from match {p['firstMatch']} should start at {expected}"
                             " (a piece is missing or overlaps another)")
        for key in COUNTS:
            total[key] += p[key]
        # What the last match left, as a whole run reports it.
        if p["lastWinner"] is not None:
            for key in ("lastWinner", "lastBlueTotal", "lastRedTotal"):
                total[key] = p[key]
        total["blueTotal"], total["redTotal"] = p["blueTotal"], p["redTotal"]
    return total


def plural(n, word, suffix="s"):
    return f"{n} {word}{'' if n == 1 else suffix}"


def summary_lines(s):
    """The runner's summary, as it prints it."""
    lines = [
        f"seed {s['seed']}",
        f"{plural(s['matches'], 'match', 'es')}, {plural(s['rounds'], 'round')}, "
        f"{plural(s['throws'], 'throw')} ({s['refused']} refused)",
    ]
    if s["lastWinner"] is not None:
        red = s["lastWinner"] == "red"
        won, lost = ((s["lastRedTotal"], s["lastBlueTotal"]) if red else
                     (s["lastBlueTotal"], s["lastRedTotal"]))
        lines.append(f"last match: {'Red' if red else 'Blue'} won {won}-{lost}")
    lines.append(f"match in progress: Blue {s['blueTotal']}, Red {s['redTotal']}")
    lines.append(f"wins: Blue {s['blueWins']}, Red {s['redWins']}")
    if s["rounds"] > 0:
        lines.append("points per round: Blue %.3f, Red %.3f" %
                     (s["bluePoints"] / s["rounds"], s["redPoints"] / s["rounds"]))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--json", help="also write the merged summary here")
    parser.add_argument("pieces", nargs="+")
    args = parser.parse_args()
    pieces = []
    for path in args.pieces:
        try:
            with open(path, encoding="utf-8") as f:
                pieces.append(json.load(f))
        except (OSError, ValueError) as e:
            sys.exit(f"merge-summaries: {path}: {e}")
    try:
        total = merge(pieces)
    except (ValueError, KeyError, TypeError) as e:
        sys.exit(f"merge-summaries: {e}")
    print("\n".join(summary_lines(total)))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            f.write(json.dumps(total, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
