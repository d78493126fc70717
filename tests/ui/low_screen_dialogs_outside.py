#!/usr/bin/python3
"""Dialogs on a low screen, from outside: the application on an X server of
its own with a 1920 x 520 screen, once without a window manager (a kiosk)
and once under openbox. Each meeting setup dialog, the Recording Setup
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


def run(binary, label, with_wm, settings):
    script, fill = "low_screen_dialogs_outside.js", {"%DIALOGS%": json.dumps(DIALOGS)}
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
            rect, frame = wait_inside(display, DIALOGS[index]["title"])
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
        check("%s: all %d dialogs measured" % (label, len(DIALOGS)), seen == len(DIALOGS), "%d" % seen)


if __name__ == "__main__":
    sys.exit(run_both_ways(run))
