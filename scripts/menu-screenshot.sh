#!/usr/bin/env bash
# A picture of Tarvel's open menu with a track playing in the stand-in Qobuz app, written
# to build/screens/menu.png. Runs everything on a screen and a session bus of its own
# (Xvfb, dbus-run-session) in a fresh home folder: Tarvel patches the stand-in, the
# stand-in plays, and a click on the track item (Activate over D-Bus, as a tray sends it)
# opens the menu.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screens/menu.png}

if [[ -z "${TARVEL_SCREENSHOT_BUS:-}" ]]; then
  # Only what the picture needs, into the usual build folder.
  if [[ ! -f "$root/build/build.ninja" ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DTARVEL_WERROR=ON >/dev/null
  fi
  cmake --build "$root/build" -j "${TARVEL_JOBS:-6}" --target tarvel qobuz_standin >/dev/null
  export TARVEL_SCREENSHOT_BUS=1
  exec dbus-run-session -- "$0" "$out"
fi

home=$(mktemp -d /tmp/tarvel-screenshot-XXXXXX)
app=$home/Applications/Qobuz.app
"$root/standin/make-bundle.sh" "$app" "$root/build/bin/qobuz-standin" >/dev/null
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/.runtime
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
# Past the welcome (an open alert keeps the menu shut), with an accent chosen.
printf '{"didShowWelcome": true, "launchAtLoginDefaultApplied": true, "accent": "#FF3B30"}\n' \
  > "$XDG_CONFIG_HOME/app.tarvel.Tarvel.json"
support="$home/Library/Application Support/Tarvel"
page="$app/Contents/Resources/app/app.html"
log=$home/tarvel.log

xvfb_pid="" tarvel_pid="" qobuz_pid=""
cleanup() {
  for pid in $qobuz_pid $tarvel_pid $xvfb_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "menu-screenshot: $*" >&2; [[ -f "$log" ]] && tail -20 "$log" >&2; exit 1; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
read -r display <&3 || fail "Xvfb did not start"
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# A plain desktop background rather than X's black.
convert -size 1280x800 gradient:'#dfe6ee-#b9c6d3' "$home/ground.png"
display -window root "$home/ground.png" 2>/dev/null || true

"$root/build/bin/tarvel" 2>"$log" &
tarvel_pid=$!
for _ in $(seq 100); do
  grep -q 'tarvel-loader' "$page" 2>/dev/null && break
  kill -0 "$tarvel_pid" 2>/dev/null || fail "Tarvel exited"
  sleep 0.1
done
grep -q 'tarvel-loader' "$page" || fail "Tarvel did not patch the stand-in"

"$app/Contents/MacOS/Qobuz" >/dev/null 2>&1 &
qobuz_pid=$!
for _ in $(seq 100); do
  grep -q '^\[Tarvel\] Connected to Qobuz' "$log" && break
  sleep 0.1
done
grep -q '^\[Tarvel\] Connected to Qobuz' "$log" || fail "Tarvel did not connect to the stand-in"

# The track item is the second status item Tarvel made.
item="org.kde.StatusNotifierItem-$tarvel_pid-2"
label=""
for _ in $(seq 100); do
  label=$(dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:XAyatanaLabel \
    2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p' || true)
  [[ "$label" == *"Song"* ]] && break
  sleep 0.1
done
[[ "$label" == *"Song"* ]] || fail "no track on the tray item (label: $label)"
echo "Track item label: $label"
sleep 1 # the cover download

# Where a tray at the top of the screen would report the click.
dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
  org.kde.StatusNotifierItem.Activate int32:900 int32:28 >/dev/null
sleep 1
mkdir -p "$(dirname "$out")"
# The menu with a margin of the desktop around it.
import -window root -crop 380x480+860+0 +repage "$out"
echo "Wrote $out"
