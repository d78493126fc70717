#!/usr/bin/env python3
"""The as-run log of the running application, from outside.

Starts Brivane under its own Xvfb with a private data folder, free TCP and
HTTP ports, the recording folder $T/rec and a chapter gap of 3 s; a
harness script adds three Colour inputs. Over TCP: input 1 to program,
StartRecording, 12 s later a 1 s Fade to input 2, then 5 s apart a marker
"Goal", a cut to input 3 and StopRecording; then the five exports with bare file names:
- the CSV and the daily file read with Python's csv module (11 and 10
  columns on every row) and csvkit's csvclean;
- the EDL read by a small CMX 3600 reader: three events, a 25-frame
  dissolve, record timecodes contiguous, source and record lengths equal;
- the FCPXML passes xmllint and has three spine items and the marker;
- the chapters start at 00:00, lie at least the chapter gap apart and name
  the marker;
- /asrun is the JSON list with the Fade and the marker; /asrun/edl equals
  the exported EDL byte for byte; POST is refused with 405.
Bad names (parent folders, absolute paths, control characters, a symbolic
link) are refused with nothing written, a 1 MB marker is refused and a
4 kB one of markup characters still gives valid
FCPXML, and a NUL in the query is answered with the list. Last, the
script adds a marker itself and pictures the main window: the Output
monitor shows the marker's yellow-edged box, gone once it expired; and it
opens the As-Run Log window and pictures it.

    python3 tests/insight/asrun_outside.py build/brivane
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, api_json, check, own_ports, program_argument, reserved_port, wait_for, wait_running  # noqa: E402
from png_pixel import read_png  # noqa: E402

# The chapters lie at least this many seconds apart (the default of 10 s is
# the unit tests'), and the calls this many apart: the marker's chapter is
# kept however late a loaded machine answers one call.
CHAPTER_GAP = 3
GAP = 5
# The fade follows StartRecording after longer: the encoders' start slows
# the frames of a loaded machine, and a fade drawn then is logged short.
SETTLE = 12

SCRIPT = """
brv.exec("AddInput", "", "Colour|#0000FF");
brv.exec("AddInput", "", "Colour|#00FF00");
brv.exec("AddInput", "", "Colour|#0000FF");
function waitInputs(n) {
  var end = Date.now() + 280000;
  while (JSON.parse(brv.state()).inputs.length < n && Date.now() < end) brv.sleep(100);
}
waitInputs(4);
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
var marked = Date.now();
brv.exec("AddMarker", "", "Flash");
// A loaded machine shows the box late: three pictures while it lasts, and
// two well after its 2 s.
function pictureAt(ms, path) {
  brv.sleep(Math.max(0, marked + ms - Date.now()));
  brv.snapshotWindow("Brivane", path);
}
pictureAt(300, "%(flash)s");
pictureAt(800, "%(flash2)s");
pictureAt(1300, "%(flash3)s");
pictureAt(3000, "%(after)s");
pictureAt(5000, "%(after2)s");
brv.openDialog("asRunLog");
brv.sleep(1200);
brv.log("window " + brv.windows());
brv.snapshotWindow("As-Run Log", "%(window)s");
waitInputs(5);
"done"
"""


def http(port, path, method="GET"):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), method=method)
    try:
        with urllib.request.urlopen(request, timeout=30) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def frames(tc):
    h, m, s, f = (int(x) for x in re.split("[:;]", tc))
    return ((h * 60 + m) * 60 + s) * 25 + f


def read_edl(text):
    """Events of a CMX 3600 list: number, reel, track, transition, duration
    and the four timecodes, read by fixed fields."""
    events = []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].isdigit():
            continue
        number, reel, track, transition = fields[0], fields[1], fields[2], fields[3]
        rest = fields[4:]
        duration = 0
        if transition != "C":
            duration, rest = int(rest[0]), rest[1:]
        events.append({"number": number, "reel": reel, "track": track, "transition": transition,
                       "duration": duration, "src": (frames(rest[0]), frames(rest[1])),
                       "rec": (frames(rest[2]), frames(rest[3]))})
    return events


def yellow_in(path, rect):
    """Pixels of the marker box's yellow in the upper third of a view."""
    _, _, pixel = read_png(path)
    x, y, w, h = rect
    found = 0
    for py in range(y, y + h // 3, 2):
        for px in range(x + w // 4, x + 3 * w // 4, 3):
            r, g, b = pixel(px, py)[:3]
            if r > 170 and g > 130 and b < 110:
                found += 1
    return found


def main():
    binary = program_argument()
    for tool in ("xvfb-run", "xmllint", "csvclean"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        rec = os.path.join(home, "rec")
        os.makedirs(data)
        os.makedirs(rec)
        pictures = {k: os.path.join(home, k + ".png")
                    for k in ("flash", "flash2", "flash3", "after", "after2", "window")}
        tcp_port, http_port = reserved_port(), reserved_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port},
                       "recording": {"folder": rec}, "display": {"frameRate": "PAL 25p"},
                       "ext": {"asrun": {"chapterGap": CHAPTER_GAP}}}), f)
        script = os.path.join(home, "asrun.js")
        with open(script, "w") as f:
            f.write(SCRIPT % pictures)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, TZ="UTC")
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary, "--user-data",
               data, "--eval", script, "--snapshot", os.path.join(home, "s.png"),
               "--quit-after-snapshot", "--eval-wait", "500"]
        app = subprocess.Popen(cmd, env=env, cwd=home, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        out = ""
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 120):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            if not wait_for(lambda: len(tcp.ask("TALLY")) >= len("TALLY OK 000"), 90):
                raise SystemExit("the script did not add the inputs")
            tcp.ask("FUNCTION CutDirect Input=1")
            good &= check("input 1 on program", wait_for(lambda: tcp.program() == 1, 30), tcp.program())

            # ---- a recorded production ------------------------------------
            for command in ("StartRecording", "Fade Input=2&Duration=1000", "AddMarker Value=Goal",
                            "Cut Input=3", "StopRecording"):
                if command != "StartRecording":
                    time.sleep(SETTLE if command.startswith("Fade") else GAP)
                reply = tcp.ask("FUNCTION " + command)
                good &= check(command, reply.startswith("FUNCTION OK"), reply)
                if command == "StartRecording":
                    status = lambda: api_json(http_port)["outputs"]
                    good &= check("recording runs", wait_for(lambda: status().get("recording") is True, 60),
                                  status())
            stopped = not api_json(http_port, until=lambda d: not d["outputs"].get("recording"),
                                   seconds=60)["outputs"].get("recording")
            good &= check("recording stopped", stopped)
            time.sleep(1)

            # ---- exports ----------------------------------------------------
            names = {"CSV": "a.csv", "EDL": "b.edl", "FCPXML": "c.fcpxml", "Chapters": "d.txt",
                     "ScreenTime": "e.csv"}
            for kind, name in names.items():
                reply = tcp.ask("FUNCTION AsRunExport%s Value=%s" % (kind, name))
                good &= check("AsRunExport" + kind, reply.startswith("FUNCTION OK"), reply)
            files = {k: os.path.join(rec, n) for k, n in names.items()}
            good &= check("the exports are in the recording folder",
                          all(os.path.exists(p) for p in files.values()), sorted(os.listdir(rec)))

            rows = list(csv.reader(io.StringIO(open(files["CSV"], encoding="utf-8-sig").read())))
            good &= check("CSV: 11 columns on every row", rows and all(len(r) == 11 for r in rows),
                          [len(r) for r in rows][:20])
            daily = [os.path.join(data, "asrun", f) for f in os.listdir(os.path.join(data, "asrun"))]
            daily_rows = [r for p in daily for r in csv.reader(open(p, encoding="utf-8-sig"))]
            good &= check("daily CSV: 10 columns on every row",
                          daily_rows and all(len(r) == 10 for r in daily_rows),
                          [len(r) for r in daily_rows][:20])
            for p in [files["CSV"]] + daily:
                clean = subprocess.run(["csvclean", "-n", p], capture_output=True, text=True)
                good &= check("csvclean finds nothing in " + os.path.basename(p),
                              clean.returncode == 0 and clean.stdout.strip() in ("", "No errors."),
                              clean.stdout.strip() + clean.stderr.strip())

            edl_text = open(files["EDL"]).read()
            events = read_edl(edl_text)
            numbers = sorted({e["number"] for e in events})
            good &= check("EDL: three events", len(numbers) == 3, edl_text)
            if len(numbers) == 3:
                # A 1 s fade at 25 fps that ran to its end: the log keeps
                # the length it was asked for, however late the watcher saw
                # it start, and the dissolve is 25 frames.
                status, body = http(http_port, "/asrun")
                fades = [e.get("details", "") for e in (json.loads(body) if status == 200 else [])
                         if e.get("effect") == "Fade"]
                good &= check("EDL: a dissolve of the fade's asked length (%s)" % (fades[-1:] or ["none"])[0],
                              fades[-1:] == ["Fade 1000 ms"] and
                              any(e["transition"] == "D" and e["duration"] == 25 for e in events),
                              [(e["transition"], e["duration"]) for e in events])
                contiguous = all(a["rec"][1] == b["rec"][0] for a, b in zip(events, events[1:]))
                good &= check("EDL: record timecodes contiguous", contiguous,
                              [e["rec"] for e in events])
                good &= check("EDL: source and record lengths equal",
                              all(e["src"][1] - e["src"][0] == e["rec"][1] - e["rec"][0] for e in events),
                              [(e["src"], e["rec"]) for e in events])

            lint = subprocess.run(["xmllint", "--noout", files["FCPXML"]], capture_output=True, text=True)
            good &= check("FCPXML: xmllint passes", lint.returncode == 0, lint.stderr)
            spine = subprocess.run(["xmllint", "--xpath", "count(//spine/*)", files["FCPXML"]],
                                   capture_output=True, text=True).stdout.strip()
            marker = subprocess.run(["xmllint", "--xpath", "string(//marker/@value)", files["FCPXML"]],
                                    capture_output=True, text=True).stdout.strip()
            good &= check("FCPXML: three spine items", spine == "3", spine)
            good &= check("FCPXML: the marker Goal", marker == "Goal", marker)

            chapters = [l for l in open(files["Chapters"]).read().splitlines() if l.strip()]
            starts = [sum(int(x) * 60 ** i for i, x in enumerate(reversed(l.split(" ", 1)[0].split(":"))))
                      for l in chapters]
            good &= check("chapters start at 00:00", chapters and chapters[0].startswith("00:00 "), chapters)
            good &= check("chapters at least %d s apart" % CHAPTER_GAP,
                          all(b - a >= CHAPTER_GAP for a, b in zip(starts, starts[1:])), chapters)
            good &= check("chapters name the marker", any("Goal" in l for l in chapters), chapters)

            status, body = http(http_port, "/asrun")
            listed = json.loads(body) if status == 200 else []
            good &= check("/asrun lists the Fade and the marker",
                          any(e.get("effect") == "Fade" for e in listed)
                          and any(e.get("details") == "Goal" for e in listed),
                          [(e.get("event"), e.get("effect"), e.get("details")) for e in listed][-8:])
            started = [e.get("details", "") for e in listed if e.get("event") == "Recording Started"]
            good &= check("the recording's start names its file",
                          started and started[-1].startswith("capture - ") and started[-1].endswith(".mp4"),
                          started)
            status, body = http(http_port, "/asrun/edl?range=rec")
            good &= check("/asrun/edl equals the exported EDL", status == 200 and body == open(
                files["EDL"], "rb").read(), "%d, %d bytes" % (status, len(body)))
            status, _ = http(http_port, "/asrun", method="POST")
            good &= check("POST /asrun refused", status == 405, status)

            # ---- bad input ----------------------------------------------------
            victim = os.path.join(home, "victim")
            with open(victim, "w") as f:
                f.write("precious")
            os.symlink(victim, os.path.join(rec, "link.csv"))
            stamp = time.time()
            time.sleep(1.1)
            for value in ("../x.csv", "/tmp/brv-asrun-x.csv", "a\x01.csv", "link.csv"):
                reply = tcp.ask("FUNCTION AsRunExportCSV Value=" + value)
                good &= check("refused: %r" % value, reply.startswith("FUNCTION ER"), reply)
            written = []
            for root, dirs, names_ in os.walk(home):
                for n in names_:
                    p = os.path.join(root, n)
                    # The recording is rewritten with its index first after
                    # its stop, in the background.
                    if (not os.path.islink(p) and os.path.getmtime(p) > stamp and "/data/" not in p
                            and not n.endswith(".mp4")):
                        written.append(p)
            good &= check("nothing written by the refusals", not written, written)
            good &= check("the link's target unchanged", open(victim).read() == "precious")
            good &= check("no /tmp file", not os.path.exists("/tmp/brv-asrun-x.csv")
                          or os.path.getmtime("/tmp/brv-asrun-x.csv") < stamp)
            # Remote values are capped well below a megabyte: refused whole.
            reply = tcp.ask("FUNCTION AddMarker Value=" + "m" * 1000000)
            good &= check("a 1 MB marker refused",
                          reply.startswith("FUNCTION ER Value too long: ")
                          and "at most 4096" in reply, reply[:80])
            reply = tcp.ask("FUNCTION AddMarker Value=" + "<m&\"" * 1000)
            good &= check("a 4 kB marker of markup", reply.startswith("FUNCTION OK"), reply[:80])
            reply = tcp.ask("FUNCTION AsRunExportFCPXML Value=f.fcpxml&SelectedName=Session")
            lint = subprocess.run(["xmllint", "--noout", os.path.join(rec, "f.fcpxml")],
                                  capture_output=True, text=True)
            good &= check("FCPXML with the long marker passes xmllint",
                          reply.startswith("FUNCTION OK") and lint.returncode == 0, reply + lint.stderr[:200])
            status, body = http(http_port, "/asrun/x?range=%00")
            good &= check("a NUL in the query gives the list",
                          status == 200 and isinstance(json.loads(body), list), status)

            # ---- pictures -----------------------------------------------------
            tcp.ask("FUNCTION AddInput Value=Colour|#000000")  # the script's cue
            good &= check("the pictures were saved",
                          wait_for(lambda: all(os.path.exists(p) for p in pictures.values()), 120),
                          [os.path.exists(p) for p in pictures.values()])
            tcp.ask("FUNCTION AddInput Value=Colour|#000000")  # lets the script end
            out, _ = app.communicate(timeout=120)
        finally:
            if app.poll() is None:
                app.kill()  # by its process id
                app.wait(10)

        views = next((l[len("[log] views "):] for l in out.splitlines() if l.startswith("[log] views ")), "")
        rects = sorted([int(v) for v in r.split(",")] for r in views.split(";") if r)
        rects = sorted(sorted(rects, key=lambda r: r[2] * r[3])[-2:])
        flashes = [pictures[k] for k in ("flash", "flash2", "flash3")]
        afters = [pictures[k] for k in ("after", "after2")]
        if len(rects) == 2 and all(os.path.exists(p) for p in flashes + afters):
            output = rects[1]  # the Output monitor is right of the Preview
            shown = [yellow_in(p, output) for p in flashes]
            gone = [yellow_in(p, output) for p in afters]
            good &= check("the marker box on the Output monitor, gone after 2 s",
                          max(shown) > 0 and min(gone) == 0, "yellow pixels %s then %s" % (shown, gone))
        else:
            good &= check("the monitor views were found", False, views)
        if os.path.exists(pictures["window"]):
            width, height, _ = read_png(pictures["window"])
            good &= check("the As-Run Log window picture", width >= 760 and height >= 420,
                          "%dx%d" % (width, height))
        good &= check("the window opened by its id", "As-Run Log" in out, "")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
