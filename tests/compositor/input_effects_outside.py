#!/usr/bin/env python3
"""Checks input processing and effects of the running application from
outside.

The application starts under Xvfb with data/input_effects.brvp: a red Colour
input carrying a green Colour layer keyed on #00FF00, a white input with its
red gain halved, a red input with an inverting ".cube" colour table
(data/invert.cube) and a white input with an ellipse mask.
data/input_effects.js cuts to each in turn and reads the program with
brv.outputPixels at its centre and near its top-left corner.

    python3 tests/compositor/input_effects_outside.py build/brivane

Exits 0 when every point has its colour (within 1 per channel)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

# Input, point, colour, what it shows.
EXPECTED = [
    ("in-keyed", 0, (255, 0, 0), "the green layer keyed away shows the red input"),
    ("in-white", 0, (128, 255, 255), "white with the red gain at 0.5"),
    ("in-lut", 0, (0, 255, 255), "red through the inverting colour table"),
    ("in-mask", 0, (255, 255, 255), "white inside the ellipse"),
    ("in-mask", 1, (0, 0, 0), "black outside the ellipse"),
]


def run(binary, folder):
    shutil.copy(os.path.join(DATA, "invert.cube"), folder)
    with open(os.path.join(DATA, "input_effects.brvp")) as f:
        preset = f.read().replace("@DATA@", folder)
    preset_path = os.path.join(folder, "input_effects.brvp")
    with open(preset_path, "w") as f:
        f.write(preset)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    write_settings(os.path.join(folder, "data"))
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary,
           "--user-data", os.path.join(folder, "data"),
           "--eval", os.path.join(DATA, "input_effects.js"),
           "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot", preset_path]
    out = subprocess.run(cmd, env=env, cwd=folder, capture_output=True, text=True,
                         timeout=120).stdout
    for line in out.splitlines():
        if line.startswith("[eval] "):
            try:
                return json.loads(line[len("[eval] "):])
            except ValueError:
                break
    raise SystemExit("no result from the script:\n" + out)


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        r = run(binary, folder)
        for key, point, want, what in EXPECTED:
            got = r[key]
            pixels = [tuple(int(v) for v in p.split(",")) for p in got["pixels"].split(";")]
            ok = got["active"] == key and all(abs(a - b) <= 1 for a, b in zip(pixels[point], want))
            print("%s %s %s: %s (program %s) %s" % ("ok  " if ok else "FAIL", key,
                                                    ["960,540", "10,10"][point], pixels[point],
                                                    got["active"], what))
            good &= ok
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
