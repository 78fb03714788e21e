#!/usr/bin/env bash
# Walks Tarvel's open menu with the keys, as a keyboard user would, while listening on the
# desktop's accessibility bus as a screen reader does. Runs on a screen, a session bus and
# an accessibility bus of its own, in a fresh home folder, with the stand-in Qobuz app
# playing. Prints what the bus announced, then Tarvel's accessible objects; pictures of
# the menu at each step go to build/screens/a11y-*.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
screens=$root/build/screens

source "$root/scripts/standin-session.sh"
rerun_on_own_bus "$@"
start_screen
start_standin_session
unset NO_AT_BRIDGE
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
extra_pids="$!"
wait_for 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus did not start"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_tarvel

# A screen reader too, where one is installed: what it would say goes to its log.
orca_log=$home/orca.log
if command -v orca >/dev/null; then
  # Without a sound card or a braille display its speech and braille would hang it. Speech
  # stays on with no speech server to reach (it still logs every line it would say; with
  # speech off it would drop the messages, renames among them), braille goes off.
  mkdir -p "$home/orca-prefs"
  SPEECHD_ADDRESS="unix_socket:$home/no-speech-server" SPEECHD_CMD=/bin/false \
    orca --replace -u "$home/orca-prefs" --disable braille --disable braille-monitor \
    --debug-file="$orca_log" >/dev/null 2>&1 &
  orca_pid=$!
  extra_pids="$extra_pids $orca_pid"
  sleep 3
fi

events=$home/events.txt
/usr/bin/python3 "$root/scripts/a11y-listen.py" listen >>"$events" 2>&1 &
extra_pids="$extra_pids $!"
wait_for 10 grep -q listening "$events" || fail "the listener did not start"

dbus-send --session --print-reply --dest="$track_item" /StatusNotifierItem \
  org.kde.StatusNotifierItem.Activate int32:900 int32:28 >/dev/null
sleep 1
mkdir -p "$screens"
step=0
press() {
  for key in "$@"; do
    echo "== key $key" >>"$events"
    xdotool key "$key"
    sleep 0.4
  done
  step=$((step + 1))
  import -window root -crop 380x480+860+0 +repage "$screens/a11y-$step.png"
}
# Every entry once, top to bottom, as the keys reach them: the status lines included.
for n in $(seq -w 1 20); do
  echo "== key Down" >>"$events"
  xdotool key Down
  sleep 0.3
  import -window root -crop 380x480+860+0 +repage "$screens/a11y-down-$n.png"
done
press Escape
open_menu() {
  echo "== the menu opens" >>"$events"
  dbus-send --session --print-reply --dest="$track_item" /StatusNotifierItem \
    org.kde.StatusNotifierItem.Activate int32:900 int32:28 >/dev/null
  sleep 1
}
open_menu
# Down to the playback row, along it (pausing the song), then on to the swatches, along
# them (choosing one), and the custom swatch, which opens the colour panel.
press Down Down Down
press Right Return
press Right Left Left
press Down Down Down Down
press Right Right space
press Right Right Right Right Right Right Return
sleep 1
echo "--- Tarvel's windows with the colour panel open" >>"$events"
/usr/bin/python3 "$root/scripts/a11y-listen.py" tree >>"$events"
press Tab Tab Tab
press Escape

# The theme off from the keyboard; the picker is then passed over and picks nothing.
open_menu
press Down Down Down Down Down Down Return
open_menu
press Down Down Down Down Down Down Down
press Right Return space
press Down Escape
# An alert, by the keyboard alone: up from the bottom to "Uninstall Tarvel…".
open_menu
press Up Up Return
sleep 1
echo "--- Tarvel's windows with the alert open" >>"$events"
/usr/bin/python3 "$root/scripts/a11y-listen.py" tree >>"$events"
press Tab Tab
press Escape

# Asked to quit, the screen reader writes out the rest of its log.
if [[ -f "$orca_log" ]]; then
  orca --quit >/dev/null 2>&1 || true
  sleep 2
  # With speech on but no server it writes its log out and then stays, deaf to TERM.
  kill -KILL "$orca_pid" 2>/dev/null || true
fi
echo "--- what the accessibility bus announced"
cat "$events"
if [[ -f "$orca_log" ]]; then
  cp "$orca_log" "$screens/orca-debug.log"
  echo "--- what the screen reader said"
  grep -a 'SPEECH OUTPUT' "$orca_log" || echo "(nothing)"
fi
