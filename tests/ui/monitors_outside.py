#!/usr/bin/env python3
"""The monitor views from outside: the application under Xvfb adds a red and
a blue Colour input, puts blue on the Output and red on the Preview, and
saves a snapshot of its window; the Preview view's centre must read red and
the Output view's blue, the input cards' thumbnails red and blue, and both
headers must show their input. It runs twice: on the path the machine picks
and with the OpenGL views forced (BRV_UI_RASTER=0), whose input thumbnails
have their copies drawn only for the frames they repaint on.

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
from outside_kit import program_argument, write_settings  # noqa: E402


def near(colour, expected, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def check(binary, here, forced):
    """The failures of one run; `forced` names the path asked for, or None."""
    failures = []
    with tempfile.TemporaryDirectory() as data:
        write_settings(data, {"web": {"tcpEnabled": False, "enabled": False}})
        script = os.path.join(data, "two.js")
        shutil.copy(os.path.join(here, "monitors_outside.js"), script)
        snapshot = os.path.join(data, "s.png")
        env = {"BRV_UI_RASTER": "0"} if forced == "gl" else None
        lines, code = run_with_snapshot(binary, data, script, snapshot, timeout=120,
                                        extra_env=env)
        for line in lines:
            print(line)
        path = next((l[len("[log] path "):] for l in lines if l.startswith("[log] path ")), "")
        if forced and path != forced:
            failures.append("views painted on the %s path, got %r" % (forced, path))
        views = next((l[len("[log] views "):] for l in lines if l.startswith("[log] views ")), "")
        # The two largest views are the monitors; the input cards show small
        # ones, in the inputs' order.
        every = [[int(v) for v in r.split(",")] for r in views.split(";") if r]
        by_size = sorted(every, key=lambda r: r[2] * r[3])
        rects = sorted(by_size[-2:])
        cards = sorted(by_size[:-2], key=lambda r: (r[1], r[0]))
        texts = next((json.loads(l[len("[log] texts "):]) for l in lines
                      if l.startswith("[log] texts ")), [])
        if len(rects) != 2 or len(cards) != 2:
            failures.append("two monitor views and two thumbnails, got %r" % views)
        elif not os.path.exists(snapshot):
            failures.append("the snapshot was written")
        else:
            _, _, pixel = read_png(snapshot)
            shown = list(zip(rects, ("Preview", "Output"), ((255, 0, 0), (0, 0, 255))))
            shown += zip(cards, ("card 1", "card 2"), ((255, 0, 0), (0, 0, 255)))
            for (x, y, w, h), name, expected in shown:
                colour = pixel(x + w // 2, y + h // 2)
                print("%s: %s view %d,%d %dx%d centre %r" % (path, name, x, y, w, h, colour))
                if not near(colour, expected):
                    failures.append("%s: %s centre %r, expected %r" % (path, name, colour,
                                                                       expected))
        for wanted in ("QLabel: 1", "QLabel: 2"):
            if wanted not in texts:
                failures.append("header text %r" % wanted)
        if code != 0:
            failures.append("exit code 0, got %d" % code)
    return failures


def main() -> int:
    binary = program_argument()
    here = os.path.dirname(os.path.abspath(__file__))
    failures = check(binary, here, None) + check(binary, here, "gl")
    for f in failures:
        print("FAILED:", f)
    print("monitors outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
