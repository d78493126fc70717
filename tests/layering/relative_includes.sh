#!/bin/bash
# A folder library sees the headers of its own folder and of the libraries
# below it through its layer tree (build/layers/<library>/). A quoted
# include is looked up beside the including file first, so one with a ".."
# part ("../ui/kit/toast.h") reaches a header of any folder around that tree,
# and an angle include with one climbs out of the tree itself: no file of
# the sources includes a path with a ".." part. Paths below the file's own
# folder ("parts/clock_face.h") stay inside it and are fine. Prints each
# such include and fails.
#   relative_includes.sh <root of the sources, e.g. src>
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: relative_includes.sh <source root, e.g. src>" >&2
  exit 2
fi
root=$1
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  relative=${file#"$root"/}
  header=$(sed -n "${line}p" "$file" | sed -E 's/^[^"<]*["<]([^">]+)[">].*/\1/')
  target=$(realpath -m "$(dirname "$file")/$header")
  echo "$relative:$line includes \"$header\", a path out of its folder (to ${target#"$(realpath "$root")"/}): name the header from the source root, as \"${target#"$(realpath "$root")"/}\", so the layer tree judges it"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\.(/[^">]*)?[">]' "$root" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' | sort)
[ "$status" -eq 0 ] && echo "no file includes a path out of its folder"
exit "$status"
