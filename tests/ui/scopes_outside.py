#!/usr/bin/env python3
"""The waveform monitor, the safe-area grid and the transport bar from
outside: the application under a 24-bit Xvfb shows a white Colour input on
the Preview, the script picks "Waveform Y + Preview" from the Preview
header's Waveform Monitor menu and saves the window; the lower 40 % of the
Preview picture must hold the scope with its bright row at the top. A black
input moves that row to the band's bottom. "GRID 3" from the Safe Area menu
must light the picture at one third of its width, and a generated 5-second
clip on the Preview must read "00:00:00 / 00:00:05 / 00:00:05".

    tests/ui/scopes_outside.py build/brivane

Exit status 0 when every check passes; 77 when ffmpeg is missing.
"""
import json
import os
import shutil
import re
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
from app_run import start_app  # noqa: E402
from outside_kit import program_argument, stop_tree, write_settings  # noqa: E402


def brightness(colour):
    return max(colour)


def band_rows(path, rect):
    """Brightness of each row of the scope band (the lower 40 % of the
    Preview picture) down its centre column, and the band's top."""
    _, _, pixel = read_png(path)
    x, y, w, h = rect
    top = y + (6 * h) // 10
    height = (4 * h) // 10
    return [max(brightness(pixel(x + w // 2 + dx, top + r)) for dx in (-3, 0, 3))
            for r in range(height)], pixel


def bright_rows(rows, threshold=90):
    # The scope row, scaled down with smoothing, reads about 120; the
    # graticule lines about 50.
    return [i for i, v in enumerate(rows) if v >= threshold]


def band_faults(path, preview, name, at_top):
    """What is wrong with the scope band of one saved picture (nothing when
    its bright row is at the band's top for white, its bottom for black, and
    none lies mid-band), and the picture's pixels."""
    rows, pixel = band_rows(path, preview)
    lit = bright_rows(rows)
    n = len(rows)
    print("%s: band of %d rows, bright rows %s" % (os.path.basename(path), n, lit))
    edge = [i for i in lit if (i < n // 8 if at_top else i >= n - n // 8)]
    middle = [i for i in lit if n // 4 <= i < n - n // 4]
    faults = []
    if not edge:
        faults.append("%s: a bright row at the band's %s" % (name, "top" if at_top else "bottom"))
    if middle:
        faults.append("%s: no bright rows mid-band, got %s" % (name, middle))
    return faults, pixel


def monitor_rects(views):
    """The two monitor views of the logged view rectangles, left first (the
    two largest: input cards hold small ones)."""
    rects = [[int(v) for v in r.split(",")] for r in views.split(";") if r]
    return sorted(sorted(rects, key=lambda r: -r[2] * r[3])[:2])


def run_script(binary, data, script):
    """Runs the script to its end (150 s at most); its lines. Each window
    picture of a series is judged as soon as it is saved, and the series is
    ended by the file "enough-<name>" once one shows the scope."""
    app = start_app(binary, data, script, os.path.join(data, "end.png"))
    timer = threading.Timer(150, stop_tree, (app,))
    timer.start()
    lines, preview = [], None
    try:
        for raw in app.stdout:
            line = raw.rstrip("\n")
            if not line.startswith("["):
                continue
            lines.append(line)
            if line.startswith("[log] views "):
                rects = monitor_rects(line[len("[log] views "):])
                preview = rects[0] if len(rects) == 2 else None
            m = re.match(r"\[log\] (white|black)(\d) true$", line)
            path = m and os.path.join(data, "%s%s.png" % m.groups())
            if m and preview and os.path.exists(path) and \
                    not band_faults(path, preview, m.group(1), m.group(1) == "white")[0]:
                open(os.path.join(data, "enough-" + m.group(1)), "w").close()
        app.wait()
    finally:
        timer.cancel()
        if app.poll() is None:
            stop_tree(app)
    return lines


def main() -> int:
    binary = program_argument()
    if not shutil.which("ffmpeg"):
        print("ffmpeg missing")
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as data:
        write_settings(data, {"web": {"tcpEnabled": False, "enabled": False}})
        clip = os.path.join(data, "clip.mp4")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=s=640x360:r=25:d=5", "-pix_fmt", "yuv420p", clip], check=True)
        script = os.path.join(data, "scopes.js")
        with open(script, "w") as out, open(os.path.join(here, "scopes_outside.js")) as src:
            out.write("var outDir = %s;\nvar clipPath = %s;\n" % (json.dumps(data), json.dumps(clip)))
            out.write(src.read())
        lines = run_script(binary, data, script)
        for line in lines:
            print(line[:300])
        failures = []

        def logged(word):
            return next((l[len("[log] " + word + " "):] for l in lines
                         if l.startswith("[log] " + word + " ")), "")

        views = logged("views")
        rects = monitor_rects(views)
        texts = json.loads(logged("texts") or "[]")
        if len(rects) < 2:
            failures.append("two monitor views, got %r" % views)
        else:
            preview = rects[0]
            for name, at_top in (("white", True), ("black", False)):
                paths = [os.path.join(data, "%s%d.png" % (name, i)) for i in range(5)]
                paths = [p for p in paths if os.path.exists(p)]
                if not paths:
                    failures.append("%s picture saved" % name)
                    continue
                faults = []
                for path in paths:
                    faults, pixel = band_faults(path, preview, name, at_top)
                    if not faults:
                        break
                failures += faults
                x, y, w, h = preview
                above = brightness(pixel(x + w // 2, y + h // 4))
                if (above > 200) != at_top:
                    failures.append("%s: the picture stays visible above the band (%d)" %
                                    (name, above))
            grid = os.path.join(data, "grid.png")
            if not os.path.exists(grid):
                failures.append("grid picture saved")
            else:
                _, _, pixel = read_png(grid)
                x, y, w, h = preview
                third = x + w / 3.0
                row = y + h // 5
                line = max(brightness(pixel(int(third) + dx, row)) for dx in (-1, 0, 1))
                beside = brightness(pixel(int(third) + 12, row))
                print("grid: at a third %d, beside %d" % (line, beside))
                if line < 80 or beside > 40:
                    failures.append("GRID 3 lights one third of the width (%d, beside %d)" %
                                    (line, beside))
        wanted = "00:00:00 / 00:00:05 / 00:00:05"
        if not any(wanted in t for t in texts):
            failures.append("time read-out %r among %r" % (wanted, [t for t in texts if "/" in t]))
        if "[log] bars true" not in lines or "[log] safe true" not in lines:
            failures.append("the header buttons were clicked")
        for f in failures:
            print("FAILED:", f)
        print("scopes outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
