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
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
from app_run import run_with_snapshot  # noqa: E402
from outside_kit import program_argument  # noqa: E402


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


def main() -> int:
    binary = program_argument()
    if not shutil.which("ffmpeg"):
        print("ffmpeg missing")
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as data:
        with open(os.path.join(data, "settings.json"), "w") as f:
            f.write('{"web":{"tcpEnabled":false,"enabled":false}}')
        clip = os.path.join(data, "clip.mp4")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=s=640x360:r=25:d=5", "-pix_fmt", "yuv420p", clip], check=True)
        script = os.path.join(data, "scopes.js")
        with open(script, "w") as out, open(os.path.join(here, "scopes_outside.js")) as src:
            out.write("var outDir = %s;\nvar clipPath = %s;\n" % (json.dumps(data), json.dumps(clip)))
            out.write(src.read())
        lines, _ = run_with_snapshot(binary, data, script, os.path.join(data, "end.png"), timeout=150)
        for line in lines:
            print(line[:300])
        failures = []

        def logged(word):
            return next((l[len("[log] " + word + " "):] for l in lines
                         if l.startswith("[log] " + word + " ")), "")

        views = logged("views")
        # The two largest views are the monitors (input cards hold small ones).
        rects = [[int(v) for v in r.split(",")] for r in views.split(";") if r]
        rects = sorted(sorted(rects, key=lambda r: -r[2] * r[3])[:2])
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
                    rows, pixel = band_rows(path, preview)
                    lit = bright_rows(rows)
                    n = len(rows)
                    print("%s: band of %d rows, bright rows %s" % (os.path.basename(path), n, lit))
                    edge = [i for i in lit if (i < n // 8 if at_top else i >= n - n // 8)]
                    middle = [i for i in lit if n // 4 <= i < n - n // 4]
                    faults = []
                    if not edge:
                        faults.append("%s: a bright row at the band's %s" %
                                      (name, "top" if at_top else "bottom"))
                    if middle:
                        faults.append("%s: no bright rows mid-band, got %s" % (name, middle))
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
