#!/usr/bin/env bash
# Tarvel's main job on a machine without Qobuz: builds Tarvel, lays out the stand-in Qobuz
# app in a fresh home folder, and runs Tarvel there until Ctrl-C (or for --seconds N).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=""
[[ "${1:-}" == "--seconds" ]] && seconds=$2

"$root/scripts/build.sh" "$root/build"

home=${TARVEL_DEMO_HOME:-$(mktemp -d /tmp/tarvel-demo-XXXXXX)}
mkdir -p "$home/Applications"
"$root/standin/make-bundle.sh" "$home/Applications/Qobuz.app"
echo "Demo home: $home"
echo "Stand-in Qobuz app: $home/Applications/Qobuz.app"

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/.runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [[ -n "$seconds" ]]; then
  "$root/build/bin/tarvel" &
  pid=$!
  sleep "$seconds"
  kill -TERM "$pid"
  wait "$pid"
  echo "app.html now reads:"
  grep -n "tarvel-loader" "$home/Applications/Qobuz.app/Contents/Resources/app/app.html" || true
else
  exec "$root/build/bin/tarvel"
fi
