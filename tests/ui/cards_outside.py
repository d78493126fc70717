#!/usr/bin/env python3
"""Input cards and the T-bar from outside: the application under a 24-bit
Xvfb adds a red and a blue Colour input; a mouse click on card 1's
thumbnail previews it, Cut puts red on the Output; a click on card 2 and a
T-bar drag to its middle leave the Output centre at the red-blue mid fade
(within 3); a right click on a thumbnail opens the card's menu, whose
"Reset" the harness picks.

    tests/ui/cards_outside.py build/brivane
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
from app_run import run_with_snapshot  # noqa: E402
from outside_kit import program_argument, write_settings  # noqa: E402


def centre_of(path):
    width, height, pixel = read_png(path)
    return pixel(width // 2, height // 2)


def main() -> int:
    binary = program_argument()
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as data:
        write_settings(data, {"web": {"tcpEnabled": False, "enabled": False}})
        script = os.path.join(data, "cards.js")
        with open(os.path.join(here, "cards_outside.js")) as f:
            source = f.read().replace("DIR", '"%s"' % data, 1)
        with open(script, "w") as f:
            f.write(source)
        snapshot = os.path.join(data, "s.png")
        lines, code = run_with_snapshot(binary, data, script, snapshot, timeout=150)
        for line in lines:
            print(line)
        failures = []

        def expect(text):
            if text not in lines:
                failures.append("line %r" % text)

        expect("[log] preview after card 1 1")
        expect("[log] preview after card 2 2")
        expect("[popup]  Reset")
        cut = os.path.join(data, "cut.png")
        fade = os.path.join(data, "fade.png")
        if not os.path.exists(cut) or not os.path.exists(fade):
            failures.append("both Output pictures saved")
        else:
            red = centre_of(cut)
            mid = centre_of(fade)
            print("Output after Cut %r, at the T-bar's middle %r" % (red, mid))
            if any(abs(a - b) > 3 for a, b in zip(red, (255, 0, 0))):
                failures.append("red on the Output after Cut, got %r" % (red,))
            if any(abs(a - b) > 3 for a, b in zip(mid, (127.5, 0, 127.5))):
                failures.append("red-blue mid fade on the Output, got %r" % (mid,))
        if code != 0:
            failures.append("exit code 0, got %d" % code)
        for f in failures:
            print("FAILED:", f)
        print("cards outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
