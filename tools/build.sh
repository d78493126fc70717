#!/usr/bin/env bash
# Builds a configured build folder and fails when a compiler warned: a full
# build prints no warning (CONTRIBUTING). The output is kept in
# <build>/build-output.log. The sources a warning names are touched, so that
# the next build compiles them again and fails again until the warning is
# gone (otherwise their objects would be up to date and the warning silent).
#   tools/build.sh <build folder> <jobs>
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: bash tools/build.sh <build folder> <jobs>" >&2
  exit 2
fi
build=$1
jobs=$2
log="$build/build-output.log"
cmake --build "$build" -j "$jobs" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
mapfile -t warnings < <(grep -E '^[^ ]+:[0-9]+(:[0-9]+)?: warning: ' "$log" | sort -u)
[ "${#warnings[@]}" -eq 0 ] && exit 0
echo
echo "The build printed ${#warnings[@]} compiler warning(s); a full build prints none:"
for w in "${warnings[@]}"; do
  echo "  $w"
  file=${w%%:*}
  # Paths are relative to the build folder (batch files name their sources
  # through ../..), or absolute.
  case "$file" in
    /*) path=$file ;;
    *) path="$build/$file" ;;
  esac
  [ -f "$path" ] && touch "$path"
done
exit 1
