#!/usr/bin/env bash
# Builds and runs the engine benchmarks (optimised build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target engine_bench pucklane-sim
exec build/release/bench/engine_bench "$@"
