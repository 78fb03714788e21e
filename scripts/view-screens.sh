#!/usr/bin/env bash
# Writes pictures of the playback row and the accent picker (light and dark, at twice the
# pixel density, by the keys, and with the desktop's text twice its size) to build/screens/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build" --target view_screens >/dev/null
# A screen large enough for the menu with large text at twice the density.
screen=$(mktemp /tmp/tarvel-screen-XXXXXX.json)
trap 'rm -f "$screen"' EXIT
echo '{"screens": [{"name": "big", "x": 0, "y": 0, "width": 2400, "height": 1800, "dpr": 1}]}' >"$screen"
QT_QPA_PLATFORM="offscreen:configfile=$screen" QT_SCALE_FACTOR=2 \
  "$root/build/bin/view_screens" "$root/build/screens"
ls "$root/build/screens"
