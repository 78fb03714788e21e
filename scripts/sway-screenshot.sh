#!/usr/bin/env bash
# Pictures of Tarvel on Wayland, for looking at: sway running headless with waybar's tray,
# Tarvel on Qt's Wayland platform and the stand-in Qobuz app playing. The pointer is
# driven through wayvnc (sway has no input devices when headless). Writes to OUTDIR
# (build/screens unless given): sway-tray.png, sway-click.png (the menu waybar draws on a
# click on the track item), sway-accents.png, and sway-steps.txt (what the clicks did).
#
#   [PANEL_THEME=light] scripts/sway-screenshot.sh [OUTDIR]
#
# sway refuses to run as root: run this as an unprivileged user who can read the build.
# Needs sway, waybar, wayvnc, grim, python3 and qt6-wayland; not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screens}
[[ $(id -u) != 0 ]] || { echo "sway does not run as root: run $0 as another user" >&2; exit 2; }
[[ -x "$root/build/bin/tarvel" ]] || { echo "build Tarvel first (scripts/build.sh build)" >&2; exit 2; }

if [[ -z "${TARVEL_SCREENSHOT_BUS:-}" ]]; then
  export TARVEL_SCREENSHOT_BUS=1
  exec dbus-run-session -- "$0" "$out"
fi
mkdir -p "$out"

source "$root/scripts/standin-session.sh"
start_standin_session
width=1024 height=640
cat > "$home/sway.conf" <<CONF
output HEADLESS-1 mode ${width}x${height} bg #c8d2dc solid_color
default_border none
CONF
cat > "$home/waybar.json" <<JSON
{ "layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
  "tray": { "icon-size": 20, "spacing": 8 } }
JSON
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$home/sway.conf" >"$home/sway.log" 2>&1 &
extra_pids="$!"
wait_for 10 compgen -G "$XDG_RUNTIME_DIR/wayland-?" >/dev/null || fail "sway did not start"
export WAYLAND_DISPLAY=$(compgen -G "$XDG_RUNTIME_DIR/wayland-?" | head -1)
export SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" | head -1)
export XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
# waybar's own style is dark; PANEL_THEME=light gives it a light bar instead.
style=()
if [[ "${PANEL_THEME:-dark}" == light ]]; then
  printf '%s\n' '* { font-family: sans-serif; font-size: 13px; }' \
    'window#waybar { background-color: #f2f2f2; color: #202020; }' > "$home/waybar.css"
  style=(-s "$home/waybar.css")
fi
waybar -c "$home/waybar.json" "${style[@]}" >"$home/waybar.log" 2>&1 &
extra_pids="$extra_pids $!"
sleep 2
start_tarvel
port=$((5900 + RANDOM % 1000))
wayvnc 127.0.0.1 "$port" >"$home/wayvnc.log" 2>&1 &
extra_pids="$extra_pids $!"
sleep 2
grim "$out/sway-tray.png"

# A minimal VNC client: pointer moves and clicks, "x y button" at a time (0: only move).
rfb() {
  python3 - "$port" "$@" <<'PY'
import socket, struct, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.recv(12); s.sendall(b"RFB 003.008\n")
s.recv(s.recv(1)[0]); s.sendall(bytes([1])); s.recv(4)
s.sendall(bytes([1])); init = s.recv(24); s.recv(struct.unpack(">I", init[20:24])[0])
pointer = lambda mask, x, y: s.sendall(struct.pack(">BBHH", 5, mask, x, y))
args = [int(a) for a in sys.argv[2:]]
for x, y, button in zip(args[0::3], args[1::3], args[2::3]):
    pointer(0, x, y); time.sleep(0.3)
    if button:
        pointer(1 << (button - 1), x, y); time.sleep(0.15); pointer(0, x, y); time.sleep(0.3)
time.sleep(0.5)
PY
}
status() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tarvel /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
    string:PlaybackStatus | sed -n 's/.*string "\(.*\)"/\1/p'
}

# waybar's tray sits at the right end: the track item, then the play/pause item.
x=$((width - 49)) y=15
rfb $x $y 1
sleep 1.5
grim "$out/sway-click.png"
rfb $x $y 1
sleep 1
{
  echo "windows after a click on the track item and a second one: $(swaymsg -t get_tree | grep -c '"app_id": "tarvel"' || true)"
  rfb $((x + 28)) $y 1
  sleep 1
  echo "after a click on play/pause: $(status)"
  rfb $((x + 28)) $y 1
  sleep 1
  rfb $x $y 1 800 224 0
  sleep 1.5
  grim "$out/sway-accents.png"
  rfb 800 127 1
  sleep 2
  echo "after Next Track in the menu: $(track_label)"
} > "$out/sway-steps.txt"
cat "$out/sway-steps.txt"
echo "Wrote $out/sway-tray.png, $out/sway-click.png, $out/sway-accents.png"
