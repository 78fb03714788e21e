#!/usr/bin/env bash
# A picture of Tarvel's open menu with a track playing in the stand-in Qobuz app, written
# to build/screens/menu.png. Runs everything on a screen and a session bus of its own
# (Xvfb, dbus-run-session) in a fresh home folder: Tarvel patches the stand-in, the
# stand-in plays, and a click on the track item (Activate over D-Bus, as a tray sends it)
# opens the menu.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screens/menu.png}

source "$root/scripts/standin-session.sh"
rerun_on_own_bus "$out"
start_screen
start_standin_session
# MENU_SCHEME=dark or light sets the desktop's colour scheme where the desktop portal reads
# it (GNOME's setting, through xdg-desktop-portal-gtk), as a desktop's settings panel does,
# and starts the portal.
if [[ -n "${MENU_SCHEME:-}" ]]; then
  export GSETTINGS_BACKEND=dconf
  gsettings set org.gnome.desktop.interface color-scheme "prefer-$MENU_SCHEME"
  # Started as a desktop session starts it; Tarvel only reads it.
  /usr/libexec/xdg-desktop-portal >"$home/portal.log" 2>&1 &
  extra_pids="$extra_pids $!"
  wait_for 10 dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 \
    || fail "the desktop portal did not start"
fi
start_tarvel
echo "Track item label: $(track_label)"

# Where a tray at the top of the screen would report the click.
dbus-send --session --print-reply --dest="$track_item" /StatusNotifierItem \
  org.kde.StatusNotifierItem.Activate int32:900 int32:28 >/dev/null
sleep 1
mkdir -p "$(dirname "$out")"
# The menu with a margin of the desktop around it.
import -window root -crop 420x480+860+0 +repage "$out"
echo "Wrote $out"
