#!/usr/bin/env bash
# Draws Tarvel's icon: packed as resources/QobuzIcon/Qobuz.icns for patched Qobuz installs,
# and as the hicolor PNGs of the installed program, desktop/icons/<size>/app.tarvel.Tarvel.png
# (ImageMagick and icnsutils). desktop/icons/app.tarvel.Tarvel.svg is the same drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for s in 16 22 24 32 48 64 128 256 512; do
  r=$((s / 5)); c=$((s / 2))
  convert -size ${s}x${s} xc:none \
    -fill '#1b1f3b' -draw "roundrectangle 0,0,$((s - 1)),$((s - 1)),$r,$r" \
    -fill '#f5a623' -draw "circle $c,$c $c,$((s / 5))" \
    -fill '#1b1f3b' -draw "circle $c,$c $c,$((s * 3 / 10))" \
    -fill '#f5a623' -draw "circle $c,$c $c,$((s * 9 / 20))" \
    PNG32:"$work/icon_$s.png"
done
mkdir -p resources/QobuzIcon
png2icns resources/QobuzIcon/Qobuz.icns "$work"/icon_{16,32,128,256}.png
for s in 16 22 24 32 48 64 128 256 512; do
  mkdir -p desktop/icons/$s
  cp "$work/icon_$s.png" desktop/icons/$s/app.tarvel.Tarvel.png
done
