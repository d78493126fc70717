#!/usr/bin/env python3
"""The monitor views from outside: the application under Xvfb adds a red and
a blue Colour input, puts blue on the Output and red on the Preview, and
saves a snapshot of its window; the Preview view's centre must read red and
the Output view's blue, and both headers must show their input.

    tests/ui/monitors_outside.py build/brivane
"""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
from app_run import run_with_snapshot  # noqa: E402


def near(colour, expected, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def main() -> int:
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as data:
        with open(os.path.join(data, "settings.json"), "w") as f:
            f.write('{"web":{"tcpEnabled":false,"enabled":false}}')
        script = os.path.join(data, "two.js")
        shutil.copy(os.path.join(here, "monitors_outside.js"), script)
        snapshot = os.path.join(data, "s.png")
        lines, code = run_with_snapshot(binary, data, script, snapshot, timeout=120)
        for line in lines:
            print(line)
        failures = []
        views = next((l[len("[log] views "):] for l in lines if l.startswith("[log] views ")), "")
        # The two largest views are the monitors (input cards show small ones).
        rects = sorted([int(v) for v in r.split(",")] for r in views.split(";") if r)
        rects = sorted(sorted(rects, key=lambda r: r[2] * r[3])[-2:])
        texts = next((json.loads(l[len("[log] texts "):]) for l in lines
                      if l.startswith("[log] texts ")), [])
        if len(rects) != 2:
            failures.append("two monitor views, got %r" % views)
        elif not os.path.exists(snapshot):
            failures.append("the snapshot was written")
        else:
            _, _, pixel = read_png(snapshot)
            for (x, y, w, h), name, expected in zip(rects, ("Preview", "Output"),
                                                     ((255, 0, 0), (0, 0, 255))):
                colour = pixel(x + w // 2, y + h // 2)
                print("%s view %d,%d %dx%d centre %r" % (name, x, y, w, h, colour))
                if not near(colour, expected):
                    failures.append("%s centre %r, expected %r" % (name, colour, expected))
        for wanted in ("QLabel: 1", "QLabel: 2"):
            if wanted not in texts:
                failures.append("header text %r" % wanted)
        if code != 0:
            failures.append("exit code 0, got %d" % code)
        for f in failures:
            print("FAILED:", f)
        print("monitors outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
