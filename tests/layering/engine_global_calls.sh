#!/bin/bash
# Only the composition root (main.cpp), which defines it, calls the
# application's one engine, Engine::get(); every other file of <root> is
# handed the engine or the service it uses. Prints each other caller and
# fails.
#   engine_global_calls.sh <root of the sources, e.g. src>
root=${1:?usage: engine_global_calls.sh <source root>}
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  relative=${file#"$root"/}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  case "$relative" in
    main.cpp) continue ;;
  esac
  # A mention in a comment is no call.
  [[ "$text" =~ ^[[:space:]]*// ]] && continue
  echo "$relative:$line calls Engine::get(): take the engine (or the service) from the caller"
  status=1
done < <(grep -rnF 'Engine::get()' "$root" --include='*.h' --include='*.cpp' | sort)
[ "$status" -eq 0 ] && echo "Engine::get(): called only by main.cpp"
exit "$status"
