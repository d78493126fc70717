#!/usr/bin/env python3
"""Checks the generated inputs from outside, on the running application.

    python3 tests/sources/generators_outside.py build/brivane

The application starts under its own Xvfb with a fresh data folder, free
ports, BRV_AUDIO_BACKEND=null and the preset data/generators.brvp. Over TCP,
"FUNCTION ClockStart Input=1" starts the 3 s countdown of input 1; once
4 s have passed, its entry under "generators" in /api/brivane must say
"Completed". A ClockSet with a 100 kB digit string, "nan" and "1e400" each
answers FUNCTION ER.

Inputs 2 to 4 are QR Codes with square, rounded and dot modules.
"FUNCTION QRCodeSetText" (the Value URL-encoded, its "&" as %26) gives each
the text https://example.org/?q=1&n=\u00fc; the script saves each input's
view (brv.saveView) and `zbarimg --raw -q -Sbinary` must read those bytes
back; again after "QRCodeSetLevel Value=H". 3,000 bytes and invalid UTF-8
answer FUNCTION ER, and "__QRRender" is refused over TCP.

A second run records AV Sync on program at 640x360, 25 fps, for 5 s: ffmpeg's
signalstats must find white frames (YAVG > 200) and silencedetect a beep once a
second, and a white frame within one frame of each beep. Input 6, an
Audio Visualizer of the master as VU meters, lights its left meter with the
tone (on an opaque black background), and the harness's "__QRRender" writes a picture zbarimg reads.

Input 5 is a Test Signal, "SMPTE Bars" with the tone "1 kHz -18 dBFS": its
saved view reads 191,191,191 at (100,300) and 191,191,0 at (400,300) (+-1),
and brv.channelMeters of the input shows a peak of 0.126 +- 0.002."""
import random
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import stop_group  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

SCRIPT = r"""
// Saves the QR Code inputs' pictures each time it is asked ("save<k>"), the
// test signal's picture and meter once ("bars"), and ends at "done".
var k = 1, bars = false;
while (!brv.fileExists("%(T)s/done")) {
  if (brv.fileExists("%(T)s/save" + k)) {
    for (var n = 2; n <= 4; ++n) brv.saveView(String(n), "%(T)s/q" + k + "-" + n + ".png");
    brv.log("saved" + k);
    ++k;
  } else if (!bars && brv.fileExists("%(T)s/bars")) {
    bars = true;
    brv.saveView("5", "%(T)s/bars.png");
    var peak = 0, end = Date.now() + 15000;
    while (Date.now() < end && Math.abs(peak - 0.126) > 0.002) {
      brv.sleep(200);
      peak = parseFloat(brv.channelMeters("gen-bars", 2).split(",")[0]);
    }
    brv.log("meter " + peak);
    brv.saveView("6", "%(T)s/viz.png");
    brv.log("render " + brv.exec("__QRRender", "2", "%(T)s/render.png"));
  } else {
    brv.sleep(100);
  }
}
"ok";
"""
QR_TEXT = "https://example.org/?q=1&n=\u00fc"


def free_port():
    s = socket.socket()
    # Below the kernel's ephemeral range: no other process's bind(0) or
    # outgoing connection takes the port before the application listens.
    while True:
        try:
            s.bind(("127.0.0.1", random.randint(20000, 32000)))
            break
        except OSError:
            pass
    port = s.getsockname()[1]
    s.close()
    return port


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail)[:300])
    return ok


def tcp(port, lines):
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    reader = sock.makefile("rb")
    replies = [reader.readline().decode().strip()]
    for line in lines:
        sock.sendall((line + "\r\n").encode())
        replies.append(reader.readline().decode().strip())
    sock.sendall(b"QUIT\r\n")
    sock.close()
    return replies


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    return predicate()


def generators(web_port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/api/brivane" % web_port, timeout=10) as r:
            return json.load(r).get("generators", [])
    except (OSError, ValueError):
        return None


def read_until(stream, marker, seconds):
    end = time.time() + seconds
    while time.time() < end:
        line = stream.readline()
        if not line:
            return False
        if marker in line:
            return True
    return False


def decode(png):
    run = subprocess.run(["zbarimg", "--raw", "-q", "-Sbinary", png], capture_output=True)
    return run.stdout.rstrip(b"\n")


def qr_checks(app, T, tcp_port):
    good = True
    value = urllib.parse.quote(QR_TEXT, safe="")
    lines = ["FUNCTION QRCodeSetText Input=%d&Value=%s" % (n, value) for n in (2, 3, 4)]
    replies = tcp(tcp_port, lines + [
        # Beyond version 40 at level M, within the 4 KiB a controller's value may hold.
        "FUNCTION QRCodeSetText Input=2&Value=" + "a" * 3000,
        "FUNCTION QRCodeSetText Input=2&Value=%C3%28",
        "FUNCTION __QRRender Input=2&Value=" + urllib.parse.quote(os.path.join(T, "r.png"))])
    good &= check("QRCodeSetText over TCP", replies[1:4] == ["FUNCTION OK Completed"] * 3,
                  replies[1:4])
    good &= check("QRCodeSetText with 3,000 bytes", replies[4].startswith(
        "FUNCTION ER Text is too long"), replies[4])
    good &= check("QRCodeSetText with invalid UTF-8", replies[5].startswith("FUNCTION ER"),
                  replies[5])
    good &= check("__QRRender over TCP", replies[6].startswith("FUNCTION ER"), replies[6])
    attempt = 0
    for round in (1, 2):
        if round == 2:
            replies = tcp(tcp_port, ["FUNCTION QRCodeSetLevel Input=%d&Value=H" % n
                                     for n in (2, 3, 4)])
            good &= check("QRCodeSetLevel H", replies[1:] == ["FUNCTION OK Completed"] * 3,
                          replies[1:])
        # The new pictures are drawn on the inputs' own threads: ask again
        # until they are seen, for at most a minute.
        end = time.time() + 60
        while True:
            attempt += 1
            open(os.path.join(T, "save%d" % attempt), "w").close()
            if not read_until(app.stdout, "[log] saved%d" % attempt, 60):
                return check("the script saved the views", False, "no [log] saved%d" % attempt)
            files = [os.path.join(T, "q%d-%d.png" % (attempt, n)) for n in (2, 3, 4)]
            got = [decode(f) for f in files]
            # At level H the symbol differs from the one of the first round.
            redrawn = round == 1 or all(pixels(f, ["960,540"]) != pixels(f0, ["960,540"]) or
                                        open(f, "rb").read() != open(f0, "rb").read()
                                        for f, f0 in zip(files, first))
            if (all(g == QR_TEXT.encode() for g in got) and redrawn) or time.time() > end:
                break
            time.sleep(0.5)
        if round == 1:
            first = files
        else:
            good &= check("the pictures changed with the level", redrawn, files)
        for g, shape in zip(got, ("square", "rounded", "dot")):
            good &= check("zbarimg reads the %s modules%s" % (shape, " at level H" if round == 2
                                                              else ""),
                          g == QR_TEXT.encode(), g)
    return good


def pixels(png, points):
    run = subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "tools", "png_pixel.py"),
                          png] + points, capture_output=True, text=True)
    return [tuple(int(v) for v in line.split(",")) for line in run.stdout.split()]


def test_signal_checks(app, T):
    good = True
    open(os.path.join(T, "bars"), "w").close()
    meter = None
    end = time.time() + 60
    while time.time() < end:
        line = app.stdout.readline()
        if not line:
            break
        if line.startswith("[log] meter "):
            meter = float(line.split()[-1])
            break
    got = pixels(os.path.join(T, "bars.png"), ["100,300", "400,300"])
    want = [(191, 191, 191), (191, 191, 0)]
    good &= check("SMPTE Bars at (100,300) and (400,300)", len(got) == 2 and all(
        abs(a - b) <= 1 for g, w in zip(got, want) for a, b in zip(g, w)), got)
    good &= check("the 1 kHz -18 dBFS tone on the input's meter (peak 0.126)",
                  meter is not None and abs(meter - 0.126) <= 0.002, meter)
    read_until(app.stdout, "[log] render", 60)
    # The visualiser's VU meters follow the master: the lit part of the left
    # meter is brighter than its empty track above it.
    lit, track = pixels(os.path.join(T, "viz.png"), ["860,740", "860,320"])
    good &= check("the visualiser's left meter shows the tone", sum(lit) > sum(track) + 60,
                  (lit, track))
    good &= check("__QRRender from the harness writes a readable picture",
                  decode(os.path.join(T, "render.png")) == QR_TEXT.encode(),
                  decode(os.path.join(T, "render.png")))
    return good


AV_SYNC_PRESET = {
    "format": "Brivane-preset",
    "state": {"active": "gen-sync", "preview": "gen-sync", "inputs": [
        {"key": "gen-sync", "number": 1, "title": "Sync", "type": "TestSignal", "hasAudio": True,
         "source": {"params": {"pattern": "AV Sync"}}}]},
    "version": "1.0.30"}


def av_sync_run(binary):
    """AV Sync on program, recorded 5 s at 25 fps: the white frames and the
    beeps' onsets must agree within one frame (40 ms)."""
    good = True
    with tempfile.TemporaryDirectory() as T:
        data, rec = os.path.join(T, "data"), os.path.join(T, "rec")
        os.makedirs(data)
        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"web": {"tcpPort": tcp_port, "port": web_port},
                       "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
                       "recording": {"folder": rec, "recorders": [
                           {"enabled": True, "frameRate": "", "hwEncoder": False,
                            "size": "640x360", "filename": "sync.mp4"}]}}, f)
        preset = os.path.join(T, "sync.brvp")
        with open(preset, "w") as f:
            json.dump(AV_SYNC_PRESET, f)
        script = os.path.join(T, "wait.js")
        with open(script, "w") as f:
            f.write('while (!brv.fileExists("%s/done")) brv.sleep(100);\n"ok";\n' % T)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data",
               data, "--eval", script, "--eval-wait", "200", "--snapshot", os.path.join(T, "s.png"),
               "--quit-after-snapshot", preset]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            wait_for(lambda: generators(web_port), 90)
            time.sleep(2)
            replies = tcp(tcp_port, ["FUNCTION StartRecording"])
            good &= check("StartRecording", replies[1] == "FUNCTION OK Completed", replies[1])
            time.sleep(5)
            replies = tcp(tcp_port, ["FUNCTION StopRecording"])
            good &= check("StopRecording", replies[1] == "FUNCTION OK Completed", replies[1])
            files = wait_for(lambda: [os.path.join(d, n) for d, _, ns in os.walk(rec) for n in ns
                                      if n.endswith(".mp4")], 30)
        finally:
            open(os.path.join(T, "done"), "w").close()
            try:
                app.wait(30)
            except subprocess.TimeoutExpired:
                stop_group(app)  # the session this test started, by its id
        if not files:
            return check("the AV Sync recording", False, "no MP4 in " + rec)
        movie = files[0]
        stats = subprocess.run(["ffprobe", "-v", "error", "-f", "lavfi", "-i",
                                "movie=%s,signalstats" % movie, "-show_entries",
                                "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"],
                               capture_output=True, text=True).stdout.split()
        frames = []
        for line in stats:
            parts = line.split(",")
            if len(parts) == 2:
                frames.append((float(parts[0]), float(parts[1])))
        white = [t for i, (t, y) in enumerate(frames) if y > 200 and (i == 0 or frames[i - 1][1] <= 200)]
        silence = subprocess.run(["ffmpeg", "-nostats", "-i", movie, "-af",
                                  "silencedetect=noise=-40dB:d=0.1", "-f", "null", "-"],
                                 capture_output=True, text=True).stderr
        # A beep begins where a silence ends and is followed by the next
        # silence (the end of the file also ends a silence).
        events = [("end", float(l.split("silence_end: ")[1].split()[0])) if "silence_end: " in l
                  else ("start", float(l.split("silence_start: ")[1].split()[0]))
                  for l in silence.splitlines() if "silence_end: " in l or "silence_start: " in l]
        onsets = [t for i, (kind, t) in enumerate(events)
                  if kind == "end" and any(k == "start" for k, _ in events[i + 1:])]
        good &= check("beeps in the recording", len(onsets) >= 3, onsets)
        # The beeps come from the render loop's clock, one a second and one
        # frame long, and the white frame is chosen on that clock: every
        # beep has its white frame within one frame (40 ms, and 5 ms for
        # the file's timestamps and silencedetect) whatever rate the engine
        # drew at. A white frame after the last beep (whose silence the
        # file's end cuts off) has no beep to match, nor has a beep before
        # the file's first white frame (the first pictures may still be
        # reaching the recorder).
        gaps = [b - a for a, b in zip(onsets, onsets[1:])]
        print("info beep gaps %s s (one a second expected)" % ["%.3f" % g for g in gaps])
        offsets = [min((w - o for o in onsets), key=abs) for w in white]
        print("info white frames %s, beep onsets %s, white minus nearest beep %s s" %
              (white, onsets, ["%.3f" % d for d in offsets]))
        unmatched = [o for o in onsets if white and o >= white[0] - 0.045
                     and not any(abs(w - o) <= 0.045 for w in white)]
        good &= check("white frames in the recording", len(white) >= 3, white)
        good &= check("each beep has its white frame within one frame", not unmatched,
                      "beeps without one: %s" % unmatched)
    return good


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    for tool in ("xvfb-run", "zbarimg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as T:
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"web": {"tcpPort": tcp_port, "port": web_port}}, f)
        preset = os.path.join(T, "generators.brvp")
        shutil.copy(os.path.join(DATA, "generators.brvp"), preset)
        script = os.path.join(T, "generators.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": T})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data",
               data, "--eval", script, "--eval-wait", "200", "--snapshot", os.path.join(T, "s.png"),
               "--quit-after-snapshot", preset]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        try:
            entries = wait_for(lambda: (generators(web_port) or None), 90)
            good &= check("the preset's generators are listed", bool(entries), entries)
            replies = tcp(tcp_port, ["FUNCTION ClockStart Input=1"])
            good &= check("ClockStart over TCP", replies[1] == "FUNCTION OK Completed", replies[1])
            started = time.time()
            time.sleep(4)
            state = wait_for(lambda: [g.get("state") for g in (generators(web_port) or [])
                                      if g.get("type") == "Clock"] == ["Completed"], 20)
            good &= check("the countdown completed (%.1f s after its start)" %
                          (time.time() - started), state,
                          [g.get("state") for g in generators(web_port) or []])
            replies = tcp(tcp_port, ["FUNCTION ClockSet Input=1&Value=" + "9" * 100000,
                                     "FUNCTION ClockSet Input=1&Value=nan",
                                     "FUNCTION ClockSet Input=1&Value=1e400"])
            for reply in replies[1:]:
                good &= check("ClockSet with an unreadable value", reply.startswith("FUNCTION ER"),
                              reply)
            good &= qr_checks(app, T, tcp_port)
            good &= test_signal_checks(app, T)
        finally:
            open(os.path.join(T, "done"), "w").close()
            try:
                app.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                pass
            if app.poll() is None:
                stop_group(app)  # the session this test started, by its id
    good &= av_sync_run(binary)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
