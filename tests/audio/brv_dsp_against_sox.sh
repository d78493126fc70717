#!/usr/bin/env bash
# Checks brv-dsp against sox: the equaliser's bands must filter like sox's own
# cookbook filters and like sox's biquad with the printed coefficients (largest
# difference below 1e-5), and the denoiser must lower a noise-only stretch
# while leaving a tone alone. Skips (exit 77) when sox is not installed.
#
#   tests/audio/brv_dsp_against_sox.sh build/brv-dsp
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "usage: tests/audio/brv_dsp_against_sox.sh BRV_DSP   (build/tools/brv_dsp/brv-dsp)" >&2
  exit 2
fi
tool="$1"
if ! command -v sox >/dev/null 2>&1; then
  echo "sox is not installed; skipping"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fmt=(-r 48000 -e floating-point -b 32)
failures=0

# Left: white noise; right: a sweep over the whole band. -R keeps it the same
# on every run.
sox -R -n "${fmt[@]}" -c 2 "$work/in.wav" synth 2 whitenoise sine 20-20000 vol 0.25

largest_difference() {
  sox -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'
}

check() {  # name, brv-dsp band arguments..., then "--" and the sox effect
  local name="$1"; shift
  local bands=()
  while [ "$1" != "--" ]; do bands+=(--band "$1"); shift; done
  shift
  "$tool" "${bands[@]}" "$work/in.wav" "$work/out.wav"
  sox "$work/in.wav" "$work/ref.wav" "$@"
  local diff
  diff="$(largest_difference "$work/out.wav" "$work/ref.wav")"
  if awk -v d="$diff" 'BEGIN {exit !(d < 1e-5)}'; then
    echo "ok   $name: largest difference $diff"
  else
    echo "FAIL $name: largest difference $diff"
    failures=$((failures + 1))
  fi
}

# The band's sections as a chain of sox biquads.
biquads() {
  "$tool" --coefficients --band "$1" | while read -r b0 b1 b2 a0 a1 a2; do
    echo biquad "$b0" "$b1" "$b2" "$a0" "$a1" "$a2"
  done
}

check "Bell = sox equalizer" Bell:1000:6:1 -- equalizer 1000 1q 6
check "LowCut-12 = sox highpass" LowCut:100:0:0.7071:12 -- highpass -2 100 0.7071q
check "HighCut-12 = sox lowpass" HighCut:8000:0:0.7071:12 -- lowpass -2 8000 0.7071q
check "LowShelf = sox bass" LowShelf:200:4:0.7071 -- bass 4 200 0.7071q
check "HighShelf = sox treble" HighShelf:5000:-6:0.7071 -- treble -6 5000 0.7071q
check "Notch = sox bandreject" Notch:3000:0:2 -- bandreject 3000 2q
check "BandPass = sox bandpass" BandPass:800:0:1.5 -- bandpass 800 1.5q
for band in LowShelf:200:4:0.7071 HighShelf:5000:-6:0.7071 Notch:3000:0:2 BandPass:800:0:1.5 \
            TiltShelf:1000:6:1 LowCut:60:0:0.7071:48 HighCut:12000:0:1:18; do
  # shellcheck disable=SC2046
  check "$band = sox biquad" "$band" -- $(biquads "$band")
done
# Several bands and an output gain in one run.
# shellcheck disable=SC2046
check "Bell+LowCut-24 = sox chain" Bell:2500:-4:2 LowCut:80:0:0.7071:24 -- \
  $(biquads Bell:2500:-4:2) $(biquads LowCut:80:0:0.7071:24)

# Denoiser: 1 s of noise at -40 dBFS RMS, then a 1 kHz tone at -9 dBFS over it.
sox -R -n "${fmt[@]}" -c 1 "$work/noise.wav" synth 3 whitenoise vol 0.0173
sox -R -n "${fmt[@]}" -c 1 "$work/tone.wav" synth 2 sine 1000 vol 0.5 pad 1 0
sox -m -v 1 "$work/noise.wav" -v 1 "$work/tone.wav" "$work/dn_in.wav"
"$tool" --denoise 100 "$work/dn_in.wav" "$work/dn_out.wav"
rms_db() {  # file, start, length
  sox "$1" -n trim "$2" "$3" stat 2>&1 | awk '/^RMS +amplitude/ {print 20 * log($3) / log(10)}'
}
noise_drop=$(awk -v a="$(rms_db "$work/dn_in.wav" 0.2 0.7)" -v b="$(rms_db "$work/dn_out.wav" 0.2 0.7)" 'BEGIN {print a - b}')
tone_change=$(awk -v a="$(rms_db "$work/dn_in.wav" 1.2 1.6)" -v b="$(rms_db "$work/dn_out.wav" 1.2 1.6)" 'BEGIN {d = a - b; print d < 0 ? -d : d}')
if awk -v n="$noise_drop" -v t="$tone_change" 'BEGIN {exit !(n >= 6 && t < 1)}'; then
  echo "ok   denoise 100: noise-only stretch down $noise_drop dB, tone changed $tone_change dB"
else
  echo "FAIL denoise 100: noise-only stretch down $noise_drop dB, tone changed $tone_change dB"
  failures=$((failures + 1))
fi

exit $((failures > 0))
