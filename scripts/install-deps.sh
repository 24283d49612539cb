#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and (with --web) the browser
# build need, skipping those already present. Uses sudo when not root.
# --docs adds what scripts/strength-table.py needs to draw its picture.
set -euo pipefail

base=(
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libplist-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  fonts-dejavu-core
  xvfb xdotool x11-apps x11-utils imagemagick iproute2
  desktop-file-utils appstream lintian dpkg-dev file
  libboost1.81-dev libsqlite3-dev sqlite3 libssl-dev openssl haproxy python3-websockets
  parallel
  postgresql libpq-dev libnotify-dev libspeechd-dev dbus python3-cryptography
)
web=(emscripten nodejs npm chromium dpkg-dev autoconf automake libtool fonttools python3-fonttools brotli)
docs=(python3-matplotlib)

want=("${base[@]}")
for arg in "$@"; do
  case $arg in
    --web) want+=("${web[@]}") ;;
    --docs) want+=("${docs[@]}") ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  # A Node.js from elsewhere ships its own npm, which Debian's npm package
  # conflicts with; either serves.
  if [[ $pkg == npm || $pkg == nodejs ]] && command -v npm >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
"${SUDO[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
