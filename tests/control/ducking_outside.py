#!/usr/bin/env python3
"""Audio Ducking from outside.

The application runs on an Xvfb of its own (null sound output, free ports)
with a preset of a music file on input 1 (a 440 Hz sine at half scale, 20 s)
and a muted microphone file on input 2 (a 1 kHz tone from 2 s to 5 s and
again from 11 s to 14 s), and one ducking rule: trigger 2, target 1, depth
-15 dB, attack 50 ms, hold 500 ms, release 800 ms. A harness script plays
both and reads the meters:

  1. the microphone's pre-fader meter runs although it is muted, while the
     master holds the music level;
  2. with DuckingOn, while the microphone sounds the master reads
     0.178 +- 0.03 of the level before (-15 dB);
  3. 2 s after the microphone ends, the master is back within 5 %;
  4. ducked again by the second tone, DuckingOff restores the level at once.

    python3 tests/control/ducking_outside.py build/brivane
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import check, free_port, own_ports, program_argument, wait_or_stop  # noqa: E402

SCRIPT = """
function master() { var p = brv.meters().split(","); return Math.max(+p[0], +p[1]); }
function mic() { var p = brv.channelMeters("in-mic", 2).split(","); return Math.max(+p[0], +p[1]); }
// The median of a few readings over `ms`.
function steady(ms) {
  var v = [];
  for (var i = 0; i < 5; ++i) { v.push(master()); brv.sleep(ms / 5); }
  v.sort(function (a, b) { return a - b; });
  return v[2];
}
function waitFor(test, ms) {
  var end = Date.now() + ms;
  while (!test() && Date.now() < end) brv.sleep(20);
  return test();
}
var r = {};
for (var i = 0; i < 600 && JSON.parse(brv.state()).inputs.length < 2; ++i) brv.sleep(100);
brv.exec("Play", "1");
waitFor(function () { return master() > 0.05; }, 10000);
brv.sleep(500);
r.before = steady(500);
brv.exec("Play", "2");
r.micStarted = waitFor(function () { return mic() > 0.01; }, 10000);
r.micLevel = mic();
r.masterWithMic = steady(200);
brv.exec("DuckingOn");
brv.sleep(400);
r.ducked = steady(1000);
r.micEnded = waitFor(function () { return mic() < 0.001; }, 10000);
brv.sleep(2000);
r.after = steady(300);
r.micAgain = waitFor(function () { return mic() > 0.01; }, 10000);
brv.sleep(500);
r.duckedAgain = steady(300);
brv.exec("DuckingOff");
brv.sleep(150);
r.off = master();
JSON.stringify(r);
"""


def main():
    binary = program_argument()
    for needed in ("xvfb-run", "sox"):
        if not shutil.which(needed):
            print("skipped: %s is not installed" % needed)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as home:
        music, mic = os.path.join(home, "music.wav"), os.path.join(home, "mic.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", music, "synth", "20", "sine", "440",
                        "vol", "0.5"], check=True)
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", mic, "synth", "3", "sine", "1000",
                        "vol", "0.3", "pad", "2", "4", "repeat", "1"], check=True)
        data = os.path.join(home, "data")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": free_port(), "port": free_port()}}), f)
        doc = {
            "format": "Brivane-preset",
            "version": "1.0.30",
            "state": {
                "inputs": [
                    {"key": "in-music", "number": 1, "title": "Music", "type": "AudioFile",
                     "hasAudio": True, "source": {"path": music}},
                    {"key": "in-mic", "number": 2, "title": "Mic", "type": "AudioFile",
                     "hasAudio": True, "source": {"path": mic}, "audio": {"muted": True}},
                ],
                "ext": {"ducking": {"active": False, "rules": [{
                    "id": "rule-1", "name": "Voice over music", "triggers": ["in-mic"],
                    "targets": ["in-music"], "depth": -15, "attack": 50, "hold": 500,
                    "release": 800}]}},
            },
        }
        preset = os.path.join(home, "ducking.brvp")
        with open(preset, "w") as f:
            json.dump(doc, f)
        script = os.path.join(home, "duck.js")
        with open(script, "w") as f:
            f.write(SCRIPT)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, BRV_TEST="1",
                   XDG_CONFIG_HOME=data, BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary, "--user-data",
               data, "--eval", script, "--snapshot", os.path.join(home, "end.png"),
               "--quit-after-snapshot", "--eval-wait", "500", preset]
        app = subprocess.Popen(cmd, env=env, cwd=home, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        result = None
        try:
            for line in app.stdout:
                if line.startswith("[eval] "):
                    result = json.loads(line[len("[eval] "):])
                    break
        finally:
            wait_or_stop(app, 60)  # else the application and its X server, by their process ids
        if result is None:
            print("FAIL: the script gave no result")
            return 1
        before = result["before"] or 1e-9
        good &= check("the muted microphone's pre-fader meter runs",
                      result["micStarted"] and result["micLevel"] > 0, result)
        good &= check("the master holds the music level while the mic is muted",
                      abs(result["masterWithMic"] / before - 1) <= 0.05, result)
        good &= check("ducked: the master at 0.178 +- 0.03 of before",
                      abs(result["ducked"] / before - 0.178) <= 0.03,
                      "%.3f" % (result["ducked"] / before))
        good &= check("2 s after the mic ended the master is back within 5 %",
                      result["micEnded"] and abs(result["after"] / before - 1) <= 0.05,
                      "%.3f" % (result["after"] / before))
        good &= check("ducked again by the second tone",
                      result["micAgain"] and result["duckedAgain"] / before < 0.3,
                      "%.3f" % (result["duckedAgain"] / before))
        good &= check("DuckingOff restores at once", abs(result["off"] / before - 1) <= 0.05,
                      "%.3f" % (result["off"] / before))
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
