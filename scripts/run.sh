#!/usr/bin/env bash
# Tarvel's main job on a machine without Qobuz: builds Tarvel and the stand-in Qobuz app, puts
# the stand-in in ~/Applications of a fresh home folder, starts Tarvel there, and once Tarvel
# has patched the stand-in's app.html, starts the stand-in, whose window then loads Tarvel's
# loader through the tag and opens its socket in the support folder's sockets directory.
# Runs until Ctrl-C, or for --seconds N, after which it shows what the desktop sees through
# playerctl. Without a session bus, Tarvel and the stand-in share a private one
# (dbus-run-session), so that the media keys and Now Playing can be seen all the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=""
[[ "${1:-}" == "--seconds" ]] && seconds=$2

has_bus() {
  [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] &&
    dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
      /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}
# The demo's home has a runtime folder of its own, so the desktop's bus is named outright.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]]; then
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
fi
if ! has_bus; then
  [[ -z "${TARVEL_DEMO_PRIVATE_BUS:-}" ]] || { echo "dbus-run-session gave no bus" >&2; exit 1; }
  echo "No session bus: running the demo on a private one (dbus-run-session)"
  TARVEL_DEMO_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

"$root/scripts/build.sh" "$root/build"

home=${TARVEL_DEMO_HOME:-$(mktemp -d /tmp/tarvel-demo-XXXXXX)}
app=$home/Applications/Qobuz.app
"$root/standin/make-bundle.sh" "$app" "$root/build/bin/qobuz-standin"
echo "Demo home: $home"
echo "Stand-in Qobuz app: $app"

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/.runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
support="$home/Library/Application Support/Tarvel"
page="$app/Contents/Resources/app/app.html"

tarvel_pid=""
qobuz_pid=""
stop() {
  [[ -n "$qobuz_pid" ]] && kill -TERM "$qobuz_pid" 2>/dev/null && wait "$qobuz_pid" 2>/dev/null || true
  [[ -n "$tarvel_pid" ]] && kill -TERM "$tarvel_pid" 2>/dev/null && wait "$tarvel_pid" 2>/dev/null || true
  qobuz_pid="" tarvel_pid=""
}
trap stop EXIT
trap 'exit 130' INT TERM

log=$home/tarvel.log
"$root/build/bin/tarvel" 2> >(tee -a "$log" >&2) &
tarvel_pid=$!

# Tarvel patches every install as it starts; the stand-in is opened once the tag is in.
for _ in $(seq 200); do
  grep -q 'tarvel-loader' "$page" 2>/dev/null && break
  kill -0 "$tarvel_pid" 2>/dev/null || { echo "Tarvel exited before patching the stand-in" >&2; exit 1; }
  sleep 0.1
done
grep -q 'tarvel-loader' "$page" || { echo "Tarvel did not patch $page" >&2; exit 1; }
echo "Tarvel patched $page"
if [[ ! -f "$support/loader.js" ]]; then
  # Until Tarvel installs its support files itself, the demo puts the loader in place.
  echo "Tarvel installed no loader.js; copying resources/loader.js to $support"
  mkdir -p "$support"
  cp "$root/resources/loader.js" "$support/loader.js"
fi

"$app/Contents/MacOS/Qobuz" &
qobuz_pid=$!
socket="$support/sockets/Qobuz.sock"
for _ in $(seq 100); do
  [[ -S "$socket" ]] && break
  kill -0 "$qobuz_pid" 2>/dev/null || { echo "The stand-in Qobuz app exited early" >&2; exit 1; }
  sleep 0.1
done
[[ -S "$socket" ]] || { echo "No loader socket appeared at $socket" >&2; exit 1; }
echo "The stand-in's loader is listening on $socket"

if [[ -n "$seconds" ]]; then
  # Tarvel looks for new sockets every two seconds; the loader hands its buffered log lines to
  # the first client, which should be Tarvel.
  for _ in $(seq 40); do
    grep -q '^\[Tarvel\] Connected to Qobuz' "$log" && break
    sleep 0.1
  done
  if grep -q '^\[Tarvel\] Connected to Qobuz' "$log"; then
    echo "Tarvel connected to the stand-in's loader"
  else
    echo "Tarvel did not connect to the loader's socket (no bridge in this build?)"
  fi
  # What the loader tells a client: the first now-playing line.
  node -e '
    const c = require("net").connect(process.argv[1]);
    let text = "";
    c.setEncoding("utf8");
    c.on("data", (d) => {
      text += d;
      for (const line of text.split("\n")) {
        if (line.includes("\"nowPlaying\"") && line.includes("\"title\":\"S")) {
          console.log("The loader reports: " + line);
          process.exit(0);
        }
      }
    });
    setTimeout(() => { console.log("The loader reported no track"); process.exit(1); }, 5000);
  ' "$socket"
  sleep "$seconds"
  grep -q '^\[Tarvel/Qobuz\] ' "$log" && echo "The loader's log lines reached Tarvel's log:" && grep '^\[Tarvel/Qobuz\] ' "$log"
  echo "playerctl -p tarvel metadata:"
  playerctl -p tarvel metadata || true
  echo "playerctl -p tarvel status:"
  playerctl -p tarvel status || true
  echo "app.html now reads:"
  grep -n "tarvel-loader" "$page" || true
  echo "Sockets:"
  ls -l "$support/sockets"
  stop
else
  wait "$tarvel_pid"
fi
