#!/bin/bash
# zAro presets through brv-zaro: a preset of one default input of every
# type code, in the writer's form, opened and saved with --no-embed is the
# same file (cmp); saved with the own state it is the same once that
# element is cut, two saves differ only inside it; an attribute changed
# outside it with xmlstarlet makes the next open convert.
set -u
if [ $# -ne 1 ] || [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "usage: tests/interop/zaro/brv_zaro_roundtrip.sh BRV_ZARO   (build/brv-zaro)" >&2
  exit 2
fi
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
codes="0 1 2 3 4 5 6 7 9 10 11 12 13 14 15 16 20 21 22 100 2000 3000 3001 3002 4000 4100 5000 5001 6000 7000 8000 8100 9000 10000 11000 11200 11220 12000"
cut() { tr -d '\r' < "$1" | sed '/^  <Brivane /,/<\/Brivane>/d'; }
for code in $codes; do
  "$tool" sample "$dir/in.zaro" "$code=Input $code" || { echo "FAIL sample $code"; fail=1; continue; }
  "$tool" roundtrip "$dir/in.zaro" "$dir/out.zaro" --no-embed || { echo "FAIL roundtrip $code"; fail=1; continue; }
  if ! cmp -s "$dir/in.zaro" "$dir/out.zaro"; then
    echo "FAIL code $code saved back differently:"; diff <(tr '\r' '\n' < "$dir/in.zaro") <(tr '\r' '\n' < "$dir/out.zaro") | head -5
    fail=1
  fi
done
"$tool" sample "$dir/show.zaro" "0=Intro" "12=Black" "7=Mic" "9000=Lower third" || exit 1
"$tool" roundtrip "$dir/show.zaro" "$dir/own1.zaro" || exit 1
"$tool" roundtrip "$dir/own1.zaro" "$dir/own2.zaro" || exit 1
if ! cmp -s <(cut "$dir/show.zaro") <(cut "$dir/own1.zaro"); then echo "FAIL own state: outside differs"; fail=1; fi
if ! cmp -s <(cut "$dir/own1.zaro") <(cut "$dir/own2.zaro"); then echo "FAIL two saves differ outside"; fail=1; fi
h1=$(xmlstarlet sel -t -v '/XML/Brivane/@Hash' "$dir/own1.zaro")
h2=$(xmlstarlet sel -t -v '/XML/Brivane/@Hash' "$dir/own2.zaro")
[ -n "$h1" ] && [ "$h1" = "$h2" ] || { echo "FAIL hashes '$h1' '$h2'"; fail=1; }
"$tool" import "$dir/own1.zaro" | grep -q '"fromCache": true' || { echo "FAIL own state not used"; fail=1; }
"$tool" import "$dir/own1.zaro" --no-cache | grep -q '"fromCache": false' || { echo "FAIL --no-cache"; fail=1; }
xmlstarlet ed -u '/XML/Input[2]/@OriginalTitle' -v 'Dark' "$dir/own1.zaro" > "$dir/edited.zaro"
out=$("$tool" import "$dir/edited.zaro")
echo "$out" | grep -q '"fromCache": false' || { echo "FAIL an edited file still used the own state"; fail=1; }
echo "$out" | grep -q '"Dark"' || { echo "FAIL the edit was not read"; fail=1; }
[ $fail = 0 ] && echo "brv-zaro round trip: ok" || echo "brv-zaro round trip: failed"
exit $fail
