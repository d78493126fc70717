#!/usr/bin/env python3
"""Checks the scheduler, the studio clock and its web pages of the running
application from outside.

Starts its own Xvfb (-noreset) and runs Brivane twice with a data folder of
its own and free TCP and HTTP ports:
1. On the real clock (TZ=UTC): a preset with a red and a green input and a
   schedule entry a few seconds ahead running "Cut Input=2" is opened over
   TCP; the tally moves to input 2 no earlier than the entry's time, and
   the Scheduler window lists the run among its fired events. The clock
   and rundown routes answer as documented (compact sorted JSON, 404,
   POST-only commands: a GET answers 405 and changes nothing); headless
   Chromium draws the clock page (the dial's 3 o'clock marker is red) and
   shows a segment named <b>x</b> as text. StudioClockFullscreen Value=1
   puts the dial on the screen (read back with ffmpeg's x11grab) and
   Value=Off closes it.
2. Under libfaketime (TZ=Europe/Berlin), on the day the clocks go
   forward: started at 01:58:00 and, once it runs, set to 01:59:55, an
   entry at 02:00:05 fires when the clock reads 03:00:05; setting the clock
   back to before the entry does not fire it again.

    python3 tests/show/clocks_outside.py build/brivane
"""
import datetime
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
from zoneinfo import ZoneInfo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from png_pixel import read_png  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import api_json, free_port, lacks, own_ports, program_argument, verdict, wait_running  # noqa: E402

# The thread-safe build of libfaketime: the application reads the clock
# from several threads at once.
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"

SCRIPT = """
function waitFile(p) {
  var end = Date.now() + 600000;
  while (!brv.fileExists(p) && Date.now() < end) brv.sleep(100);
}
waitFile("%(fired)s");
brv.openDialog("scheduler");
brv.sleep(1000);
brv.log("SCHED " + JSON.stringify(brv.widgetTexts("Scheduler") + "\\n" + brv.listItems("Scheduler")));
waitFile("%(opened)s");
brv.log("WIN1 " + JSON.stringify(brv.windows()));
waitFile("%(closed)s");
brv.log("WIN2 " + JSON.stringify(brv.windows()));
waitFile("%(done)s");
"done"
"""


def wait_for(predicate, seconds, step=0.05):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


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


class Tcp:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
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
        tally = self.ask("TALLY")[len("TALLY OK "):]
        return tally.find("1") + 1


class App:
    """The application with its output read line by line in the background."""

    def __init__(self, binary, home, display, script, extra_env=None, preset=None):
        self.data = os.path.join(home, "data")
        os.makedirs(self.data, exist_ok=True)
        self.tcp_port, self.http_port = free_port(), free_port()
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": self.tcp_port, "port": self.http_port}}), f)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                   BRV_AUDIO_BACKEND="null", TZ="UTC")
        env.pop("XDG_DOCUMENTS_DIR", None)
        env.update(extra_env or {})
        cmd = [binary, "--user-data", self.data, "--eval", script, "--snapshot",
               os.path.join(home, "s.png"), "--quit-after-snapshot", "--eval-wait", "200"]
        if preset:
            cmd.append(preset)
        self.proc = subprocess.Popen(cmd, env=env, cwd=home, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, errors="replace")
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 120):
            self.stop()
            raise SystemExit("the application did not start")
        self.tcp = Tcp(self.tcp_port)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def logged(self, prefix, seconds=60):
        found = []

        def look():
            found[:] = [l for l in self.lines if l.startswith("[log] " + prefix + " ")]
            return bool(found)
        wait_for(look, seconds)
        return json.loads(found[0][len("[log] " + prefix + " "):]) if found else None

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.http_port, path)

    def http(self, path, method="GET"):
        request = urllib.request.Request(self.url(path), method=method)
        try:
            with urllib.request.urlopen(request, timeout=30) as r:
                return r.status, r.read().decode("utf-8")
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode("utf-8", "replace")

    def clock(self):
        return api_json(0, "/clock/state", get=self.http)

    def stop(self):
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def check(name, ok, detail=""):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, detail))
    return ok


def preset_text(event_time):
    return json.dumps({
        "format": "Brivane-preset", "version": "1.0.39",
        "state": {
            "active": "red", "preview": "green",
            "inputs": [
                {"key": "red", "number": 1, "title": "Red", "type": "Colour", "source": {"colour": "#FF0000"}},
                {"key": "green", "number": 2, "title": "Green", "type": "Colour", "source": {"colour": "#00FF00"}}],
            "ext": {"scheduler": {"enabled": True, "events": [
                {"id": "e1", "enabled": True, "time": event_time, "repeat": "Daily", "date": "", "days": [],
                 "function": "Cut", "input": "2", "value": "", "note": "Cut to green",
                 "lastRun": 0, "lastOccurrence": 0}]}}}})


def grab_pixel(display, png, x, y):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                    "1920x1080", "-i", display, "-frames:v", "1", png], timeout=60)
    if not os.path.exists(png):
        return (0, 0, 0)
    _, _, pixel = read_png(png)
    return pixel(x, y)


def reddish(p):
    return p[0] > 180 and p[1] < 110 and p[2] < 110


def chromium(args, home):
    """One headless run of Chromium (tools/chromium_start.py): DidNotStart
    when the installed one does not run."""
    return chromium_start.run(["--headless", "--disable-gpu", "--user-data-dir=" + os.path.join(home, "chr")] + args,
                              cwd=home)


def page_checks(app, home):
    """The clock and rundown pages in Chromium."""
    good = True
    shot = os.path.join(home, "c.png")
    run = chromium(["--screenshot=" + shot, "--window-size=1280,720", "--virtual-time-budget=2000",
                    app.url("/clock")], home)
    if os.path.exists(shot):
        _, _, pixel = read_png(shot)
        marker, corner = pixel(571, 360), pixel(5, 715)
        good &= check("the clock page draws the dial (red 3 o'clock marker on black)",
                      reddish(marker) and corner == (0, 0, 0), "%s, corner %s" % (marker, corner))
    else:
        good &= check("the clock page screenshot", False, run.stderr[-300:])
    rshot = os.path.join(home, "r.png")
    run = chromium(["--screenshot=" + rshot, "--window-size=1280,720", "--virtual-time-budget=2000",
                    app.url("/rundown")], home)
    if os.path.exists(rshot):
        _, _, pixel = read_png(rshot)
        good &= check("the rundown page is drawn", len({pixel(x, 200) for x in range(0, 1280, 8)}) > 1)
    else:
        good &= check("the rundown page screenshot", False, run.stderr[-300:])
    dom = chromium(["--dump-dom", "--virtual-time-budget=3000", app.url("/rundown")], home).stdout
    good &= check("a segment name shows as text", "&lt;b&gt;x&lt;/b&gt;" in dom and "<b>x</b>" not in dom,
                  "%d characters" % len(dom))
    return good


def real_clock_run(binary, home, display):
    good = True
    docs = os.path.join(home, "Documents", "Brivane")
    os.makedirs(docs)
    flags = {k: os.path.join(home, k) for k in ("fired", "opened", "closed", "done")}
    script = os.path.join(home, "clocks.js")
    with open(script, "w") as f:
        f.write(SCRIPT % flags)
    app = App(binary, home, display, script)
    try:
        tcp = app.tcp
        # ---- a schedule entry a few seconds ahead --------------------------
        preset = os.path.join(docs, "clocks.brvp")
        for attempt in range(4):
            due = int(time.time()) + 6 + 10 * attempt
            with open(preset, "w") as f:
                f.write(preset_text(time.strftime("%H:%M:%S", time.gmtime(due))))
            reply = tcp.ask("FUNCTION OpenPreset Value=" + preset)
            if time.time() < due - 1 and tcp.program() == 1:
                break
            print("note: opening took until the entry's time, again with a later one")
        good &= check("OpenPreset", reply.startswith("FUNCTION OK"), reply)
        good &= check("red on program before the entry's time", tcp.program() == 1, tcp.program())
        moved = [None]

        def cut():
            if tcp.program() == 2:
                moved[0] = time.time()
                return True
            return False
        wait_for(cut, (due - time.time()) + 120)
        good &= check("the entry cut to input 2, not before its time",
                      moved[0] is not None and moved[0] >= due - 0.5,
                      "%.2f s after opening for an entry 6 s ahead" % ((moved[0] or 0) - (due - 6)))
        open(flags["fired"], "w").close()
        texts = app.logged("SCHED") or ""
        good &= check("the Scheduler window lists the run among the fired events",
                      "Cut to green   Cut  \u2713" in texts, texts[-300:])

        # ---- routes -------------------------------------------------------
        status, body = app.http("/CLOCK/State")
        state = json.loads(body) if status == 200 else {}
        keys = re.findall(r'"([A-Za-z]+)":', body)
        top = [k for k in keys if k in state]
        good &= check("/CLOCK/State: compact JSON with sorted keys",
                      status == 200 and not re.search(r'[:,]\s', body) and top == sorted(top), body[:160])
        good &= check("next holds atText", isinstance(state.get("next"), dict) and "atText" in state["next"],
                      state.get("next"))
        good &= check("/clock/foo answers 404", app.http("/clock/foo")[0] == 404)
        brivane = api_json(0, "/api/brivane", get=app.http)
        good &= check("/api/brivane has studioClock as an object", isinstance(brivane.get("studioClock"), dict),
                      type(brivane.get("studioClock")).__name__)
        rundown_csv = os.path.join(docs, "show.csv")
        with open(rundown_csv, "w") as f:
            f.write("Name,Duration\n<b>x</b>,60\nSecond,30\n")
        reply = tcp.ask("FUNCTION RundownImportCSV Value=" + rundown_csv)
        good &= check("RundownImportCSV", reply.startswith("FUNCTION OK"), reply)
        status, body = app.http("/rundown/next", "POST")
        state = json.loads(body) if status == 200 else {}
        good &= check("POST /rundown/next answers 200 with the state", status == 200 and
                      (state.get("current") or {}).get("name") == "<b>x</b>", body[:160])
        status, _ = app.http("/rundown/next")
        after = api_json(0, "/rundown/state", get=app.http)
        good &= check("GET /rundown/next answers 405, the rundown unchanged",
                      status == 405 and after.get("index") == state.get("index") == 0,
                      "%s, index %s" % (status, after.get("index")))

        # ---- the pages in Chromium ----------------------------------------
        lacking = chromium_start.missing_browser()
        if lacking:
            lacks("the clock and rundown pages in Chromium: " + lacking)
        else:
            try:
                good &= page_checks(app, home)
            except chromium_start.DidNotStart as error:
                good &= check("Chromium draws the clock and rundown pages", False, error)

        # ---- the full-screen clock ----------------------------------------
        reply = tcp.ask("FUNCTION StudioClockFullscreen Value=1")
        good &= check("StudioClockFullscreen Value=1", reply.startswith("FUNCTION OK"), reply)
        grab = os.path.join(home, "x.png")
        seen = [None]

        def dial():
            seen[0] = grab_pixel(app_display, grab, 857, 540)
            return reddish(seen[0])
        app_display = display
        good &= check("the dial's ring on the screen", wait_for(dial, 60, 0.5), seen[0])
        open(flags["opened"], "w").close()
        windows = app.logged("WIN1") or ""
        good &= check("brv.windows() lists the full-screen clock", "Studio Clock (Fullscreen)" in windows,
                      windows[:200])
        reply = tcp.ask("FUNCTION StudioClockFullscreen Value=Off")
        good &= check("StudioClockFullscreen Value=Off", reply.startswith("FUNCTION OK"), reply)
        time.sleep(0.5)
        open(flags["closed"], "w").close()
        windows = app.logged("WIN2")
        good &= check("brv.windows() no longer lists it",
                      windows is not None and "Studio Clock (Fullscreen)" not in windows, str(windows)[:200])
        for value in ("999", "-1"):
            reply = tcp.ask("FUNCTION SchedulerRunEvent Value=" + value)
            good &= check("SchedulerRunEvent Value=" + value + " fails", reply.startswith("FUNCTION ER"), reply)
    finally:
        open(flags["done"], "w").close()
        app.stop()
    return good


def fake_clock_run(binary, home, display):
    good = True
    berlin = ZoneInfo("Europe/Berlin")
    stamp = os.path.join(home, "faketime.txt")
    with open(stamp, "w") as f:
        f.write("@2025-03-30 01:58:00\n")
    preset = os.path.join(home, "dst.brvp")
    with open(preset, "w") as f:
        f.write(preset_text("02:00:05"))
    done = os.path.join(home, "done")
    script = os.path.join(home, "wait.js")
    with open(script, "w") as f:
        f.write('var end = Date.now() + 600000;\nwhile (!brv.fileExists("%s") && Date.now() < end) '
                'brv.sleep(100);\n"done"\n' % done)
    event = datetime.datetime(2025, 3, 30, 3, 0, 5, tzinfo=berlin).timestamp() * 1000
    app = App(binary, home, display, script, preset=preset,
              extra_env={"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": stamp, "FAKETIME_NO_CACHE": "1",
                         "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "Europe/Berlin"})
    try:
        tcp = app.tcp
        good &= check("red on program at the start", tcp.program() == 1, tcp.program())
        # However long the start took, the clock now runs up to the change
        # (libfaketime reads the file again and starts from the new time).
        with open(stamp, "w") as f:
            f.write("@2025-03-30 01:59:55\n")
        started = time.time()
        fired = wait_for(lambda: tcp.program() == 2, 180, 0.1)
        state = app.clock()
        local = datetime.datetime.fromtimestamp(state["now"] / 1000, berlin)
        good &= check("the 02:00:05 entry fired at 03:00:05 summer time",
                      fired and state["now"] >= event and state["tz"] == 7200,
                      "studio clock %s, %.1f s after 01:59:55" % (local.strftime("%H:%M:%S %Z"),
                                                                 time.time() - started))
        tcp.ask("FUNCTION Cut Input=1")
        back = datetime.datetime.fromtimestamp(event / 1000 - 5, berlin)
        with open(stamp, "w") as f:
            f.write(back.strftime("@%Y-%m-%d %H:%M:%S\n"))
        went_back = wait_for(lambda: app.clock()["now"] < event, 10, 0.2)
        passed = wait_for(lambda: app.clock()["now"] > event + 3000, 120, 0.5)
        good &= check("set back to before the entry, it does not fire again",
                      went_back and passed and tcp.program() == 1,
                      "went back %s, passed again %s, program %d" % (went_back, passed, tcp.program()))
    finally:
        open(done, "w").close()
        app.stop()
    return good


def main():
    binary = program_argument()
    xvfb, display = start_xvfb()
    good = True
    try:
        with tempfile.TemporaryDirectory() as home:
            good &= real_clock_run(binary, home, display)
        if os.path.exists(FAKETIME):
            with tempfile.TemporaryDirectory() as home:
                good &= fake_clock_run(binary, home, display)
        else:
            good = check("libfaketime installed (tools/install-deps.sh)", False, FAKETIME)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print("clocks outside check:", "passed" if good else "FAILED")
    return verdict(good)


if __name__ == "__main__":
    sys.exit(main())
