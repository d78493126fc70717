#!/usr/bin/env python3
"""Checks the serial tally lights from outside, on a socat pty pair.

Starts its own Xvfb and socat, and runs Brivane with a data folder of its
own whose tally table holds the one row {tally 1, preview pin 3, active
pin 4}, and a preset of three Colour inputs, 1 on program and 3 on
preview; input 2 names the pty $T/brvA as its port, tally number 1. A
reader of the other end $T/brvB sees:
1. "P3=1" once input 2 is in preview (PreviewInput over TCP);
2. "P3=0" and "P4=1" after FUNCTION Cut Input=2;
3. "P4=0" when the application quits through the harness's requestQuit.

    python3 tests/control/serial_tally_outside.py build/brivane
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, own_ports, program_argument, wait_for, wait_running  # noqa: E402

SCRIPT = r"""
var end = Date.now() + 600000;
while (!brv.fileExists(%(quit)s) && Date.now() < end) brv.sleep(100);
// The switching changed the production: quitting asks to save it.
brv.answerModal("Discard changes", 3500);
brv.requestQuit("quit");
"done"
"""


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        display += chunk
    os.close(read)
    return xvfb, ":" + display.decode().strip()


class Reader:
    """Collects the lines the board end of the pty receives."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
        self.data = b""

    def poll(self):
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0)
            if not ready:
                break
            try:
                chunk = os.read(self.fd, 4096)
            except (BlockingIOError, OSError):
                break
            if not chunk:
                break
            self.data += chunk
        return self.data.decode("latin-1")

    def lines(self):
        return self.poll().splitlines()


def has_pair(lines, first, second):
    return any(lines[i] == first and lines[i + 1] == second for i in range(len(lines) - 1))


def main():
    binary = program_argument()
    if not shutil.which("socat"):
        print("socat is missing: run tools/install-deps.sh")
        return 1
    good = True
    xvfb, display = start_xvfb()
    app = socat = None
    with tempfile.TemporaryDirectory() as home:
        try:
            a, b = os.path.join(home, "brvA"), os.path.join(home, "brvB")
            socat = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0,link=" + a,
                                      "pty,raw,echo=0,link=" + b], stderr=subprocess.DEVNULL)
            if not wait_for(lambda: os.path.exists(a) and os.path.exists(b), 60):
                raise SystemExit("socat made no pty pair")
            reader = Reader(b)

            data = os.path.join(home, "data")
            os.makedirs(data)
            tcp_port = free_port()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port()},
                           "tally": {"arduino": [{"tally": 1, "preview": 3, "active": 4}]}}), f)
            preset = os.path.join(home, "tally.brvp")
            inputs = [{"key": "in-c%d" % n, "number": n, "title": "C%d" % n, "type": "Colour",
                       "source": {"colour": "#%02X4040" % (n * 60)}} for n in (1, 2, 3)]
            inputs[1]["comPort"] = a
            inputs[1]["tallyNumber"] = 1
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                    "active": "in-c1", "preview": "in-c3", "inputs": inputs}}, f)
            quit_flag = os.path.join(home, "quit")
            script = os.path.join(home, "tally.js")
            with open(script, "w") as f:
                f.write(SCRIPT % {"quit": json.dumps(quit_flag)})
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home, BRV_AUDIO_BACKEND="null")
            app = subprocess.Popen([binary, "--user-data", data, "--eval", script, preset], env=env, cwd=home,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
            out = []
            threading.Thread(target=lambda: [out.append(l.rstrip("\n")) for l in app.stdout],
                             daemon=True).start()
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 180):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[3]/@title") == "XMLTEXT OK C3", 120)
            wait_for(lambda: tcp.program() == 1, 60)

            # Off air and out of preview: both pins dark once the port settled.
            good &= check("pins dark at first", wait_for(lambda: has_pair(reader.lines(), "P3=0", "P4=0"), 120),
                          reader.lines())
            good &= check("preview over TCP", tcp.ask("FUNCTION PreviewInput Input=2") == "FUNCTION OK Completed")
            good &= check("P3=1 with input 2 in preview", wait_for(lambda: "P3=1" in reader.lines(), 60),
                          reader.lines())
            seen = len(reader.lines())
            good &= check("cut over TCP", tcp.ask("FUNCTION Cut Input=2") == "FUNCTION OK Completed")
            good &= check("P3=0 and P4=1 after the cut",
                          wait_for(lambda: has_pair(reader.lines()[seen:], "P3=0", "P4=1"), 60),
                          reader.lines()[seen:])
            seen = len(reader.lines())
            open(quit_flag, "w").close()
            try:
                app.wait(timeout=180)
            except subprocess.TimeoutExpired:
                good &= check("the application quit", False)
            good &= check("P4=0 at quitting", wait_for(lambda: "P4=0" in reader.lines()[seen:], 30),
                          reader.lines()[seen:])
            good &= check("the application exited cleanly", app.returncode == 0, app.returncode)
        finally:
            if app and app.poll() is None:
                app.kill()  # by its process id
                app.wait(30)
            if socat and socat.poll() is None:
                socat.terminate()  # by its process id
                socat.wait(30)
            xvfb.terminate()  # by its process id
            xvfb.wait(30)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
