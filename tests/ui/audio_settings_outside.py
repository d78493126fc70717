#!/usr/bin/env python3
"""The Audio Settings dialog from outside: the application under its own
Xvfb with the null sound device, free TCP and HTTP ports and bus B enabled.
Input 1 plays a 1 kHz file made by ffmpeg. A double click at 1 kHz / +6 dB
in the EQ graph adds a Bell band that doubles the input's post-fader level
(2.0 +- 0.12); the Master's 1 kHz test signal reads 0.126 on both sides
and nothing once it is off; bus B typed "  Drums  " is named Drums and titles its
dialog; Add Plugin without a plug-in host is answered Cancel and adds
nothing; after the input is removed, a wheel on a compressor knob writes no
effect entry under its key.

    tests/ui/audio_settings_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from app_run import free_port, run_with_snapshot  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import own_ports, program_argument  # noqa: E402


def main() -> int:
    binary = program_argument()
    failures = []
    with tempfile.TemporaryDirectory() as data:
        wav = os.path.join(data, "t.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=1000:d=60", wav],
                       check=True)
        settings = {"web": {"tcpPort": free_port(), "port": free_port()},
                    "audioOutputs": {"buses": {"B": {"device": "Enabled"}}}}
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        script = os.path.join(data, "settings.js")
        with open(os.path.join(HERE, "audio_settings_outside.js")) as f:
            source = f.read().replace("WAV", json.dumps(wav), 1)
        with open(script, "w") as f:
            f.write(source)
        lines, code = run_with_snapshot(binary, data, script, os.path.join(data, "s.png"),
                                        timeout=150, extra_env={"BRV_AUDIO_BACKEND": "null"})
    for line in lines:
        print(line)

    def logged(prefix):
        found = [l[len(prefix):] for l in lines if l.startswith(prefix)]
        return found[0] if found else None

    levels = logged("[log] levels ")
    if not levels:
        failures.append("levels before and after the band")
    else:
        l0, l1 = (float(v) for v in levels.split())
        ratio = l1 / l0 if l0 > 0 else 0
        print("level ratio %.3f (%.4f -> %.4f)" % (ratio, l0, l1))
        if abs(ratio - 2.0) > 0.12:
            failures.append("level ratio 2.0 +- 0.12, got %.3f" % ratio)
    eq = json.loads(logged("[log] eq ") or "{}")
    bands = eq.get("bands", [])
    if len(bands) != 1 or bands[0].get("type") != "Bell":
        failures.append("one Bell band, got %r" % bands)
    else:
        band = bands[0]
        # A click lands on a whole pixel: about 9 Hz and 0.1 dB apart here.
        if abs(band["freq"] - 1000) > 10 or abs(band["gain"] - 6.0) > 0.11 or band["q"] != 1:
            failures.append("a Bell at 1000 Hz, +6 dB, Q 1, got %r" % band)
    windows = logged("[log] windows ") or ""
    if "Audio Settings - Bus B (Drums)" not in windows.split("|"):
        failures.append("the bus B dialog titled with Drums, got %r" % windows)
    if logged("[log] bus B ") != '"Drums"':
        failures.append('bus B named "Drums", got %r' % logged("[log] bus B "))
    if not any(l.startswith("[modal] Add Plugin") for l in lines):
        failures.append("a [modal] Add Plugin line")
    if logged("[log] chain ") != "[]":
        failures.append("an empty chain, got %r" % logged("[log] chain "))
    tone = [float(v) for v in (logged("[log] master tone ") or "0,0").split(",")]
    if any(abs(v - 0.126) > 0.002 for v in tone):
        failures.append("the Master at 0.126 on both sides with the 1 kHz tone, got %r" % tone)
    off = [float(v) for v in (logged("[log] master off ") or "1,1").split(",")]
    if any(v >= 0.001 for v in off):
        failures.append("the Master below 0.001 with the tone off, got %r" % off)
    removed = logged("[log] removed ")
    keys = (logged("[log] fx keys ") or "").split(",")
    if not removed or removed in keys:
        failures.append("no effect entry for the removed input %r, got %r" % (removed, keys))
    if code != 0:
        failures.append("exit code 0, got %d" % code)
    for f in failures:
        print("FAILED:", f)
    print("audio settings outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
