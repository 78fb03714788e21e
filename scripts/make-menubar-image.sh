#!/usr/bin/env bash
# Draws the tray's fallback image, resources/MenuBar.png (18 px) and MenuBar@2x.png (36 px):
# two beamed quavers in a light tone with a solid dark rim, so that the glyph reads on dark
# and on light panels alike. Drawn at eight times the size and scaled down (ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
s=4 # drawing units are pixels of the 36-pixel image; the canvas is four times larger
shape() {
  echo "ellipse $((11*s)),$((27*s)) $((5*s)),$((4*s)) 0,360"
  echo "ellipse $((25*s)),$((24*s)) $((5*s)),$((4*s)) 0,360"
  echo "rectangle $((14*s)),$((9*s)) $((16*s)),$((27*s))"
  echo "rectangle $((28*s)),$((6*s)) $((30*s)),$((24*s))"
  echo "polygon $((14*s)),$((9*s)) $((30*s)),$((6*s)) $((30*s)),$((11*s)) $((14*s)),$((14*s))"
}
draw=$(shape | tr '\n' ' ')
convert -size $((36*s))x$((36*s)) xc:none \
  -fill '#1A1A1A' -stroke '#1A1A1A' -strokewidth $((5*s)) -draw "$draw" \
  -fill '#F4F4F4' -stroke none -draw "$draw" \
  PNG32:"$work/big.png"
convert "$work/big.png" -filter Lanczos -resize 36x36 PNG32:resources/MenuBar@2x.png
convert "$work/big.png" -filter Lanczos -resize 18x18 PNG32:resources/MenuBar.png
