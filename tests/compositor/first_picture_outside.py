#!/usr/bin/env python3
"""Checks the first picture of the running application from outside.

The application starts under Xvfb with data/first_picture.brvp: an Image
input of a four-quadrant 320x180 PNG (green, blue / white, yellow) and a red
Colour input carrying it as a layer at quarter size in its top-right
quarter. data/first_picture.js cuts to the red input, reads the program's
pixels with brv.outputPixels and saves it with brv.saveOutput("o.png");
the saved file is then read pixel by pixel with ffmpeg.

    python3 tests/compositor/first_picture_outside.py build/brivane
"""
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

GREEN, BLUE, WHITE, YELLOW, RED = (0, 255, 0), (0, 0, 255), (255, 255, 255), (255, 255, 0), (255, 0, 0)
# The points the script reads, in its order, with the colour each must have.
EXPECTED = [
    ((1200, 135), GREEN, "layer, top-left quadrant"),
    ((1680, 135), BLUE, "layer, top-right quadrant"),
    ((1200, 405), WHITE, "layer, bottom-left quadrant"),
    ((1680, 405), YELLOW, "layer, bottom-right quadrant"),
    ((480, 270), RED, "outside the layer, top-left"),
    ((480, 810), RED, "outside the layer, bottom-left"),
    ((1440, 810), RED, "outside the layer, bottom-right"),
    ((1919, 541), RED, "just below the layer's corner"),
]


def run(binary, folder):
    shutil.copy(os.path.join(DATA, "quadrants.png"), folder)
    with open(os.path.join(DATA, "first_picture.brvp")) as f:
        preset = f.read().replace("@DATA@", folder)
    preset_path = os.path.join(folder, "first_picture.brvp")
    with open(preset_path, "w") as f:
        f.write(preset)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    write_settings(os.path.join(folder, "data"))
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary,
           "--user-data", os.path.join(folder, "data"),
           "--eval", os.path.join(DATA, "first_picture.js"),
           "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot", preset_path]
    out = subprocess.run(cmd, env=env, cwd=folder, capture_output=True, text=True,
                         timeout=90).stdout
    for line in out.splitlines():
        if line.startswith("[eval] "):
            try:
                return json.loads(line[len("[eval] "):])
            except ValueError:
                break
    raise SystemExit("no result from the script:\n" + out)


def ffmpeg_pixel(png, x, y):
    cmd = ["ffmpeg", "-v", "error", "-i", png, "-vf", "crop=1:1:%d:%d" % (x, y),
           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]
    raw = subprocess.run(cmd, capture_output=True, check=True).stdout
    od = subprocess.run(["od", "-An", "-tu1"], input=raw, capture_output=True, check=True).stdout
    return tuple(int(v) for v in od.split())


def png_size(png):
    cmd = ["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", png]
    return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.strip()


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        r = run(binary, folder)
        good &= check("before Cut (program / preview)", r["before"] == "in-image / in-red",
                      r["before"])
        good &= check("after Cut (program / preview)", r["after"] == "in-red / in-image",
                      r["after"])
        pixels = [tuple(int(v) for v in p.split(",")) for p in r["pixels"].split(";")]
        for ((x, y), want, what), got in zip(EXPECTED, pixels):
            good &= check("outputPixels %d,%d %s" % (x, y, what), got == want, got)
        png = os.path.join(folder, "o.png")
        good &= check("saveOutput(\"o.png\")", r["saved"] and os.path.exists(png), r["saved"])
        if os.path.exists(png):
            good &= check("o.png size", png_size(png) == "1920,1080", png_size(png))
            for (x, y), want, what in EXPECTED:
                got = ffmpeg_pixel(png, x, y)
                good &= check("ffmpeg crop=1:1:%d:%d of o.png, %s" % (x, y, what), got == want, got)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
