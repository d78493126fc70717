#!/usr/bin/env bash
# Starts the built application. Without a display it runs under Xvfb.
# Extra arguments are passed to brivane (for example --user-data DIR).
set -euo pipefail
BUILD="${1:-build}"
shift || true
BIN="$BUILD/brivane"
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/Brivane"
for a in "$@"; do
  case "$a" in --user-data=*) DATA="${a#--user-data=}" ;; esac
done
echo "Brivane data folder: $DATA"
echo "Brivane log:         $DATA/logs/brivane.log"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under xvfb-run"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$BIN" "$@"
fi
exec "$BIN" "$@"
