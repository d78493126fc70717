#!/bin/bash
# A feature's menu entries, tabs, pages, windows and main-window hooks are
# added by its ui module: outside every ui/ folder (the features' ui/
# folders and src/ui/) no file adds to the registries of the windows (window
# ids, the Tools and input menus, settings and input-settings tabs, Add
# Input pages, status-bar items, main-window hooks and monitor overlays).
# Opening a window by its id (DialogRegistry::open) is the core's way in and
# stays allowed; the registries' own definitions are in app/registries/.
# Prints each such call and fails.
#   registry_calls.sh <root of the sources, e.g. src>
root=${1:?usage: registry_calls.sh <source root>}

# Files that may still add to them outside a ui/ folder, each with its
# reason (none today: a file on its way into a ui/ folder goes here).
allowed() {
  case "$1" in
    *) return 1 ;;
  esac
}

registries='DialogRegistry|ToolsMenuRegistry|InputMenuRegistry|SettingsTabRegistry|InputSettingsTabRegistry|InputPageRegistry|StatusBarRegistry|MainWindowHooks|MonitorOverlayRegistry'
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  relative=${file#"$root"/}
  case "/$relative" in */ui/*) continue ;; esac
  case "$relative" in app/registries/*) continue ;; esac
  allowed "$relative" && continue
  # A mention in a comment is no call.
  [[ "$text" =~ ^[[:space:]]*// ]] && continue
  call=$(grep -oE "\\b($registries)::(add|addWindow)\\b" <<<"$text" | head -1)
  echo "$relative:$line calls $call: add the entry from the feature's ui module"
  status=1
done < <(grep -rnE "\\b($registries)::(add|addWindow)[[:space:]]*\\(" "$root" \
           --include='*.h' --include='*.cpp' | sort)
[ "$status" -eq 0 ] && echo "only ui modules add menu entries, tabs, pages, windows and window hooks"
exit "$status"
