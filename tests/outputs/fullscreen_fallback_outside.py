#!/usr/bin/env python3
"""Checks the fullscreen output where the drawing layer cannot present into
windows (the RHI device, BRV_RHI=rhi-gl): the window must show the program
through a monitor view.

The application runs under its own Xvfb with red on program; FullscreenOn
opens slot 1, and ffmpeg's x11grab must read the centre pixel of the screen
as red (within 2 per channel) before a generous deadline. The log must say
the window uses the monitor view.

    python3 tests/outputs/fullscreen_fallback_outside.py build/brivane

The application is stopped by its process id."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "ui"))
from timeline_outside import App, check, wait_for, GOOD  # noqa: E402
from outside_kit import program_argument  # noqa: E402


def centre_pixel(app):
    env = dict(os.environ, DISPLAY=app.display, XAUTHORITY=app.xauth)
    # Without -draw_mouse 0 x11grab paints the pointer, which Xvfb puts at
    # the centre of the screen, into the picture.
    raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1920x1080",
                          "-i", app.display, "-frames:v", "1", "-vf", "crop=1:1:960:540", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, env=env, timeout=60).stdout
    return tuple(raw)


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    os.environ["BRV_RHI"] = "rhi-gl"
    folder = tempfile.mkdtemp(prefix="brv_fullscreen_")
    settings = {"display": {"outputSize": "640x360", "frameRate": "PAL 25p"}}
    app = App(folder, settings)
    first = open(app.output).readline().split()
    app.display, app.xauth = first[1], first[2]
    seen = [()]
    try:
        answer = app.call("FUNCTION FullscreenOn Value=1")
        check("FullscreenOn 1", answer == "FUNCTION OK Completed", answer)
        answer = app.call("FUNCTION FullscreenOn Value=1")
        check("FullscreenOn 1 with it open says nothing changed",
              answer == "FUNCTION OK Nothing changed: Fullscreen 1 is open already", answer)

        def red():
            seen[0] = centre_pixel(app)
            return len(seen[0]) == 3 and all(abs(a - b) <= 2 for a, b in zip(seen[0], (255, 0, 0)))

        check("x11grab centre pixel 255,0,0 +- 2", wait_for(red, 60), seen[0])
        log = os.path.join(app.data, "logs", "brivane.log")
        check("the window shows a monitor view",
              wait_for(lambda: "Fullscreen 1: shown in a monitor view" in open(log, errors="replace").read(), 30),
              [l.strip() for l in open(log, errors="replace") if "ullscreen" in l][-3:])
        answer = app.call("FUNCTION FullscreenOff Value=1")
        check("FullscreenOff 1", answer == "FUNCTION OK Completed", answer)
        answer = app.call("FUNCTION FullscreenOff")
        check("FullscreenOff with none open says nothing changed",
              answer == "FUNCTION OK Nothing changed: no fullscreen output is open", answer)
    finally:
        app.stop()
    if GOOD[0]:
        shutil.rmtree(folder, ignore_errors=True)
    else:
        print("kept " + folder)
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
