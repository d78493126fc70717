#!/usr/bin/env python3
"""Checks the Title Designer of the running application from outside.

Starts Brivane under Xvfb with HOME in a temporary folder and free ports,
and a harness script that opens the designer by its window id, starts a
new document, names it "box", adds a rectangle, renames the layer and
moves it in the property panel, drags its resize handle, saves it with Ctrl+S
through the save dialog, adds it as a Title input and puts that on air,
opens the titles folder and snapshots the window. The saved file is read
back and a TCP controller reads the new input's title.

    python3 tests/titles/title_designer_outside.py build/brivane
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
brv.openDialog("titleDesigner");
brv.sleep(500);
r.opened = brv.windows();
brv.key("Title Designer", "N", "ctrl");
brv.sleep(200);
brv.typeInto("Title Designer", "tdName", "box");
r.added = brv.clickButton("Title Designer", "Rectangle");
brv.sleep(200);
// The property panel: the layer renamed, then its X typed into the spin.
r.renamed = brv.typeInto("Title Designer", "tdLayerName", "Box", "return");
r.moved = brv.typeInto("Title Designer", "660", "700", "return");
brv.sleep(200);
// The resize handle dragged 40 px right and 20 px down.
r.handle = brv.hook("titleDesignerHandle", "");
var h = r.handle.split(",").map(Number);
if (h.length === 3) brv.drag("Title Designer", h[0], h[1], h[0] + 40, h[1] + 20, 8);
r.resized = brv.hook("titleDesignerHandle", "");
whenOpen("Save As", 'brv.typeInto("Save As", "box.brvptitle", "box", "return")');
brv.key("Title Designer", "S", "ctrl");
waitFor(function () { return brv.fileExists(%(saved)s); });
r.title = brv.windows();
// A new production holds a Blank input: the title becomes input 2.
var before = state().inputs.length;
brv.clickButton("Title Designer", "Add as Input");
waitFor(function () { return state().inputs.length === before + 1; });
r.number = state().inputs.length;
brv.exec("ActiveInput", String(r.number), "");
// The title's first picture reaches the program when the loaded machine
// has drawn it: wait for it rather than for a fixed time.
waitFor(function () { return brv.outputPixels("960,540;100,100") === "31,79,168;0,0,0"; });
r.pixels = brv.outputPixels("960,540;100,100");
brv.captureUrls();
brv.clickButton("Title Designer", "File ▾");
brv.sleep(100);
r.snapshot = brv.snapshotWindow("Title Designer", %(png)s);
JSON.stringify(r);
"""

def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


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
        titles = os.path.join(folder, "Documents", "BrivaneStorage", "Titles")
        saved = os.path.join(titles, "box.brvptitle")
        png = os.path.join(folder, "designer.png")
        script = os.path.join(folder, "td.js")
        with open(script, "w") as f:
            f.write(SCRIPT.replace("brv.clickButton(\"Title Designer\", \"File \u25be\");",
                                   "brv.capturePopup(\"\", 300, \"Open Titles Folder\");\n"
                                   "brv.later(50, 'brv.clickButton(\"Title Designer\", \"File \u25be\")');\n"
                                   "waitFor(function () { return brv.openedUrls() !== \"\"; });\n"
                                   "r.urls = brv.openedUrls();")
                    % {"saved": json.dumps(saved), "png": json.dumps(png)})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=folder, XDG_DOCUMENTS_DIR=os.path.join(folder, "Documents"))
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot"]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        out = ""
        title = ""
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 60):
                raise SystemExit("the application did not start")
            s = socket.create_connection(("127.0.0.1", tcp_port), timeout=20)
            reader = s.makefile("rb")
            reader.readline()  # greeting

            def ask(command):
                s.sendall((command + "\r\n").encode())
                return reader.readline().decode().strip()

            # The new production's own inputs come first; the title is the last.
            def titles_now():
                return [ask("XMLTEXT zaro/inputs/input[%d]/@title" % n) for n in range(1, 5)]
            wait_for(lambda: "XMLTEXT OK box" in titles_now(), 90)
            title = "XMLTEXT OK box" if "XMLTEXT OK box" in titles_now() else " / ".join(titles_now())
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
        good &= check("the window id opens the designer", "Brivane Title Designer - Untitled" in result["opened"],
                      result["opened"])
        good &= check("a Rectangle button", result["added"], result["added"])
        document = None
        if os.path.exists(saved):
            with open(saved) as f:
                document = json.load(f)
        good &= check("Ctrl+S saved box.brvptitle",
                      document is not None and document["format"] == "Brivane-title"
                      and document["layers"][0]["fill"] == "#1F4FA8", saved)
        layer = document["layers"][0] if document else {}
        good &= check("the panel renamed the layer and typed its X",
                      result["renamed"] and result["moved"] and layer.get("name") == "Box" and layer.get("x") == 700,
                      "%s x=%s" % (layer.get("name"), layer.get("x")))
        scale = float(result["handle"].split(",")[2]) if result["handle"].count(",") == 2 else 0
        grown = (round(600 + 40 / scale), round(200 + 20 / scale)) if scale else None
        good &= check("the handle drag resized the layer, top-left kept",
                      grown is not None and (layer.get("w"), layer.get("h")) == grown
                      and (layer.get("x"), layer.get("y")) == (700, 440),
                      "handle %s -> %s, w=%s h=%s (want %s)" % (result["handle"], result["resized"],
                                                                 layer.get("w"), layer.get("h"), grown))
        good &= check("the window names the file", "(box.brvptitle)" in result["title"], result["title"])
        good &= check("Add as Input adds a Title input titled box", title == "XMLTEXT OK box", title)
        good &= check("the rectangle on air", result["pixels"] == "31,79,168;0,0,0", result["pixels"])
        good &= check("Open Titles Folder opens the folder as a file URL",
                      result.get("urls", "").startswith("file://") and result["urls"].rstrip("/").endswith(
                          "BrivaneStorage/Titles"), result.get("urls"))
        good &= check("the window snapshot", result["snapshot"] and os.path.getsize(png) > 1000, png)
    if not good:
        print("\n".join(line for line in out.splitlines() if line.startswith(("[later]", "[log]", "[modal]", "[popup]"))))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
