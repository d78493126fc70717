#!/usr/bin/env python3
"""Checks the show rundown and the playlists of the running application from
outside.

Starts Brivane under its own Xvfb with HOME set to a temporary folder (so
Documents/Brivane lies inside it), free TCP and HTTP ports, and a harness
script that adds three Colour inputs (red, green, blue) and a playlist of
inputs 1 and 2 for 2 s each. A controller on the TCP port then:
- imports a CSV that Python's csv module wrote (semicolons, a quoted
  two-line note, two 3 s segments on inputs 2 and 3 with auto-advance) and
  starts the show: the tally shows input 2, then input 3, and the state
  document says the show finished; /api/brivane carries the rundown;
- exports the rundown to CSV and reads it back with Python's csv module and
  csvkit's csvclean;
- is refused files outside the Brivane folders, FIFOs, huge files, links and
  numbers that are no numbers, with nothing read or written;
- runs a long segment while the script saves a picture of the Rundown
  window and of the main window, whose Output monitor shows the countdown;
- starts and stops the playlist and watches the tally alternate.

    python3 tests/show/rundown_outside.py build/brivane
"""
import csv
import io
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import api_json, free_port, own_ports, program_argument, wait_running  # noqa: E402

SCRIPT = """
brv.exec("AddInput", "", "Colour|#FF0000");
brv.exec("AddInput", "", "Colour|#00FF00");
brv.exec("AddInput", "", "Colour|#0000FF");
var inputs = JSON.parse(brv.state()).inputs;
brv.updateState(JSON.stringify({playLists: [{name: "Two", transition: "Cut", loop: true, items: [
  {input: inputs[0].key, duration: 2000}, {input: inputs[1].key, duration: 2000}]}]}));
function waitInputs(n) {
  var end = Date.now() + 170000;
  while (JSON.parse(brv.state()).inputs.length < n && Date.now() < end) brv.sleep(100);
}
waitInputs(4);
brv.openDialog("rundown");
brv.sleep(800);
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
brv.snapshotWindow("Brivane", "%(main)s");
brv.snapshotWindow("Rundown", "%(window)s");
waitInputs(5);
"done"
"""


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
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

    def program(self):
        """The 1-based number of the input on program, 0 when none."""
        tally = self.ask("TALLY")[len("TALLY OK "):]
        return tally.find("1") + 1


def check(name, ok, detail=""):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, detail))
    return ok


def get_json(port, path):
    # A 503 "Busy" is waited out, or the check says the machine was too busy.
    return api_json(port, path)


def listing(folder):
    return sorted(os.listdir(folder))


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        docs = os.path.join(home, "Documents", "Brivane")
        os.makedirs(data)
        os.makedirs(docs)
        main_png = os.path.join(home, "main.png")
        window_png = os.path.join(home, "rundown.png")
        tcp_port, http_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
        script = os.path.join(home, "rundown.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"main": main_png, "window": window_png})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, TZ="UTC")
        env.pop("XDG_DOCUMENTS_DIR", None)
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary, "--user-data",
               data, "--eval", script, "--snapshot", os.path.join(home, "s.png"),
               "--quit-after-snapshot", "--eval-wait", "500"]
        app = subprocess.Popen(cmd, env=env, cwd=home, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 90):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            if not wait_for(lambda: len(tcp.ask("TALLY")) >= len("TALLY OK 000"), 60):
                raise SystemExit("the script did not add the inputs")

            # ---- import and run -------------------------------------------
            a_csv = os.path.join(docs, "a.csv")
            with open(a_csv, "w", newline="") as f:
                w = csv.writer(f, delimiter=";")
                w.writerow(["Name", "Duration", "Input", "Auto Advance", "Notes"])
                w.writerow(["First", "3", "2", "yes", "line one\nline; two"])
                w.writerow(["Second", "3", "3", "yes", ""])
            reply = tcp.ask("FUNCTION RundownImportCSV Value=" + a_csv)
            good &= check("RundownImportCSV", reply.startswith("FUNCTION OK"), reply)
            started = time.time()
            reply = tcp.ask("FUNCTION RundownStart")
            good &= check("RundownStart", reply.startswith("FUNCTION OK"), reply)
            good &= check("input 2 on program", wait_for(lambda: tcp.program() == 2, 10), tcp.program())
            moved = wait_for(lambda: tcp.program() == 3, 30)
            after = time.time() - started
            # Auto-advance cannot come before the segment's 3 s; how late it
            # comes depends on the machine, so it is only printed.
            good &= check("input 3 after the first segment's time", moved and after >= 2.5,
                          "%.2f s" % after)
            finished = wait_for(lambda: get_json(http_port, "/rundown/state")["finished"], 30)
            state = get_json(http_port, "/rundown/state")
            good &= check("the state document says finished", finished and state["current"] is None
                          and [s["status"] for s in state["segments"]] == ["done", "done"],
                          "%.2f s after the start" % (time.time() - started))
            good &= check("the note's two lines", state["segments"][0]["notes"] == "line one\nline; two",
                          repr(state["segments"][0]["notes"]))
            brivane = get_json(http_port, "/api/brivane")
            good &= check("/api/brivane carries the rundown", isinstance(brivane.get("rundown"), dict),
                          type(brivane.get("rundown")).__name__)

            # ---- export ---------------------------------------------------
            b_csv = os.path.join(docs, "b.csv")
            reply = tcp.ask("FUNCTION RundownExportCSV Value=" + b_csv)
            good &= check("RundownExportCSV", reply.startswith("FUNCTION OK"), reply)
            raw = open(b_csv, "rb").read()
            good &= check("UTF-8 with a byte-order mark", raw.startswith(b"\xef\xbb\xbf"))
            good &= check("CR LF line ends", raw.count(b"\r\n") >= 3 and b"\n" not in raw.replace(
                b"\r\n", b"").replace(b"line one\nline", b""), "")
            rows = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
            # A file a remote caller writes names it as the author of every
            # row, in a thirteenth column the import reads back.
            good &= check("a 12-column header and the author's", len(rows[0]) == 13 and rows[0][0] == "Name"
                          and rows[0][12] == "Origin" and all(r[12] == "tcp" for r in rows[1:]), rows)
            good &= check("names and durations read back",
                          [(r[0], r[1]) for r in rows[1:]] == [("First", "00:03"), ("Second", "00:03")],
                          rows[1:])
            clean = subprocess.run(["csvclean", "-n", b_csv], capture_output=True, text=True)
            # csvkit 1.0.7 says "No errors." on a clean dry run; later ones say nothing.
            good &= check("csvclean finds nothing", clean.stdout.strip() in ("", "No errors.")
                          and clean.returncode == 0, clean.stdout.strip() + clean.stderr.strip())

            # ---- refusals -------------------------------------------------
            victim = os.path.join(home, "victim")
            with open(victim, "w") as f:
                f.write("precious")
            os.symlink(victim, os.path.join(docs, "link.csv"))
            os.mkfifo(os.path.join(docs, "x.csv"))
            with open(os.path.join(docs, "huge.csv"), "wb") as f:
                f.write(b"Name\n" + b"a" * (20 << 20))
            before = listing(docs)
            segments = get_json(http_port, "/rundown/state")["count"]
            for command in ["RundownImportCSV Value=/etc/passwd", "RundownImportCSV Value=../a.csv",
                            "RundownImportCSV Value=" + os.path.join(docs, "x.csv"),
                            "RundownImportCSV Value=" + os.path.join(docs, "huge.csv"),
                            "RundownExportCSV Value=/tmp/x.sh",
                            "RundownExportCSV Value=" + os.path.join(docs, "link.csv"),
                            "RundownAddTime Value=nan", "RundownAddTime Value=1e309"]:
                asked = time.time()
                reply = tcp.ask("FUNCTION " + command)
                good &= check("refused: " + command.split(" Value=")[0] + " " + command.split("=", 1)[1][-40:],
                              reply.startswith("FUNCTION ER"),
                              "%s (%.2f s)" % (reply, time.time() - asked))
            good &= check("nothing created in Documents/Brivane", listing(docs) == before, listing(docs))
            good &= check("no /tmp/x.sh written", not os.path.exists("/tmp/x.sh") or
                          os.path.getmtime("/tmp/x.sh") < started)
            good &= check("the victim unchanged", open(victim).read() == "precious")
            good &= check("the rundown unchanged", get_json(http_port, "/rundown/state")["count"] == segments)
            wide = os.path.join(docs, "wide.csv")
            with open(wide, "w") as f:
                f.write("Name,Notes\nfirst,x\n" + "wide" + "," * 10000 + "\nbig," + "n" * (1 << 20) + "\n")
            reply = tcp.ask("FUNCTION RundownImportCSV Value=" + wide)
            count = get_json(http_port, "/rundown/state")["count"]
            good &= check("a 10,000-column row and a 1 MiB cell import", reply.startswith("FUNCTION OK")
                          and count == 3, "%s, %d segments" % (reply, count))

            # ---- the window and the Output countdown ----------------------
            long_csv = os.path.join(docs, "long.csv")
            with open(long_csv, "w") as f:
                f.write("Name,Duration,Input,Colour\nInterview with a long name,10:00,1,Teal\nClose,1:00,2,\n")
            tcp.ask("FUNCTION RundownImportCSV Value=" + long_csv)
            tcp.ask("FUNCTION RundownStart")
            tcp.ask("FUNCTION AddInput Value=Colour|#000000")  # tells the script to take its pictures
            pictures = wait_for(lambda: os.path.exists(main_png) and os.path.exists(window_png), 60)
            good &= check("the window pictures were saved", pictures, window_png)
            tcp.ask("FUNCTION RundownReset")

            # ---- the playlist ---------------------------------------------
            reply = tcp.ask("FUNCTION StartPlayList")
            good &= check("StartPlayList", reply.startswith("FUNCTION OK"), reply)
            seen = [tcp.program()]
            end = time.time() + 30
            while time.time() < end and len(seen) < 5 and seen[-4:] != [1, 2, 1, 2]:
                now = tcp.program()
                if now != seen[-1]:
                    seen.append(now)
                time.sleep(0.05)
            good &= check("the tally alternates between inputs 1 and 2",
                          [1, 2, 1, 2] in (seen[:4], seen[1:5]), seen)
            status = get_json(http_port, "/api/brivane")["outputs"]
            good &= check("the outputs status says a playlist runs", status.get("playList") is True, status)
            reply = tcp.ask("FUNCTION StopPlayList")
            status = get_json(http_port, "/api/brivane")["outputs"]
            good &= check("StopPlayList stops it", reply.startswith("FUNCTION OK")
                          and status.get("playList") is False, status)
            tcp.ask("FUNCTION AddInput Value=Colour|#000000")  # lets the script end
            out, _ = app.communicate(timeout=120)
        finally:
            if app.poll() is None:
                app.kill()  # by its process id
                app.wait(10)

        if os.path.exists(window_png):
            keep = os.environ.get("BRV_KEEP_SNAPSHOTS")
            if keep:
                os.makedirs(keep, exist_ok=True)
                for p in (window_png, main_png):
                    with open(p, "rb") as src, open(os.path.join(keep, os.path.basename(p)), "wb") as dst:
                        dst.write(src.read())
            width, height, _ = read_png(window_png)
            good &= check("the Rundown window picture", width >= 900 and height >= 560,
                          "%dx%d" % (width, height))
        views = next((l[len("[log] views "):] for l in out.splitlines() if l.startswith("[log] views ")), "")
        rects = sorted([int(v) for v in r.split(",")] for r in views.split(";") if r)
        rects = sorted(sorted(rects, key=lambda r: r[2] * r[3])[-2:])
        if len(rects) == 2 and os.path.exists(main_png):
            x, y, w, h = rects[1]  # the Output monitor is right of the Preview
            _, _, pixel = read_png(main_png)
            f = max(10, h // 14)
            corner = pixel(x + w - f // 3 - 8, y + f // 3 + 4)
            centre = pixel(x + w // 2, y + h // 2)
            # The box is black at two thirds over the picture.
            darker = all(c <= p * 0.5 + 12 for c, p in zip(corner, centre)) and corner != centre
            good &= check("the countdown box on the Output monitor", darker,
                          "corner %r, picture %r" % (corner, centre))
        else:
            good &= check("the monitor views were found", False, views)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
