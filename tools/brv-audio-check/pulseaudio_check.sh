#!/usr/bin/env bash
# Plays a test signal on the master through a private PulseAudio server whose
# default sink is a null sink, records the sink's monitor and measures it.
# Exit 77 (skipped) when PulseAudio or sox is missing; a server that is
# installed and does not start fails.
set -u
if [ $# -ne 1 ] || [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "usage: tools/brv-audio-check/pulseaudio_check.sh BRV_AUDIO_CHECK   (build/brv-audio-check)" >&2
  exit 2
fi
tool="$1"
for c in pulseaudio pactl parecord sox; do
  command -v "$c" >/dev/null 2>&1 || { echo "skipped: $c missing"; exit 77; }
done

dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$dir" HOME="$dir"
unset PULSE_SERVER
# The private server, started by the checks' one starter: it prints "ready"
# once pactl answers, or the reason it did not start.
coproc server { exec python3 "$(dirname "$0")/../sound_server.py" pulseaudio "$dir/pa.log" \
  -n -L "module-null-sink sink_name=t rate=48000" -L "module-native-protocol-unix"; }
pa=$server_PID
exec 3<&"${server[0]}"  # its output, kept past its end
rec=""
cleanup() {
  [ -n "$rec" ] && kill "$rec" 2>/dev/null
  kill "$pa" 2>/dev/null
  wait "$pa" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

read -r said <&3 || said=""
if [ "$said" != ready ]; then
  # Installed (tools/install-deps.sh) and not answering is a fault, not a lack.
  echo "$said"
  cat <&3
  exit 1
fi
pactl set-default-sink t

# Records while the tool plays `tone` for `seconds`.
record() {
  parecord -d t.monitor --rate=48000 --channels=2 --latency-msec=20 --file-format=wav \
    "$dir/$2.wav" &
  rec=$!
  sleep 0.5
  "$tool" --tone "$1" --device default --seconds "$3" || exit 1
  sleep 0.3
  kill "$rec"; wait "$rec" 2>/dev/null; rec=""
}

stat_of() {  # file channel start length field
  sox "$dir/$1.wav" -n remix "$2" trim "$3" "$4" stat 2>&1 | awk -F: -v f="$5" '$1 ~ f {gsub(/ /, "", $2); print $2}'
}

fail=0
# sox's rough frequency counts zero crossings, so an underrun's gap in a
# loaded run moves it by a few hertz; a wrong sample rate moves it by 80.
record M,Tone tone 3
amp=$(stat_of tone 1 1 1 "Maximum amplitude")
freq=$(stat_of tone 1 1 1 "Rough")
echo "1 kHz tone: amplitude $amp, rough frequency $freq"
awk -v a="$amp" -v f="$freq" 'BEGIN { exit !(a >= 0.124 && a <= 0.128 && f >= 980 && f <= 1020) }' || fail=1

# Left and right take turns each second: quarter-second windows carry one
# channel only, and both kinds occur.
record M,LeftRight lr 4
length=$(soxi -D "$dir/lr.wav")
left=0; right=0; both=0; quiet=0
for start in $(awk -v n="$length" 'BEGIN { for (t = 0.25; t + 0.5 < n; t += 0.25) print t }'); do
  l=$(stat_of lr 1 "$start" 0.2 "Maximum amplitude")
  r=$(stat_of lr 2 "$start" 0.2 "Maximum amplitude")
  # A window where neither channel is loud and silent is a gap in the
  # playback (an underrun on a loaded machine), not channels mixed.
  kind=$(awk -v l="$l" -v r="$r" 'BEGIN { if (l > 0.1 && r < 0.001) print "L"; else if (r > 0.1 && l < 0.001) print "R"; else if (l > 0.1 || r > 0.1) print "X"; else print "Q" }')
  [ -n "${BRV_VERBOSE:-}" ] && echo "$start $l $r"
  case $kind in L) left=$((left + 1)) ;; R) right=$((right + 1)) ;; X) both=$((both + 1)) ;; *) quiet=$((quiet + 1)) ;; esac
done
echo "left/right: $left windows left only, $right right only, $both mixed, $quiet with gaps"
# Each switch of channel spoils at most one window.
[ "$left" -ge 2 ] && [ "$right" -ge 2 ] && [ "$both" -le 5 ] || fail=1

exit $fail
