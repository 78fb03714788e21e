#!/usr/bin/env bash
# Pictures of Tarvel on Wayland, for looking at: sway running headless with waybar's tray,
# Tarvel on Qt's Wayland platform and the stand-in Qobuz app playing. The pointer is
# driven through wayvnc (sway has no input devices when headless). Writes to OUTDIR
# (build/screens unless given): sway-tray.png, sway-click.png (the menu waybar draws on a
# click on the track item), sway-accents.png, and sway-steps.txt (what the clicks did).
#
#   [PANEL_THEME=light] [PANEL_STEPS=1] scripts/sway-screenshot.sh [OUTDIR]
#
# PANEL_STEPS=1 goes on as scripts/panel-screenshot.sh does, with both items' menus read
# once first: the menu waybar draws after each change, as sway[-light]-step-NN-WHAT.png, what
# the clicks and the wheel did, and each item's contrast against the bar.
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

# waybar's tray sits at the right end: the track item (the first cover's bright blue, not
# the blue of the tray in waybar's own style), then the play/pause item; where exactly
# depends on the style.
bar=30 y=15
grim -g "$((width - 360)),0 360x$bar" "$home/tray.png"
track_x=$(convert "$home/tray.png" -crop "360x1+0+$y" +repage -depth 8 txt:- |
  awk -F'[ ,:()]+' 'NR > 1 && $5 - $3 > 150 && $5 > 215 { if (!first) first = $1; last = $1 }
                    END { print first ? int((first + last) / 2) : 311 }')
x=$((width - 360 + track_x))
play_dx=$(($(find_grey_x "$home/tray.png" "$track_x") - track_x))
rfb $x $y 1
sleep 1.5
grim "$out/sway-click.png"
rfb $x $y 1
sleep 1
{
  echo "windows after a click on the track item and a second one: $(swaymsg -t get_tree | grep -c '"app_id": "tarvel"' || true)"
  rfb $((x + play_dx)) $y 1
  sleep 1
  echo "after a click on play/pause: $(status)"
  rfb $((x + play_dx)) $y 1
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

[[ -n "${PANEL_STEPS:-}" ]] || exit 0
name=sway
[[ "${PANEL_THEME:-dark}" == dark ]] || name=sway-light
echo "Track item at x $x, play/pause item at x $((x + play_dx))"
# Nothing open: a click on the bare desktop closes a menu waybar drew.
rfb 300 400 1
sleep 0.8
# With the pointer away, which grim pictures too.
tray_shot() { rfb 300 400 0; grim -g "$((width - 360)),0 360x$bar" "$1"; }
tray_shot "$out/$name-tray.png"
echo "Contrast, track item: $(contrast_at $((x - width + 360)) "$out/$name-tray.png")"
echo "Contrast, play/pause item: $(contrast_at $((x + play_dx - width + 360)) "$out/$name-tray.png")"
# The menu waybar draws for the track item after step $1; with $2, the accent submenu
# opened too, by pointing at its entry ($2: its height).
sway_step() {
  if [[ -n "${2:-}" ]]; then rfb $x $y 1 800 "$2" 0; else rfb $x $y 1; fi
  sleep 1.5
  grim -g "$((width - 560)),0 560x460" "$out/$name-step-$1.png"
  rfb 300 400 1
  sleep 0.8
}
# Both items' menus read once (the play/pause item has none: a right click asks Tarvel).
rfb $((x + play_dx)) $y 3
sleep 1.5
grim -g "$((width - 560)),0 560x460" "$out/$name-step-00-playpause-right.png"
rfb 300 400 1
sleep 0.8
rfb $x $y 3
sleep 1.5
grim -g "$((width - 560)),0 560x460" "$out/$name-step-00-track-right.png"
rfb 300 400 1
sleep 0.8
sway_step 01-cached 224
player next; sleep 1.5; echo "next: $(state)"
sway_step 02-track-changed
player pause; sleep 1.5; echo "pause: $(state)"
sway_step 03-paused
player play; sleep 1.5; echo "play: $(state)"
sway_step 04-playing
menu_click "Open Fullscreen Player on Play"; sleep 1
sway_step 05-toggle
menu_click "Red"; sleep 1
sway_step 06-red 224
menu_click "Orange"; sleep 1
sway_step 07-orange 224
menu_click "Use Custom Theme"; sleep 1.5
sway_step 08-theme-off 224
menu_click "Use Custom Theme"; sleep 1.5
sway_step 09-theme-on 224
rfb $((x + play_dx)) $y 1; sleep 1.5; echo "left click on play/pause: $(state)"
rfb $((x + play_dx)) $y 2; sleep 1.5; echo "middle click on play/pause: $(state)"
rfb $x $y 2; sleep 1.5; echo "middle click on the track item: $(state)"
rfb $x $y 2; sleep 1.5
dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierItem'" \
  >"$home/item-calls.log" 2>&1 &
monitor=$!
sleep 0.5
for at in $x $((x + play_dx)); do
  which=track; [[ $at == "$x" ]] || which=play/pause
  rfb $at $y 4; sleep 1.5; echo "wheel up on $which: $(state)"
  rfb $at $y 5; sleep 1.5; echo "wheel down on $which: $(state)"
done
kill $monitor
awk '/member=Scroll/ { s = 1 } /int32/ && s { print "Scroll: " $2; s = 0 }' "$home/item-calls.log" |
  sort | uniq -c
echo "windows of Tarvel's: $(swaymsg -t get_tree | grep -c '"app_id": "tarvel"' || true)"
kill -TERM "$qobuz_pid" && wait "$qobuz_pid" 2>/dev/null || true
qobuz_pid=""
sleep 3
tray_shot "$out/$name-step-11-quit-tray.png"
# The play/pause item has gone: the track item may have moved.
x=$((width - 360 + $(find_grey_x "$out/$name-step-11-quit-tray.png" $((x - width + 360)))))
echo "Contrast after the quit, track item: $(contrast_at $((x - width + 360)) "$out/$name-step-11-quit-tray.png")"
sway_step 11-quit
grep -v '^\[Tarvel/' "$log" | sed 's/^/tarvel: /' | tail -8
grep -i 'tarvel\|dbusmenu\|statusnotifier\|critical\|error\|warn' "$home/waybar.log" |
  sed 's/^/waybar: /' | tail -12 || true
