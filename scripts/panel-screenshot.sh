#!/usr/bin/env bash
# Pictures of Tarvel in a real desktop panel, for looking at: the panel's tray with the
# stand-in Qobuz app playing, and the menu the panel draws on a right click on the track
# item (Tarvel's exported menu). Runs on a screen and a session bus of its own (Xvfb,
# dbus-run-session) in a fresh home folder.
#
#   scripts/panel-screenshot.sh xfce|lxqt [OUTDIR]
#
# writes OUTDIR/PANEL-tray.png, OUTDIR/PANEL-menu.png, OUTDIR/PANEL-click.png (Tarvel's
# own menu after a left click) and OUTDIR/PANEL-second.png (after a second left click);
# OUTDIR is build/screens unless given. Needs xfce4-panel or
# lxqt-panel, xvfb, xdotool and imagemagick; not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
panel=${1:-xfce}
out=${2:-$root/build/screens}
[[ "$panel" == xfce || "$panel" == lxqt ]] || { echo "usage: $0 xfce|lxqt [OUTDIR]" >&2; exit 2; }

if [[ -z "${TARVEL_SCREENSHOT_BUS:-}" ]]; then
  source "$root/scripts/standin-session.sh"
  build_for_screenshots
  trap - EXIT
  rm -rf "$home"
  export TARVEL_SCREENSHOT_BUS=1
  exec dbus-run-session -- "$0" "$panel" "$out"
fi

source "$root/scripts/standin-session.sh"
width=1024 height=640 bar=30
start_screen "${width}x${height}"
start_standin_session

# A panel along the top with only a stretch of space and the tray, right-aligned.
start_xfce() {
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
      <property name="square-icons" type="bool" value="false"/>
    </property>
  </property>
</channel>
XML
  # Started here rather than by the bus, so that it has stopped (and saved) before the
  # home folder goes.
  /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd >"$home/xfconfd.log" 2>&1 &
  extra_pids="$extra_pids $!"
  sleep 0.5
  xfce4-panel --disable-wm-check >"$home/panel.log" 2>&1 &
  extra_pids="$! $extra_pids"
}

start_lxqt() {
  mkdir -p "$XDG_CONFIG_HOME/lxqt"
  # Debian's default theme draws the panel translucent, which is black without a
  # compositor; breeze, its default icons, is not installed here.
  cat > "$XDG_CONFIG_HOME/lxqt/lxqt.conf" <<CONF
[General]
theme=${LXQT_THEME:-light}
icon_theme=${LXQT_ICONS:-Papirus}
CONF
  cat > "$XDG_CONFIG_HOME/lxqt/panel.conf" <<CONF
[General]
__userfile__=true
panels=panel1

[panel1]
alignment=-1
desktop=0
hidable=false
lineCount=1
lockPanel=true
panelSize=$bar
iconSize=22
plugins=spacer, statusnotifier
position=Top
width=100
widthPercent=true

[spacer]
type=spacer
expandable=true

[statusnotifier]
type=statusnotifier
CONF
  QT_QPA_PLATFORMTHEME=lxqt XDG_CURRENT_DESKTOP=LXQt lxqt-panel >"$home/panel.log" 2>&1 &
  extra_pids="$extra_pids $!"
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
import -window root -crop 360x$((bar + 6))+$((width - 360))+0 +repage "$out/$panel-tray.png"

# The track item shows the first track's cover, a blue square: its middle is where to
# click. Panels differ in the order they put the two items in.
track_x=$(convert "$out/$panel-tray.png" -crop "360x1+0+$((bar / 2))" +repage -depth 8 txt:- |
  awk -F'[ ,:()]+' 'NR > 1 && $5 - $3 > 80 && $5 > 150 { sum += $1; n++ }
                    END { print n ? int(sum / n) : 300 }')
click_x=$((width - 360 + track_x)) click_y=$((bar / 2))
echo "Right click on the track item at $click_x,$click_y"
xdotool mousemove "$click_x" "$click_y" click 3
sleep 1.5
import -window root -crop 440x600+$((width - 440))+0 +repage "$out/$panel-menu.png"
xdotool key Escape
sleep 0.5
xdotool mousemove "$click_x" "$click_y" click 1
sleep 1.5
import -window root -crop 440x600+$((width - 440))+0 +repage "$out/$panel-click.png"
# A second click on the item closes Tarvel's menu.
xdotool mousemove "$click_x" "$click_y" click 1
sleep 1.5
import -window root -crop 440x600+$((width - 440))+0 +repage "$out/$panel-second.png"
xdotool key Escape
echo "Wrote $out/$panel-tray.png, $out/$panel-menu.png, $out/$panel-click.png," \
  "$out/$panel-second.png"
grep -v '^\[Tarvel/' "$log" | sed 's/^/tarvel: /' | tail -5
grep -i 'dbusmenu\|error\|warn' "$home/panel.log" | sed 's/^/panel: /' | tail -8 || true
