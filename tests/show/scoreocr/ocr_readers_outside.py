#!/usr/bin/python3
"""Scoreboard OCR readers on the running application, from outside.

    ocr_readers_outside.py build/brivane

make_boards.py draws a board (clock "12:34", "HOME", scores 87 and 65) and
the same board with 88. The harness script adds an Image input of the
first, a Basketball scoreboard whose home team is called Lions, and a reader
with the board's four regions set through brv.updateState on ext.scoreOcr.
Over TCP "FUNCTION ScoreOCRStart" starts it; the scoreboard then shows 87,
65, HOME and the clock 12:34 (the time it took is printed), /scoreocr/state
shows the running reader with the confidences of its regions, and the
production holds the data source "ocr-<id>" with its table "Values".
Pointing the Image input at the 88 board moves the home score to 88.
"__ScoreOCRReadFile" is "Function not found" for a TCP caller. After
RemoveInput of the Image input the reader says its input is gone and holds
no thread.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
from outside_kit import (Tcp, check, free_port, kill_group, own_ports, program_argument,  # noqa: E402
                         wait_for, wait_or_stop)

SCRIPT = r"""
var T = %(T)s, BOARD = %(board)s, REGIONS = %(regions)s;
brv.exec("AddInput", "", "Image|" + BOARD);
brv.exec("AddInput", "", "Colour|#000000");
var until = Date.now() + 60000;
while (JSON.parse(brv.state()).inputs.length < 2 && Date.now() < until) brv.sleep(100);
var inputs = JSON.parse(brv.state()).inputs;
var image = inputs[0].key, sb = inputs[1].key;
brv.patchInput(sb, '{"type":"Scoreboard","title":"Scoreboard"}');
brv.sleep(500);
brv.exec("ScoreboardSetHomeName", "2", "Lions");
var reader = {id: "board1", name: "Board", input: image, regions: JSON.parse(brv.readFile(REGIONS)),
              rate: 5, stableReads: 2, running: false, scoreboard: sb, followClock: true};
brv.updateState(JSON.stringify({ext: {scoreOcr: {readers: [reader]}}}));
brv.log("keys " + image + " " + sb);
function summary() {
  var st = JSON.parse(brv.state()), board = null;
  st.inputs.forEach(function (i) { if (i.key === sb) board = i.source.params; });
  return JSON.stringify({board: board, sources: st.dataSources || [],
                         inputs: st.inputs.map(function (i) { return i.key; }),
                         ocr: JSON.parse(brv.route("scoreocr", "/scoreocr/state")),
                         workers: JSON.parse(brv.hook("scoreOcrWorkers", ""))});
}
var n = 0, swapped = false;
while (!brv.fileExists(T + "/done")) {
  if (brv.fileExists(T + "/ask" + n)) { brv.log("summary" + n + " " + summary()); n++; }
  if (!swapped && brv.fileExists(T + "/swap")) {
    brv.patchInput(image, JSON.stringify({source: {path: BOARD.replace("b87", "b88")}}));
    swapped = true;
    brv.log("swapped");
  }
  brv.sleep(50);
}
"ok";
"""


def http(port, path):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=30) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


class App:
    def __init__(self, T, proc):
        self.T, self.proc, self.asked = T, proc, 0

    def tagged(self, tag, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            line = self.proc.stdout.readline()
            if not line:
                return None
            if line.startswith("[log] " + tag):
                return line[len("[log] " + tag):].strip()
        return None

    def summary(self):
        n = self.asked
        self.asked += 1
        open(os.path.join(self.T, "ask%d" % n), "w").close()
        text = self.tagged("summary%d " % n)
        return json.loads(text) if text else {}


def regions_of(summary):
    readers = summary.get("ocr", {}).get("readers", [])
    return {r["id"]: r for r in readers[0]["regions"]} if readers else {}


def main():
    binary = program_argument()
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    good = True
    with tempfile.TemporaryDirectory(prefix="brv-ocr-readers-") as T:
        for score in ("87", "88"):
            subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_boards.py"), "--board",
                            os.path.join(T, "b%s.png" % score), score, "65"], check=True, timeout=120)
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, http_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
        script = os.path.join(T, "readers.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": json.dumps(T), "board": json.dumps(os.path.join(T, "b87.png")),
                              "regions": json.dumps(os.path.join(T, "b87.png.json"))})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null", HOME=T)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data", data,
               "--eval", script, "--eval-wait", "200", "--snapshot", os.path.join(T, "s.png"),
               "--quit-after-snapshot"]
        proc = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, start_new_session=True)
        app = App(T, proc)
        try:
            keys = app.tagged("keys ", 180)
            if not keys:
                raise SystemExit("the script did not set up the reader")
            image, sb = keys.split()
            tcp = Tcp(tcp_port)
            reply = tcp.ask("FUNCTION ScoreOCRStart")
            good &= check("FUNCTION ScoreOCRStart", reply.startswith("FUNCTION OK"), reply)
            started = time.time()

            def board_shows(home):
                s = app.summary()
                b = s.get("board") or {}
                return (b.get("home", {}).get("score") == home and b.get("away", {}).get("score") == 65
                        and b.get("home", {}).get("name") == "HOME"
                        and abs(b.get("clockMs", 0) - 754000) <= 1000)

            shown = wait_for(lambda: board_shows(87), 120, 0.2)
            s = app.summary()
            good &= check("the scoreboard shows 87, 65, HOME and 12:34 (%.1f s after the start)"
                          % (time.time() - started), shown,
                          {k: s.get("board", {}).get(k) for k in ("home", "away", "clockMs")})
            status, body = http(http_port, "/scoreboard/state?input=" + sb)
            if status == 200:
                state = json.loads(body)
                good &= check("/scoreboard/state agrees", "87" in body and "65" in body, state)

            status, body = http(http_port, "/scoreocr/state")
            doc = json.loads(body) if status == 200 else {}
            reader = (doc.get("readers") or [{}])[0]
            confidences = {r.get("name"): r.get("confidence") for r in reader.get("regions", [])}
            good &= check("/scoreocr/state: the reader runs and its regions have confidences",
                          status == 200 and reader.get("running") is True
                          and len(confidences) == 4 and all(c >= 0 for c in confidences.values()),
                          (status, reader.get("status"), confidences))
            values = [d for d in s.get("sources", []) if d.get("id") == "ocr-board1"]
            table = values[0]["tables"][0] if values and values[0].get("tables") else {}
            good &= check("the data source ocr-board1 holds the table Values",
                          values and values[0].get("type") == "ScoreboardOCR" and table.get("name") == "Values"
                          and table.get("columns") == ["Clock", "Team", "Home", "Away"]
                          and table.get("rows") == [["12:34", "HOME", "87", "65"]], values)

            open(os.path.join(T, "swap"), "w").close()
            good &= check("the Image input shows the 88 board", app.tagged("swapped", 60) is not None)
            moved = wait_for(lambda: board_shows(88), 120, 0.2)
            good &= check("the home score follows the picture to 88", moved,
                          app.summary().get("board", {}).get("home"))

            reply = tcp.ask("FUNCTION __ScoreOCRReadFile Value=/etc/passwd")
            good &= check("a remote caller cannot read files",
                          reply == "FUNCTION ER Function not found: __ScoreOCRReadFile", reply)

            reply = tcp.ask("FUNCTION RemoveInput Input=1")
            good &= check("FUNCTION RemoveInput", reply.startswith("FUNCTION OK"), reply)

            def idle():
                s = app.summary()
                r = (s.get("ocr", {}).get("readers") or [{}])[0]
                return (r.get("status") == "The input was removed: choose another one"
                        and s.get("workers", {}).get("board1") is False)

            good &= check("the reader says its input is gone and holds no thread",
                          wait_for(idle, 60, 0.2), app.summary().get("workers"))
        finally:
            open(os.path.join(T, "done"), "w").close()
            wait_or_stop(proc, 60, kill_group)
    print("PASS" if good else "FAIL")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
