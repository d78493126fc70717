#!/usr/bin/env python3
"""Checks the Title Editor of the running application from outside.

Starts Brivane under Xvfb with free ports and a harness script that adds a
"Title|classic-Blue" input, puts it in Preview and opens the Title Editor
by its window id; types with Live on and off, binds the headline to a
local CSV data source through the modal binding dialog, snapshots the
window, and opens the window id again with a colour input in Preview. A
TCP controller sets the headline to markup, which the editor shows as
plain text.

    python3 tests/titles/title_editor_outside.py build/brivane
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

SCRIPT = """
var r = {};
function state() { return JSON.parse(brv.state()); }
function headline() { return state().inputs[0].gt.fields[0].value; }
function waitFor(test) {
  var until = Date.now() + 30000;
  while (!test() && Date.now() < until) brv.sleep(100);
  return test();
}
function whenOpen(title, code, tries) {
  if (tries === undefined) tries = 300;
  if (tries > 0 && brv.windows().indexOf(title) < 0) {
    brv.later(100, "whenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(code) + ", " + (tries - 1) + ")");
    return;
  }
  eval(code);
}
brv.updateState(JSON.stringify({dataSources: [
  {id: "csv1", name: "Guests", type: "Excel/CSV", url: %(csv)s, updateMs: 1000, options: {}}]}));
brv.exec("AddInput", "", "Title|classic-Blue");
var key = state().inputs[0].key;
brv.exec("PreviewInput", "1", "");
brv.openDialog("titleEditor");
brv.sleep(500);
r.windows = brv.windows();
r.typedLive = brv.typeInto("Title Editor", "", "Hello");
waitFor(function () { return headline() === "Hello"; });
r.live = headline();
brv.clickButton("Title Editor", "Live");
brv.typeInto("Title Editor", "", "Draft");
brv.sleep(500);
r.beforeUpdate = headline();
brv.clickButton("Title Editor", "Update");
waitFor(function () { return headline() === "Draft"; });
r.afterUpdate = headline();
brv.clickButton("Title Editor", "Live");
// The controller now sets markup over TCP.
waitFor(function () { return headline() === "<img src=x>"; });
brv.sleep(300);
r.texts = brv.widgetTexts("Title Editor");
// Binding through the modal dialog.
waitFor(function () { return state().dataSources[0].tables.length > 0; });
whenOpen("Data Source: Headline.Text",
         'brv.pickCombo("Data Source: Headline.Text", 0, 1); brv.clickButton("Data Source: Headline.Text", "OK")');
brv.later(50, 'brv.clickTip("Title Editor", "Data Source")');
waitFor(function () { return headline() === "Ann"; });
r.bound = headline();
r.options = state().dataSources[0].options;
r.key = key;
r.snapshot = brv.snapshotWindow("Title Editor", %(png)s);
// No title in Preview: the window id opens nothing.
brv.exec("AddInput", "", "Colour|#0000FF");
brv.exec("PreviewInput", "2", "");
brv.sleep(300);
// (A toast is a window without a title.)
function titled() { return brv.windows().split("|").filter(function (t) { return t !== ""; }).join("|"); }
var before = titled();
brv.openDialog("titleEditor");
brv.sleep(300);
r.sameWindows = titled() === before ? true : before + " / " + titled();
JSON.stringify(r);
"""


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
        tcp_port, http_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
        csv = os.path.join(folder, "guests.csv")
        with open(csv, "w") as f:
            f.write("Headline,Description\nAnn,Host\nBob,Guest\n")
        png = os.path.join(folder, "editor.png")
        script = os.path.join(folder, "te.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"csv": json.dumps(csv), "png": json.dumps(png)})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=folder)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot"]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        out = ""
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 60):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[1]/text[1]") == "XMLTEXT OK Draft", 90)
            reply = tcp.ask("FUNCTION SetText Input=1&Value=<img src=x>")
            good &= check("SetText over TCP", reply.startswith("FUNCTION OK"), reply)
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
        good &= check("the window id opens the Preview's editor",
                      "Title Editor: Title 0- The Classic Blue" in result["windows"], result["windows"])
        good &= check("Live: typing reaches the state", result["typedLive"] and result["live"] == "Hello",
                      result["live"])
        good &= check("Live off: nothing until Update",
                      result["beforeUpdate"] == "Hello" and result["afterUpdate"] == "Draft",
                      "%s, then %s" % (result["beforeUpdate"], result["afterUpdate"]))
        good &= check("markup shows as plain text", "QPlainTextEdit: <img src=x>" in result["texts"],
                      result["texts"])
        good &= check("the binding dialog puts the cell in the field", result["bound"] == "Ann", result["bound"])
        want = "bind|%s|Headline.Text" % result["key"]
        good &= check("the source follows the field", result["options"].get(want) == "Headline",
                      result["options"])
        good &= check("no title in Preview: no window", result["sameWindows"] is True, result["sameWindows"])
        good &= check("the window snapshot", result["snapshot"] and os.path.getsize(png) > 1000, png)
    if not good:
        print("\n".join(line for line in out.splitlines() if line.startswith(("[later]", "[log]", "[modal]"))))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
