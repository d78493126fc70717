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
silencedetect must find a beep once a second, and signalstats a white frame
(YAVG > 200) within one frame of each beep around which every picture in the
file was drawn for its own slot (its frame number, read off the pattern's
scale, one more than the picture's before); it records again, for 10 s, up to
three times, until three beeps were checked, while a recording taking as long
as the last one would end within the first half of the check's time. Input 6, an
Audio Visualizer of the master as VU meters, lights its left meter with the
tone (on an opaque black background), and the harness's "__QRRender" writes a picture zbarimg reads.

Input 5 is a Test Signal, "SMPTE Bars" with the tone "1 kHz -18 dBFS": its
saved view reads 191,191,191 at (100,300) and 191,191,0 at (400,300) (+-1),
and brv.channelMeters of the input shows a peak of 0.126 +- 0.002."""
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
from outside_kit import (api_json, own_ports, program_argument, reserved_port, stop_group,  # noqa: E402
                         wait_or_stop)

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
    # A 503 "Busy" is waited out, or the check says the machine was too busy.
    return api_json(web_port).get("generators", [])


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
            # At level H the symbol differs from the one of the first round:
            # another picture is another file (reading its pixels back with
            # the PNG reader in Python took a second a file, a minute on a
            # starved machine, to say no more).
            redrawn = round == 1 or all(open(f, "rb").read() != open(f0, "rb").read()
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


def frame_numbers(movie, width=640, height=360, n=25):
    """The frame number (0 to n-1) each picture of the recording shows, read
    off the red marker on the pattern's frame scale, or None where there is
    none."""
    row = int(0.835 * height)  # through the marker, above the scale's ticks
    # Every picture as the file has it, none repeated or dropped: a raw
    # output is otherwise made constant-rate, and a recording with a gap in
    # its times (pictures the engine did not draw) would come out with more
    # pictures than the file holds, matching none of the file's times. The
    # pictures are numbered afresh, so that two with the same time are not
    # taken for one.
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-fps_mode", "passthrough", "-vf",
                          "setpts=N/%d/TB,crop=%d:2:0:%d" % (n, width, row), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
    numbers = []
    for f in range(len(raw) // (6 * width)):
        line = raw[f * 6 * width:f * 6 * width + 3 * width]
        xs = [x for x in range(width)
              if line[3 * x] > 170 and line[3 * x + 1] < 130 and line[3 * x + 2] < 130]
        numbers.append(round((sum(xs) / len(xs) - 0.15 * width) / (0.7 * width) * n) % n
                       if xs else None)
    return numbers


def record_av_sync(binary, seconds):
    """Records AV Sync on program at 640x360 and 25 fps for `seconds`; gives
    each picture's (time, mean luma, frame number) and the beeps' onsets."""
    with tempfile.TemporaryDirectory() as T:
        data, rec = os.path.join(T, "data"), os.path.join(T, "rec")
        os.makedirs(data)
        tcp_port, web_port = reserved_port(), reserved_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port},
                       "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
                       "recording": {"folder": rec, "recorders": [
                           {"enabled": True, "frameRate": "", "hwEncoder": False,
                            "size": "640x360", "filename": "sync.mp4"}]}}), f)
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
        replies = []
        try:
            wait_for(lambda: generators(web_port), 90)
            time.sleep(2)
            replies += tcp(tcp_port, ["FUNCTION StartRecording"])[1:]
            time.sleep(seconds)
            replies += tcp(tcp_port, ["FUNCTION StopRecording"])[1:]
            files = wait_for(lambda: [os.path.join(d, n) for d, _, ns in os.walk(rec) for n in ns
                                      if n.endswith(".mp4")], 30)
        finally:
            open(os.path.join(T, "done"), "w").close()
            wait_or_stop(app, 30, stop_group)  # else the session this test started, by its id
        if not files:
            return replies, None, None
        movie = files[0]
        stats = subprocess.run(["ffprobe", "-v", "error", "-f", "lavfi", "-i",
                                "movie=%s,signalstats" % movie, "-show_entries",
                                "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"],
                               capture_output=True, text=True).stdout.split()
        frames = [(float(a), float(b)) for a, b in
                  (line.split(",") for line in stats if line.count(",") == 1)]
        numbers = frame_numbers(movie)
        pictures = [(t, y, d) for (t, y), d in zip(frames, numbers)] \
            if len(numbers) == len(frames) else []
        if len(numbers) != len(frames):
            print("info the recording gave %d pictures' times and %d frame numbers" %
                  (len(frames), len(numbers)))
            if os.environ.get("BRV_OUTSIDE_KEEP"):
                shutil.copy(movie, os.environ["BRV_OUTSIDE_KEEP"])
        silence = subprocess.run(["ffmpeg", "-nostats", "-i", movie, "-af",
                                  "silencedetect=noise=-40dB:d=0.1", "-f", "null", "-"],
                                 capture_output=True, text=True).stderr
    # A beep begins where a silence ends and is followed by the next silence
    # (the end of the file also ends a silence).
    events = [("end", float(l.split("silence_end: ")[1].split()[0])) if "silence_end: " in l
              else ("start", float(l.split("silence_start: ")[1].split()[0]))
              for l in silence.splitlines() if "silence_end: " in l or "silence_start: " in l]
    onsets = [t for i, (kind, t) in enumerate(events)
              if kind == "end" and any(k == "start" for k, _ in events[i + 1:])]
    return replies, pictures, onsets


def on_time_around(pictures, at, n=25, period=0.04):
    """Whether the recording's pictures from two slots before `at` to two
    after were each drawn for its own slot: five frame numbers one after the
    other, none repeated and none skipped. Where the engine fell behind (a
    repeated picture, a skipped one), the flash may come a frame late or be
    lost with the frame that carried it; the sound keeps to its clock."""
    near = [i for i, (t, _, _) in enumerate(pictures) if abs(t - at) <= period / 2 + 0.005]
    if not near:
        return False
    i = near[0]
    if i < 2 or i + 2 >= len(pictures):
        return False
    window = [d for _, _, d in pictures[i - 2:i + 3]]
    return None not in window and all((b - a) % n == 1 for a, b in zip(window, window[1:]))


def on_time_between(pictures, start, end, n=25, period=0.04):
    """Whether every picture of the recording from one slot before `start`
    to one after `end` was drawn for its own slot (frame numbers one after
    the other)."""
    numbers = [d for t, _, d in pictures if start - period <= t <= end + period]
    return len(numbers) >= 2 and None not in numbers and \
        all((b - a) % n == 1 for a, b in zip(numbers, numbers[1:]))


def av_sync_run(binary):
    """AV Sync on program, recorded at 25 fps: one beep a second, and each
    beep around which the engine drew every picture for its own slot has its
    white frame within one frame (40 ms, and 5 ms for the file's timestamps
    and silencedetect). A loaded machine draws late now and then: the check
    records again until it has seen three such beeps, while the check is in
    the first half of its time; a machine too busy to draw them in that time
    leaves the sync unjudged, which fails (None). So too a recording whose beeps are cut by
    silence only where its pictures show the engine fell behind. A recording
    is made again only when, taking as long as the last one, it would end
    within the first half of the check's time."""
    good = True
    checked, late = [], []
    took = 0
    for attempt in range(4):
        # Another recording (5 s longer than the first) is made only when,
        # taking as long as the last one did, it ends in time.
        ends = time.monotonic() - STARTED + took + (5 if attempt == 1 else 0)
        if attempt > 0 and ends > RECORD_AGAIN_WITHIN:
            break
        began = time.monotonic()
        replies, pictures, onsets = record_av_sync(binary, 5 if attempt == 0 else 10)
        took = time.monotonic() - began
        good &= check("StartRecording and StopRecording",
                      replies == ["FUNCTION OK Completed"] * 2, replies)
        if pictures is None:
            return check("the AV Sync recording", False, "no MP4")
        good &= check("each picture's frame number is read", len(pictures) > 0, len(pictures))
        good &= check("beeps in the recording", len(onsets) >= 3, onsets)
        if not good:
            return False
        gaps = [b - a for a, b in zip(onsets, onsets[1:])]
        print("info beep gaps %s s (one a second expected)" % ["%.3f" % g for g in gaps])
        # A beep cut by silence (sound the starved machine did not mix in
        # time) is no verdict on the sync where the pictures of that stretch
        # show the engine fell behind too: that recording is made again. An
        # odd gap over pictures all drawn in time fails.
        odd = [(a, b) for a, b in zip(onsets, onsets[1:]) if abs(b - a - 1) > 0.005]
        if odd and not any(on_time_between(pictures, a, b) for a, b in odd):
            print("info beep gaps off where the engine fell behind (not judged): %s" %
                  ["%.3f-%.3f" % g for g in odd])
            late.extend(a for a, _ in odd)
            continue
        good &= check("one beep a second", not odd, ["%.3f" % g for g in gaps])
        white = [t for i, (t, y, _) in enumerate(pictures)
                 if y > 200 and (i == 0 or pictures[i - 1][1] <= 200)]
        for o in onsets:
            if not on_time_around(pictures, o):
                late.append(o)
                continue
            nearest = min((w - o for w in white), key=abs, default=None)
            checked.append(nearest)
            good &= check("the beep at %.3f s has its white frame within one frame" % o,
                          nearest is not None and abs(nearest) <= 0.045, nearest)
        print("info frame numbers %s" % " ".join("-" if d is None else str(d)
                                                  for _, _, d in pictures))
        if len(checked) >= 3 or not good:
            break
    if late:
        print("info beeps where the engine fell behind (not checked): %s" % late)
    if good and len(checked) < 3 and late:
        print("FAIL the AV sync was never judged: only %d beeps had every picture around them drawn "
              "for its own slot in %.0f s (the machine held the engine off the processor)"
              % (len(checked), time.monotonic() - STARTED))
        return None
    return good & check("beeps checked where the engine drew every picture",
                        len(checked) >= 3, ["%.3f" % c for c in checked])


# The AV Sync recording is made again only when it would end within the
# first half of the check's time limit (300 s), so a busy machine ends it
# inside that half.
STARTED = time.monotonic()
RECORD_AGAIN_WITHIN = 150


def main():
    binary = program_argument()
    for tool in ("xvfb-run", "zbarimg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as T:
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web_port = reserved_port(), reserved_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port}}), f)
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
            wait_or_stop(app, 30, stop_group, drain=True)  # else the session this test started, by its id
    good &= bool(av_sync_run(binary))
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
