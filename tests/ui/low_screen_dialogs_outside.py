#!/usr/bin/python3
"""Dialogs on a low screen, from outside: the application on an X server of
its own with a 1920 x 520 screen, once without a window manager (a kiosk),
once under openbox and once, for three tool windows, under a window
manager that answers each window's first resizes with the size it had
(tests/ui/old_size_wm.py). Each meeting setup dialog, the Recording Setup
window and tool windows built taller than the screen are opened in turn;
for each the check reads the real window's place on the screen (xwininfo,
and the frame the window manager drew), takes a picture of the whole
screen, and checks that

- the window and its title bar lie inside the screen,
- its footer (Connect, Save For Later, Cancel; OK, Cancel), where it has
  one, lies inside it,
- the footer on the screen is the one the window draws: the screen's
  picture there matches the window's own picture.

    tests/ui/low_screen_dialogs_outside.py build/brivane

The application, the window manager and the X server are stopped by their
process ids, however the run ends."""
import json
import os
import sys

from PIL import Image, ImageChops, ImageStat

from low_screen_kit import SCREEN, application, check, inside, run_both_ways, wait_inside, x_tool
from low_screen_kit import WAYS as LOW_SCREEN_WAYS

DIALOGS = [
    {"id": "teamsSetup", "title": "Teams Setup", "close": "Cancel"},
    {"id": "jitsiSetup", "title": "Jitsi Setup", "close": "Cancel"},
    {"id": "telemostSetup", "title": "Telemost Setup", "close": "Cancel"},
    {"id": "mtslinkSetup", "title": "MTS Link Setup", "close": "Cancel"},
    {"id": "zoomSetup", "title": "Zoom Setup", "close": "Cancel"},
    {"id": "recordingSetup", "title": "Recording Setup", "close": "Cancel", "modal": True},
    # Tool windows of the program taller than the screen, closed as a whole.
    {"id": "rundown", "title": "Rundown", "close": ""},
    {"id": "scheduler", "title": "Scheduler", "close": ""},
    {"id": "macros", "title": "Macros", "close": ""},
    {"id": "teleprompter", "title": "Teleprompter", "close": ""},
    {"id": "asRunLog", "title": "As-Run Log", "close": ""},
    {"id": "titleDesigner", "title": "Brivane Title Designer", "close": ""},
    {"id": "sdiData", "title": "SDI Data Out", "close": ""},
    {"id": "overlaySettings", "title": "Overlay Settings", "close": ""},
]


# A window manager that answers each window's first resizes with the size
# the window had, as one still placing a window may: a window taller than
# the screen asks again until it has the size that fits. Three tool windows
# stand for the rest there.
OLD_SIZE_WM = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "old_size_wm.py")]
OLD_SIZE_DIALOGS = [d for d in DIALOGS if d["id"] in ("teleprompter", "asRunLog", "sdiData")]
WAYS = LOW_SCREEN_WAYS + [("under a window manager that first answers with the old size", OLD_SIZE_WM, {})]


def run(binary, label, with_wm, settings):
    dialogs = OLD_SIZE_DIALOGS if with_wm == OLD_SIZE_WM else DIALOGS
    script, fill = "low_screen_dialogs_outside.js", {"%DIALOGS%": json.dumps(dialogs)}
    with application(binary, with_wm, script, fill, settings) as (display, data, app):
        seen = 0
        for line in app.stdout:
            if line.startswith("[log] missing "):
                check("%s: %s opens" % (label, line.split("missing ", 1)[1].strip()), False)
            if line.startswith("[log] done"):
                break
            if not line.startswith("[log] open "):
                continue
            number, _, words = line[len("[log] open "):].rstrip("\n").partition(" ")
            index = int(number)
            title, _, rects = words.partition("|")
            rects = rects.split(";")[0].strip()
            footer = [int(v) for v in rects.split(",")] if rects else []
            # The window is measured once it lies inside the screen, or
            # as it stands after a long while: on a loaded machine the
            # window manager's placement and the window's move inside
            # can come late.
            rect, frame = wait_inside(display, dialogs[index]["title"])
            shot = os.path.join(data, "screen-%d.png" % index)
            x_tool(display, "import", "-window", "root", shot)
            name = "%s: %s" % (label, title)
            if rect is None:
                check(name + " is on the screen", False, "no such window")
            else:
                x, y, w, h = rect
                left, right, top, bottom = frame
                check(name + " and its title bar lie inside the screen", inside(rect, frame),
                      "window %s, frame %s" % (rect, frame))
                if not footer:
                    # A window without a footer: its place is all there is.
                    open(os.path.join(data, "seen-%d" % index), "w").close()
                    seen += 1
                    continue
                fx, fy, fw, fh = footer
                on_screen = (x + fx, y + fy, x + fx + fw, y + fy + fh)
                check(name + ": its footer lies inside the screen",
                      on_screen[1] >= 0 and on_screen[3] <= SCREEN[1], "footer %s" % (on_screen,))
                own = Image.open(os.path.join(data, "own-%d.png" % index)).convert("RGB")
                screen = Image.open(shot).convert("RGB")
                if on_screen[3] <= SCREEN[1] and own.size == (w, h):
                    diff = ImageChops.difference(screen.crop(on_screen), own.crop((fx, fy, fx + fw, fy + fh)))
                    mean = sum(ImageStat.Stat(diff).mean) / 3
                    check(name + ": the screen shows the window's own footer", mean < 6,
                          "mean difference %.1f" % mean)
                elif own.size != (w, h):
                    check(name + ": the window's picture has its size", False, "%s vs %s" % (own.size, (w, h)))
            open(os.path.join(data, "seen-%d" % index), "w").close()
            seen += 1
        check("%s: all %d dialogs measured" % (label, len(dialogs)), seen == len(dialogs), "%d" % seen)


if __name__ == "__main__":
    sys.exit(run_both_ways(run, WAYS))
