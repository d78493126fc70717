#!/usr/bin/env python3
"""The picture tabs of the Input Settings window from outside: the
application under its own Xvfb with its TCP API on a free loopback port
runs input_picture_tabs_outside.js on a red Colour input (1, on program)
whose layer 1 is a green picture with a white square in the middle (2),
and this controller reads the state document where the script asks:

1. Colour Key preset "2" on the picture keys the green out: the output
   shows red at (100, 100) and white at (960, 540);
2. a drag in input 1's Position box to 3 px from its left edge writes the
   snapped pan (the picture's centre on the frame's left edge, -1) to the
   document; the same move with Ctrl held writes the free pan instead;
3. "Picture in Picture" on the Layers tab places layers 1 and 2 as its
   table says; the layers exported, then imported on a fresh start, give
   the same overlays in the document; an export into a folder that is not
   there shows a message and writes nothing;
4. Auto White Balance on a black Colour input says "No video to analyse"
   and changes nothing.

    python3 tests/ui/input_picture_tabs_outside.py build/brivane
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_run import free_port, start_app  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import own_ports, program_argument  # noqa: E402

# Layers 1 and 2 of "Picture in Picture" as the document writes them.
PIP = [{"panX": 0, "panY": 0, "zoomX": 1, "zoomY": 1},
       {"panX": 0.62, "panY": -0.62, "zoomX": 0.3, "zoomY": 0.3}]


class Controller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""
        self.line()  # greeting

    def read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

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

    def xml(self):
        self.sock.sendall(b"XML\r\n")
        head = self.line().split()
        return ElementTree.fromstring(self.read(int(head[1])).decode())


def overlays(document):
    """Input 1's overlays: index, number and position, without the keys
    (a fresh start makes new ones)."""
    first = document.find("inputs").findall("input")[0]
    out = []
    for overlay in first.findall("overlay"):
        position = overlay.find("position")
        out.append({"index": overlay.get("index"), "number": overlay.get("number"),
                    "position": {k: float(v) for k, v in (position.attrib if position is not None
                                                          else {}).items()}})
    return out


def poll(read, done, seconds=30):
    """The first value `read` gives that `done` accepts, or the last one."""
    end = time.time() + seconds
    value = read()
    while not done(value) and time.time() < end:
        time.sleep(0.2)
        value = read()
    return value


def number(reply):
    try:
        return float(reply.split()[2]) if reply.startswith("XMLTEXT OK ") else None
    except (IndexError, ValueError):
        return None


def run(binary, here, folder, data, mode, results):
    os.makedirs(data)
    port = free_port()
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports({"web": {"tcpPort": port, "enabled": False}}), f)
    script = os.path.join(data, "tabs.js")
    with open(os.path.join(here, "input_picture_tabs_outside.js")) as f:
        source = f.read().replace("%DIR%", json.dumps(folder)).replace("%MODE%", json.dumps(mode))
    with open(script, "w") as f:
        f.write(source)
    app = start_app(binary, data, script, os.path.join(data, "s.png"))
    # A run held up for good (a window that never came) is ended, so its
    # lines so far show where, within the test's time limit.
    watchdog = threading.Timer(170, lambda: app.poll() is None and app.terminate())
    watchdog.start()
    lines = []
    controller = [None]
    asked = [0]

    def tcp():
        end = time.time() + 30
        while controller[0] is None and time.time() < end:
            try:
                controller[0] = Controller(port)
            except OSError:
                time.sleep(0.2)
        return controller[0]

    def react(what):
        panX = "XMLTEXT zaro/inputs/input[1]/position/@panX"
        if what == "dragged":
            results["dragged"] = number(poll(lambda: tcp().ask(panX),
                                             lambda r: number(r) not in (None, 0.0)))
        elif what == "moved":
            results["moved"] = number(poll(lambda: tcp().ask(panX),
                                           lambda r: number(r) not in (None, 0.0, -1.0)))
        elif what == "layout":
            results["layout"] = poll(lambda: overlays(tcp().xml()),
                                     lambda o: len(o) == 2 and o[1]["position"].get("zoomX") == 0.3)
        elif what == "imported":
            results["imported"] = poll(lambda: overlays(tcp().xml()), lambda o: len(o) == 2)
        asked[0] += 1
        tcp().ask("FUNCTION SetInputName Input=5&Value=go%d" % asked[0])

    try:
        for line in app.stdout:
            line = line.rstrip("\n")
            if line.startswith("["):
                print(line)
                lines.append(line)
                if line.startswith("[log] ask "):
                    try:
                        react(line[len("[log] ask "):])
                    except Exception as e:  # reported below, the run goes on
                        results["error " + mode] = repr(e)
        app.wait(timeout=60)
    finally:
        watchdog.cancel()
        if app.poll() is None:
            app.terminate()  # by its process id
            app.wait(10)
    results["exit " + mode] = app.returncode
    return lines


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
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x00FF00:s=1920x1080",
                        "-vf", "drawbox=x=860:y=440:w=200:h=200:c=white:t=fill", "-frames:v", "1",
                        os.path.join(folder, "g.png")], check=True)
        first = run(binary, here, folder, os.path.join(folder, "first"), "first", results)
        exported = os.path.exists(os.path.join(folder, "l.json"))
        second = run(binary, here, folder, os.path.join(folder, "second"), "import", results) \
            if exported else []

    def logged(lines, prefix):
        for line in lines:
            if line.startswith("[log] " + prefix):
                return line[len("[log] " + prefix):]
        return None

    pixels = logged(first, "keyed pixels ") or ""
    values = [int(v) for v in pixels.replace(";", ",").split(",") if v.strip().isdigit()]
    want = [255, 0, 0, 255, 255, 255]
    expect("keyed output red and white", len(values) == 6 and
           all(abs(a - b) <= 8 for a, b in zip(values, want)), pixels)

    box = (logged(first, "box ") or "0,0,0,0 from 0").split()
    width = int(box[0].split(",")[2]) or 1
    free = round(2 * (3 - int(box[2])) / width, 3)
    expect("drag writes the snapped pan", results.get("dragged") == -1.0, results.get("dragged"))
    expect("Ctrl move writes the free pan", results.get("moved") == free and free != -1.0,
           (results.get("moved"), free))

    layout = results.get("layout") or []
    placed = [o["position"] for o in layout]
    expect("Picture in Picture places layers 1 and 2", len(placed) == 2 and all(
        abs(placed[i].get(k, 99) - v) < 1e-9 for i in range(2) for k, v in PIP[i].items()), placed)
    expect("layers exported", exported, exported)
    expect("imported on a fresh start: the same overlays",
           bool(layout) and results.get("imported") == layout, results.get("imported"))
    modal = [l for l in first if l.startswith("[modal] Brivane | ")]
    expect("export into a missing folder: a message", bool(modal), modal)
    expect("export into a missing folder: no file",
           logged(first, "nonexistent written ") == "false", logged(first, "nonexistent written "))
    expect("no video: the message", logged(first, "no video ") == "true", logged(first, "no video "))
    expect("no video: nothing written", logged(first, "black unchanged ") == "true",
           logged(first, "black unchanged "))
    for mode in ("first", "import"):
        expect("no controller error (%s)" % mode, "error " + mode not in results,
               results.get("error " + mode))
    expect("exit codes 0", results.get("exit first") == 0 and results.get("exit import") == 0,
           (results.get("exit first"), results.get("exit import")))
    print("input picture tabs outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
