#!/bin/bash
# A feature's windows live in its ui/ folders, a library above its core: a
# file outside every ui/ folder includes no header of a feature's ui/
# folder ("show/replay/ui/replay_panel.h"). The UI kit's own folder
# ("ui/kit/window.h") is below the features and may be included anywhere it
# is linked; the composition root (the files directly in <root>) lists the
# windows' modules and sees everything. Both forms of an include are read,
# as the include path finds <show/replay/ui/x.h> as it finds "show/replay/ui/x.h".
# Prints each such include and fails.
#   ui_includes.sh <root of the sources, e.g. src>
root=${1:?usage: ui_includes.sh <source root>}
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  relative=${file#"$root"/}
  case "/$relative" in
    */ui/*) continue ;;  # inside a ui/ folder
  esac
  case "$relative" in
    */*) ;;
    *) continue ;;  # the composition root
  esac
  header=$(sed -n "${line}p" "$file" | sed -E 's/^[^"<]*["<]([^">]+)[">].*/\1/')
  echo "$relative:$line includes $header, a header of a feature's windows: register the window from its ui module"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+/ui/[^"]*"|<[^>]+/ui/[^>]*>)' "$root" \
           --include='*.h' --include='*.cpp' | sort)
[ "$status" -eq 0 ] && echo "no file outside a ui/ folder includes a feature's windows"
exit "$status"
