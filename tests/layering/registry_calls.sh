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

# Files that may still add to them outside a ui/ folder, each with its reason.
allowed() {
  case "$1" in
    # Still being moved into sources/generators/ui/ (their Add Input pages,
    # input-settings tabs and input menu entries).
    sources/generators/visualizer_register.cpp) ;;
    sources/generators/test_signal_register.cpp) ;;
    # Moving into their features' ui modules.
    control/automation/autodirector/autodirector_module.cpp) ;;
    control/automation/automation_module.cpp) ;;
    control/automation/watchdog/watchdog_module.cpp) ;;
    insight/asrun/asrun_module.cpp) ;;
    modules.cpp) ;;
    net/net_service.cpp) ;;
    outputs/outputs_module.cpp) ;;
    show/scoreocr/ocr_module.cpp) ;;
    workspace/freeze/freeze_module.cpp) ;;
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
