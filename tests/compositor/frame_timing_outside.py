#!/usr/bin/env python3
"""Runs data/frame_timing.js in the application under Xvfb, with and without
the render thread, and checks the frame timing it reports. The rates (the
frames of a second and of three, the measured fps) are judged where the
machine had a processor to spare while the application ran; on a machine
busy throughout they are printed, not judged.

    python3 tests/compositor/frame_timing_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS = ("t,n,render,hooks,other,interval,budget,planAge,pictureWait,dropped,flags,"
        "passes,draws,pixels,cleared,uploaded,readBack")


def idle_jiffies():
    """The idle and I/O-wait time so far, in clock ticks, of the processors
    this check (and the application it starts) may run on (/proc/stat)."""
    mine = {"cpu%d" % n for n in os.sched_getaffinity(0)}
    total = 0
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] in mine:
                total += int(fields[4]) + int(fields[5])
    return total


def run(binary, render_thread):
    with tempfile.TemporaryDirectory() as data:
        # The first-run frame rate follows the region: NTSC 29.97p in the US.
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        if not render_thread:
            env["BRV_RENDER_THREAD"] = "0"
        write_settings(data)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", os.path.join(HERE, "data", "frame_timing.js"),
               "--snapshot", os.path.join(data, "s.png"), "--quit-after-snapshot"]
        idle, began = idle_jiffies(), time.monotonic()
        out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120).stdout
        # Processors that stood idle on average while the application ran.
        spare = (idle_jiffies() - idle) / os.sysconf("SC_CLK_TCK") / max(time.monotonic() - began, 0.001)
    for line in out.splitlines():
        if line.startswith("[eval] "):
            return json.loads(line[len("[eval] "):]), spare
    raise SystemExit("no [eval] line:\n" + out)


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def main():
    binary = program_argument()
    good = True
    for render_thread in (True, False):
        r, spare = run(binary, render_thread)
        tag = "render thread" if render_thread else "BRV_RENDER_THREAD=0"
        gaps = [e for e in r["renderGaps"].split(" ") if e]
        longest = max((int(e.split("+")[1].split("/")[0]) for e in gaps), default=0)
        good &= check(tag + ", renderGapsList(100) after a 200 ms stall", longest >= 200, r["renderGaps"])
        # The rates are the clock's where the machine had a processor to
        # spare; a machine busy throughout draws fewer frames than the clock
        # asks, which is the benchmarks' figure, not this check's fault.
        frames3s = int(r["renderGaps3s"].split(",")[1])
        rates = [(tag + ", fps 29.97 +- 0.3", abs(r["fps"] - 29.97) <= 0.3, r["fps"]),
                 # Largest gap, frames, flywheel frames, presented frames over 3 s.
                 (tag + ", frames in the first 3 s", 85 <= frames3s <= 97, r["renderGaps3s"]),
                 (tag + ", renderLog(1) holds about 30 records", 25 <= r["logCount"] <= 35, r["logCount"])]
        busy = spare < 1.0
        for name, ok, detail in rates:
            if not ok and busy:
                print("info %s: %s, not judged: %.1f processors stood idle while it ran" % (name, detail, spare))
            else:
                good &= check(name, ok, detail)
        good &= check(tag + ", frameGaps right after start", r["frameGapsAtStart"] == "0.0,0",
                      r["frameGapsAtStart"])
        good &= check(tag + ", frameGaps after blockGui(500)",
                      float(r["frameGaps"].split(",")[0]) >= 500, r["frameGaps"])
        good &= check(tag + ", record keys", r["keys"] == KEYS, r["keys"])
        want16 = not render_thread
        good &= check(tag + ", flags 16 " + ("on every" if want16 else "on no") + " record",
                      all(((f & 16) != 0) == want16 for f in r["flags"]), sorted(set(r["flags"])))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
