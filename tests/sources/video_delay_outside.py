#!/usr/bin/env python3
"""Checks video delay inputs and saved clips from outside.

The application starts under Xvfb with data/video_delay.brvp (a red program,
a blue preview and two video delay inputs of 2 s recording the program),
HOME and XDG_VIDEOS_DIR pointing into a temporary folder. data/video_delay.js
keeps both inputs drawn with brv.watchView, cuts to blue after 3 s, reads
Input 3 at once and until it turns blue with brv.viewPixels, and saves a clip of
each input. The clips are then read with ffprobe.

    python3 tests/sources/video_delay_outside.py build/brivane
"""
import glob
import json
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
PROBE = ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0"]


def run(binary, home):
    # An American locale: the production runs at 29.97 fps, as the checks
    # below count.
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, LC_ALL="en_US.UTF-8",
               XDG_VIDEOS_DIR=os.path.join(home, "Videos"))
    env.pop("XDG_CONFIG_HOME", None)
    write_settings(os.path.join(home, "data"))
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary,
           "--user-data", os.path.join(home, "data"),
           "--eval", os.path.join(DATA, "video_delay.js"),
           "--snapshot", os.path.join(home, "s.png"), "--quit-after-snapshot",
           os.path.join(DATA, "video_delay.brvp")]
    out = subprocess.run(cmd, env=env, cwd=home, capture_output=True, text=True,
                         timeout=120).stdout
    for line in out.splitlines():
        if line.startswith("[eval] "):
            try:
                return json.loads(line[len("[eval] "):]), out
            except ValueError:
                break
    raise SystemExit("no result from the script:\n" + out)


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as home:
        r, out = run(binary, home)
        good &= check("Input 3 right after the cut", r["atOnce"] == "255,0,0", r["atOnce"])
        good &= check("Input 3 turns blue after the cut, its delay later", r["later"] == "0,0,255"
                      and r["blueAfterMs"] >= 1500, "%s after %d ms" % (r["later"], r["blueAfterMs"]))
        good &= check("SaveVideoDelay Input=3", r["save"] in ("", "ok", "OK"), r["save"])
        good &= check("a second save while the first runs", "already being saved" in r["again"],
                      r["again"])
        folder = os.path.join(home, "Videos", "Brivane Video Delay")
        mp4 = sorted(glob.glob(os.path.join(folder, "*.mp4")))
        avi = sorted(glob.glob(os.path.join(folder, "*.avi")))
        good &= check("one .mp4 and one .avi", len(mp4) == 1 and len(avi) == 1,
                      [os.path.basename(f) for f in mp4 + avi])
        for files, want in ((mp4, "h264,960,540,60"), (avi, "mjpeg,960,540,60")):
            for f in files:
                got = subprocess.run(PROBE + [f], capture_output=True, text=True).stdout.strip()
                good &= check("ffprobe " + os.path.basename(f), got == want, got)
        good &= check("list input of the saved clip", r["lists"] == "Video Delay Clips:1",
                      r["lists"])
        print("frame gaps (largest ms, frames): idle %s, saving %s"
              % (r["gapsIdle"], r["gapsSaving"]))
        print("both clips read out of their rings %.1f s after the first save"
              % (r["savedAfterMs"] / 1000.0))
        if not good:
            print(out)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
