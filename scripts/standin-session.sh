# Sourced by the screenshot scripts: a fresh home folder, a screen of its own (Xvfb), Tarvel
# patching the stand-in Qobuz app and the stand-in playing. Needs `root` set, and runs on
# the session bus it is given (the scripts re-run themselves under dbus-run-session).
#
# After `start_standin_session`: $home, $log, $tarvel_pid, $DISPLAY, and `track_item`, the
# bus name of Tarvel's track item.

build_for_screenshots() {
  # Only what the pictures need, into the usual build folder.
  if [[ ! -f "$root/build/build.ninja" ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DTARVEL_WERROR=ON >/dev/null
  fi
  cmake --build "$root/build" -j "${TARVEL_JOBS:-6}" --target tarvel qobuz_standin >/dev/null
}

# Builds, then runs the calling script again, with `args`, on a session bus of its own;
# returns at once in the run that already has one.
rerun_on_own_bus() {
  [[ -z "${TARVEL_SCREENSHOT_BUS:-}" ]] || return 0
  build_for_screenshots
  trap - EXIT
  rm -rf "$home"
  export TARVEL_SCREENSHOT_BUS=1
  exec dbus-run-session -- "$0" "$@"
}

home=$(mktemp -d /tmp/tarvel-screenshot-XXXXXX)
app=$home/Applications/Qobuz.app
log=$home/tarvel.log
page="$app/Contents/Resources/app/app.html"
xvfb_pid="" tarvel_pid="" qobuz_pid="" extra_pids=""

cleanup() {
  for pid in $qobuz_pid $tarvel_pid $extra_pids $xvfb_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "$(basename "$0"): $*" >&2; [[ -f "$log" ]] && tail -20 "$log" >&2; exit 1; }

# Polls `condition` (a command) ten times a second for up to `seconds`.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

start_screen() {
  local size=${1:-1280x800}
  exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
  read -r _ xvfb_pid <&3
  read -r display <&3 || fail "Xvfb did not start"
  export DISPLAY=:$display QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  # A plain desktop background rather than X's black.
  convert -size "$size" gradient:'#dfe6ee-#b9c6d3' "$home/ground.png"
  display -window root "$home/ground.png" 2>/dev/null || true
}

start_standin_session() {
  "$root/standin/make-bundle.sh" "$app" "$root/build/bin/qobuz-standin" >/dev/null
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
    XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/.runtime
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
  # Services the bus starts on demand (a panel's settings daemon) live in this home too;
  # GIO's virtual file systems would mount themselves inside it.
  export GIO_USE_VFS=local GVFS_DISABLE_FUSE=1 NO_AT_BRIDGE=1
  dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME \
    XDG_RUNTIME_DIR DISPLAY GIO_USE_VFS GVFS_DISABLE_FUSE NO_AT_BRIDGE 2>/dev/null
  # Past the welcome (an open alert keeps the menu shut), with an accent chosen.
  printf '{"didShowWelcome": true, "launchAtLoginDefaultApplied": true, "accent": "#FF3B30"}\n' \
    > "$XDG_CONFIG_HOME/app.tarvel.Tarvel.json"
}

start_tarvel() {
  "$root/build/bin/tarvel" 2>"$log" &
  tarvel_pid=$!
  wait_for 10 grep -q 'tarvel-loader' "$page" || fail "Tarvel did not patch the stand-in"
  "$app/Contents/MacOS/Qobuz" >/dev/null 2>&1 &
  qobuz_pid=$!
  wait_for 10 grep -q '^\[Tarvel\] Connected to Qobuz' "$log" \
    || fail "Tarvel did not connect to the stand-in"
  # The track item is the second status item Tarvel made.
  track_item="org.kde.StatusNotifierItem-$tarvel_pid-2"
  wait_for 10 track_has_song || fail "no track on the tray item"
  sleep 1 # the cover download
}

track_label() {
  dbus-send --session --print-reply --dest="$track_item" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:XAyatanaLabel \
    2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p'
}
track_has_song() { [[ "$(track_label)" == *"Song"* ]]; }

# For the pictures of a session's steps.

# The exported menu's entries as "id<TAB>label", read as a panel reads them.
menu_entries() {
  gdbus call --session --dest "$track_item" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' | python3 -c '
import re, sys
for m in re.finditer(r"\((\d+), \{[^{}]*?.label.: <.((?:[^\x27\\]|\\.)*).>", sys.stdin.read()):
    print(m.group(1) + "\t" + m.group(2))'
}
# Clicks the exported entry labelled $1 as a panel does when it is chosen.
menu_click() {
  local id
  id=$(menu_entries | awk -F'\t' -v l="$1" '$2 == l { print $1; exit }')
  [[ -n "$id" ]] || { echo "no exported entry \"$1\""; return; }
  gdbus call --session --dest "$track_item" --object-path /MenuBar \
    --method com.canonical.dbusmenu.Event "$id" clicked '<int32 0>' 0 >/dev/null
}
player() { playerctl -p tarvel "$@" 2>/dev/null; }
state() { echo "$(player status) \"$(player metadata title)\""; }

# The WCAG contrast of the picture at x $1 in tray picture $2 (a bar $bar high) against
# what it sits on (the commonest colour above and below it, on the bar's edges): the
# pixel of the item that stands out most (its rim on a light panel, its face on a dark one).
contrast_at() {
  { convert "$2" -crop "22x1+$(($1 - 11))+0" +repage -depth 8 txt:- | sed 's/^/edge /'
    convert "$2" -crop "22x1+$(($1 - 11))+$((bar - 1))" +repage -depth 8 txt:- | sed 's/^/edge /'
    convert "$2" -crop "22x$((bar - 4))+$(($1 - 11))+2" +repage -depth 8 txt:-; } | python3 -c '
import re, sys
from collections import Counter
def lum(c):
    c = [v / 255 for v in c]
    c = [v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4 for v in c]
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]
edge, item = Counter(), []
for line in sys.stdin:
    m = re.match(r"(edge )?\d+,\d+: \((\d+),(\d+),(\d+)", line)
    if m:
        c = tuple(int(v) for v in m.groups()[1:4])
        if m.group(1): edge[c] += 1
        else: item.append(c)
ground = edge.most_common(1)[0][0]
g = lum(ground)
ratio = lambda c: (max(lum(c), g) + 0.05) / (min(lum(c), g) + 0.05)
best = max(item, key=ratio)
print("%.1f:1 (%s on %s)" % (ratio(best), best, ground))'
}

# Where a grey picture (light or dark, unlike the panel) is in tray picture $1: the one
# nearest to tray x $2 (the play/pause item beside the track item; the note once nothing
# plays).
find_grey_x() {
  convert "$1" -crop "360x1+0+$((bar / 2))" +repage -depth 8 txt:- |
    awk -F'[ ,:()]+' -v t="$2" '
      NR == 2 { ground = $3 + $4 + $5 }
      NR > 1 { s = $3 + $4 + $5; g = s - ground; if (g < 0) g = -g; c = $5 - $3; if (c < 0) c = -c
        if (g > 240 && c < 40) {
          d = $1 - t; if (d < 0) d = -d
          if (!best || d < bestd) { best = $1; bestd = d }
          xs[$1] = 1 } }
      function near(x, step,  i) { for (i = 1; i <= 6; i++) if (xs[x + i * step]) return 1; return 0 }
      END {
        lo = best; while (near(lo, -1)) lo--
        hi = best; while (near(hi, 1)) hi++
        print int((lo + hi) / 2) }'
}
