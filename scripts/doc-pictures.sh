#!/usr/bin/env bash
# Makes the pictures in docs/ again, each from the test that draws it, with
# PUCKLANE_DOC_SHOTS naming the folder the tests save them in:
#   match.png, settings.png       tests/app/e2e_game.py (the game under Xvfb)
#   feedback.png                  tests/app/e2e_feedback.py
#   marks.png                     tests/app/e2e_access.py, cut to the marks
#   how-to-play.png, aim-guide.png  HowToPlayTest, AimGuideTest (headless, 2x)
#   web.png, online-invite.png, online-match.png
#                                 scripts/web-test.sh --built (the page in
#                                 headless chromium; the page against the game)
# The tests run in full and must pass; a picture is copied into docs/ only
# from a run that passed. The strength table's picture is
# scripts/strength-table.py's.
#
#   scripts/doc-pictures.sh [NATIVE_BUILD] [WEB_BUILD]   (default build/release, build/web)
#
# Both builds must be there: cmake --preset release && cmake --build
# build/release, and scripts/web-build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
native=$(realpath -m -- "${1:-build/release}")
web=$(realpath -m -- "${2:-build/web}")
for f in "$native/app/pucklane" "$native/server/pucklane-server" "$native/tools/pucklane-sim" \
  "$native/tests/views/views_tests" "$web/app/index.html"; do
  [[ -e $f ]] || { echo "doc-pictures: no $f (build it first)" >&2; exit 1; }
done

shots=$(mktemp -d "${TMPDIR:-/tmp}/pucklane-pictures-XXXXXX")
trap 'rm -rf "$shots"' EXIT
export PUCKLANE_DOC_SHOTS=$shots
status=0
ctest --test-dir "$native" --output-on-failure \
  -R '^(game_e2e|game_e2e_feedback|game_e2e_access|HowToPlayTest\..*|AimGuideTest\.TheRestPointShowsOnAShortBoard)$' ||
  status=1
PUCKLANE_WEB_BUILD=$web PUCKLANE_NATIVE_BUILD=$native bash scripts/web-test.sh --built || status=1
if ((status != 0)); then
  echo "doc-pictures: a test failed; docs/ is left as it was" >&2
  exit 1
fi

# marks.png: the score panel's rows beside the pucks to throw, cut from the
# window (640 x 920) the test saw.
if [[ -s $shots/marks.png ]]; then
  convert "$shots/marks.png" \( +clone -crop 596x320+44+599 +repage -fill black -draw "rectangle 0,0 149,319" \) \
    \( -clone 0 -crop 150x212+0+0 +repage \) -delete 0 -composite "$shots/marks.png"
fi

pictures=(match settings feedback marks how-to-play aim-guide web online-invite online-match)
missing=0
for name in "${pictures[@]}"; do
  if [[ -s $shots/$name.png ]]; then
    cp "$shots/$name.png" "$repo/docs/$name.png"
    echo "docs/$name.png"
  else
    echo "doc-pictures: no $name.png was made" >&2
    missing=1
  fi
done
exit $missing
