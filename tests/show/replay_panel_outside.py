#!/usr/bin/env python3
"""Checks the replay panels from outside: the panel shown by ReplayShowHide
over TCP with the marked events in its table, a double click on a row
putting the Replay input on program, the Configure Instant Replay dialog
with its recording-time line, the fly-through worker's calibration on
projected landmarks, a "Dummy" fly-through rendered to an MJPEG AVI and
played on program for its whole length, the fly-through object of
/api/brivane, and bad input (an unknown preset, an unusable interpreter
setting).

    python3 tests/show/replay_panel_outside.py build/brivane

Starts its own Xvfb; the application runs with its own data folder, free
ports and no sound device (BRV_AUDIO_BACKEND=null). The worker runs on the
system's /usr/bin/python3 with python3-numpy and python3-opencv."""
import json
import math
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(HERE, "data")
WORKER = os.path.join(ROOT, "resources", "freezefly", "brv_fly.py")
SYSTEM_PYTHON = "/usr/bin/python3"
sys.path.insert(0, os.path.join(ROOT, "tools"))
from outside_kit import Tcp, api_json, check, free_port, own_ports, program_argument, wait_for, wait_running  # noqa: E402

# Evaluates the code of each request file and logs its JSON answer.
SCRIPT = r"""
var T = "%(T)s";
var n = 1;
while (!brv.fileExists(T + "/done")) {
  var req = T + "/req_" + n;
  if (brv.fileExists(req)) {
    var answer;
    try { answer = eval(brv.readFile(req)); } catch (e) { answer = "exception: " + e; }
    brv.log("res_" + n + " " + JSON.stringify(answer === undefined ? null : answer));
    n++;
  }
  brv.sleep(50);
}
"ok";
"""

# Replay state read inside the application: the fly event and what is on air.
FLY_EVENT = r"""(function () {
  var s = JSON.parse(brv.state());
  for (var i = 0; i < s.inputs.length; ++i) {
    var r = s.inputs[i].source && s.inputs[i].source.replay;
    if (!r || !r.events) continue;
    for (var k = 0; k < r.events.length; ++k) if (r.events[k].fly == "Test") return r.events[k];
  }
  return null;
})()"""

# Plays the last event and measures how long the Replay input stays on program.
ON_AIR = r"""(function () {
  var active = function () { return JSON.parse(brv.state()).active; };
  brv.exec("ReplayPlayLastEventToOutput");
  var end = Date.now() + 30000, on = 0, off = 0;
  while (Date.now() < end && !on) { if (active() == "replay") on = Date.now(); else brv.sleep(10); }
  end = Date.now() + 60000;
  while (on && Date.now() < end && !off) { if (active() != "replay") off = Date.now(); else brv.sleep(10); }
  return {on: on > 0, ms: on && off ? off - on : -1};
})()"""


class Harness:
    """Runs JavaScript inside the application through request files."""

    def __init__(self, app, T):
        self.T, self.n, self.lines = T, 0, queue.Queue()
        self.out = []
        threading.Thread(target=self.pump, args=(app,), daemon=True).start()

    def pump(self, app):
        for line in app.stdout:
            self.out.append(line)
            self.lines.put(line)

    def call(self, code, seconds=120):
        self.n += 1
        path = os.path.join(self.T, "req_%d" % self.n)
        with open(path + ".tmp", "w") as f:
            f.write(code)
        os.rename(path + ".tmp", path)
        tag = "[log] res_%d " % self.n
        end = time.time() + seconds
        while time.time() < end:
            try:
                line = self.lines.get(timeout=1)
            except queue.Empty:
                continue
            if line.startswith(tag):
                return json.loads(line[len(tag):])
        return None


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write],
                            stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        display += chunk
    os.close(read)
    return xvfb, ":" + display.decode().strip()


def calibration_check():
    """Twelve landmarks projected by a known camera: the worker finds it."""
    code = r"""
import json, math, subprocess, sys
import numpy as np
marks = [(0, 0, 0), (0, -7.5, 0), (0, 7.5, 0), (-14, -7.5, 0), (-14, 7.5, 0), (14, -7.5, 0),
         (14, 7.5, 0), (-8.2, -2.45, 0), (8.2, 2.45, 0), (-12.425, 0, 3.05), (12.425, 0, 3.05),
         (12.8, 0.9, 3.95)]
w, h, f = 1920, 1080, 1500.0
K = np.array([[f, 0, w / 2], [0, f, h / 2], [0, 0, 1]])
C = np.array([3.0, -21.0, 7.5])
z = -C / np.linalg.norm(C); x = np.cross(z, [0, 0, 1.0]); x /= np.linalg.norm(x); y = np.cross(z, x)
R = np.vstack([x, y, z]); t = -R @ C
points = []
for X in marks:
    p = K @ (R @ np.array(X) + t)
    points.append([X[0], X[1], X[2], p[0] / p[2], p[1] / p[2]])
command = {"cmd": "calibrate", "id": 7, "points": points, "size": [w, h]}
run = subprocess.run([sys.executable, sys.argv[1]], input=json.dumps(command) + "\n",
                     capture_output=True, text=True, timeout=120)
reply = [json.loads(l) for l in run.stdout.splitlines() if '"calibrated"' in l or '"error"' in l]
truth = math.degrees(2 * math.atan(w / 2 / f))
print(json.dumps({"reply": reply[0] if reply else None, "hfov": truth}))
"""
    out = subprocess.run([SYSTEM_PYTHON, "-c", code, WORKER], capture_output=True, text=True,
                         timeout=180)
    try:
        result = json.loads(out.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return check("calibrate: 12 projected landmarks", False, out.stderr[-300:])
    reply = result["reply"] or {}
    ok = reply.get("event") == "calibrated" and reply.get("id") == 7 and \
        reply.get("error", 99) < 0.5 and abs(reply.get("hfov", 0) - result["hfov"]) < 0.5
    return check("calibrate: 12 projected landmarks", ok,
                 "error %s px, hfov %s (true %.2f)" % (reply.get("error"), reply.get("hfov"),
                                                       result["hfov"]))


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=codec_name,nb_read_frames,r_frame_rate",
                          "-of", "json", path], capture_output=True, text=True).stdout
    return (json.loads(out or "{}").get("streams") or [{}])[0]


def main():
    binary = program_argument()
    good = calibration_check()
    with tempfile.TemporaryDirectory() as t:
        for name, source in (("cam1.mp4", ["-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30"]),
                             ("cam2.mp4", ["-f", "lavfi", "-i", "smptehdbars=s=1280x720:r=30"])):
            subprocess.run(["ffmpeg", "-v", "error", "-y"] + source +
                           ["-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                            "yuv420p", os.path.join(t, name)], check=True)
        preset = os.path.join(t, "replay.brvp")
        with open(os.path.join(DATA, "replay_panel.brvp")) as f:
            text = f.read().replace("@T@", t)
        with open(preset, "w") as f:
            f.write(text)
        script = os.path.join(t, "harness.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": t})
        data = os.path.join(t, "data")
        os.makedirs(data)
        port, web = free_port(), free_port()
        # An interpreter setting that is no program: ignored, the system's
        # python3 is used instead.
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "port": web},
                       "ext": {"freezefly": {"python": "/etc/passwd"}}}), f)
        xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=t,
                   BRV_AUDIO_BACKEND="null", BRV_NO_OPEN_FOLDER="1",
                   PATH="/usr/bin:/bin:" + os.environ.get("PATH", ""))
        app = subprocess.Popen([binary, "--user-data", data, "--eval", script, preset],
                               env=env, cwd=t, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
        brv = Harness(app, t)
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 120):
                raise SystemExit("the application did not start")
            tcp = Tcp(port)
            answer = tcp.ask("FUNCTION ReplayStartRecording")
            good &= check("ReplayStartRecording", answer == "FUNCTION OK Completed", answer)
            idx = os.path.join(t, "rec", "cam2.idx")
            wait_for(lambda: os.path.exists(idx) and os.path.getsize(idx) > 24 * 30 * 4, 90)
            marks = [tcp.ask("FUNCTION ReplayMarkInOut Value=2")]
            time.sleep(1)
            marks.append(tcp.ask("FUNCTION ReplayMarkInOut Value=3"))
            good &= check("two events marked", marks == ["FUNCTION OK Completed"] * 2, marks)

            # The panel, its table and a double click on the first row.
            answer = tcp.ask("FUNCTION ReplayShowHide")
            good &= check("FUNCTION ReplayShowHide", answer == "FUNCTION OK Completed", answer)
            shown = wait_for(lambda: (brv.call('brv.widgetRect("Brivane", "brv::ReplayPanel")') or "")
                             .count(",") == 3, 60)
            rect = brv.call('brv.widgetRect("Brivane", "brv::ReplayPanel")') or ""
            snap = os.path.join(t, "main.png")
            brv.call('brv.snapshotWindow("Brivane", "%s")' % snap)
            size = [int(v) for v in rect.split(",")[2:]] if rect.count(",") == 3 else [0, 0]
            good &= check("the main window shows the replay panel",
                          shown and size[0] > 200 and size[1] > 100 and os.path.getsize(snap) > 1000,
                          "panel at %s" % rect)
            rows = ""
            wait_for(lambda: len((brv.call('brv.tableRows("Brivane")') or "").splitlines()) == 2, 60)
            rows = brv.call('brv.tableRows("Brivane")') or ""
            # New events are sorted by their in points: either may come first.
            ids = sorted(r.lstrip("*").split(" \u00a6 ")[0] for r in rows.splitlines())
            good &= check("the table lists the two events with their ids",
                          ids == ["0001", "0002"], rows.replace("\n", " / "))
            table = brv.call('brv.widgetRect("Brivane", "QTableWidget")') or "0,0,0,0"
            tx, ty = [int(v) for v in table.split(",")[:2]]
            brv.call('brv.mouse("Brivane", %d, %d, "dblclick")' % (tx + 20, ty + 32))
            on_air = wait_for(lambda: tcp.program() == 3, 30)
            good &= check("a double click puts the Replay input on program", on_air,
                          tcp.ask("TALLY"))
            wait_for(lambda: tcp.program() != 3, 60)

            # The settings dialog with its recording-time line: read and
            # cancelled from a timer inside its modal loop.
            closed = brv.call(r"""(function () {
  brv.later(2000, 'brv.log("dialog " + JSON.stringify({w: brv.windows(), ' +
            't: brv.widgetTexts("Configure Instant Replay")})); ' +
            'brv.clickButton("Configure Instant Replay", "Cancel");');
  brv.openDialog("replaySettings");
  return "closed";
})()""", 180)
            seen = {}
            for line in brv.out:
                if line.startswith("[log] dialog "):
                    seen = json.loads(line[len("[log] dialog "):])
            windows, texts = str(seen.get("w", "")), str(seen.get("t", ""))
            good &= check("the settings dialog opens and closes",
                          closed == "closed" and "Configure Instant Replay" in windows, windows[:200])
            good &= check("it shows the recording time",
                          "recording time available for 2 cameras" in texts, texts[:300])

            # Fly-throughs: a bad preset, then one rendered and played.
            answer = tcp.ask("FUNCTION ReplayMarkFly Value=Nope")
            good &= check("ReplayMarkFly Value=Nope fails", answer.startswith("FUNCTION ER") and
                          "Nope" in answer and "fly-through" in answer.lower(), answer)
            good &= check("nothing was queued for Nope", brv.call(FLY_EVENT) is None, "")
            answer = tcp.ask("FUNCTION ReplayMarkFly Value=Test")
            good &= check("ReplayMarkFly Value=Test", answer == "FUNCTION OK Completed", answer)
            started = time.time()
            ready = wait_for(lambda: (brv.call(FLY_EVENT) or {}).get("flyState", "")
                             in ("ready",) or (brv.call(FLY_EVENT) or {}).get("flyState", "")
                             .startswith("error"), 120, step=0.5)
            event = brv.call(FLY_EVENT) or {}
            good &= check("the fly-through is ready", ready and event.get("flyState") == "ready",
                          "%s after %.1f s" % (event.get("flyState"), time.time() - started))
            doc = api_json(web)
            fly = doc.get("replayFly") or {}
            good &= check("/api/brivane names the preset",
                          isinstance(fly, dict) and [p.get("name") for p in fly.get("presets", [])]
                          == ["Test"] and isinstance(fly.get("worker"), str), fly)
            if event.get("flyState") == "ready":
                lead_in = max(event["flyAt"] - event["inPoint"], 0)
                flight = event["flyOut"] - event["flyIn"]
                lead_out = max(event["outPoint"] - event["flyAt"], 0)
                played = brv.call(ON_AIR, 120) or {}
                expected = lead_in + flight + lead_out
                # It may not leave early; a loaded machine plays it slower,
                # so the time on air has only a generous upper bound.
                good &= check("the fly event stays on program for its length",
                              played.get("on") and expected - 500 <= played.get("ms", -1) <= 2 * expected,
                              "%s ms on air, %.0f expected (%.0f + %.0f + %.0f)"
                              % (played.get("ms"), expected, lead_in, flight, lead_out))
            logtext = open(log).read()
            good &= check("the unusable interpreter setting was logged once",
                          logtext.count("/etc/passwd is not an executable file") == 1, "")
        finally:
            # The production changed: a quit may ask to save it.
            brv.call('brv.answerModal("Discard changes", 3000)', 20)
            open(os.path.join(t, "done"), "w").close()
            try:
                app.terminate()
                app.wait(timeout=60)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
            xvfb.kill()
            xvfb.wait()
        fly_dir = os.path.join(t, "rec", "fly")
        videos = sorted(f for f in os.listdir(fly_dir) if f.endswith(".avi")) if os.path.isdir(fly_dir) else []
        if videos:
            stream = probe(os.path.join(fly_dir, videos[-1]))
            num, den = (stream.get("r_frame_rate") or "0/1").split("/")
            fps = float(num) / float(den or 1)
            frames = int(stream.get("nb_read_frames", 0))
            good &= check("the flight is MJPEG of 2 s at the program's rate",
                          stream.get("codec_name") == "mjpeg" and abs(frames - 2 * fps) <= 1,
                          "%s, %d frames at %.2f fps" % (stream.get("codec_name"), frames, fps))
        else:
            good &= check("a flight video was written", False, fly_dir)
        if not good:
            print("".join(brv.out[-60:]))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
