#!/usr/bin/env bash
# Lays out the stand-in Qobuz app bundle at $1 (a path ending in .app), with the layout and
# the page of a real Qobuz release:
#   Contents/Info.plist
#   Contents/MacOS/<name>                  the launcher ($2, default build/bin/qobuz-standin)
#   Contents/Resources/app/app.html        the page, with <script src="/bundle.js">
#   Contents/Resources/app/bundle.js       the player
#   Contents/Resources/standin/            the window (Node.js + jsdom) that runs the page
# An existing bundle at $1 is replaced as a whole. QOBUZ_BUNDLE_ID sets the identifier.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
dest=${1:?usage: make-bundle.sh DEST.app [LAUNCHER]}
launcher=${2:-$root/build/bin/qobuz-standin}
[[ "$dest" == *.app ]] || { echo "make-bundle.sh: $dest does not end in .app" >&2; exit 2; }
[[ -x "$launcher" ]] || { echo "make-bundle.sh: no launcher at $launcher (build the qobuz_standin target)" >&2; exit 2; }
if [[ ! -f "$here/node_modules/.package-lock.json" || "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
name=$(basename "$dest" .app)
id=${QOBUZ_BUNDLE_ID:-com.qobuz.desktop}

# Built beside the destination, then moved into place, so that a failed run leaves no
# half-made bundle behind.
parent=$(dirname "$dest")
mkdir -p "$parent"
work=$(mktemp -d "$parent/.$name.app.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Contents/MacOS" "$work/Contents/Resources/app" "$work/Contents/Resources/standin"
cat > "$work/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>$id</string>
	<key>CFBundleName</key>
	<string>$name</string>
	<key>CFBundleExecutable</key>
	<string>$name</string>
</dict>
</plist>
PLIST
cat > "$work/Contents/Resources/app/app.html" <<'HTML'
<!DOCTYPE html>
<html>
  <head>
    <meta charset="utf-8">
    <title>Qobuz</title>
  </head>
  <body>
    <div id="root"></div>
    <script src="/bundle.js"></script>
  </body>
</html>
HTML
cp "$here/page/bundle.js" "$work/Contents/Resources/app/bundle.js"
cp "$here/runner/"*.js "$here/package.json" "$work/Contents/Resources/standin/"
cp -a "$here/node_modules" "$work/Contents/Resources/standin/node_modules"
# A copy, not a link: the running process's executable must lie inside the bundle.
install -m 755 "$launcher" "$work/Contents/MacOS/$name"
chmod 755 "$work"

if [[ -e "$dest" ]]; then
  # A bundle, or the empty folders a build tool made for it, may be replaced; nothing else.
  [[ -f "$dest/Contents/Info.plist" || -z "$(find "$dest" ! -type d -print -quit)" ]] || { echo "make-bundle.sh: $dest exists and is not an app bundle; leaving it alone" >&2; exit 2; }
  old="$work.old"
  mv "$dest" "$old"
  mv "$work" "$dest"
  rm -rf "$old"
else
  mv "$work" "$dest"
fi
trap - EXIT
