#!/usr/bin/env bash
# Pictures of Tarvel in a real desktop panel, for looking at: the panel's tray with the
# stand-in Qobuz app playing, and the menu the panel draws on a right click on the track
# item (Tarvel's exported menu). Runs on a screen and a session bus of its own (Xvfb,
# dbus-run-session) in a fresh home folder. Each panel has its desktop's default settings
# (XFCE's top panel of 26 pixels with square tray icons; LXQt's whole default bottom
# panel with its Clearlooks theme and breeze icons), since other settings hid faults.
#
#   [PANEL_THEME=dark] scripts/panel-screenshot.sh xfce|lxqt [OUTDIR]
#
# writes OUTDIR/PANEL[-dark]-tray.png, -menu.png, -click.png (Tarvel's own menu after a left
# click), -second.png (after a second left click) and -quit.png (the tray once the stand-in
# Qobuz has quit, which hides the play/pause item), and says whether the panel's tray
# process survived that. PANEL_THEME=dark uses the desktop's dark theme (Adwaita-dark;
# LXQt's "dark" with breeze-dark). OUTDIR is build/screens unless given. Needs
# xfce4-panel or lxqt-panel, xvfb, xdotool and imagemagick; not part of the tests.
# PANEL_WM=kwin_x11 (or another window manager) runs one, as a desktop session does.
#
# PANEL_STEPS=1 goes on, with both items' menus read once first, through the changes a
# panel's copy must follow, picturing the menu the panel draws after each as
# PANEL[-dark]-step-NN-WHAT.png (the accent submenu open where it matters): the track
# changes, a pause, a play, a toggle, Red then Orange, the theme off and on, Qobuz quits.
# It also says what a left and a middle click and the wheel did on each item, and the
# contrast of each item's picture against the panel (WCAG, at least 3 to read).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
panel=${1:-xfce}
out=${2:-$root/build/screens}
[[ "$panel" == xfce || "$panel" == lxqt ]] || { echo "usage: $0 xfce|lxqt [OUTDIR]" >&2; exit 2; }

source "$root/scripts/standin-session.sh"
rerun_on_own_bus "$panel" "$out"
width=1024 height=640
theme=${PANEL_THEME:-light}
name=$panel
[[ "$theme" == light ]] || name=$panel-$theme
start_screen "${width}x${height}"
start_standin_session
# PANEL_WM names a window manager to run, which tells programs the work area the panel
# leaves free; without one, Tarvel's menu cannot know where the panel is.
if [[ -n "${PANEL_WM:-}" ]]; then
  "$PANEL_WM" >"$home/wm.log" 2>&1 &
  extra_pids="$extra_pids $!"
  sleep 2
fi

# XFCE's default top panel (size 26, square tray icons), with only a stretch of space
# and the tray, right-aligned.
start_xfce() {
  bar=26 bar_top=0
  local conf=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
  mkdir -p "$conf"
  cat > "$conf/xfce4-panel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="$bar"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
XML
  # Started here rather than by the bus, so that it has stopped (and saved) before the
  # home folder goes.
  /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd >"$home/xfconfd.log" 2>&1 &
  extra_pids="$extra_pids $!"
  sleep 0.5
  [[ "$theme" == light ]] || export GTK_THEME=Adwaita:dark
  xfce4-panel --disable-wm-check >"$home/panel.log" 2>&1 &
  panel_pid=$!
  extra_pids="$! $extra_pids"
}

# LXQt's own defaults: no settings of ours but the theme for the dark pictures.
start_lxqt() {
  bar=32 bar_top=$((height - 32))
  # The panel reads its shipped defaults only through a session's XDG_CONFIG_DIRS.
  mkdir -p "$XDG_CONFIG_HOME/lxqt"
  cp /usr/share/lxqt/panel.conf /usr/share/lxqt/lxqt.conf "$XDG_CONFIG_HOME/lxqt/"
  if [[ "$theme" == dark ]]; then
    sed -i 's/^theme=.*/theme=dark/; s/^icon_theme=.*/icon_theme=breeze-dark/' \
      "$XDG_CONFIG_HOME/lxqt/lxqt.conf"
  fi
  # A session's programs all run with its desktop's name, Tarvel included.
  export XDG_CURRENT_DESKTOP=LXQt
  QT_QPA_PLATFORMTHEME=lxqt lxqt-panel >"$home/panel.log" 2>&1 &
  panel_pid=$!
  extra_pids="$extra_pids $!"
}

# The processes that host the tray: this run's panel and its children (XFCE's plugin
# wrappers), alive.
tray_processes() {
  kill -0 "$panel_pid" 2>/dev/null && echo "$panel_pid $(pgrep -P "$panel_pid" | sort | tr '\n' ' ')"
}

watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null \
    | grep -q 'boolean true'
}

"start_$panel"
wait_for 15 watcher_up || { cat "$home/panel.log" >&2; fail "the panel started no tray"; }
start_tarvel
sleep 2 # the panel draws the items
mkdir -p "$out"

# The tray: the right end of the bar.
shot_tray() {
  import -window root -crop 360x$bar+$((width - 360))+$bar_top +repage "$1"
}
menu_w=440
shot_menu() {
  if ((bar_top == 0)); then
    import -window root -crop ${menu_w}x600+$((width - menu_w))+0 +repage "$1"
  else
    import -window root -crop ${menu_w}x600+$((width - menu_w))+$((height - 600)) +repage "$1"
  fi
}
shot_tray "$out/$name-tray.png"

# The track item shows the first track's cover, a blue square: its middle is where to
# click (the first blue from the left: other tray icons have blue in them too).
track_x=$(convert "$out/$name-tray.png" -crop "360x1+0+$((bar / 2))" +repage -depth 8 txt:- |
  awk -F'[ ,:()]+' 'NR > 1 && $5 - $3 > 80 && $5 > 150 && !first { first = $1 + 6 }
                    END { print first ? first : 300 }')
click_x=$((width - 360 + track_x)) click_y=$((bar_top + bar / 2))
echo "Right click on the track item at $click_x,$click_y"

# --- PANEL_STEPS: the panel's copy of the menu through a session's changes ---

# The menu the panel draws for the track item, pictured as step $1; with $2, the accent
# submenu opened too, by pointing at its entry ($2: its height in the menu).
shot_step() {
  xdotool mousemove "$click_x" "$click_y" click 3
  sleep 1.5
  if [[ -n "${2:-}" ]]; then
    # Qt's menus open a submenu only for a pointer that moves over the entry.
    local y=$(( bar_top == 0 ? $2 : height - 600 + $2 ))
    xdotool mousemove "$((width - 440 + 220))" "$y"
    sleep 0.3
    xdotool mousemove "$((width - 440 + 240))" "$y"
    sleep 1.5
  fi
  shot_menu "$out/$name-step-$1.png"
  xdotool key Escape
  sleep 0.3
  xdotool key Escape
  sleep 0.7
}

run_steps() {
  local accent_y=${PANEL_ACCENT_Y:?set PANEL_ACCENT_Y: the height of the accent entry in the menu picture}
  # Wide enough for the accent submenu beside the menu.
  menu_w=640
  play_x=$(find_grey_x "$out/$name-tray.png" "$track_x")
  play_click_x=$((width - 360 + play_x))
  echo "Track item at tray x $track_x, play/pause item at tray x $play_x"
  echo "Contrast, track item: $(contrast_at "$track_x" "$out/$name-tray.png")"
  echo "Contrast, play/pause item: $(contrast_at "$play_x" "$out/$name-tray.png")"
  # Both items' menus read once, so that the panel keeps its copy from here on.
  xdotool mousemove "$play_click_x" "$click_y" click 3
  sleep 1.5
  shot_menu "$out/$name-step-00-playpause-right.png"
  xdotool key Escape
  sleep 0.5
  shot_step 01-cached "$accent_y"
  player next; sleep 1.5; echo "next: $(state)"
  shot_step 02-track-changed
  player pause; sleep 1.5; echo "pause: $(state)"
  shot_step 03-paused
  player play; sleep 1.5; echo "play: $(state)"
  shot_step 04-playing
  menu_click "Open Fullscreen Player on Play"; sleep 1
  shot_step 05-toggle
  menu_click "Red"; sleep 1
  shot_step 06-red "$accent_y"
  menu_click "Orange"; sleep 1
  shot_step 07-orange "$accent_y"
  menu_click "Use Custom Theme"; sleep 1.5
  shot_step 08-theme-off "$accent_y"
  menu_click "Use Custom Theme"; sleep 1.5
  shot_step 09-theme-on "$accent_y"
  # The clicks a user makes on the items themselves.
  xdotool mousemove "$play_click_x" "$click_y" click 1; sleep 1.5
  echo "left click on play/pause: $(state)"
  xdotool mousemove "$play_click_x" "$click_y" click 2; sleep 1.5
  echo "middle click on play/pause: $(state)"
  xdotool mousemove "$click_x" "$click_y" click 2; sleep 1.5
  echo "middle click on the track item: $(state)"
  xdotool mousemove "$click_x" "$click_y" click 2; sleep 1.5
  dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierItem'" \
    >"$home/item-calls.log" 2>&1 &
  local monitor=$!
  sleep 0.5
  for x in "$click_x" "$play_click_x"; do
    local which=track; [[ $x == "$click_x" ]] || which=play/pause
    xdotool mousemove "$x" "$click_y" click 4; sleep 1.5
    echo "wheel up on $which: $(state)"
    xdotool mousemove "$x" "$click_y" click 5; sleep 1.5
    echo "wheel down on $which: $(state)"
  done
  kill "$monitor"
  # What the panel sent for the wheel, and which program it is (the delta's sign differs).
  awk '/member=Scroll/ { s = $0 } /int32/ && s { d = $2 } /string "vertical"/ && s {
         match(s, /sender=[^ ]+/); print "Scroll from " substr(s, RSTART + 7, RLENGTH - 7) ": " d; s = "" }' \
    "$home/item-calls.log" | sort | uniq -c
  for sender in $(grep -o 'sender=[^ ]*' "$home/item-calls.log" | sort -u | cut -d= -f2); do
    local pid
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$sender" | sed 's/.*uint32 \([0-9]*\).*/\1/')
    echo "caller $sender is $(cat /proc/"$pid"/comm 2>/dev/null)"
  done
  xdotool mousemove "$click_x" "$click_y" click 1; sleep 1.5
  shot_menu "$out/$name-step-10-left-click.png"
  xdotool key Escape; sleep 0.5
  kill -TERM "$qobuz_pid" && wait "$qobuz_pid" 2>/dev/null || true
  qobuz_pid=""
  sleep 3
  shot_tray "$out/$name-step-11-quit-tray.png"
  # The play/pause item has gone: the track item may have moved into its place.
  track_x=$(find_grey_x "$out/$name-step-11-quit-tray.png" "$track_x")
  click_x=$((width - 360 + track_x))
  shot_step 11-quit
  echo "Contrast after the quit, track item (the note, at tray x $track_x):" \
    "$(contrast_at "$track_x" "$out/$name-step-11-quit-tray.png")"
  grep -v '^\[Tarvel/' "$log" | sed 's/^/tarvel: /' | tail -8
  grep -i 'tarvel\|dbusmenu\|statusnotifier\|critical\|error\|warn' "$home/panel.log" |
    sed 's/^/panel: /' | tail -12 || true
}

if [[ -n "${PANEL_STEPS:-}" ]]; then
  run_steps
  exit 0
fi
xdotool mousemove "$click_x" "$click_y" click 3
sleep 1.5
shot_menu "$out/$name-menu.png"
xdotool key Escape
sleep 0.5
xdotool mousemove "$click_x" "$click_y" click 1
sleep 1.5
shot_menu "$out/$name-click.png"
# A second click on the item closes Tarvel's menu.
xdotool mousemove "$click_x" "$click_y" click 1
sleep 1.5
shot_menu "$out/$name-second.png"
xdotool key Escape
sleep 0.5

# Qobuz quits: the play/pause item goes. The tray must stay the same process.
before=$(tray_processes)
kill -TERM "$qobuz_pid" && wait "$qobuz_pid" 2>/dev/null || true
qobuz_pid=""
sleep 3
after=$(tray_processes)
shot_tray "$out/$name-quit.png"
if [[ "$before" == "$after" ]]; then
  echo "Qobuz quit: the tray's processes stayed the same ($after)"
else
  echo "Qobuz quit: the tray's processes changed from $before to $after"
fi
echo "Wrote $out/$name-tray.png, $out/$name-menu.png, $out/$name-click.png," \
  "$out/$name-second.png, $out/$name-quit.png"
grep -v '^\[Tarvel/' "$log" | sed 's/^/tarvel: /' | tail -5
grep -i 'dbusmenu\|error\|warn' "$home/panel.log" | sed 's/^/panel: /' | tail -8 || true
