#!/usr/bin/env bash
# Tarvel on a real GNOME Shell with the AppIndicator extension, for looking at: the shell
# runs on X11 under Xvfb or as a headless Wayland compositor, in a fresh home folder with
# a session bus and a system bus of its own, Tarvel and the stand-in Qobuz app play, and a
# user's steps go through the shell's own pointer (a virtual input device), with the track
# item's menu opened once first so that the extension holds a copy of it:
#
#   [GNOME_THEME=dark] scripts/gnome-check.sh x11|wayland [OUTDIR]
#
# GNOME_SCREEN=1280x768 sets the screen's size (1280x800 unless given); GNOME_LONG_TITLES=1
# plays tracks with long classical titles, artists and albums instead of the short ones.
#
# For each step OUTDIR (build/screens/gnome-MODE unless given) gets NN-step.png, the whole
# screen, and NN-step.txt, what the extension drew as text: each indicator of the top bar
# with its place and label, then its menu, one entry a line ("[x] " ticked, "(off) "
# disabled, "{picture}" where it shows one, a submenu's entries indented). steps.txt says
# what each click did; shell.log is gnome-shell's own output. A small extension of this
# run's home turns on the shell's unsafe mode, so that org.gnome.Shell.Eval and the
# screenshot calls answer. Needs gnome-shell, gnome-shell-extension-appindicator, xvfb (for
# x11), playerctl, python3 and qt6-wayland; a look-tool, not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
[[ "$mode" == x11 || "$mode" == wayland ]] || { echo "usage: $0 x11|wayland [OUTDIR]" >&2; exit 2; }
out=${2:-$root/build/screens/gnome-$mode}
# The shell writes the pictures from a folder of its own, so a relative OUTDIR is made absolute.
out=$(realpath -m "$out")
appindicator=ubuntu-appindicators@ubuntu.com
probe=tarvel-probe@tarvel.app
[[ -d /usr/share/gnome-shell/extensions/$appindicator ]] ||
  { echo "needs gnome-shell-extension-appindicator" >&2; exit 2; }
shell_major=$(gnome-shell --version | sed -E 's/^[^0-9]*([0-9]+).*/\1/')
# GNOME 49 dropped the X11 session.
[[ "$mode" == wayland ]] || ((shell_major < 49)) ||
  { echo "GNOME Shell $shell_major runs on Wayland only" >&2; exit 2; }
# Ubuntu's session runs the shell in its own mode (its theme, the AppIndicator extension on).
shell_mode=()
[[ ! -f /usr/share/gnome-shell/modes/ubuntu.json ]] || shell_mode=(--mode=ubuntu)
[[ -x "$root/build/bin/tarvel" ]] || { echo "build Tarvel first (scripts/build.sh)" >&2; exit 2; }
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.txt

source "$root/scripts/standin-session.sh"
# The buses' services run in this home: it is named before they start.
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/.runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QOBUZ_STANDIN_TRACK_SECONDS=900 LIBGL_ALWAYS_SOFTWARE=1 XDG_CURRENT_DESKTOP=GNOME

# The buses: gnome-shell wants a system bus too (accounts, login sessions), which it
# can do without on a private one.
cat > "$home/system-bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$home/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
XML
extra_pids="$extra_pids $(dbus-daemon --config-file="$home/system-bus.conf" --fork --print-pid)"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$home/system-bus
export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/session-bus
extra_pids="$extra_pids $(dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid)"
start_standin_session
unset NO_AT_BRIDGE
screen=${GNOME_SCREEN:-1280x800}
if [[ -n "${GNOME_LONG_TITLES:-}" ]]; then
  sed -i -e "s/title: 'Song \([A-Za-z]*\)'/title: 'Symphony No. 9 in D minor, Op. 125 \"Choral\": IV. Presto – Allegro assai (\1)'/" \
    -e "s/artist: 'Band'/artist: 'Berliner Philharmoniker, Herbert von Karajan, Gundula Janowitz'/" \
    -e "s/album: 'Album'/album: 'Beethoven: The Nine Symphonies (Remastered 2014 Complete Edition)'/" \
    "$app/Contents/Resources/app/bundle.js"
  # The panel's label is cut before the track's name.
  track_has_song() { [[ "$(track_label)" == *Symphony* ]]; }
fi

mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions/$probe"
cat > "$XDG_DATA_HOME/gnome-shell/extensions/$probe/metadata.json" <<JSON
{ "uuid": "$probe", "name": "Tarvel probe", "shell-version": ["$shell_major"],
  "description": "Unsafe mode, a pointer and a text view of the indicators, for a test session" }
JSON
# GNOME 45 loads extensions as modules; the shell before it, through `imports`.
if ((shell_major >= 45)); then
  cat <<'JS'
import Clutter from 'gi://Clutter';
import GLib from 'gi://GLib';
import St from 'gi://St';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';
import {ensureActorVisibleInScrollView} from 'resource:///org/gnome/shell/misc/animationUtils.js';
JS
else
  cat <<'JS'
/* exported init enable disable */
const { Clutter, GLib, St } = imports.gi;
const Main = imports.ui.main;
const PopupMenu = imports.ui.popupMenu;
const { ensureActorVisibleInScrollView } = imports.misc.util;
JS
fi > "$XDG_DATA_HOME/gnome-shell/extensions/$probe/extension.js"
cat >> "$XDG_DATA_HOME/gnome-shell/extensions/$probe/extension.js" <<'JS'

function indicators() {
    return Main.panel._rightBox.get_children()
        .map(c => c.get_first_child())
        .filter(b => b && b._indicator);
}

function entries(menu) {
    const all = [];
    menu._getMenuItems().forEach(item => {
        all.push(item);
        if (item instanceof PopupMenu.PopupSubMenuMenuItem)
            entries(item.menu).forEach(i => all.push(i));
    });
    return all;
}

function centre(actor) {
    const [x, y] = actor.get_transformed_position();
    const [w, h] = actor.get_transformed_size();
    return [Math.round(x + w / 2), Math.round(y + h / 2)];
}

const probe = {
    pointer: null,
    // Clicks `count` times with `button` at x, y, as a user's pointer does.
    click(x, y, button, count) {
        let t = GLib.get_monotonic_time();
        this.pointer.notify_absolute_motion(t, x, y);
        for (let i = 0; i < count; i++) {
            this.pointer.notify_button(t += 60000, button, Clutter.ButtonState.PRESSED);
            this.pointer.notify_button(t += 30000, button, Clutter.ButtonState.RELEASED);
        }
        return 'clicked';
    },
    // "x,y" of the indicator `id`, or of its menu's entry `label`, scrolled into view.
    where(id, label) {
        const button = indicators().find(b => b._indicator.id === id);
        if (!button)
            return 'none';
        if (!label)
            return centre(button).join(',');
        const item = entries(button.menu).find(i => i.label && i.label.text === label);
        if (!item)
            return 'none';
        const view = item.get_parent() && item.get_parent().get_parent();
        if (view instanceof St.ScrollView)
            ensureActorVisibleInScrollView(view, item);
        return centre(item).join(',');
    },
    closeMenus() {
        Main.panel.menuManager.activeMenu?.close();
        return 'closed';
    },
    // The indicators and their menus as text.
    text() {
        const out = [];
        const describe = (menu, indent) => menu._getMenuItems().forEach(item => {
            if (!item.visible)
                return;
            const mark = { 1: '(o) ', 2: '[x] ' }[item._ornament] ?? '';
            const off = item.sensitive === false ? '(off) ' : '';
            const text = item instanceof PopupMenu.PopupSeparatorMenuItem ? '-'
                : item.label ? item.label.text : '?';
            const picture = item._icon && (item._icon.gicon || item._icon.icon_name)
                ? ' {picture}' : '';
            out.push(`${indent}${mark}${off}${text}${picture}`);
            if (item instanceof PopupMenu.PopupSubMenuMenuItem) {
                if (item.menu.isOpen) {
                    const [, shown] = item.menu.actor.get_transformed_size();
                    const [, whole] = item.menu.box.get_preferred_height(-1);
                    out.push(`${indent}  (open: ${Math.round(shown)} of ${Math.round(whole)} px shown)`);
                }
                describe(item.menu, `${indent}  `);
            }
        });
        for (const button of indicators()) {
            const label = button._label ? button._label.text : '';
            out.push(`== ${button._indicator.id} at ${centre(button).join(',')} ` +
                `shown=${button.visible} ready=${button._indicator.isReady} label="${label}" ` +
                `menu-open=${button.menu.isOpen}` + (button.menu.isOpen
                    ? ` menu=${button.menu.actor.get_transformed_size().map(Math.round).join('x')}`
                    + ` screen=${global.screen_width}x${global.screen_height}` : ''));
            describe(button.menu, '  ');
        }
        return out.join('\n');
    },
    hideOverview() {
        Main.overview.hide();
        return 'hidden';
    },
    // The windows on screen: Tarvel must show none of its own on Wayland.
    windows() {
        return global.get_window_actors().map(a => a.meta_window)
            .map(w => `${w.get_wm_class()} "${w.get_title()}"`).join('\n') || 'none';
    },
};

function enable() {
    global.context.unsafe_mode = true;
    // GNOME 48 reaches the seat through the stage's context only.
    const backend = global.stage.context?.get_backend?.() ?? Clutter.get_default_backend();
    probe.pointer = backend.get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
    global.tarvelProbe = probe;
}

function disable() {
    delete global.tarvelProbe;
}
JS
if ((shell_major >= 45)); then
  echo 'export default class { enable() { enable(); } disable() { disable(); } }'
else
  echo 'function init() {}'
fi >> "$XDG_DATA_HOME/gnome-shell/extensions/$probe/extension.js"
gsettings set org.gnome.shell enabled-extensions "['$appindicator', '$probe']"
# GNOME_THEME=dark: the dark style, as the Appearance settings set it.
[[ "${GNOME_THEME:-light}" == light ]] ||
  gsettings set org.gnome.desktop.interface color-scheme prefer-dark

if [[ "$mode" == x11 ]]; then
  # RANDR with a real screen size: the shell lays out its monitors from it.
  exec 3< <(Xvfb -displayfd 1 -screen 0 ${screen}x24 +extension RANDR +extension GLX \
    -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
  read -r _ xvfb_pid <&3
  read -r display <&3 || fail "Xvfb did not start"
  export DISPLAY=:$display XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  gnome-shell --x11 --replace "${shell_mode[@]}" >"$home/shell.log" 2>&1 &
else
  export XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-0
  unset DISPLAY
  gnome-shell --wayland --headless --virtual-monitor "$screen" --no-x11 "${shell_mode[@]}" \
    >"$home/shell.log" 2>&1 &
fi
extra_pids="$! $extra_pids"

eval_js() {
  dbus-send --session --print-reply=literal --dest=org.gnome.Shell /org/gnome/Shell \
    org.gnome.Shell.Eval string:"$1" 2>/dev/null | python3 -c '
import json, sys
ok, _, value = sys.stdin.read().strip().partition("\n")
value = value.strip()
try:
    value = json.loads(value)
except ValueError:
    pass
print(value if ok.strip() in ("true", "boolean true") else "")'
}
watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q 'boolean true'
}
probe_up() { [[ "$(eval_js 'typeof global.tarvelProbe')" == object ]]; }
wait_for 30 probe_up || { tail -20 "$home/shell.log" >&2; fail "gnome-shell or the probe did not start"; }
wait_for 20 watcher_up || fail "the AppIndicator extension started no tray"
eval_js 'global.tarvelProbe.hideOverview()' >/dev/null
# The extension of GNOME 49 and later looks for items already on the bus a little after it
# starts, in a helper process, and takes those that registered meanwhile for new ones: a
# second, hidden copy of the item. A session's apps start later than that.
scan_done() { ! pgrep -f 'tools/busAnalyzer.js' >/dev/null; }
if [[ -f /usr/share/gnome-shell/extensions/$appindicator/tools/busAnalyzer.js ]]; then
  sleep 3
  wait_for 20 scan_done || echo "the extension's look for items on the bus did not end" >&2
fi
sleep 1

steps=$out/steps.txt
: > "$steps"
number=0
note() { echo "$*" | tee -a "$steps"; }
# Saves the screen and the drawn indicators as NN-NAME.
look() {
  local name
  name=$(printf '%02d-%s' "$number" "$1")
  number=$((number + 1))
  dbus-send --session --print-reply=literal --dest=org.gnome.Shell /org/gnome/Shell/Screenshot \
    org.gnome.Shell.Screenshot.Screenshot boolean:false boolean:false \
    string:"$out/$name.png" >/dev/null
  eval_js 'global.tarvelProbe.text()' > "$out/$name.txt"
  # The track lines, the play/pause entry and what is ticked or off.
  note "-- $name: $(sed -n '/^== Tarvel.track/,$p' "$out/$name.txt" | sed -n '2,3p' | xargs echo)" \
    "| $(sed -n '/^== Tarvel.track/,$p' "$out/$name.txt" |
      grep -E '^ *(Play|Pause) |\[x\]|\(off\) Accent' | xargs echo)"
}
click() { eval_js "global.tarvelProbe.click($1, ${2:-1}, ${3:-1})" >/dev/null; sleep 1.2; }
where() { eval_js "global.tarvelProbe.where('$1', '${2:-}')"; }
close_menus() { eval_js 'global.tarvelProbe.closeMenus()' >/dev/null; sleep 0.5; }
# Opens the track item's menu (and a submenu, the accents unless named, scrolled to the
# entry `$2`), looks, and closes it.
look_at_menu() {
  click "$(where Tarvel.track)"
  [[ -z "${2:-}" ]] || { click "$(where Tarvel.track "${3:-Accent Colour}")"; where Tarvel.track "$2" >/dev/null; sleep 0.5; }
  look "$1"
  close_menus
}
# Picks the entry `label` of the track item's menu, opening the submenu `sub` first when given.
pick() {
  click "$(where Tarvel.track)"
  local sub
  sub=$(where Tarvel.track "${2:-}")
  [[ -z "${2:-}" || "$sub" == none ]] || click "$sub"
  local at
  at=$(where Tarvel.track "$1")
  [[ "$at" != none ]] || { note "no entry \"$1\""; close_menus; return; }
  sleep 0.5
  click "$(where Tarvel.track "$1")"
  close_menus
}
status() { playerctl -p tarvel status 2>/dev/null || echo none; }

track_drawn() { eval_js 'global.tarvelProbe.text()' | grep -q '^== Tarvel.track'; }
# The track item registers before Qobuz plays: its menu is read, and so held, at once.
start_tarvel_only() {
  "$root/build/bin/tarvel" 2>"$log" &
  tarvel_pid=$!
  wait_for 10 grep -q 'tarvel-loader' "$page" || fail "Tarvel did not patch the stand-in"
  wait_for 10 track_drawn || {
    cp "$home/shell.log" "$out/shell.log"
    grep -i -E 'appindicator|StatusNotifier' "$home/shell.log" >&2
    fail "no Tarvel item in the top bar (the shell's output: $out/shell.log)"
  }
}
start_tarvel_only
look_at_menu before-qobuz

"$app/Contents/MacOS/Qobuz" >/dev/null 2>&1 &
qobuz_pid=$!
track_item="org.kde.StatusNotifierItem-$tarvel_pid-2"
wait_for 15 track_has_song || fail "no track on the tray item"
sleep 2
look_at_menu playing
pick "Next Track"
look_at_menu next-track

play=$(where Tarvel.playPause)
note "play/pause item at $play, playback: $(status)"
play_menu() { eval_js 'global.tarvelProbe.text()' | grep -o -m1 '^== Tarvel.playPause.*menu-open=[a-z]*' | sed 's/.*menu-open=//'; }
for n in 1 2 3; do
  click "$play"
  note "one click on the play/pause item ($n): $(status), its menu open: $(play_menu)"
done
click "$play" 1 2
note "a double click on it: $(status)"
click "$play" 2 1
note "a middle click on it: $(status)"
click "$(where Tarvel.track)" 2 1
note "a middle click on the track item: $(status)"
look_at_menu after-clicks

pick "Open Fullscreen Player on Play" Settings
look_at_menu fullscreen-on
pick "Open Fullscreen Player on Play" Settings
pick Red "Accent Colour"
look_at_menu accent-red Red
pick Orange "Accent Colour"
look_at_menu accent-orange Orange
pick "Use Custom Theme" Settings
look_at_menu theme-off
pick "Use Custom Theme" Settings
look_at_menu theme-on
look_at_menu settings "Uninstall Tarvel…" Settings
look_at_menu qobuz "Remove Patch from Qobuz" Qobuz

click "$(where Tarvel.track)" 1 2
sleep 1
look double-click-track
note "windows after a double click on the track item: $(eval_js 'global.tarvelProbe.windows()' | xargs echo)"
close_menus
click 640,500 # a click elsewhere closes Tarvel's own menu (X11)

kill -TERM "$qobuz_pid" && wait "$qobuz_pid" 2>/dev/null || true
qobuz_pid=""
sleep 3
look_at_menu qobuz-quit

cp "$home/shell.log" "$out/shell.log"
cp "$log" "$out/tarvel.log"
note "gnome-shell's lines about indicators:"
grep -i -E 'appindicator|StatusNotifier|dbusmenu|tarvel' "$home/shell.log" | sed 's/^/  /' | tail -20 |
  tee -a "$steps" || true
echo "Wrote $out"
