#!/usr/bin/env python3
"""Checks the picture, layer, PTZ, audio and title functions from outside.

The application starts under Xvfb with data/picture_audio.brvp (Colour
inputs red (1) and blue (2), a Title input (3) with the text field
"Headline") and its TCP API on a free loopback port. A controller calls the
functions over TCP and reads the state back with XMLTEXT; then it cuts to
input 1, and data/picture_audio.js, which has waited for that, reads the
program's pixels: blue in the top-right quarter (layer 1), red elsewhere.

    python3 tests/engine/picture_audio_outside.py build/brivane

ctest runs it as engine.picture_audio_outside (about five seconds)."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_tree, wait_running  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

# (command, expected reply line)
POLL = "poll"
STEPS = [
    ("FUNCTION SetLayer Input=1&Value=1,2", "FUNCTION OK Completed"),
    ("FUNCTION SetLayer1Rectangle Input=1&Value=960,0,960,540", "FUNCTION OK Completed"),
    ("XMLTEXT zaro/inputs/input[1]/overlay[1]/position/@panX", "XMLTEXT OK 0.5"),
    ("XMLTEXT zaro/inputs/input[1]/overlay[1]/position/@zoomX", "XMLTEXT OK 0.5"),
    # Digital PTZ moves on its tick until stopped: the zoom runs up to its
    # limit of 5, the pan to the limit that zoom gives (steps marked POLL
    # are asked again until they answer as expected).
    ("FUNCTION PTZZoomIn Input=2&Value=10", "FUNCTION OK Completed"),
    ("XMLTEXT zaro/inputs/input[2]/position/@zoomX", "XMLTEXT OK 5", POLL),
    ("FUNCTION PTZZoomStop Input=2", "FUNCTION OK Completed"),
    ("FUNCTION PTZMoveLeft Input=2&Value=10", "FUNCTION OK Completed"),
    ("XMLTEXT zaro/inputs/input[2]/position/@panX", "XMLTEXT OK 4", POLL),
    ("FUNCTION PTZMoveStop Input=2", "FUNCTION OK Completed"),
    ("FUNCTION PTZHome Input=2", "FUNCTION OK Completed"),
    ("FUNCTION SetMasterVolume Value=50", "FUNCTION OK Completed"),
    ("XMLTEXT zaro/audio/master/@volume", "XMLTEXT OK 6.25"),
    ("FUNCTION SetText Input=3&SelectedName=headline.TEXT&Value=Hi", "FUNCTION OK Completed"),
    ("XMLTEXT zaro/inputs/input[3]/text[1]", "XMLTEXT OK Hi"),
    ("FUNCTION AudioTestTone Value=X,tone", "FUNCTION ER Output must be M, A-G or H"),
    ("FUNCTION BusXAudio Value=z", "FUNCTION ER Invalid bus"),
    ("FUNCTION SetLayerDynamicX Input=1&Value=0", "FUNCTION ER Dynamic Value 1 must be a layer number 1-10"),
    ("FUNCTION Cut Input=1", "FUNCTION OK Completed"),
]
RED, BLUE = "255,0,0", "0,0,255"


def read_line(sock, buffer):
    while b"\n" not in buffer[0]:
        chunk = sock.recv(4096)
        if not chunk:
            raise SystemExit("the application closed the connection")
        buffer[0] += chunk
    line, buffer[0] = buffer[0].split(b"\n", 1)
    return line.decode().strip()


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port}}), f)
        preset = os.path.join(folder, "picture_audio.brvp")
        with open(os.path.join(DATA, "picture_audio.brvp")) as src, open(preset, "w") as dst:
            dst.write(src.read())
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", os.path.join(DATA, "picture_audio.js"),
               "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot", preset]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        try:
            log = os.path.join(data, "logs", "brivane.log")
            running = wait_running(app, log, 120)
            if not running:
                raise SystemExit("the application did not start")
            sock = socket.create_connection(("127.0.0.1", port), timeout=10)
            buffer = [b""]
            greeting = read_line(sock, buffer)
            good &= check("greeting", greeting.startswith("VERSION OK"), greeting)
            for step in STEPS:
                command, expected = step[0], step[1]
                deadline = time.time() + (20 if len(step) > 2 else 0)
                while True:
                    sock.sendall((command + "\r\n").encode())
                    reply = read_line(sock, buffer)
                    if reply == expected or time.time() > deadline:
                        break
                    time.sleep(0.05)
                good &= check(command, reply == expected, reply)
            sock.sendall(b"QUIT\r\n")
            sock.close()
            out, _ = app.communicate(timeout=60)
        finally:
            if app.poll() is None:
                stop_tree(app)  # the application and its X server, by their process ids
        result = None
        for line in out.splitlines():
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
        if result is None:
            raise SystemExit("no result from the script:\n" + out)
        good &= check("program after Cut", result["active"] == "in-red", result["active"])
        good &= check('outputPixels("1440,270;480,810")', result["pixels"] == BLUE + ";" + RED,
                      result["pixels"])
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
