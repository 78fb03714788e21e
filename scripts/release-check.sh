#!/usr/bin/env bash
# Builds, tests and packages Tarvel as a new user would on each release, in a clean root of
# it, then installs that package in a second clean root and runs it with a real panel.
#
#   scripts/release-check.sh [--tests-only] [RELEASE...]
#                                   (bookworm trixie noble resolute; all four if none)
#
# Per release, in a fresh root made by mmdebstrap from the host's mirror: a clone of this
# checkout's last commit, scripts/install-deps.sh, the tests (CI=true scripts/test.sh:
# sanitizers and fuzzing too), the demo (scripts/run.sh --seconds 8), the package (the
# README's command), that release's lintian;
# then in a second fresh root `apt install ./tarvel_*.deb` and scripts/installed-check.sh
# (the installed program, the stand-in Qobuz app, a panel under Xvfb). Prints one line per
# release with its times; the packages land in $TARVEL_RELEASE_DIR/debs. --tests-only stops
# each release after its tests (CI runs it so).
#
# Needs root and mmdebstrap. Each root is worked in inside a mount and PID namespace of its
# own, so whatever runs there ends, and whatever is mounted there goes, when the step does.
# Downloaded packages are kept in $TARVEL_RELEASE_DIR/cache for the next run.
#   TARVEL_RELEASE_DIR  where roots, caches, logs and packages go (/srv/release)
#   TARVEL_MIRROR       the mirror's host (deb.debian.org; Ubuntu under /ubuntu)
#   TARVEL_CHECK_TESTS  what to run for the tests (CI=true ./scripts/test.sh)
#   TARVEL_CPUS         a CPU list for taskset, to bound what each root uses
#   KEEP_ROOTS=1        leaves the roots in place for a look afterwards
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
work=${TARVEL_RELEASE_DIR:-/srv/release}
mirror=${TARVEL_MIRROR:-http://deb.debian.org}
tests=${TARVEL_CHECK_TESTS:-CI=true ./scripts/test.sh}
tests_only=false
if [[ "${1:-}" == --tests-only ]]; then
  tests_only=true
  shift
fi
releases=("$@")
((${#releases[@]})) || releases=(bookworm trixie noble resolute)

[[ $(id -u) -eq 0 ]] || { echo "release-check: needs root (mmdebstrap, chroot)" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "release-check: needs mmdebstrap" >&2; exit 2; }

# The sources of each release: "vendor suite components".
release_sources() {
  case $1 in
    bookworm|trixie)
      echo "deb $mirror/debian $1 main"
      echo "deb $mirror/debian $1-updates main"
      echo "deb $mirror/debian-security $1-security main" ;;
    noble|resolute)
      local s
      for s in "$1" "$1-updates" "$1-security"; do echo "deb $mirror/ubuntu $s main universe"; done ;;
    *) echo "release-check: unknown release '$1' (bookworm, trixie, noble, resolute)" >&2; return 2 ;;
  esac
}
for rel in "${releases[@]}"; do release_sources "$rel" >/dev/null; done

mkdir -p "$work/cache" "$work/keys" "$work/logs" "$work/debs" "$work/roots"
run_dir=$(mktemp -d "$work/roots/run-XXXXXX")
step_pid=""
cleanup() {
  # Only the step this run started; its namespace takes its processes and mounts along.
  [[ -n "$step_pid" ]] && kill -TERM "$step_pid" 2>/dev/null && wait "$step_pid" 2>/dev/null
  if [[ -z "${KEEP_ROOTS:-}" ]]; then
    rm -rf --one-file-system "$run_dir"
  else
    echo "roots kept in $run_dir"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Ubuntu's archive key, from Debian 13's package of it, fetched once with a throwaway apt state.
ubuntu_key() {
  local key=$work/keys/ubuntu-archive-keyring.gpg
  [[ -s "$key" ]] && return 0
  local t; t=$(mktemp -d)
  mkdir -p "$t/lists/partial" "$t/archives/partial"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror/debian trixie main" > "$t/sources.list"
  touch "$t/status"
  local opts=(-qq -o Dir::Etc::SourceList="$t/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$t/lists" -o Dir::State::Status="$t/status" -o Dir::Cache="$t"
    -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update
  (cd "$t" && apt-get "${opts[@]}" download ubuntu-keyring)
  dpkg-deb -x "$t"/ubuntu-keyring_*.deb "$t/x"
  cp "$t/x/usr/share/keyrings/ubuntu-archive-keyring.gpg" "$key"
  rm -rf "$t"
}

# make_root RELEASE DIR [PACKAGE,...]: a minimal root of RELEASE with apt, with the host's
# added certificate authorities, reusing and refilling the release's package cache.
make_root() {
  local rel=$1 dir=$2 include=ca-certificates${3:+,$3} cache=$work/cache/$1
  local args=(--variant=apt --include="$include" --skip=download/empty --skip=cleanup/apt/lists)
  mkdir -p "$cache"
  case $rel in
    noble|resolute)
      ubuntu_key
      args+=(--keyring="$work/keys" --include=ubuntu-keyring
        --customize-hook="cp '$work/keys/ubuntu-archive-keyring.gpg' \"\$1/etc/apt/trusted.gpg.d/\"") ;;
  esac
  local sources=(); mapfile -t sources < <(release_sources "$rel")
  mmdebstrap --quiet "${args[@]}" \
    --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && cp -al '$cache/.' \"\$1/var/cache/apt/archives/\"" \
    --customize-hook="mkdir -p \"\$1/usr/local/share/ca-certificates\" && cp /usr/local/share/ca-certificates/*.crt \"\$1/usr/local/share/ca-certificates/\" 2>/dev/null || true" \
    --customize-hook="chroot \"\$1\" update-ca-certificates >/dev/null" \
    "$rel" "$dir" "${sources[@]}"
}

# Keeps what apt fetched in a root for the next run.
save_cache() {
  local rel=$1 dir=$2
  find "$dir/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -aln {} "$work/cache/$rel/" \;
}

# in_root DIR LOG COMMAND: runs COMMAND (bash) as root in DIR, in a mount and PID namespace of
# its own, with /proc, /sys and /dev, the host's resolver and a plain environment.
in_root() {
  local dir=$1 log=$2 cmd=$3 cpus=()
  [[ -n "${TARVEL_CPUS:-}" ]] && cpus=(taskset -c "$TARVEL_CPUS")
  # Ubuntu's is a link into systemd-resolved's folder, which a root has no use for.
  rm -f "$dir/etc/resolv.conf"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  "${cpus[@]}" unshare --mount --propagation private --pid --fork --kill-child -- bash -c '
    set -e
    r=$1
    # The root a mount point of its own, as / is on a real system (unshare -m wants one).
    mount --bind "$r" "$r"
    mount -t proc proc "$r/proc"
    mount -t sysfs sys "$r/sys"
    mount --rbind /dev "$r/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm"
    mount -t tmpfs -o mode=755 tmpfs "$r/run"
    exec chroot "$r" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      JOBS="${JOBS:-4}" bash -c "$2" </dev/null' _ "$dir" "$cmd" >>"$log" 2>&1 &
  step_pid=$!
  local rc=0
  wait "$step_pid" || rc=$?
  step_pid=""
  return "$rc"
}

# elapsed SECONDS: m:ss.
elapsed() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

results=()
failed=0
check_release() {
  local rel=$1 log=$work/logs/$1.log build=$run_dir/$1-build run=$run_dir/$1-run
  local t0 t start
  : >"$log"
  local -A times=()
  start=$SECONDS
  step() { # step NAME COMMAND...: times NAME, and stops the release at its failure.
    local name=$1; shift
    t0=$SECONDS
    echo "== $rel: $name" >>"$log"
    if ! "$@"; then
      times[$name]=$(elapsed $((SECONDS - t0)))
      echo "$rel: FAILED at $name after $(elapsed $((SECONDS - start))) (log: $log)"
      tail -30 "$log" | sed 's/^/    /'
      return 1
    fi
    times[$name]=$(elapsed $((SECONDS - t0)))
  }
  step root make_root "$rel" "$build" git >>"$log" 2>&1 || return 1
  git clone -q --no-hardlinks "$repo" "$build/root/tarvel"
  step deps in_root "$build" "$log" 'cd /root/tarvel && ./scripts/install-deps.sh' || { save_cache "$rel" "$build"; return 1; }
  save_cache "$rel" "$build"
  step tests in_root "$build" "$log" "cd /root/tarvel && $tests" || return 1
  if $tests_only; then
    results+=("$(printf '%-9s passed in %s: root %s, deps %s, tests %s' "$rel" \
      "$(elapsed $((SECONDS - start)))" "${times[root]}" "${times[deps]}" "${times[tests]}")")
    return 0
  fi
  # The README's first command, as a newcomer runs it.
  step demo in_root "$build" "$log" 'cd /root/tarvel && { ./scripts/run.sh --seconds 8 >/tmp/demo.out 2>&1; rc=$?; }
    cat /tmp/demo.out; ((rc == 0)) && grep -q "^Tarvel connected to the stand-in" /tmp/demo.out &&
    grep -qx Playing /tmp/demo.out' || return 1
  step package in_root "$build" "$log" 'cd /root/tarvel && ./scripts/build.sh && (cd build && cpack -G DEB)' || return 1
  step lintian in_root "$build" "$log" 'apt-get install -y -qq --no-install-recommends lintian >/dev/null &&
    cd /root/tarvel/build && ls tarvel_*.deb && lintian --fail-on error,warning tarvel_*.deb' || { save_cache "$rel" "$build"; return 1; }
  save_cache "$rel" "$build"
  local deb; deb=$(cd "$build/root/tarvel/build" && ls tarvel_*.deb)
  cp "$build/root/tarvel/build/$deb" "$work/debs/"

  # The second root: only the package, the stand-in Qobuz app and a desktop's panel.
  step root2 make_root "$rel" "$run" >>"$log" 2>&1 || return 1
  mkdir -p "$run/root/check"
  cp "$build/root/tarvel/build/$deb" "$run/root/check/"
  cp "$here/installed-check.sh" "$run/root/check/"
  cp -a "$build/root/tarvel/build/standin/Qobuz.app" "$run/root/check/"
  rm -rf "$build"
  step install in_root "$run" "$log" "cd /root/check && apt-get install -y -qq ./$deb >/dev/null &&
    apt-get install -y -qq --no-install-recommends xvfb xauth dbus dbus-x11 xfce4-panel nodejs playerctl >/dev/null" \
    || { save_cache "$rel" "$run"; return 1; }
  save_cache "$rel" "$run"
  step run in_root "$run" "$log" 'cd /root/check && ./installed-check.sh' || return 1
  rm -rf "$run"
  results+=("$(printf '%-9s passed in %s: root %s, deps %s, tests %s, demo %s, package %s, lintian %s, second root %s, install %s, run %s  %s' \
    "$rel" "$(elapsed $((SECONDS - start)))" "${times[root]}" "${times[deps]}" "${times[tests]}" \
    "${times[demo]}" "${times[package]}" "${times[lintian]}" "${times[root2]}" "${times[install]}" "${times[run]}" "$deb")")
}

for rel in "${releases[@]}"; do
  echo "== $rel (log: $work/logs/$rel.log)"
  if ! check_release "$rel"; then
    failed=1
    results+=("$(printf '%-9s FAILED (see %s)' "$rel" "$work/logs/$rel.log")")
  fi
done
printf '%s\n' "${results[@]}"
exit "$failed"
