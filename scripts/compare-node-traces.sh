#!/usr/bin/env bash
# Plays the same seeded cases with the native runner and with the runner
# built for Node, and compares what each prints (standard output and error),
# its exit status and the records it saves, byte for byte: the match must
# not depend on the C library or the platform.
# usage: compare-node-traces.sh NATIVE_RUNNER NODE_RUNNER_JS
set -euo pipefail
native=$1
js=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Node 20 refuses to start an emscripten module's fetch without this.
node_run() { node --no-experimental-fetch "$js" "$@"; }

# @SAVE and @RECORD stand for a file of each run's own; @RECORD holds the
# record saved by the case before it.
cases=(
  "--seed 1 --trace"
  "--seed 2 --points 11 --bumpers on --trace"
  "--seed 3 --friction 0.05 --elasticity 0.1 --difficulty 0.95 --trace"
  "--seed 4 --board-length 0 --friction 1 --elasticity 1 --difficulty 0 --trace"
  "--seed 5 --elasticity 0 --bumpers on --points 11 --trace"
  "--seed 0 --difficulty 1 --board-length 1 --trace"
  "--seed 4294967295 --friction 0 --bumpers on --rounds 4 --trace"
  "--seed 77 --matches 2 --points 11 --difficulty 0.5"
  "--seed 13 --rounds 6 --blue-difficulty champion --red-difficulty 0.9 --trace"
  "--seed 14 --matches 2 --blue-difficulty 1 --red-difficulty champion --trace"
  "--seed 8 --throws 13 --save @SAVE --trace"
  "--seed 9 --record @RECORD --rounds 2 --save @SAVE --trace"
  "--seed 10 --record $tmp/missing.plist --throws 5 --trace"
  "--seed 11 --throws 0"
  "--friction 2"
)
fail=0
have_record=0
for c in "${cases[@]}"; do
  for side in native node; do
    args=${c//@SAVE/$tmp/$side.save}
    args=${args//@RECORD/$tmp/$side.record}
    status=0
    # shellcheck disable=SC2086
    if [[ $side == native ]]; then
      "$native" $args >"$tmp/$side.out" 2>"$tmp/$side.err" || status=$?
    else
      node_run $args >"$tmp/$side.out" 2>"$tmp/$side.err" || status=$?
    fi
    echo "$status" >"$tmp/$side.status"
    # The missing record's path names the run's own file: compare it as one.
    sed -i "s|$tmp/$side\.|RUN.|g" "$tmp/$side.err"
  done
  same=1
  for part in out err status; do
    cmp -s "$tmp/native.$part" "$tmp/node.$part" || { same=0; echo "  $part differs"; }
  done
  if [[ $c == *@SAVE* ]]; then
    cmp -s "$tmp/native.save" "$tmp/node.save" || { same=0; echo "  saved record differs"; }
    mv "$tmp/native.save" "$tmp/native.record"
    mv "$tmp/node.save" "$tmp/node.record"
    have_record=1
  fi
  if ((same)); then
    echo "same output ($c): $(wc -l <"$tmp/native.out") lines, status $(cat "$tmp/native.status")"
  else
    echo "NODE DIFFERS ($c):"
    diff "$tmp/native.out" "$tmp/node.out" | head -4 || true
    diff "$tmp/native.err" "$tmp/node.err" | head -4 || true
    fail=1
  fi
done
((have_record)) || { echo "no record was saved" >&2; fail=1; }
exit $fail
