#!/usr/bin/env python3
"""Checks from outside that a state the disk damaged after a kill -9 opens
with what it holds: on an Xvfb of this check's own, a script adds three
Colour inputs and names them, waits until the operator's latest state
(wayback/states/latest.json) holds the last name, and the application is
killed with SIGKILL by its process id. Then the part of the second input
is cut short in every state that names one, so that no state reads whole,
and the application is started again on the same data folder: crash
recovery must open the newest state with the other inputs as they were
and the second kept as a placeholder under its name, never an empty show,
and say so in its log.

    python3 tests/app/damaged_state_kill_outside.py build/brivane

The applications and the Xvfb are stopped by their process ids."""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, write_settings  # noqa: E402

NAMES = ["Wide shot", "Guest camera", "Lower third"]

FIRST = """
for (var n = 0; n < NAMES.length; ++n) {
  brv.exec("AddInput", "", "Colour|#00FF00");
  brv.exec("SetInputName", String(n + 1), NAMES[n]);
}
brv.log("named");
"""

SECOND = """
for (var i = 0; i < 1200 && brv.state().indexOf("(could not be read)") < 0; ++i) brv.sleep(100);
var s = brv.state();
brv.log(s.indexOf("(could not be read)") >= 0 ? "placeholder" : "no placeholder");
brv.log(s.indexOf(NAMES[0]) >= 0 && s.indexOf(NAMES[2]) >= 0 ? "others kept" : "others lost");
"""


def script(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("var NAMES = " + json.dumps(NAMES) + ";\n" + text)
    return path


def latest_titles(data):
    folder = os.path.join(data, "wayback")
    try:
        manifest = json.load(open(os.path.join(folder, "states", "latest.json")))
        return [json.load(open(os.path.join(folder, "parts", part[:2], part))).get("title")
                for part in manifest.get("inputs", [])]
    except (OSError, ValueError):
        return []


def cut_second_inputs(data):
    """Cuts short the part of the second input of every state; how many."""
    folder = os.path.join(data, "wayback")
    parts = set()
    for path in glob.glob(os.path.join(folder, "states", "*.json")):
        try:
            inputs = json.load(open(path)).get("inputs", [])
        except (OSError, ValueError):
            continue
        if len(inputs) > 1:
            parts.add(os.path.join(folder, "parts", inputs[1][:2], inputs[1]))
    for part in parts:
        size = os.path.getsize(part)
        os.truncate(part, size // 2)
    return len(parts)


def main():
    binary = program_argument()
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed")
        return 77
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        home = os.path.join(folder, "home")
        os.makedirs(data)
        os.makedirs(home)
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        apps = []
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
            write_settings(data)

            def start(name, text):
                out_path = os.path.join(folder, name + ".txt")
                with open(out_path, "w") as out:
                    apps.append(subprocess.Popen(
                        [binary, "--user-data", data, "--eval", script(folder, name + ".js", text)],
                        env=env, stdout=out, stderr=subprocess.STDOUT))
                return apps[-1], lambda: open(out_path).read()

            first, printed = start("first", FIRST)
            if not check("the operator's latest state holds the three names",
                         wait_for(lambda: latest_titles(data) == NAMES, 240),
                         (latest_titles(data), printed()[-300:])):
                return 1
            first.send_signal(signal.SIGKILL)  # by its process id
            first.wait(60)
            good &= check("killed", first.returncode == -signal.SIGKILL, first.returncode)
            good &= check("no last.brvp after the kill", not os.path.exists(os.path.join(data, "last.brvp")))
            good &= check("the second input's part of every state cut short", cut_second_inputs(data) > 0)

            second, printed = start("second", SECOND)
            wait_for(lambda: "[log] others" in printed(), 240)
            text = printed()
            good &= check("crash recovery reopened the Last Preset", "opening the Last Preset" in text,
                          text[-300:])
            good &= check("the second input is kept as a placeholder", "[log] placeholder" in text,
                          text[-600:])
            good &= check("the other inputs are as they were", "[log] others kept" in text, text[-600:])
            good &= check("the log says the state opened with what it holds",
                          "with what it holds" in text and "missing input 2 (Guest camera)" in text,
                          text[-800:])
        finally:
            for app in apps:
                stop_tree(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
