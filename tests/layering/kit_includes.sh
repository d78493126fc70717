#!/bin/bash
# The UI kit (ui/kit/) is the lowest floor of the windows: its files include
# no header of the windows above it, neither the main window and the other
# folders of ui/ ("ui/main_window.h", "ui/mixer/audio_mixer.h") nor a
# feature's ui/ folder ("show/replay/ui/replay_panel.h"). The kit reaches the
# main window only through what it is handed (ui/kit/shell.h). Both forms of
# an include are read: <ui/main_window.h> finds the same header through the
# include path as "ui/main_window.h" does, in every file of the kit (an .inc
# or .ipp a source includes as well as its .h and .cpp). Prints each such
# include and fails.
#   kit_includes.sh <root of the sources, e.g. src>
root=${1:?usage: kit_includes.sh <source root>}
kit="$root/ui/kit"
if [ ! -d "$kit" ]; then
  echo "kit_includes.sh: no folder $kit" >&2
  exit 2
fi
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  header=$(sed -n "${line}p" "$file" | sed -E 's/^[^"<]*["<]([^">]+)[">].*/\1/')
  case "$header" in
    ui/kit/*) continue ;;
    ui/* | */ui/*) ;;
    *) continue ;;
  esac
  echo "${file#"$root"/}:$line includes $header, a window above the UI kit: hand the kit what it needs (a parent, a registered provider)"
  status=1
done < <(grep -rInE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' "$kit" | sort)
[ "$status" -eq 0 ] && echo "no file of the UI kit includes a window above it"
exit "$status"
