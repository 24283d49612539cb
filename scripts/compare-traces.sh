#!/usr/bin/env bash
# Plays the same seeded matches with two builds of the runner and compares
# their traces event by event: the engine's arithmetic must not depend on
# optimisation or instrumentation.
set -euo pipefail
a=$1
b=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cases=(
  "--seed 1"
  "--seed 2 --points 11 --bumpers on"
  "--seed 3 --friction 0.05 --elasticity 0.1 --difficulty 0.95"
  "--seed 4 --board-length 0 --friction 1 --elasticity 1 --difficulty 0"
  "--seed 5 --elasticity 0 --bumpers on --points 11"
)
fail=0
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  "$a" $c --trace >"$tmp/a"
  # shellcheck disable=SC2086
  "$b" $c --trace >"$tmp/b"
  if cmp -s "$tmp/a" "$tmp/b"; then
    echo "same trace ($c): $(wc -l <"$tmp/a") events"
  else
    echo "TRACES DIFFER ($c):"
    diff "$tmp/a" "$tmp/b" | head -4
    fail=1
  fi
done
exit $fail
