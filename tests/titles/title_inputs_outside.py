#!/usr/bin/env python3
"""Checks Title inputs of the running application from outside.

Starts Brivane under Xvfb with its own data folder and HOME, a free TCP
port in settings.json and a harness script that adds a blue colour (1) and
the title "classic-Blue" (2), puts the blue on program and the title on
overlay channel 1, and reads the program's pixels. Meanwhile a controller
on the TCP port sets the title's headline and reads it back from the XML
state, and is refused the hidden render function. The script then renders
the template to a PNG (read back with ffprobe and tools/png_pixel.py) and
puts a title document with a red box on program.

    python3 tests/titles/title_inputs_outside.py build/brivane
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, wait_running  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PNG_PIXEL = os.path.join(HERE, "..", "..", "tools", "png_pixel.py")

SCRIPT = """
var r = {};
function until(points, want, ms) {
  var end = Date.now() + ms;
  for (;;) {
    var got = brv.outputPixels(points);
    var ok = got.split(";").every(function (p, i) {
      return p.split(",").every(function (v, c) { return Math.abs(Number(v) - want[i][c]) <= 3; });
    });
    if (ok || Date.now() >= end) return got;
    brv.sleep(50);
  }
}
brv.exec("AddInput", "", "Colour|#0000FF");
brv.exec("AddInput", "", "Title|classic-Blue");
brv.exec("ActiveInput", "1");
brv.exec("OverlayInput1In", "2");
brv.sleep(1000);
r.overlay = until("1200,790;900,885;1700,925;960,300",
                  [[31, 79, 168], [232, 232, 232], [11, 44, 107], [0, 0, 255]], 20000);
brv.exec("__TitleRender", "", "classic-Blue|%(render)s|640x360");
var end = Date.now() + 60000;
r.headline = "";
while (Date.now() < end) {
  var inputs = JSON.parse(brv.state()).inputs;
  var gt = inputs.length > 1 ? inputs[1].gt : null;
  r.headline = gt && gt.fields.length ? gt.fields[0].value : "";
  if (r.headline === "<b>x</b>") break;
  brv.sleep(100);
}
brv.exec("AddInput", "", "Title|%(document)s");
brv.exec("ActiveInput", "3");
r.red = until("960,540", [[255, 0, 0]], 20000);
JSON.stringify(r);
"""

RED = {"format": "Brivane-title", "width": 1920, "height": 1080,
       "layers": [{"type": "rect", "name": "Box", "x": 760, "y": 340, "w": 400, "h": 400,
                   "fill": "#FF0000", "animation": "None"}]}


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Tcp:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()


def check(name, ok, detail):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, detail))
    return ok


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        os.makedirs(os.path.join(folder, "T"))
        document = os.path.join(folder, "T", "red.brvptitle")
        with open(document, "w") as f:
            json.dump(RED, f)
        render = os.path.join(folder, "o.png")
        refused = os.path.join(folder, "x.png")
        tcp_port, http_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
        script = os.path.join(folder, "titles.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"render": render, "document": document})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=folder)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot"]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 60):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            # The script has added the title when input 2 has a text field.
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[2]/text[1]").startswith("XMLTEXT OK"), 60)
            reply = tcp.ask("FUNCTION SetText Input=2&SelectedName=Headline.Text&Value=<b>x</b>")
            good &= check("SetText over TCP", reply.startswith("FUNCTION OK"), reply)
            reply = tcp.ask("XMLTEXT zaro/inputs/input[2]/text[1]")
            good &= check("the headline in the XML state", reply == "XMLTEXT OK <b>x</b>", reply)
            reply = tcp.ask("FUNCTION __TitleRender Value=classic-Blue|" + refused)
            good &= check("the render function is hidden from controllers",
                          reply == "FUNCTION ER Function not found: __TitleRender", reply)
            good &= check("nothing written for the controller", not os.path.exists(refused), refused)
            out, _ = app.communicate(timeout=180)
        finally:
            if app.poll() is None:
                app.kill()  # by its process id
                app.wait(10)
        result = None
        for line in out.splitlines():
            if line.startswith("[eval] "):
                try:
                    result = json.loads(line[len("[eval] "):])
                except ValueError:
                    pass
        if result is None:
            raise SystemExit("no result from the script:\n" + out)
        want = "31,79,168;232,232,232;11,44,107;0,0,255"
        good &= check("classic-Blue over blue on program", result["overlay"] == want, result["overlay"])
        good &= check("the script saw the controller's headline", result["headline"] == "<b>x</b>",
                      result["headline"])
        good &= check("a title document's red box on program", result["red"] == "255,0,0", result["red"])
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                                "csv=p=0", render], capture_output=True, text=True).stdout.strip()
        good &= check("__TitleRender wrote 640x360", probe == "640,360", probe)
        pixel = subprocess.run([sys.executable, PNG_PIXEL, render, "400,270"], capture_output=True,
                               text=True).stdout.strip()
        good &= check("the rendered bar", pixel == "31,79,168", pixel)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
