#!/bin/bash
# A folder library sees the headers of its own folder and of the libraries
# below it through its layer tree (build/layers/<library>/). A quoted
# include is looked up beside the including file first, so one with a ".."
# part, leading ("../ui/kit/toast.h") or in the middle ("ui/../audio/x.h"),
# reaches a header of any folder around that tree, and an angle include
# with one climbs out of the tree itself; an absolute path never goes
# through the tree, and an include the preprocessor computes from a macro
# names a header no check can read: no file of the sources includes any of
# them. Paths below the file's own folder ("parts/clock_face.h") stay inside
# it and are fine. Prints each such include and fails.
#   relative_includes.sh <root of the sources, e.g. src>
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: relative_includes.sh <source root, e.g. src>" >&2
  exit 2
fi
root=$1
top=$(realpath "$root")
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  relative=${file#"$root"/}
  text=$(sed -n "${line}p" "$file")
  if ! [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<] ]]; then
    name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//; s/[[:space:]]*(\/\/.*)?$//' <<<"$text")
    echo "$relative:$line includes $name, a header computed from a macro: name the header itself from the source root, so the layer tree judges it"
    status=1
    continue
  fi
  header=$(sed -E 's/^[^"<]*["<]([^">]+)[">].*/\1/' <<<"$text")
  case $header in
    /*) target=$(realpath -m "$header"); what="an absolute path" ;;
    ../* | ./*) target=$(realpath -m "$(dirname "$file")/$header"); what="a path out of its folder" ;;
    *) target=$(realpath -m "$top/$header"); what="a path with a \"..\" part" ;;
  esac
  if [[ $target == "$top"/* ]]; then
    echo "$relative:$line includes \"$header\", $what (to ${target#"$top"/}): name the header from the source root, as \"${target#"$top"/}\", so the layer tree judges it"
  else
    echo "$relative:$line includes \"$header\", $what (to $target, outside the sources): name a header of the sources from their root, or a library's header by its own include path"
  fi
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include([[:space:]]*["<]([^">]*/)?\.\.(/[^">]*)?[">]|[[:space:]]*["<]/|[[:space:]]+[A-Za-z_])' "$root" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' | sort -t: -k1,1 -k2,2n)
[ "$status" -eq 0 ] && echo "no file includes a path out of its folder"
exit "$status"
