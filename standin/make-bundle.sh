#!/usr/bin/env bash
# Lays out the stand-in Qobuz app bundle at $1 (a path ending in .app), with the layout and
# the page of a real Qobuz release.
set -euo pipefail
dest=$1
name=$(basename "$dest" .app)
id=${QOBUZ_BUNDLE_ID:-com.qobuz.desktop}
mkdir -p "$dest/Contents/MacOS" "$dest/Contents/Resources/app"
cat > "$dest/Contents/Info.plist" <<PLIST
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
cat > "$dest/Contents/Resources/app/app.html" <<'HTML'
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
