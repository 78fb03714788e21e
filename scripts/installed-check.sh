#!/usr/bin/env bash
# Runs the installed Tarvel (/usr/bin/tarvel, from the package) as a user would: XFCE's panel
# on a screen of its own (Xvfb) and a session bus of its own, in a fresh home folder, with the
# stand-in Qobuz app in ~/Applications. Passes when Tarvel has patched the stand-in, both of
# its items are in the panel's tray and the desktop's media controls see the track.
#
#   scripts/installed-check.sh [QOBUZ.APP]     (a laid-out stand-in bundle; ./Qobuz.app)
#
# Needs the package installed, and xvfb, dbus-x11, xfce4-panel, nodejs and playerctl.
# release-check.sh runs it in a clean root of each release.
set -euo pipefail
bundle=$(realpath "${1:-Qobuz.app}")
[[ -x "$bundle/Contents/MacOS/Qobuz" ]] || { echo "installed-check: no stand-in bundle at $bundle" >&2; exit 2; }
if [[ -z "${TARVEL_CHECK_BUS:-}" ]]; then
  export TARVEL_CHECK_BUS=1
  exec dbus-run-session -- "$0" "$bundle"
fi

home=$(mktemp -d /tmp/tarvel-installed-XXXXXX)
pids=""
xvfb_pid=""
cleanup() {
  for pid in $pids $xvfb_pid; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
log=$home/tarvel.log
fail() {
  echo "installed-check: $*" >&2
  for f in "$log" "$home/panel.log"; do [[ -s "$f" ]] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}
# Polls the command ten times a second for up to $1 seconds.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/.runtime
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$home/Applications" && chmod 700 "$XDG_RUNTIME_DIR"
export GIO_USE_VFS=local GVFS_DISABLE_FUSE=1 NO_AT_BRIDGE=1
cp -a "$bundle" "$home/Applications/Qobuz.app"
page=$home/Applications/Qobuz.app/Contents/Resources/app/app.html

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
read -r display <&3 || fail "Xvfb did not start"
export DISPLAY=:$display
unset WAYLAND_DISPLAY
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME \
  XDG_RUNTIME_DIR DISPLAY GIO_USE_VFS GVFS_DISABLE_FUSE NO_AT_BRIDGE 2>/dev/null

# XFCE's panel with a tray, set up ahead so that it asks nothing on its first start.
conf=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$conf"
cat > "$conf/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
xfce4-panel --disable-wm-check >"$home/panel.log" 2>&1 &
pids="$! $pids"

watcher_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p'
}
watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'
}
wait_for 30 watcher_up || fail "the panel's tray did not start"

printf '{"didShowWelcome": true, "launchAtLoginDefaultApplied": true}\n' \
  > "$XDG_CONFIG_HOME/app.tarvel.Tarvel.json"
/usr/bin/tarvel 2>"$log" &
tarvel_pid=$!
pids="$tarvel_pid $pids"
wait_for 20 grep -q 'tarvel-loader' "$page" || fail "Tarvel did not patch the stand-in"
"$home/Applications/Qobuz.app/Contents/MacOS/Qobuz" >"$home/qobuz.log" 2>&1 &
pids="$! $pids"
wait_for 30 grep -q '^\[Tarvel\] Connected to Qobuz' "$log" || fail "Tarvel did not connect to the stand-in"

both_items() {
  local items; items=$(watcher_items)
  [[ "$items" == *"StatusNotifierItem-$tarvel_pid-1"* && "$items" == *"StatusNotifierItem-$tarvel_pid-2"* ]]
}
wait_for 30 both_items || fail "Tarvel's items are not in the tray (the tray has: $(watcher_items | tr '\n' ' '))"
title() { playerctl -p tarvel metadata title 2>/dev/null; }
wait_for 30 title >/dev/null || fail "the desktop's media controls do not see the track"
echo "installed-check: $(/usr/bin/tarvel --version) in the tray of xfce4-panel $(xfce4-panel --version | head -1 | awk '{print $2}'):"
watcher_items | grep "StatusNotifierItem-$tarvel_pid" | sed 's/^/  tray item /'
echo "  playing: $(playerctl -p tarvel metadata artist) - $(title) ($(playerctl -p tarvel status))"
