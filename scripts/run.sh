#!/usr/bin/env bash
# Builds the game (installing the Debian packages it needs) and starts it.
# Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/ninja-folder.sh build/release
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target pucklane
exec build/release/app/pucklane "$@"
