#!/usr/bin/env python3
"""Checks program rendering of the running application from outside.

Every check starts the application under Xvfb afresh from the same preset:
input 1 red and on program, 2 blue on preview, 3 green, 4 a PNG that is
opaque white on its left half and transparent on its right; overlay
channel 1 is a picture in picture of half size in the middle; stinger 1
plays input 4 with an effect duration of 100000 ms and a cut point of
2000 ms. A short script runs named functions through the harness and reads
program pixels with brv.outputPixels.

    python3 tests/compositor/program_outside.py build/brivane

Not part of `make test` (about six seconds a check)."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 1920, 1080

# (name, script body, expected pixel lists: [(x, y), (r, g, b)] each)
CHECKS = [
    ("SetFader Value=128 mixes red and blue",
     'brv.exec("SetFader", "", "128"); brv.sleep(300);'
     'r.px = brv.outputPixels("10,10");',
     {"px": [((10, 10), (127, 0, 128))]}),
    ("Wipe Duration=100000 then SetFader Value=128",
     'brv.execJson("Wipe", JSON.stringify({Duration: "100000"})); brv.sleep(200);'
     'brv.exec("SetFader", "", "128"); brv.sleep(300);'
     'r.px = brv.outputPixels("100,540;1800,540");',
     {"px": [((100, 540), (0, 0, 255)), ((1800, 540), (255, 0, 0))]}),
    ("OverlayInput1In Input=3 shows green in the picture-in-picture box",
     'brv.exec("OverlayInput1In", "3"); brv.sleep(600);'
     'r.px = brv.outputPixels("960,540;100,100");',
     {"px": [((960, 540), (0, 255, 0)), ((100, 100), (255, 0, 0))]}),
    ("FadeToBlack is black once its duration has passed",
     'brv.exec("FadeToBlack"); brv.sleep(800);'
     'r.px = brv.outputPixels("10,10;960,540");',
     {"px": [((10, 10), (0, 0, 0)), ((960, 540), (0, 0, 0))]}),
    ("Stinger1 plays input 4 and cuts at 2000 ms",
     'brv.exec("Stinger1"); brv.sleep(150);'
     'r.early = brv.outputPixels("100,540;1800,540");'
     'brv.sleep(2500); r.late = brv.outputPixels("100,540;1800,540");',
     {"early": [((100, 540), (255, 255, 255)), ((1800, 540), (255, 0, 0))],
      "late": [((100, 540), (255, 255, 255)), ((1800, 540), (0, 0, 255))]}),
]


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
            s.update({"type": "PictureInPicture", "pip": {"zoom": 0.5}})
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
        f.write("var r = {};\nbrv.sleep(700);\n" + body + "\nJSON.stringify(r);\n")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary,
           "--user-data", os.path.join(folder, "data%d" % index),
           "--eval", script, "--snapshot", os.path.join(folder, "s%d.png" % index),
           "--quit-after-snapshot", os.path.join(folder, "program.brvp")]
    out = subprocess.run(cmd, env=env, cwd=folder, capture_output=True, text=True,
                         timeout=120).stdout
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
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    good = True
    with tempfile.TemporaryDirectory() as folder:
        half_png(os.path.join(folder, "half.png"))
        with open(os.path.join(folder, "program.brvp"), "w") as f:
            json.dump(preset(folder), f, indent=1)
        for index, (name, body, expected) in enumerate(CHECKS):
            result = run(binary, folder, index, body)
            for field, points in expected.items():
                got = [tuple(int(v) for v in p.split(",")) for p in result[field].split(";")]
                for ((x, y), want), pixel in zip(points, got):
                    ok = close(pixel, want)
                    good &= ok
                    print("%s %s: %s at %d,%d = %s (want %s)" %
                          ("ok  " if ok else "FAIL", name, field, x, y, pixel, want))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
