#!/bin/bash
# Checks compositor screens from outside: brv-screen-check shows a red
# program in a frameless window at 0,0 of an Xvfb display of 1920x1080x24,
# ffmpeg grabs the display (without the pointer, which sits at the display's
# centre) once ten pictures were presented, again until two pixels hold what
# is expected or a minute has passed, and reads them.
#   tools/brv_screen_check/screen_check_outside.sh build/brv-screen-check
# Expected: full range over the whole display, 255 0 0 at 960,540 and
# 640,50; limited range in 1280x960, 235 16 16 at 960,540 (picture) and
# 16 16 16 at 640,50 (bar above the letterboxed picture).
# The tool is stopped by its process id.
set -u
if [ $# -gt 1 ] || [ ! -f "${1:-build/brv-screen-check}" ] || [ ! -x "${1:-build/brv-screen-check}" ]; then
  echo "usage: tools/brv_screen_check/screen_check_outside.sh [BRV_SCREEN_CHECK]   (build/brv-screen-check)" >&2
  exit 2
fi
bin=$(realpath "${1:-build/brv-screen-check}")
for tool in xvfb-run ffmpeg od; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ -z "${BRV_SCREEN_CHECK_INNER:-}" ]; then
  export BRV_SCREEN_CHECK_INNER=1 QT_QPA_PLATFORM=xcb
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$bin"
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
check() {  # name, tool arguments, expected at 960,540, expected at 640,50
  local name=$1 args=$2 centre=$3 bar=$4
  "$bin" $args --seconds 120 > "$dir/out" 2>&1 &
  local pid=$!
  # A loaded machine can take seconds to present the first pictures, and
  # pictures presented before the window is mapped never reach the screen:
  # grab until both pixels hold what is expected or 60 s have passed.
  local got_centre="" got_bar="" deadline=$((SECONDS + 60))
  for i in $(seq 1 360); do grep -qE "presented [1-9][0-9]+" "$dir/out" && break; sleep 0.25; done
  while :; do
    ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 "$dir/r.png"
    got_centre=$(pixel "$dir/r.png" 960:540)
    got_bar=$(pixel "$dir/r.png" 640:50)
    [ "$got_centre" = "$centre" ] && [ "$got_bar" = "$bar" ] && break
    [ $SECONDS -ge $deadline ] && break
    sleep 0.5
  done
  kill $pid; wait $pid 2>/dev/null
  for at in "960:540|$centre|$got_centre" "640:50|$bar|$got_bar"; do
    IFS='|' read -r point want got <<< "$at"
    if [ "$got" = "$want" ]; then echo "ok   $name at $point: $got"; else echo "FAIL $name at $point: $got (want $want)"; status=1; fi
  done
  grep -qE "presented [1-9][0-9]+" "$dir/out" || { echo "     (fewer than ten pictures presented)"; tail -3 "$dir/out"; }
}
pixel() {  # png, x:y -> "r g b"
  ffmpeg -v error -i "$1" -vf crop=1:1:$2 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}
check "full range" "--colour #FF0000" "255 0 0" "255 0 0"
check "limited range 1280x960" "--colour #FF0000 --limited --size 1280x960" "235 16 16" "16 16 16"
exit $status
