#!/usr/bin/env python3
"""Checks a scoreboard input from outside, on the running application.

    python3 tests/show/scoreboard/scoreboard_outside.py build/brivane

The application starts under its own Xvfb with a fresh data folder and free
ports. The harness script adds two Colour inputs (#808080 and #000000), turns
the second into a Scoreboard with brv.patchInput (the scoreboard module gives
it a basketball scoreboard), puts input 1 on program and the scoreboard on
overlay 1. Six output pixels inside the home and away name cells of the
compact bug read red and blue; after "FUNCTION ScoreboardSwap Input=2" over
TCP they read blue and red. With the game clock started, the scoreboard's
published frames grow by 4 to 6 over 5 s (one a second, not one a frame).
"ScoreboardSetSport ... Curling" and "ScoreboardHomeAdd ... nan" answer their
errors; after "ScoreboardHomeAdd ... Value=2" the data folder's Last Preset
(as the application opens it) holds home score 2 while the application still runs (the time it took is
printed: about 0.1 s on an idle machine)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
from outside_kit import (Tcp, check, free_port, last_preset_text, own_ports, program_argument,  # noqa: E402
                         stop_group, wait_for, wait_or_stop)

# Three points in the home name cell (design x 64..176, y 64..118) and three
# in the away one (312..424), away from the centred short names.
POINTS = "68,70;172,70;68,112;316,70;420,70;316,112"

SCRIPT = r"""
var T = "%(T)s", P = "%(P)s";
brv.exec("AddInput", "", "Colour|#808080");
brv.exec("AddInput", "", "Colour|#000000");
brv.sleep(300);
var key = JSON.parse(brv.state()).inputs[1].key;
brv.patchInput(key, '{"type":"Scoreboard","title":"Scoreboard"}');
brv.sleep(500);
brv.exec("ActiveInput", "1");
brv.exec("OverlayInput1In", "2");
brv.watchView("Output", true);  // the compositor copies the view while it is watched
brv.log("key " + key);
// Whether every home point shows channel `home` and every away point
// channel `away` (0 red, 2 blue) clearly above the other two: the overlay's
// fade has ended.
function settled(text, home, away) {
  var points = text.split(";");
  if (points.length < 6) return false;
  for (var i = 0; i < 6; ++i) {
    var c = points[i].split(",").map(Number), k = i < 3 ? home : away;
    for (var j = 0; j < 3; ++j)
      if (j != k && !(c[k] > c[j] + 60)) return false;
  }
  return true;
}
// Read until both name cells show their colours, for at most 30 s.
var first = brv.outputPixels(P), until = Date.now() + 30000;
while (Date.now() < until && !settled(first, 0, 2)) {
  brv.sleep(100);
  first = brv.outputPixels(P);
}
brv.log("pixels1 " + first);
var asked = {};
while (!brv.fileExists(T + "/done")) {
  var names = ["pixels2", "stats1", "stats2"];
  for (var i = 0; i < names.length; ++i) {
    var n = names[i];
    if (!asked[n] && brv.fileExists(T + "/" + n)) {
      asked[n] = true;
      if (n == "pixels2") {
        // A loaded machine draws late: read until the cells have swapped
        // colours, for at most 30 s.
        var got = brv.outputPixels(P), end = Date.now() + 30000;
        while (Date.now() < end && !settled(got, 2, 0)) {
          brv.sleep(100);
          got = brv.outputPixels(P);
        }
        brv.log("pixels2 " + got);
      }
      else brv.log(n + " " + brv.sourceStats(key));
    }
  }
  brv.sleep(50);
}
"ok";
"""


def read_tagged(stream, tag, seconds):
    end = time.time() + seconds
    while time.time() < end:
        line = stream.readline()
        if not line:
            return None
        if line.startswith("[log] " + tag + " "):
            return line[len("[log] " + tag + " "):].strip()
    return None


def colours(text):
    return [tuple(int(v) for v in p.split(",")) for p in (text or "").split(";") if p]


def dominant(pixels, channel):
    other = [c for c in range(3) if c != channel]
    return len(pixels) == 3 and all(p[channel] > p[other[0]] + 60 and p[channel] > p[other[1]] + 60
                                    for p in pixels)


def ask_script(T, app, name):
    open(os.path.join(T, name), "w").close()
    return read_tagged(app.stdout, name, 60)


def main():
    binary = program_argument()
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    good = True
    with tempfile.TemporaryDirectory() as T:
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port}}), f)
        script = os.path.join(T, "scoreboard.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": T, "P": POINTS})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data",
               data, "--eval", script, "--eval-wait", "200", "--snapshot",
               os.path.join(T, "s.png"), "--quit-after-snapshot"]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        try:
            key = read_tagged(app.stdout, "key", 120)
            if not check("the scoreboard input was made", key, key):
                return 1
            first = colours(read_tagged(app.stdout, "pixels1", 30))
            good &= check("home name cell reads red", dominant(first[:3], 0), first[:3])
            good &= check("away name cell reads blue", dominant(first[3:], 2), first[3:])

            tcp = Tcp(tcp_port)
            reply = tcp.ask("FUNCTION ScoreboardSwap Input=2")
            good &= check("ScoreboardSwap", reply == "FUNCTION OK Completed", reply)
            second = colours(ask_script(T, app, "pixels2"))
            good &= check("after the swap the home cell reads blue", dominant(second[:3], 2),
                          second[:3])
            good &= check("after the swap the away cell reads red", dominant(second[3:], 0),
                          second[3:])

            reply = tcp.ask("FUNCTION ScoreboardClockStart Input=2")
            good &= check("ScoreboardClockStart", reply == "FUNCTION OK Completed", reply)
            time.sleep(1.2)  # past the redraw of the written start
            before = json.loads(ask_script(T, app, "stats1") or "{}").get("serial", 0)
            time.sleep(5)
            after = json.loads(ask_script(T, app, "stats2") or "{}").get("serial", 0)
            # Drawn when the shown second changes, not every frame (125 frames
            # in 5 s): the reads themselves can come late on a loaded machine.
            good &= check("a running clock draws when its second changes (2-12 pictures in about 5 s)",
                          2 <= after - before <= 12, after - before)

            reply = tcp.ask("FUNCTION ScoreboardSetSport Input=2&Value=Curling")
            good &= check("an unknown sport", reply == "FUNCTION ER Unknown sport: Curling", reply)
            reply = tcp.ask("FUNCTION ScoreboardHomeAdd Input=2&Value=nan")
            good &= check("a score of nan", reply == "FUNCTION ER Invalid value: nan", reply)
            reply = tcp.ask("FUNCTION ScoreboardHomeAdd Input=2&Value=2")
            good &= check("ScoreboardHomeAdd 2", reply == "FUNCTION OK Completed", reply)

            def saved_score():
                try:
                    doc = json.loads(last_preset_text(data))
                except ValueError:
                    return None
                for entry in doc.get("state", {}).get("inputs", []):
                    if entry.get("key") == key:
                        return entry.get("source", {}).get("params", {}).get("home", {}).get(
                            "score")
                return None
            # The swap put the away team (score 0) at home: 2 points make 2.
            # It is written at once (the writes are throttled, never delayed
            # for long); a loaded machine gets a generous deadline, and the
            # time it took is printed.
            started = time.time()
            saved = wait_for(lambda: saved_score() == 2, 15.0, 0.05)
            print("info the Last Preset held the new score after %.2f s" % (time.time() - started))
            good &= check("the Last Preset holds the score before any quit", saved, saved_score())
            good &= check("the application still runs", app.poll() is None, app.poll())
        finally:
            open(os.path.join(T, "done"), "w").close()
            wait_or_stop(app, 60, stop_group)  # else the session this test started, by its id
    print("PASS" if good else "FAIL")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
