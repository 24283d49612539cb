#!/usr/bin/env bash
# Builds the saved-game reader's and the message reader's fuzzers with clang and runs it for SECONDS
# (default 30) from a seed corpus: saved games written by the program and the
# shared keyed-archive fixtures. The corpus grows in a temporary folder that is
# removed afterwards. Exits non-zero when the fuzzer finds a crash, a hang or
# runaway memory; the input is then kept in BUILD_DIR/fuzz-artifacts/.
#
#   scripts/run-fuzz.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build folder of its own (configured here for clang).
set -euo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m -- "$1")
seconds=${2:-30}

bash "$repo/scripts/ninja-folder.sh" "$build"
(cd "$repo" && cmake --preset fuzz -B "$build" -DPUCKLANE_WERROR="${PUCKLANE_WERROR:-OFF}") >/dev/null
cmake --build "$build" --target fuzz_record fuzz_seeds fuzz_messages -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds" "$work/corpus"
"$build/fuzz/fuzz_seeds" "$work/seeds"
fixtures="$repo/../shared/fixtures/keyed-archives"
if [[ -d "$fixtures" ]]; then
  cp "$fixtures/"* "$work/seeds/"
  chmod u+w "$work/seeds/"*
else
  echo "run-fuzz: $fixtures is absent; seeding with the program's own saved games only" >&2
fi

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
# The fuzzer's progress goes to a log; the summary and any failure are shown.
log="$build/fuzz.log"
if ! "$build/fuzz/fuzz_record" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$work/corpus" "$work/seeds" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run-fuzz: fuzz_record failed; the input is in $artifacts/" >&2
  exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$log" || tail -n 3 "$log"

# The online match's message reader, a third of the time (at least 5 s),
# seeded with one message of each kind.
mkdir "$work/messages"
mseconds=$((seconds / 3 > 5 ? seconds / 3 : 5))
if ! "$build/fuzz/fuzz_messages" -max_total_time="$mseconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$work/messages" "$repo/fuzz/messages-seeds" >"$build/fuzz-messages.log" 2>&1; then
  tail -n 40 "$build/fuzz-messages.log" >&2
  echo "run-fuzz: fuzz_messages failed; the input is in $artifacts/" >&2
  exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz-messages.log" || tail -n 3 "$build/fuzz-messages.log"
