#!/usr/bin/env python3
"""Checks from outside that a recording of the program reads back red.

The application starts under Xvfb with data/red_program.brvp (the red
Colour input on the program); data/test_output.js runs a three-second
640x360 H.264 MP4 test output into a.mp4. ffprobe must find H.264 video of
640x360 with frames, and ffmpeg, scaling the first frame to one pixel, must
read red (about 255,0,0 with the BT.709 matrix the file is tagged with).

    python3 tests/outputs/test_output_outside.py build/brivane

The application is stopped by its process id."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, stop_group, write_settings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def main():
    binary = program_argument()
    for tool in ("xvfb-run", "ffprobe", "ffmpeg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as folder:
        preset = os.path.join(folder, "red_program.brvp")
        shutil.copy(os.path.join(DATA, "red_program.brvp"), preset)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        write_settings(os.path.join(folder, "data"))
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary,
               "--user-data", os.path.join(folder, "data"),
               "--eval", os.path.join(DATA, "test_output.js"), preset]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        result = None
        try:
            deadline = time.time() + 90
            for line in app.stdout:
                if line.startswith("[eval] "):
                    result = json.loads(line[len("[eval] "):])
                    break
                if time.time() > deadline:
                    break
        finally:
            # xvfb-run and the application it started, by their process group.
            stop_group(app)  # the session this test started, by its id
        if result is None:
            print("FAIL no result from the script")
            return 1
        good &= check("test output written", result.get("written") is True, result)
        mp4 = os.path.join(folder, "a.mp4")
        if not os.path.exists(mp4):
            return 1
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                                "-of", "csv=p=0", mp4], capture_output=True, text=True).stdout.strip()
        fields = probe.split(",")
        good &= check("ffprobe video stream", fields[:3] == ["h264", "640", "360"], probe)
        frames = int(fields[3]) if len(fields) > 3 and fields[3].isdigit() else 0
        # As many as the machine drew in three seconds.
        good &= check("frames in three seconds", frames > 0, frames)
        # Shrunk to one pixel, ffmpeg's scaler reads the BT.709 file with the
        # BT.601 matrix and gives about 234; the centre pixel converted at
        # full size follows the file's BT.709 tags.
        for name, vf, least in (("scale=1:1", "scale=1:1", 225),
                                ("centre pixel", "format=rgb24,crop=1:1:320:180", 250)):
            raw = subprocess.run(["ffmpeg", "-v", "error", "-i", mp4, "-frames:v", "1", "-vf", vf,
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                 capture_output=True).stdout
            pixel = tuple(raw)
            good &= check("first frame, " + name, len(pixel) == 3 and pixel[0] >= least
                          and pixel[1] <= 15 and pixel[2] <= 15, pixel)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
