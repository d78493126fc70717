#!/bin/bash
# Files under <root>/engine/ may include the composition "engine/engine.h"
# only where it is built and started (engine.cpp, engine_lifecycle.cpp).
# Every other service, the engine's own named functions among them, reaches
# the services it uses through what the engine hands it. Prints each other
# includer and fails.
#   engine_composition_includes.sh <root of the sources, e.g. src>
root=${1:?usage: engine_composition_includes.sh <source root>}
status=0
while IFS= read -r file; do
  relative=${file#"$root"/}
  case "$relative" in
    engine/engine.cpp | engine/engine_lifecycle.cpp) ;;
    *)
      echo "$relative includes the composition engine/engine.h: include the service it uses instead"
      status=1
      ;;
  esac
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"engine/engine\.h"' "$root/engine" \
           --include='*.h' --include='*.cpp' | sort)
[ "$status" -eq 0 ] && echo "engine/engine.h: included only by the composition"
exit "$status"
