#!/bin/bash
# Checks compositor screens from outside: brv-screen-check shows a red
# program in a frameless window at 0,0 of an Xvfb display of 1920x1080x24,
# ffmpeg grabs the display once ten pictures were presented (without the
# pointer, which sits at the display's centre) and reads two pixels.
#   tools/brv_screen_check/screen_check_outside.sh build/brv-screen-check
# Expected: full range over the whole display, 255 0 0 at 960,540 and
# 640,50; limited range in 1280x960, 235 16 16 at 960,540 (picture) and
# 16 16 16 at 640,50 (bar above the letterboxed picture).
# The tool is stopped by its process id.
set -u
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
  "$bin" $args --seconds 20 > "$dir/out" 2>&1 &
  local pid=$!
  for i in $(seq 1 80); do grep -qE "presented [1-9][0-9]+" "$dir/out" && break; sleep 0.25; done
  ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 "$dir/r.png"
  kill $pid; wait $pid 2>/dev/null
  local got
  for at in "960:540 $centre" "640:50 $bar"; do
    set -- $at
    got=$(ffmpeg -v error -i "$dir/r.png" -vf crop=1:1:$1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs)
    if [ "$got" = "$2 $3 $4" ]; then echo "ok   $name at $1: $got"; else echo "FAIL $name at $1: $got (want $2 $3 $4)"; status=1; fi
  done
}
check "full range" "--colour #FF0000" "255 0 0" "255 0 0"
check "limited range 1280x960" "--colour #FF0000 --limited --size 1280x960" "235 16 16" "16 16 16"
exit $status
