#!/usr/bin/env python3
"""The Add Input dialog and the Layer Designer from outside: the running
application under its own Xvfb pictures the Colour page, adds a List from
an M3U through the page's file dialog, adds an SRT caller with a pass
phrase (kept out of the preset, the settings and the log) and a stream
whose address carries secrets (kept out of the address history), leaves a
source change with Escape, and edits a layer in the Layer Designer.

    tests/ui/add_input_outside.py build/brivane
"""
import glob
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
from app_run import run_with_snapshot  # noqa: E402
from outside_kit import program_argument, write_settings  # noqa: E402


def solid_black_centre(path):
    """The centre of the first 30 x 10 block of pure black right of the
    category list (the colour swatch), or None."""
    width, height, pixel = read_png(path)
    black = (0, 0, 0)
    for y in range(0, height - 10):
        for x in range(240, width - 30):
            if pixel(x, y) == black and pixel(x + 29, y + 9) == black and \
                    all(pixel(x + dx, y + dy) == black for dx in range(0, 30, 3) for dy in range(0, 10, 3)):
                return pixel(x + 15, y + 5)
    return None


def main() -> int:
    binary = program_argument()
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as data:
        write_settings(data, {"web": {"tcpEnabled": False, "enabled": False}})
        media = os.path.join(data, "media")
        os.makedirs(media)
        with open(os.path.join(media, "list.m3u"), "w") as f:
            f.write("#EXTM3U\nclip.mp4\nhttp://127.0.0.1:9/x.mp4\n")
        script = os.path.join(data, "add_input.js")
        with open(os.path.join(here, "add_input_outside.js")) as f:
            source = f.read().replace("%DIR%", data)
        with open(script, "w") as f:
            f.write(source)
        lines, code = run_with_snapshot(binary, data, script, os.path.join(data, "s.png"),
                                        timeout=240)
        for line in lines:
            print(line)
        failures = []

        def expect(text):
            if text not in lines:
                failures.append("line %r" % text)

        expect("[log] snapshot true")
        colour = os.path.join(data, "colour.png")
        swatch = solid_black_centre(colour) if os.path.exists(colour) else None
        print("swatch centre", swatch)
        if swatch != (0, 0, 0):
            failures.append("the black swatch on the Colour page")
        expect('[log] list files ["%s/clip.mp4","http://127.0.0.1:9/x.mp4"]' % media)
        expect("[log] srt title SRT 127.0.0.1:5000")
        expect("[log] while open Blank")
        expect("[log] escape true")
        if not any(l.startswith("[log] after escape Colour ") and l.endswith(" true") for l in lines):
            failures.append("the input restored after Escape")
        expect("[log] menu Layer Designer…")
        expect("[log] typed W true")
        expect("[log] designer open after Enter true")
        zoom = [l for l in lines if l.startswith("[log] zoomX ")]
        if not zoom or abs(float(zoom[0].split()[-1]) - 400 / 1920) > 0.001:
            failures.append("zoomX 400/1920, got %r" % zoom)
        expect("[log] drag moved true")
        expect("[log] undo restored true")

        # The pass phrase is in no preset, settings file or log line.
        files = glob.glob(os.path.join(data, "*.brvp")) + [os.path.join(data, "settings.json")] + \
            glob.glob(os.path.join(data, "logs", "*"))
        for path in files:
            with open(path, "rb") as f:
                if b"s3cret" in f.read():
                    failures.append("s3cret written to %s" % os.path.basename(path))
        if not glob.glob(os.path.join(data, "*.brvp")):
            failures.append("a preset saved")
        history = ""
        for conf in glob.glob(os.path.join(data, "Brivane", "*.conf")):
            with open(conf) as f:
                history += f.read()
        print("stored history:", [l for l in history.splitlines() if "streamHistory" in l])
        if "rtmp://127.0.0.1/app" not in history or "u:p@" in history or "key=k" in history:
            failures.append("the address history keeps rtmp://127.0.0.1/app without secrets")
        if code != 0:
            failures.append("exit code 0, got %s" % code)
        for f in failures:
            print("FAILED:", f)
        print("add input outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
