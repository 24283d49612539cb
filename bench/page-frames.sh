#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) on 127.0.0.1 and times it in
# headless chromium with the CPU slowed: the first frame, cold over fast 4G,
# and the frame times around the computer's turn (bench/page_frames.cjs).
#   bench/page-frames.sh [RATE] [RUNS] [--champion|--champions]   (default: 4x, 3 runs;
#   --champion: Red played by the Champion over the first round; --champions:
#   both sides)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# shellcheck source=../scripts/web/env.sh
source scripts/web/env.sh
page="${PUCKLANE_WEB_BUILD:-$repo/build/web}/app"
[[ -f $page/index.html ]] || { echo "page-frames: no page in $page (scripts/web-build.sh)" >&2; exit 1; }
pw="$PUCKLANE_WEB_CACHE/node/node_modules/playwright-core"
[[ -d $pw ]] || { echo "page-frames: no playwright-core (scripts/web-test.sh installs it)" >&2; exit 1; }
exec {server_out}< <(exec python3 -u scripts/serve-web.py --bind 127.0.0.1 --port 0 "$page" 2>/dev/null)
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
port=""
while IFS= read -r -t 15 -u "$server_out" line; do
  if [[ $line =~ :([0-9]+)/$ ]]; then port=${BASH_REMATCH[1]}; break; fi
done
[[ -n $port ]] || { echo "page-frames: the page server did not start" >&2; exit 1; }
CHROMIUM=${CHROMIUM:-$(command -v chromium)} PLAYWRIGHT="$pw" \
  node bench/page_frames.cjs "http://127.0.0.1:$port/index.html" "$@"
