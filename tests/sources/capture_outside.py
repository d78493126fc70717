#!/usr/bin/env python3
"""Checks the capture inputs from outside: the application on its own Xvfb
with a fixture preset holding a Desktop input (the whole screen), a Desktop
input on the probe window "window:x11:0|BrvProbe|Probe", a running Photos
input of three solid PNGs (slideSeconds 1) and a Camera input.

    python3 tests/sources/capture_outside.py build

It reads the program pixels of the screen capture (the root painted
#3366CC by xsetroot, read outside Brivane's window) and of the window
capture (the probe's four quadrants), ends the probe and starts it again
while the script watches the input's error, reads selectedIndex of the
Photos input twice from the HTTP API's XML, the Camera input's error, and
the Audio inputs' reports and the dark card on program."""
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import build_argument, free_port, own_ports  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def png(path, rgb, w=64, h=48):
    raw = b"".join(b"\x00" + bytes(rgb) * w for _ in range(h))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def start_xvfb():
    r, w = os.pipe()
    # -noreset: xsetroot is the first client, and a server that resets when
    # its last client leaves would paint the root black again.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                            stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        part = os.read(r, 16)
        if not part:
            raise SystemExit("Xvfb did not start")
        number += part
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def start_probe(build, env):
    p = subprocess.Popen([os.path.join(build, "brv-probe-window"), "--title", "Probe", "--class",
                          "BrvProbe", "--geometry", "400x300+1400+600"], env=env,
                         stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline().strip()
    return p, line


def selected_index(port):
    xml = urllib.request.urlopen("http://127.0.0.1:%d/api" % port, timeout=5).read().decode()
    m = re.search(r'<input [^>]*key="in-photos"[^>]*>', xml)
    tag = m.group(0) if m else ""
    m = re.search(r'selectedIndex="(\d+)"', tag)
    return int(m.group(1)) if m else None


def wait_file(path, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


def main():
    build = build_argument("brv-probe-window")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="en_US.UTF-8",
               LC_ALL="en_US.UTF-8", BRV_AUDIO_BACKEND="null")
    good = True
    probe = app = None
    try:
        subprocess.run(["xsetroot", "-solid", "#3366CC"], env=env, check=True)
        probe, line = start_probe(build, env)
        print("probe started:", line)
        with tempfile.TemporaryDirectory() as data:
            port = free_port()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports({"web": {"port": port, "tcpEnabled": False}}), f)
            files = []
            for name, rgb in (("one", (255, 0, 0)), ("two", (0, 255, 0)), ("three", (0, 0, 255))):
                files.append(os.path.join(data, name + ".png"))
                png(files[-1], rgb)
            preset = os.path.join(data, "capture.brvp")
            inputs = [
                {"key": "in-desk", "number": 1, "title": "Desktop", "type": "Desktop", "source": {}},
                {"key": "in-win", "number": 2, "title": "Probe window", "type": "Desktop",
                 "source": {"desktopSourceId": "window:x11:0|BrvProbe|Probe"}},
                {"key": "in-photos", "number": 3, "title": "Photos", "type": "Photos",
                 "state": "Running",
                 "source": {"files": files, "params": {"slideSeconds": 1, "slideEffect": "Cut"}}},
                {"key": "in-cam", "number": 4, "title": "Camera", "type": "Camera", "source": {}},
                {"key": "in-mic", "number": 5, "title": "Microphone", "type": "AudioInput",
                 "hasAudio": True, "source": {"audioChannels": "All"}},
                {"key": "in-gone", "number": 6, "title": "Desk Mic", "type": "AudioInput",
                 "hasAudio": True, "source": {"audioDeviceLabel": "Desk Mic"}},
            ]
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30",
                           "state": {"active": "in-desk", "inputs": inputs}}, f)
            script = os.path.join(data, "capture.js")
            with open(script, "w") as f:
                f.write("var PRESET = %s, DIR = %s;\n" % (json.dumps(preset), json.dumps(data)))
                f.write(open(os.path.join(HERE, "data", "capture_outside.js")).read())
            app = subprocess.Popen([os.path.join(build, "brivane"), "--user-data", data, "--eval",
                                    script, "--snapshot", os.path.join(data, "s.png"),
                                    "--quit-after-snapshot", "--eval-wait", "500"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True)
            # The script saves phase1.png once the window capture shows; the
            # probe ends then, and comes back after phase2.png.
            indexes = []
            if wait_file(os.path.join(data, "phase1.png"), 90):
                indexes.append(selected_index(port))
                probe.terminate()
                probe.wait()
                print("probe ended")
                time.sleep(1.5)
                indexes.append(selected_index(port))
                if wait_file(os.path.join(data, "phase2.png"), 20):
                    probe, line = start_probe(build, env)
                    print("probe started again:", line)
            out, _ = app.communicate(timeout=150)
            app = None
            result = None
            for l in out.splitlines():
                if l.startswith("[eval] "):
                    print(l[:400])
                    result = json.loads(l[len("[eval] "):]) if not l.startswith("[eval] ERROR") else None
            if result is None:
                print(out[-3000:])
                return 1

            def check(name, ok, detail):
                nonlocal good
                good &= bool(ok)
                print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))

            check("Desktop on program reads #3366CC outside Brivane's window",
                  result["desk"] == "51,102,204;51,102,204", result["desk"])
            check("window capture shows the probe's quadrants (red, green, blue, white)",
                  result["win"] == "255,0,0;0,255,0;0,0,255;255,255,255", result["win"])
            check("ending the probe shows the waiting error", result["waiting"].endswith(
                "\u2014 waiting for the window"), result["waiting"])
            check("the restarted probe brings the pictures back",
                  result["back"] == "255,0,0;0,255,0;0,0,255;255,255,255" and result["backError"] == "",
                  "%s, error %r" % (result["back"], result["backError"]))
            check("the running Photos input advances selectedIndex in the XML",
                  len(indexes) == 2 and None not in indexes and indexes[0] != indexes[1], indexes)
            check("Camera input: No camera found", result["camera"] == "No camera found",
                  result["camera"])
            check("Audio input on the default device: no error, 16x9, its 2 channels",
                  result["mic"] == {"error": "", "width": 16, "height": 9, "channels": 2}, result["mic"])
            check("Audio input shows its dark card on program", result["micCard"] == "20,24,29",
                  result["micCard"])
            check("Audio input on a missing device reports it",
                  result["gone"] == "Audio device not found: Desk Mic", result["gone"])
    finally:
        for p in (app, probe):
            if p and p.poll() is None:
                p.terminate()
                p.wait()
        xvfb.terminate()
        xvfb.wait()
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
