#!/usr/bin/env bash
# Tarvel on a real KDE Plasma panel, for looking at: plasmashell with kwin_x11 on a screen
# and a session bus of their own (Xvfb, dbus-run-session) in a fresh home folder, the
# stand-in Qobuz app playing. Plasma keeps a copy of the menu Tarvel exports and shows it
# on a right click on the track item; this opens that copy once, then changes things
# (the track, pause and play, the settings, the accent, the theme off and on, Qobuz
# quitting and coming back) and pictures the copy after each change, with the clicks,
# the wheel and Tarvel's own menu along the way.
#
#   scripts/plasma-check.sh [light|dark] [OUTDIR]
#
# light is Plasma's default Breeze, dark is Breeze Dark. Writes numbered pictures to OUTDIR
# (build/screens/plasma-THEME unless given), says after each step what the picture should
# show, and prints what playerctl saw of the clicks, the contrast of the tray items against
# the panel and what plasmashell logged about the tray. The places clicked are those of
# Plasma's default bottom panel on a 1280x800 screen. Needs plasma-workspace, kwin-x11,
# xvfb, xdotool, playerctl and imagemagick; not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
theme=${1:-light}
out=${2:-$root/build/screens/plasma-$theme}
[[ "$theme" == light || "$theme" == dark ]] || { echo "usage: $0 [light|dark] [OUTDIR]" >&2; exit 2; }

source "$root/scripts/standin-session.sh"
rerun_on_own_bus "$theme" "$out"
width=1280 height=800
start_screen "${width}x${height}"
start_standin_session
mkdir -p "$out"
rm -f "$out"/[0-9][0-9]-*.png
# Tracks that change only when told to.
export QOBUZ_STANDIN_TRACK_SECONDS=3600
# Plasma 6 comes with kded6, Plasma 5 with kded5.
plasma_major=5
command -v kded6 >/dev/null && plasma_major=6
export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=$plasma_major KDE_FULL_SESSION=true \
  XDG_SESSION_TYPE=x11
dbus-update-activation-environment XDG_CURRENT_DESKTOP KDE_SESSION_VERSION KDE_FULL_SESSION \
  XDG_SESSION_TYPE 2>/dev/null
[[ "$theme" == light ]] || lookandfeeltool -a org.kde.breezedark.desktop >"$home/laf.log" 2>&1
kwin_x11 >"$home/kwin.log" 2>&1 &
extra_pids="$! $extra_pids"
sleep 2
# kded (kded5, or kded6 with Plasma 6) holds the tray's watcher; a session starts it
# before the shell, which otherwise has it started on demand as Tarvel waits.
kded=kded$KDE_SESSION_VERSION
if command -v "$kded" >/dev/null; then
  "$kded" >"$home/kded.log" 2>&1 &
  extra_pids="$! $extra_pids"
  watcher_object() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
      string:ProtocolVersion >/dev/null 2>&1
  }
  wait_for 20 watcher_object || echo "  $kded started no tray watcher"
fi
plasmashell --no-respawn >"$home/plasma.log" 2>&1 &
plasma_pid=$!
extra_pids="$plasma_pid $extra_pids"
watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null \
    | grep -q 'boolean true'
}
wait_for 30 watcher_up || { tail "$home/plasma.log" >&2; fail "plasmashell started no tray"; }
sleep 3 # the panel's own applets
start_tarvel
sleep 2

# Plasma's panel is 44 pixels at the bottom; its tray lines up to the right, Tarvel's items
# first, so the first thing in the tray's part of the bar that is not the panel is
# Tarvel's first item, the next one 30 pixels to its right. Plasma's own items come and go
# (the media player's with Tarvel's), so it is looked for again whenever the items change.
bar_top=$((height - 44)) bar_y=$((height - 22))
n=0 last=""
shot() {
  n=$((n + 1))
  last=$(printf '%s/%02d-%s.png' "$out" "$n" "$1")
  import -window root "$last"
  echo "  $last: $2"
}
# Grey pixels are written as sRGB: ImageMagick 6.9.13 prints a grey image with one channel,
# older ones with three.
first_item() {
  local bg
  bg=$(convert "$1" -crop "6x6+$((width - 320))+$((bar_y - 8))" +repage -colorspace Gray \
    -format '%[fx:int(mean*255)]' info:)
  convert "$1" -crop "400x20+$((width - 400))+$((bar_y - 10))" +repage -colorspace Gray -colorspace sRGB -depth 8 \
    txt:- | awk -F'[ ,:()]+' -v bg="$bg" -v left=$((width - 400)) '
      NR > 1 { d = $4 - bg; if (d < 0) d = -d; if (d > 80) seen[$1] = 1 }
      END { for (x = 0; x < 400; x++) {
              if (seen[x]) { if (!run) start = x; run = 1; end = x }
              else if (run && x - end > 3) break }
            print run ? left + start + 6 : 0 }'
}
# Waits until the tray's part of the bar (left of the clock) has stayed the same for 3 s.
settle() {
  local same=0 i
  import -window root -crop "240x44+$((width - 400))+$bar_top" "$home/bar-0.png"
  for i in $(seq 15); do
    sleep 1
    import -window root -crop "240x44+$((width - 400))+$bar_top" "$home/bar-1.png"
    if [[ "$(compare -metric AE "$home/bar-0.png" "$home/bar-1.png" null: 2>&1)" == 0 ]]; then
      same=$((same + 1))
      ((same < 3)) || return 0
    else
      same=0
    fi
    mv "$home/bar-1.png" "$home/bar-0.png"
  done
}
settle
shot tray "the play/pause item (a pause symbol) left of the track item (a blue cover)"
tray_shot=$last
play_x=$(first_item "$tray_shot")
((play_x > 0)) || fail "no item in Plasma's tray"
track_x=$((play_x + 30))
echo "Track item at $track_x,$bar_y, play/pause item at $play_x,$bar_y"

status() { echo "$(playerctl -p tarvel status 2>/dev/null) $(playerctl -p tarvel metadata xesam:title 2>/dev/null)"; }
escape() { xdotool key Escape; sleep 0.4; }
# Moved onto, then a little within, so that the menu sees the pointer arrive.
choose() {
  xdotool mousemove "$1" "$2"; sleep 0.3
  xdotool mousemove "$(($1 + 3))" "$2"; sleep 0.3
  xdotool click 1; sleep 1
}
open_menu() { xdotool mousemove "${1:-$track_x}" "$bar_y" click 3; sleep 1.5; }
# Entries of Plasma's copy of the menu, by their height above its bottom edge (the menu
# opens upwards from the panel, so entries below the track lines keep their place).
menu_bottom=$((height - 38)) entry_x=1080
row() { echo $((menu_bottom - $1)); }
pause_row=$(row 389) track_info_row=$(row 330) fullscreen_row=$(row 304)
theme_row=$(row 278) accent_row=$(row 252) login_row=$(row 101)
# The accent submenu opens to the left, its first entry level with "Accent Colour".
swatch_x=870
swatch() { echo $((accent_row + 26 * $1)); }
menu_entry() { open_menu; choose "$entry_x" "$1"; }
accents() { open_menu; choose "$entry_x" "$accent_row"; }
pick_accent() { accents; choose "$swatch_x" "$(swatch "$1")"; }

echo "Plasma's copy of the exported menu, read for the first time:"
open_menu
shot menu "\"Song One\" with a blue cover, \"Band — Album\", Previous Track, Pause, Next Track, the settings"
choose "$entry_x" "$accent_row"
shot accent-first "the accent submenu, whole and on screen the first time it opens; Red ticked"
escape; escape

echo "Changes, each seen in the menu Plasma keeps:"
playerctl -p tarvel next; sleep 1.5
open_menu; shot next "\"Song Two\" with a red cover"; escape
menu_entry "$pause_row"; sleep 0.5
open_menu; shot paused "\"Play\" instead of \"Pause\"; the tray shows a play symbol"; escape
menu_entry "$pause_row"; sleep 0.5
open_menu; shot playing "\"Pause\" again"; escape
menu_entry "$track_info_row"
open_menu; shot track-info-off "Show Track Information unticked"; escape
menu_entry "$track_info_row"
menu_entry "$fullscreen_row"
open_menu; shot fullscreen-on "Show Track Information and Open Fullscreen Player on Play ticked"; escape
pick_accent 1 # Red, the accent already chosen
accents; shot red "Red ticked, and no other"; escape; escape
pick_accent 2 # Orange
accents; shot orange "Orange ticked, and no other"; escape; escape
menu_entry "$theme_row"; sleep 0.5
open_menu; shot theme-off "Use Custom Theme unticked, \"Accent Colour\" greyed"; escape
menu_entry "$theme_row"; sleep 0.5
accents; shot theme-on "Use Custom Theme ticked, \"Accent Colour\" enabled, Orange ticked"; escape; escape
menu_entry "$login_row"
open_menu; shot login-on "Launch at Login ticked"; escape

echo "Clicks (what playerctl saw after each):"
echo "  start: $(status)"
for item in play track; do
  x=$play_x; [[ "$item" == track ]] && x=$track_x
  xdotool mousemove "$x" "$bar_y"; sleep 0.3
  if [[ "$item" == play ]]; then
    xdotool click 1; sleep 1; echo "  left click on the play/pause item: $(status)"
    shot tray-paused "the play symbol"
    paused_shot=$last
    xdotool click 1; sleep 1; echo "  again: $(status)"
  fi
  xdotool click 2; sleep 1; echo "  middle click on the $item item: $(status)"
  xdotool click 2; sleep 1; echo "  again: $(status)"
  xdotool click 4; sleep 1; echo "  wheel up on the $item item: $(status)"
  xdotool click 5; sleep 1; echo "  wheel down on the $item item: $(status)"
done
xdotool mousemove "$track_x" "$bar_y" click 1; sleep 1.5
shot own-menu "left click on the track item: Tarvel's own menu, its bottom edge on the panel's top ($bar_top), the panel and clock uncovered"
escape
open_menu "$play_x"
shot own-menu-context "right click on the play/pause item (it has no exported menu): Tarvel's own menu, beside the panel"
escape

echo "Qobuz quits, then comes back:"
kill -TERM "$qobuz_pid" && wait "$qobuz_pid" 2>/dev/null || true
qobuz_pid=""
settle
shot tray-idle "the play/pause item gone; the track item shows the idle note"
idle_shot=$last
idle_x=$(first_item "$idle_shot")
open_menu "$idle_x"; shot idle-menu "\"Nothing playing\", no cover, no \"Band — Album\", \"Play\""; escape
kill -0 "$plasma_pid" 2>/dev/null && echo "  plasmashell still running" || echo "  plasmashell has gone"
"$app/Contents/MacOS/Qobuz" >/dev/null 2>&1 &
qobuz_pid=$!
wait_for 10 track_has_song || fail "no track on the tray item after Qobuz came back"
settle
import -window root "$home/back.png"
track_x=$(($(first_item "$home/back.png") + 30))
open_menu; shot back "\"Song One\" with its cover and \"Band — Album\" again"; escape

# The lightest or darkest pixel of an item (whichever is farther from the panel), against
# the panel, as WCAG counts contrast.
contrast() {
  local bg; bg=$(convert "$1" -crop "6x6+$((width - 320))+$((bar_y - 8))" +repage -colorspace Gray \
    -format '%[fx:mean*255]' info:)
  convert "$1" -crop "22x22+$(($2 - 11))+$((bar_y - 11))" +repage -colorspace Gray -colorspace sRGB -depth 8 txt:- |
    awk -F'[(,)]' -v bg="$bg" '
      function lin(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
      NR > 1 { g = $4 + 0; d = g - bg; if (d < 0) d = -d; if (d > best) { best = d; far = g } }
      END { a = lin(bg) + 0.05; b = lin(far) + 0.05
            printf "panel %d, item pixel %d: %.1f:1\n", bg, far, (a > b ? a / b : b / a) }'
}
echo "Contrast against the $theme panel:"
echo "  pause symbol: $(contrast "$tray_shot" "$play_x")"
echo "  play symbol: $(contrast "$paused_shot" "$play_x")"
echo "  idle note: $(contrast "$idle_shot" "$idle_x")"
echo "plasmashell on the tray:"
grep -i 'systemtray\|dbusmenu\|StatusNotifier' "$home/plasma.log" | sort | uniq -c | sed 's/^/  /' || true
grep -v '^\[Tarvel/' "$log" | grep -iv '^\[Tarvel\] \(Patched\|Installed\|Updates off\|Connected\)' |
  sed 's/^/tarvel: /' | tail -5 || true
