#!/usr/bin/env python3
"""Checks the take timelines from outside the running application.

The application runs under Xvfb with two Colour inputs (red on program,
blue as input 2) and timeline_outside.js, which makes the take in the
ZiredAvazoz window: "Show unsupported inputs", Output and both inputs
ticked, Start, a cut to input 2 about 2 s in and back to input 1 about 4 s
in, Stop about 6 s in (25 fps). Then every recording must be readable by ffprobe,
both timelines must be valid by the grammars of their formats (xmllint
--relaxng), tools/timeline_check.py must find their references and cuts
sound and cut where the cuts were made (after the calls, at most a second
late on a loaded machine), the Output recording must change colour twice,
and each picture asset must last as many frames as ffprobe
counts in its file.

    python3 tests/ui/timeline_outside.py build/brivane

The application is stopped by its process id."""
import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import free_port, kill_group, own_ports, program_argument, wait_running  # noqa: E402
ROOT = os.path.dirname(os.path.dirname(HERE))
GRAMMARS = os.path.join(HERE, "data", "timeline")
GOOD = [True]
FRAME = 0.04
# How long after the call a loaded machine may log a cut.
LATE = 1.0


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    GOOD[0] = GOOD[0] and bool(ok)
    return ok


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def probe(path, entries, *extra):
    return subprocess.run(["ffprobe", "-v", "error", *extra, "-show_entries", entries, "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout.strip()


def colour_changes(path):
    """(frame index, "red" or "blue") where the picture's colour changes."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=1:1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
    changes, last = [], None
    for i in range(len(raw) // 3):
        r, _, b = raw[3 * i:3 * i + 3]
        colour = "red" if r > b else "blue"
        if last is not None and colour != last:
            changes.append((i, colour))
        last = colour
    return changes


class App:
    """The application under xvfb-run with its TCP API; stopped by its pid."""

    def __init__(self, folder, settings, script=None):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.port = free_port()
        settings.setdefault("web", {})["tcpPort"] = self.port
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        preset = os.path.join(folder, "red_program.brvp")
        shutil.copy(os.path.join(ROOT, "tests", "outputs", "data", "red_program.brvp"), preset)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               program_argument(),
               "--user-data", self.data, preset]
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        if script:
            with open(script) as f:
                text = f.read().replace("%DIR%", folder)
            path = os.path.join(folder, os.path.basename(script))
            with open(path, "w") as f:
                f.write(text)
            cmd[-1:-1] = ["--eval", path]
            env["BRV_TEST"] = "1"
        self.output = os.path.join(folder, "app.out")
        with open(self.output, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out,
                                         stderr=err, start_new_session=True)
        if not wait_for(lambda: open(self.output).readline().endswith("\n"), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(open(self.output).readline().split()[3])
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 60):
            kill_group(self.proc)
            raise SystemExit("the application did not start")
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=30)
        self.buffer = b""
        self.line()

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def call(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def timed(self, command):
        """The answer with the moments the call was sent and answered."""
        sent = time.monotonic()
        answer = self.call(command)
        return answer, sent, time.monotonic()

    def stop(self):
        try:
            self.call("QUIT")
        except (OSError, SystemExit):
            pass
        os.kill(self.pid, signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.proc.wait(timeout=10)


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    folder = tempfile.mkdtemp(prefix="brv_timeline_")
    takes = os.path.join(folder, "takes")
    settings = {
        "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
        "recording": {"folder": os.path.join(folder, "rec")},
        "ziredAvazoz": {"selected": [], "folder": takes, "hwEncoder": False,
                        "recordBuses": False, "exportTimeline": True},
    }
    app = App(folder, settings, os.path.join(HERE, "timeline_outside.js"))
    fcp = lambda: glob.glob(os.path.join(takes, "* Multicam.fcpxml"))
    premiere = lambda: glob.glob(os.path.join(takes, "* Multicam (Premiere).xml"))
    try:
        logged = lambda: [l.strip() for l in open(app.output) if l.startswith("[log] ")]
        check("the window made the take", wait_for(lambda: "[log] finished" in logged(), 180), logged()[-1:])
        lines = logged()
        check("three sources ticked", "[log] ticked true true true" in lines, lines[:2])
        selected = [l for l in lines if l.startswith("[log] selected ")]
        check("selected Output, 1 and 2",
              selected and sorted(json.loads(selected[0][len("[log] selected "):])) == ["1", "2", "Output"], selected)
        cuts = []
        for line in lines:
            if line.startswith("[log] cut "):
                parts = line.split()
                check("Cut Input=" + parts[2], parts[3] == '""', parts[3])
                # The cut lies between these bounds on the take's clock, which
                # started while Start was clicked.
                cuts.append((float(parts[4]), float(parts[5])))
        check("two cuts made", len(cuts) == 2, cuts)
        check("Stop clicked", "[log] stopped true" in lines, "")
        check("both timelines written", wait_for(lambda: fcp() and premiere(), 120), os.listdir(takes))
    finally:
        app.stop()

    recordings = sorted(glob.glob(os.path.join(takes, "*.mp4")))
    check("three recordings", len(recordings) == 3, [os.path.basename(p) for p in recordings])
    for path in recordings:
        check("ffprobe reads " + os.path.basename(path), probe(path, "stream=codec_name", "-select_streams", "v:0") == "h264")
    if not (fcp() and premiere()):
        return 1
    for doc, grammar in ((fcp()[0], "fcpxml.rng"), (premiere()[0], "xmeml.rng")):
        run = subprocess.run(["xmllint", "--noout", "--relaxng", os.path.join(GRAMMARS, grammar), doc],
                             capture_output=True, text=True)
        check("xmllint --relaxng " + grammar, run.returncode == 0, run.stderr.strip().splitlines()[-1:])
    run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "timeline_check.py"), fcp()[0], premiere()[0],
                          "--assets"], capture_output=True, text=True)
    check("timeline_check.py", run.returncode == 0, run.stderr.strip())
    lines = [l.split() for l in run.stdout.splitlines()]
    cut_list = [l for l in lines if l[0] != "asset"]
    check("three cuts: Red, Blue, Red", [c[0] for c in cut_list] == ["V2", "V3", "V2"], cut_list)
    if len(cut_list) == 3:
        # A cut is logged when the program change reaches the take, which a
        # loaded machine can hold for a while after the call answered; never
        # before the call.
        for (low, high), cut in zip(cuts, cut_list[1:]):
            at = float(cut[1])
            check("cut at %.3f s after the call (%.3f..%.3f s, - 1 frame, + %.1f s)" % (at, low, high, LATE),
                  low - FRAME - 0.0005 <= at <= high + LATE)
    output = [p for p in recordings if os.path.basename(p).startswith("Output - ")]
    if output:
        changes = colour_changes(output[0])
        check("the Output recording changes red, blue, red", [c for _, c in changes] == ["blue", "red"], changes)
    for line in lines:
        if line[0] == "asset" and line[-1].endswith(".mp4"):
            path = " ".join(line[2:])
            counted = probe(path, "stream=nb_read_frames", "-count_frames", "-select_streams", "v:0")
            check("asset %s lasts its %s frames" % (os.path.basename(path), counted), counted == line[1], line[1])
    if GOOD[0]:
        shutil.rmtree(folder, ignore_errors=True)
    else:
        print("kept " + folder)
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
