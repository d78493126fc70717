#!/usr/bin/env python3
"""Checks program rendering of the running application from outside.

Every check starts the application under Xvfb afresh from the same preset:
input 1 red and on program, 2 blue on preview, 3 green, 4 a PNG that is
opaque white on its left half and transparent on its right; overlay
channel 1 is a picture in picture of half size in the middle; stinger 1
plays input 4 with an effect duration of 100000 ms and a cut point of
2000 ms. A short script runs named functions through the harness and reads
program pixels with brv.outputPixels. Two applications run side by side,
each under an X server of its own: most of a run is the application
starting, which leaves the processors half idle.

    python3 tests/compositor/program_outside.py build/brivane
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import own_xvfb, program_argument, stop_tree, write_settings  # noqa: E402

WIDTH, HEIGHT = 1920, 1080

# (name, script actions, [(field, points, expected colours)]): after the
# actions each field is read until its points have the expected colours
# (within 3) or a generous deadline passes; a field after another is read
# once the one before matched.
CHECKS = [
    ("SetFader Value=128 mixes red and blue",
     'brv.exec("SetFader", "", "128");',
     [("px", [(10, 10)], [(127, 0, 128)])]),
    ("Wipe Duration=100000 then SetFader Value=128",
     'brv.execJson("Wipe", JSON.stringify({Duration: "100000"}));'
     'brv.sleep(200);'
     'brv.exec("SetFader", "", "128");',
     [("px", [(100, 540), (1800, 540)], [(0, 0, 255), (255, 0, 0)])]),
    ("OverlayInput1In Input=3 shows green in the picture-in-picture box",
     'brv.exec("OverlayInput1In", "3");',
     [("px", [(960, 540), (100, 100)], [(0, 255, 0), (255, 0, 0)])]),
    ("FadeToBlack is black once its duration has passed",
     'brv.exec("FadeToBlack");',
     [("px", [(10, 10), (960, 540)], [(0, 0, 0), (0, 0, 0)])]),
    ("Stinger1 plays input 4 and cuts at 2000 ms",
     # Input 4's PNG is read in the background: give it time to load first.
     'brv.sleep(1500); brv.exec("Stinger1");',
     [("early", [(100, 540), (1800, 540)], [(255, 255, 255), (255, 0, 0)]),
      ("late", [(100, 540), (1800, 540)], [(255, 255, 255), (0, 0, 255)])]),
]

# Reads the program at `points` until every colour is within 3 of `want` or
# `ms` have passed; the last reading.
UNTIL = """
function until(points, want, ms) {
  var end = Date.now() + ms;
  for (;;) {
    var got = brv.outputPixels(points);
    var ok = got.split(";").every(function (p, i) {
      return p.split(",").every(function (v, c) { return Math.abs(Number(v) - want[i][c]) <= 3; });
    });
    if (ok || Date.now() >= end) return got;
    brv.sleep(50);
  }
}
"""


def script_body(actions, fields):
    body = actions
    for field, points, want in fields:
        body += 'r.%s = until("%s", %s, 20000);' % (
            field, ";".join("%d,%d" % p for p in points), json.dumps([list(c) for c in want]))
    return body


def half_png(path):
    """Opaque white on the left half, transparent on the right."""
    row = b"\x00" + b"\xff\xff\xff\xff" * (WIDTH // 2) + b"\x00\x00\x00\x00" * (WIDTH // 2)
    raw = row * HEIGHT

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def preset(folder):
    def colour(key, number, title, hex_colour):
        return {"key": key, "number": number, "title": title, "type": "Colour",
                "source": {"colour": hex_colour}}

    inputs = [
        colour("in-red", 1, "Red", "#FF0000"),
        colour("in-blue", 2, "Blue", "#0000FF"),
        colour("in-green", 3, "Green", "#00FF00"),
        {"key": "in-half", "number": 4, "title": "Half", "type": "Image",
         "source": {"path": os.path.join(folder, "half.png")}},
    ]
    settings = []
    for channel in range(16):
        s = {"type": "Fullscreen", "effect": "Fade" if channel < 8 else "Cut",
             "effectDuration": 500}
        if channel == 0:
            s.update({"type": "PictureInPicture",
                      "pip": {"zoom": 0.5, "zoomX": 1, "zoomY": 1, "panX": 0, "panY": 0}})
        if channel == 8:
            s.update({"stingerInput": "in-half", "effectDuration": 100000,
                      "stingerCutPoint": 2000})
        settings.append(s)
    return {"format": "Brivane-preset", "version": "1.0.30",
            "state": {"active": "in-red", "preview": "in-blue", "inputs": inputs,
                      "overlaySettings": settings}}


def run(binary, folder, index, body):
    script = os.path.join(folder, "check%d.js" % index)
    with open(script, "w") as f:
        # The first picture (red) is drawn before the actions run.
        f.write("var r = {};\n" + UNTIL + 'until("10,10", [[255, 0, 0]], 30000);\n' + body +
                "\nJSON.stringify(r);\n")
    # An X server chosen by the server itself: two runs starting at once
    # never share one.
    xvfb, display = own_xvfb(options=())
    try:
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
        write_settings(os.path.join(folder, "data%d" % index))
        cmd = [binary, "--user-data", os.path.join(folder, "data%d" % index),
               "--eval", script, "--snapshot", os.path.join(folder, "s%d.png" % index),
               "--quit-after-snapshot", os.path.join(folder, "program.brvp")]
        out = subprocess.run(cmd, env=env, cwd=folder, capture_output=True, text=True,
                             timeout=120).stdout
    finally:
        stop_tree(xvfb)
    for line in out.splitlines():
        if line.startswith("[eval] "):
            try:
                return json.loads(line[len("[eval] "):])
            except ValueError:
                break
    raise SystemExit("no result from the script:\n" + out)


def close(got, want, tolerance=3):
    return all(abs(g - w) <= tolerance for g, w in zip(got, want))


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        half_png(os.path.join(folder, "half.png"))
        with open(os.path.join(folder, "program.brvp"), "w") as f:
            json.dump(preset(folder), f, indent=1)
        with ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(lambda item: run(binary, folder, item[0], script_body(*item[1][1:])),
                                    enumerate(CHECKS)))
        for (name, actions, fields), result in zip(CHECKS, results):
            for field, points, wanted in fields:
                got = [tuple(int(v) for v in p.split(",")) for p in result[field].split(";")]
                for (x, y), want, pixel in zip(points, wanted, got):
                    ok = close(pixel, want)
                    good &= ok
                    print("%s %s: %s at %d,%d = %s (want %s)" %
                          ("ok  " if ok else "FAIL", name, field, x, y, pixel, want))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
