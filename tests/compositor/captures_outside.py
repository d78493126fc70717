#!/usr/bin/env python3
"""Checks captures, the multiview and the HTTP snapshot from outside.

The application starts under Xvfb (1920x1080x24) with data/captures.brvp:
the red Colour input on the program and the blue one on preview, and the
web controller on a free loopback port. data/captures.js measures thirty
synchronous program captures with brv.captureNowStats(30, 1280, 720) and
reads MultiView 1's pixels at the preview's and program's centres and on
the preview's tally frame. Then curl fetches /snapshot.jpg?w=320, which
ffprobe must read as a 320x180 JPEG whose centre ffmpeg reads as red.

    python3 tests/compositor/captures_outside.py build/brivane

The application is stopped by its process id."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_group  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def near(got, want, tolerance=3):
    return len(got) == len(want) and all(abs(a - b) <= tolerance for a, b in zip(got, want))


def main():
    binary = program_argument()
    for tool in ("xvfb-run", "curl", "ffprobe", "ffmpeg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"port": port, "tcpEnabled": False}}), f)
        preset = os.path.join(folder, "captures.brvp")
        shutil.copy(os.path.join(DATA, "captures.brvp"), preset)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", os.path.join(DATA, "captures.js"), preset]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        result = None
        try:
            deadline = time.time() + 240
            for line in app.stdout:
                if line.startswith("[eval] "):
                    result = json.loads(line[len("[eval] "):])
                    break
                if time.time() > deadline:
                    break
            if result is None:
                print("FAIL no result from the script")
                return 1
            stats = result["stats"].split(",")
            # Every call answers, and drawn frames serve captures. How many
            # make their 40 ms wait depends on the machine's load: that figure
            # belongs to the benchmarks, not to this check.
            good &= check("captureNowStats(30,1280,720)",
                          int(stats[0]) >= 1 and int(stats[0]) + int(stats[1]) == 30, result["stats"])
            pixels = [tuple(int(v) for v in p.split(",")) for p in result["multiview"].split(";")]
            wanted = [((0, 0, 255), "preview cell centre"), ((255, 0, 0), "program cell centre"),
                      ((224, 128, 0), "preview tally frame")]
            for got, (want, what) in zip(pixels, wanted):
                good &= check("MultiView1 " + what, near(got, want), got)

            jpg = os.path.join(folder, "s.jpg")
            subprocess.run(["curl", "-s", "--max-time", "60",
                            "http://127.0.0.1:%d/snapshot.jpg?w=320" % port, "-o", jpg])
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "csv=p=0", jpg],
                                   capture_output=True, text=True).stdout.strip()
            good &= check("snapshot.jpg?w=320 (ffprobe)", probe == "mjpeg,320,180", probe)
            raw = subprocess.run(["ffmpeg", "-v", "error", "-i", jpg, "-vf", "format=rgb24,crop=1:1:160:90",
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                 capture_output=True).stdout
            good &= check("snapshot centre", near(tuple(raw), (255, 0, 0), 8), tuple(raw))
        finally:
            # xvfb-run and the application it started, by their process group.
            stop_group(app)  # the session this test started, by its id
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
