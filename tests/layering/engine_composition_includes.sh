#!/bin/bash
# Files under <root>/engine/ may include the composition engine/engine.h
# only where it is built and started (engine.cpp, engine_lifecycle.cpp).
# Every other service, the engine's own named functions among them, reaches
# the services it uses through what the engine hands it. An include counts
# by the header it finds, as the compiler looks for it: a quoted name first
# beside the including file, then, quoted or in angle brackets, under the
# source root (which the folder libraries' include trees mirror); so
# "../engine.h" and <engine/engine.h> count as well. Prints each other
# includer and fails.
#   engine_composition_includes.sh <root of the sources, e.g. src>
root=${1:?usage: engine_composition_includes.sh <source root>}
root=$(realpath -m "$root")
composition="$root/engine/engine.h"
status=0
# The header an include directive of `file` names finds, or nothing.
resolve() {
  local file=$1 quote=$2 name=$3 candidate
  if [ "$quote" = '"' ]; then
    candidate=$(realpath -m "$(dirname "$file")/$name")
    if [ -f "$candidate" ]; then
      echo "$candidate"
      return
    fi
  fi
  candidate=$(realpath -m "$root/$name")
  [ -f "$candidate" ] && echo "$candidate"
}
while IFS= read -r file; do
  relative=${file#"$root"/}
  case "$relative" in
    engine/engine.cpp | engine/engine_lifecycle.cpp) continue ;;
  esac
  while IFS= read -r directive; do
    quote=${directive:0:1}
    name=${directive:1:${#directive}-2}
    if [ "$(resolve "$file" "$quote" "$name")" = "$composition" ]; then
      echo "$relative includes the composition engine/engine.h: include the service it uses instead"
      status=1
      break
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]*engine\.h"|<[^>]*engine\.h>).*/\1/p' "$file")
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include.*engine\.h' "$root/engine" --include='*.h' \
           --include='*.cpp' | sort)
[ "$status" -eq 0 ] && echo "engine/engine.h: included only by the composition"
exit "$status"
