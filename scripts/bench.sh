#!/usr/bin/env bash
# Builds and runs the engine benchmarks, the champion's turn cost and the
# save's (optimised build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/ninja-folder.sh build/release
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target engine_bench save_bench champion_bench pucklane-sim
build/release/bench/engine_bench "$@"
build/release/bench/champion_bench 100
exec build/release/bench/save_bench "$@"
