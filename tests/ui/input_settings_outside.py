#!/usr/bin/env python3
"""The Input Settings window from outside: the application under its own
Xvfb with its TCP API on a free loopback port runs input_settings_outside.js
(Colour inputs "Red" and "Blue", the Photos input on three pictures as
layer 1 of "Blue"); this
controller reads the state document and calls functions where the script
waits for it:

1. the name typed on the General page is in the XML, and a rename over TCP
   retitles the window;
2. a trigger OnTransitionIn → SetVolume 30 fires on a Cut over TCP;
3. Copy From copies input 2's layers onto input 1;
4. the PTZ pad pans while pressed and stops on release;
5. the SlideShow Settings window opens from the card menu with three
   slides, and a click on the third selects it;
6. removing the input closes its window within a second;
7. a Replay input's "Show Instant Replay Controller" shows the Replay panel;
8. a Video Delay's "Save" reads "Saving…" while the clip is written, then
   "Save" again, and the clip is added to a List input;
9. a Video Call stores the quality chosen for the guest, and "Connect to
   Call" shows the connecting rows (no target yet: the status asks for one).

    python3 tests/ui/input_settings_outside.py build/brivane
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_tree  # noqa: E402


class Controller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()


def main():
    binary = program_argument()
    here = os.path.dirname(os.path.abspath(__file__))
    failures = []
    results = {}

    def expect(name, ok, detail):
        print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
        if not ok:
            failures.append(name)

    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        photos = os.path.join(folder, "photos")
        os.makedirs(data)
        os.makedirs(photos)
        for i, colour in enumerate(["red", "green", "blue"]):
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "color=c=%s:s=320x180" % colour, "-frames:v", "1",
                            os.path.join(photos, "p%d.png" % i)], check=True)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "enabled": False}}), f)
        script = os.path.join(folder, "settings.js")
        with open(os.path.join(here, "input_settings_outside.js")) as f:
            source = f.read().replace("DIR", json.dumps(folder), 1)
        with open(script, "w") as f:
            f.write(source)
        # A home of its own: the Video Delay's clip goes under ~/Videos.
        home = os.path.join(folder, "home")
        os.makedirs(home)
        env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data, HOME=home)
        args = [binary, "--user-data", data, "--eval", script,
                "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot"]
        if os.environ.get("DISPLAY"):
            env["QT_QPA_PLATFORM"] = "xcb"
            command = args
        else:
            command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + args
        app = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        lines = []
        controller = [None]

        def tcp():
            if controller[0] is None:
                end = time.time() + 20
                while controller[0] is None and time.time() < end:
                    try:
                        controller[0] = Controller(port)
                    except OSError:
                        time.sleep(0.2)
            return controller[0]

        def react(line):
            try:
                if line == "[log] typed":
                    results["title"] = tcp().ask("XMLTEXT zaro/inputs/input[1]/@title")
                    tcp().ask("FUNCTION SetInputName Input=1&Value=Cam")
                elif line == "[log] added":
                    tcp().ask("FUNCTION Cut Input=2")
                    time.sleep(0.5)
                    results["cut"] = tcp().ask("FUNCTION Cut Input=1")
                elif line == "[log] copied":
                    for n in (1, 2):
                        results["overlay%d" % n] = tcp().ask(
                            "XMLTEXT zaro/inputs/input[%d]/overlay[1]/@key" % n)
                    tcp().ask("FUNCTION SetInputName Input=3&Value=go")
            except Exception as e:  # reported below, the run goes on
                results["error"] = repr(e)

        try:
            for line in app.stdout:
                line = line.rstrip("\n")
                if line.startswith("["):
                    print(line)
                    lines.append(line)
                    react(line)
            app.wait(timeout=60)
        finally:
            if app.poll() is None:
                stop_tree(app)  # the application and its X server, by their process ids

        def logged(prefix):
            for line in lines:
                if line.startswith("[log] " + prefix):
                    return line[len("[log] " + prefix):]
            return None

        expect("window listed", "Input: 1 Red" in (logged("windows ") or ""), logged("windows "))
        expect("typed name in the XML", results.get("title") == "XMLTEXT OK Studio",
               results.get("title"))
        expect("rename retitles the window", logged("renamed ") == "true", logged("renamed "))
        expect("trigger stored", '"SetVolume"' in (logged("trigger ") or ""), logged("trigger "))
        expect("trigger fired on Cut", logged("volume ") == "true", results.get("cut"))
        copied = (results.get("overlay1"), results.get("overlay2"))
        expect("layers copied", copied[0] == copied[1] and copied[0] != "XMLTEXT OK "
               and (copied[0] or "").startswith("XMLTEXT OK "), copied)
        ptz = (logged("ptz ") or "0 0 1 2").split()
        expect("PTZ pans while pressed", ptz[0] != ptz[1], ptz)
        expect("PTZ stops on release", ptz[2] == ptz[3], ptz)
        slides = logged("slides ") or ""
        expect("three slides", len(slides.split("|")) == 3, slides)
        expect("third slide selected", logged("selected ") == "true", logged("selected "))
        expect("window closes with its input", logged("closed ") == "true", logged("closed "))
        expect("replay panel shown", logged("replay shown ") == "true"
               and logged("replay before ") == "false",
               (logged("replay before "), logged("replay shown ")))
        delay = (logged("delay ") or "").split("|")
        expect("delay save shows Saving…", delay[:3] == ["Save", "true", "true"], delay)
        expect("delay clip in a list", delay[3:] == ["[1]"], delay)
        expect("call hosting rows", logged("call host ") == "true true", logged("call host "))
        expect("call sent quality stored", logged("call sent ") == "1920x1080 1200 30",
               logged("call sent "))
        expect("call connecting rows", logged("call connect ") ==
               "Connect to Call|true|true|Enter the Call ID or the address (IP:port) of the "
               "Brivane to connect to", logged("call connect "))
        expect("no controller error", "error" not in results, results.get("error"))
        expect("exit code 0", app.returncode == 0, app.returncode)
    print("input settings outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
