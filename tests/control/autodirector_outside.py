#!/usr/bin/env python3
"""The Auto Director from outside.

The application runs on an Xvfb of its own (null sound output, free ports)
with a preset of two microphone files made by sox (input 1: a 1 kHz tone
from 0.5 s to 2.5 s; input 2: from 3.5 s to 7.5 s), two Colour inputs 3 and
4 (4 on program) and Auto Director rows 1 -> 3 and 2 -> 4, minimum shot 1 s,
mode Cut. Then:

  1. Over TCP: AutoDirectorOn, Play Input=1, Play Input=2: TALLY shows input
     3 on program once microphone 1 sounds, then 4 after microphone 2 starts.
  2. A harness script takes a picture of the main window: the "AUTO" badge's
     green sits at the top left of the Output monitor (its rectangle from
     widgetRects).
  3. AutoDirectorOff, then the operator cuts to input 3 while microphone 2
     still sounds: no further switch in 3 s.

    python3 tests/control/autodirector_outside.py build/brivane
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import (Tcp, check, free_port, own_ports, program_argument,  # noqa: E402
                         wait_for, wait_or_stop)
from png_pixel import read_png  # noqa: E402

SCRIPT = """
for (var i = 0; i < 1200 && !brv.fileExists(%(go)s); ++i) brv.sleep(100);
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
brv.snapshotWindow("Brivane", %(png)s);
brv.log("snapped");
for (var i = 0; i < 1200 && !brv.fileExists(%(done)s); ++i) brv.sleep(100);
"done"
"""


def preset(mic1, mic2):
    def audio_file(key, number, title, path):
        return {"key": key, "number": number, "title": title, "type": "AudioFile",
                "hasAudio": True, "source": {"path": path}}

    return {
        "format": "Brivane-preset",
        "version": "1.0.30",
        "state": {
            "active": "in-c4",
            "preview": "in-c3",
            "inputs": [
                audio_file("in-m1", 1, "Mic 1", mic1),
                audio_file("in-m2", 2, "Mic 2", mic2),
                {"key": "in-c3", "number": 3, "title": "Camera 1", "type": "Colour",
                 "source": {"colour": "#FF0000"}},
                {"key": "in-c4", "number": 4, "title": "Camera 2", "type": "Colour",
                 "source": {"colour": "#0000FF"}},
            ],
            "ext": {"autodirector": {
                "rows": [{"mic": "in-m1", "camera": "in-c3"}, {"mic": "in-m2", "camera": "in-c4"}],
                "minShot": 1, "mode": "Cut", "wideAfterSilence": 0}},
        },
    }


def green_badge(path, rect):
    """Pixels of the badge's green (0, 103, 0 over black) in the top left
    quarter of the monitor's rectangle."""
    x0, y0, w, h = rect
    width, height, pixel = read_png(path, y0 + h // 4)
    found = 0
    for y in range(y0, min(y0 + h // 4, height)):
        for x in range(x0, min(x0 + w // 4, width)):
            r, g, b = pixel(x, y)[:3]
            if r < 40 and 80 <= g <= 130 and b < 40:
                found += 1
    return found


def main():
    binary = program_argument()
    for needed in ("xvfb-run", "sox"):
        if not shutil.which(needed):
            print("skipped: %s is not installed" % needed)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as home:
        mic1, mic2 = os.path.join(home, "mic1.wav"), os.path.join(home, "mic2.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", mic1, "synth", "2", "sine", "1000",
                        "vol", "0.1", "pad", "0.5", "4"], check=True)
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", mic2, "synth", "4", "sine", "1000",
                        "vol", "0.1", "pad", "3.5", "2"], check=True)
        data = os.path.join(home, "data")
        os.makedirs(data)
        tcp_port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port()}}), f)
        preset_path = os.path.join(home, "autodirector.brvp")
        with open(preset_path, "w") as f:
            json.dump(preset(mic1, mic2), f)
        go, done = os.path.join(home, "go"), os.path.join(home, "done")
        png = os.path.join(home, "main.png")
        script = os.path.join(home, "ad.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"go": json.dumps(go), "done": json.dumps(done), "png": json.dumps(png)})
        out_path = os.path.join(home, "out.txt")
        out = open(out_path, "w")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, BRV_TEST="1",
                   XDG_CONFIG_HOME=data, BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary, "--user-data",
               data, "--eval", script, "--snapshot", os.path.join(home, "end.png"),
               "--quit-after-snapshot", "--eval-wait", "500", preset_path]
        app = subprocess.Popen(cmd, env=env, cwd=home, stdout=out, stderr=subprocess.STDOUT)
        tcp = None
        try:
            def connect():
                nonlocal tcp
                try:
                    tcp = Tcp(tcp_port)
                    return True
                except OSError:
                    return False
            if not wait_for(connect, 90, 0.5):
                raise SystemExit("the application did not start:\n" + open(out_path).read()[-3000:])
            if not wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[4]/@title") ==
                            "XMLTEXT OK Camera 2", 60):
                raise SystemExit("the preset did not load")
            good &= check("input 4 on program at the start", tcp.program() == 4, tcp.ask("TALLY"))

            # 1. Speech switches the cameras.
            reply = tcp.ask("FUNCTION AutoDirectorOn")
            good &= check("FUNCTION AutoDirectorOn", reply.startswith("FUNCTION OK"), reply)
            tcp.ask("FUNCTION Play Input=1")
            tcp.ask("FUNCTION Play Input=2")
            started = time.time()
            good &= check("input 3 on program once microphone 1 speaks",
                          wait_for(lambda: tcp.program() == 3, 10), tcp.ask("TALLY"))
            print("     input 3 after %.2f s (the tone starts at 0.5 s)" % (time.time() - started))
            good &= check("input 4 on program once microphone 2 speaks",
                          wait_for(lambda: tcp.program() == 4, 15), tcp.ask("TALLY"))
            print("     input 4 after %.2f s (the tone starts at 3.5 s)" % (time.time() - started))

            # 2. The badge on the Output monitor.
            open(go, "w").close()
            wait_for(lambda: "[log] snapped" in open(out_path).read(), 60)
            log = open(out_path).read().splitlines()
            views = next((l[len("[log] views "):] for l in log if l.startswith("[log] views ")), "")
            rects = [[int(v) for v in r.split(",")] for r in views.split(";") if r]
            rects = sorted(sorted(rects, key=lambda r: r[2] * r[3])[-2:])
            if len(rects) == 2 and os.path.exists(png):
                output = rects[1]  # the Output monitor is right of the Preview
                good &= check("the AUTO badge's green at the Output monitor's top left",
                              green_badge(png, output) > 20, "rect %s" % output)
                good &= check("no badge on the Preview monitor", green_badge(png, rects[0]) == 0,
                              "rect %s" % rects[0])
            else:
                good &= check("the monitor views and the picture", False, views)

            # 3. Off: the operator's cut stays.
            reply = tcp.ask("FUNCTION AutoDirectorOff")
            good &= check("FUNCTION AutoDirectorOff", reply.startswith("FUNCTION OK"), reply)
            tcp.ask("FUNCTION Cut Input=3")
            wait_for(lambda: tcp.program() == 3, 10)
            seen = set()
            end = time.time() + 3
            while time.time() < end:
                seen.add(tcp.program())
                time.sleep(0.1)
            good &= check("no switch in 3 s after the operator's cut", seen == {3}, seen)
        finally:
            open(done, "w").close()
            if tcp:
                tcp.sock.close()
            # The script ends, the application quits after its snapshot; else
            # the application and its X server, by their process ids.
            wait_or_stop(app, 60)
            out.close()
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
