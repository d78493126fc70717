#!/bin/bash
# Widgets live in ui/ folders: outside every ui/ folder (the features' ui/
# folders and src/ui/) and main.cpp, no file includes a header of Qt's
# widget modules (QtWidgets and every Qt...Widgets module: <QLabel>,
# <QtWidgets/QFrame>, <QWebEngineView>). A core paints with QtGui
# (QPainter, QImage, QAction) and opens its windows through the registries.
# The header names are read from the installed Qt, so a name is judged by
# the module it really is in. Both forms of an include are read: "QLabel"
# finds the same header through the include path as <QLabel> does. Prints
# each such include and fails.
#   widget_includes.sh <root of the sources, e.g. src> <Qt's header folder>
root=${1:?usage: widget_includes.sh <source root> <Qt header folder>}
qt=${2:?usage: widget_includes.sh <source root> <Qt header folder>}

# Files that may include widgets outside a ui/ folder, each with its reason.
allowed() {
  case "$1" in
    # The web browser source renders its pages offscreen in a QWebEngineView
    # (and answers the page's own dialogs): that view is the source itself.
    sources/browser/web_browser_source.cpp) ;;
    # Forwards the operator's mouse and keys into that offscreen view.
    sources/browser/page_events.cpp) ;;
    *) return 1 ;;
  esac
}

# The widget modules' header names, less those that another module owns too
# (QtWidgets' forwarding qaction.h and the like are QtGui's).
declare -A widget module
widgets=() others=()
for dir in "$qt"/Qt*; do
  case "$(basename "$dir")" in
    Qt*Widgets) widgets+=("$dir") && module[$(basename "$dir")]=1 ;;
    *) others+=("$dir") ;;
  esac
done
if [ "${#widgets[@]}" -eq 0 ]; then
  echo "no Qt widget headers under $qt" >&2
  exit 2
fi
while IFS= read -r name; do widget[$name]=1; done < <(
  comm -23 <(find "${widgets[@]}" -maxdepth 1 -type f -printf '%f\n' | sort -u) \
           <(find "${others[@]}" -maxdepth 1 -type f -printf '%f\n' | sort -u))

include='[<"]([^>"]+)[>"]'
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  relative=${file#"$root"/}
  [[ "$text" =~ $include ]] || continue
  header=${BASH_REMATCH[1]}
  folder=${header%%/*}
  name=${header##*/}
  if [ "$folder" != "$header" ]; then
    [ -n "${module[$folder]}" ] || continue
  else
    [ -n "${widget[$name]}" ] || continue
  fi
  case "/$relative" in */ui/*) continue ;; esac
  [ "$relative" = main.cpp ] && continue
  allowed "$relative" && continue
  echo "$relative:$line includes <$header>, a widget header: put the widget in the feature's ui/ folder"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*(<[^>]+>|"[^"]+")' "$root" \
           --include='*.h' --include='*.cpp' | sort)
[ "$status" -eq 0 ] && echo "no file outside a ui/ folder includes a widget header"
exit "$status"
