#!/usr/bin/python3
"""A message box framed on the screen, from outside: the application on an
X server of its own (the low screen's helpers start it, on a 1920 x 520
screen), once without a window manager (a kiosk) and once under
openbox, opens a message box built with buttons of its own over the window
it belongs to (the shortcut templates' Apply). The check finds the box's X
window, takes a picture of the whole screen, and checks that the box's four
edges show its frame's colour and that its inside, just within, does not:
without a window manager nothing else would set the box apart from the
window beneath.

    tests/ui/message_box_frame_outside.py build/brivane

The application, the window manager and the X server are stopped by their
process ids, however the run ends."""
import os
import re
import sys

from PIL import Image

from low_screen_kit import application, check, run_both_ways, x_tool

FRAME = (0x7A, 0x87, 0x95)
TITLE = "Shortcut Templates"


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour[:3], wanted))


def windows(display):
    """The places of the visible windows titled TITLE, smallest first."""
    found = []
    for wid in x_tool(display, "xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(TITLE)).split():
        info = x_tool(display, "xwininfo", "-id", wid)
        field = lambda name: int(info.split(name + ":")[1].split()[0])
        found.append((field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")))
    return sorted(found, key=lambda r: r[2] * r[3])


def run(binary, label, with_wm, settings):
    with application(binary, with_wm, "message_box_frame_outside.js", {}, settings) as (display, data, app):
        boxes = 0
        for line in app.stdout:
            if line.startswith("[log] done"):
                break
            if line.startswith("[log] no "):
                check("%s: the templates window and its Apply button are there" % label, False, line.strip())
            if not line.startswith("[log] box"):
                continue
            boxes += 1
            found = windows(display)
            shot = os.path.join(data, "screen.png")
            x_tool(display, "import", "-window", "root", shot)
            open(os.path.join(data, "seen-box"), "w").close()
            if len(found) < 2:
                check("%s: the box shows over its window" % label, False, "%s" % (found,))
                continue
            x, y, w, h = found[0]
            screen = Image.open(shot).convert("RGB")
            edges = {"left": (x, y + h // 2), "right": (x + w - 1, y + h // 2),
                     "top": (x + w // 2, y), "bottom": (x + w // 2, y + h - 1)}
            for name, point in edges.items():
                colour = screen.getpixel(point)
                check("%s: the box's %s edge shows its frame" % (label, name), near(colour, FRAME),
                      "%s at %s" % (colour, point))
            inner = screen.getpixel((x + w // 2, y + 3))
            check("%s: the box's inside is not its frame" % label, not near(inner, FRAME), "%s" % (inner,))
        check("%s: the box opened" % label, boxes == 1, "%d" % boxes)


if __name__ == "__main__":
    sys.exit(run_both_ways(run))
