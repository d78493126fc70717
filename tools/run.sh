#!/usr/bin/env bash
# Starts the built application. Without a display it runs under Xvfb.
# Extra arguments are passed to brivane (for example --user-data DIR).
set -euo pipefail
BUILD="${1:-build}"
shift || true
BIN="$BUILD/brivane"
if [ ! -x "$BIN" ] || [ -d "$BIN" ]; then
  echo "usage: bash tools/run.sh [BUILD [brivane options...]]: $BIN is not a built program (make build first)" >&2
  exit 2
fi
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/Brivane"
# The data folder the program will use: --user-data=DIR or --user-data DIR.
next_is_data=0
for a in "$@"; do
  if [ "$next_is_data" = 1 ]; then DATA="$a"; next_is_data=0; continue; fi
  case "$a" in
    --user-data=*) DATA="${a#--user-data=}" ;;
    --user-data) next_is_data=1 ;;
  esac
done
echo "Brivane data folder: $DATA"
echo "Brivane log:         $DATA/logs/brivane.log"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under xvfb-run"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$BIN" "$@"
fi
exec "$BIN" "$@"
