#!/usr/bin/env python3
"""Runs data/preset_save.js in the application under Xvfb: a 200-input
production is saved with "SavePreset", then edited, and the autosave writes
the Last Preset on its background writer while the frame loop runs. Checks
the files, that the run-time status carries the render rate and that the
production carries no render figures; the frame gaps while the Last Preset
is written are shown.

    python3 tests/app/preset_save_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def run(binary, data):
    script = os.path.join(data, "preset_save.js")
    with open(os.path.join(HERE, "data", "preset_save.js")) as f:
        body = f.read()
    with open(script, "w") as f:
        f.write("var DIR = %s;\n" % json.dumps(data) + body)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
    write_settings(data)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
           "--eval", script, "--snapshot", os.path.join(data, "s.png"), "--quit-after-snapshot"]
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=90).stdout
    for line in out.splitlines():
        if line.startswith("[eval] "):
            return json.loads(line[len("[eval] "):])
    raise SystemExit("no [eval] line:\n" + out)


def find(root, name):
    for folder, _, files in os.walk(root):
        if name in files:
            return os.path.join(folder, name)
    return None


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory() as data:
        r = run(binary, data)
        last = find(data, "last.brvp")
        last_doc = json.load(open(last)) if last else {}
    good = True
    good &= check("SavePreset replies without an error", r["saveReply"] in ("", "OK", "Completed"),
                  repr(r["saveReply"]))
    good &= check("the preset holds the 200 inputs", r["savedInputs"] == 200, r["savedInputs"])
    good &= check("the saved file is the preset's own", r["presetName"] == "show"
                  and r["presetPath"].endswith("/show.brvp"), (r["presetName"], r["presetPath"]))
    state = last_doc.get("state", {})
    inputs = state.get("inputs", [])
    edited = inputs[7].get("title") if len(inputs) > 7 else None
    good &= check("the autosave wrote the edit as the Last Preset",
                  edited == "Edited" and len(inputs) == 200 and last_doc.get("unsaved") is True,
                  (edited, len(inputs), last_doc.get("unsaved")))
    # How smoothly the frames ran meanwhile is the machine's figure (a busy
    # machine misses frames whatever the writer does): shown, not judged.
    print("info largest frame gap and frames while the Last Preset was written (ms; 29.97 fps "
          "has 33.4 ms periods): %s" % r["frameGaps"])
    good &= check("the run-time status carries a render rate", r["fps"] > 0, r["fps"])
    good &= check("the production carries no render figures", not r["stateHasRenderFigures"],
                  r["stateHasRenderFigures"])
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
