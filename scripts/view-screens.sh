#!/usr/bin/env bash
# Writes pictures of the playback row and the accent picker (light and dark, at twice the
# pixel density) to build/screens/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build" --target view_screens >/dev/null
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 "$root/build/bin/view_screens" "$root/build/screens"
ls "$root/build/screens"
