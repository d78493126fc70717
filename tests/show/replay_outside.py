#!/usr/bin/env python3
"""Checks instant replay from outside: recording two looping videos, a mark
over TCP, exports read back with ffprobe, the recorded files walked and
measured, slow-motion playback on program and back, bad values, clip
import (refused paths, then a clip played pillar-boxed) and an export
through the export window of a camera whose name tries to leave the
export folder.

    python3 tests/show/replay_outside.py build/brivane

Starts its own Xvfb; the application runs with its own data folder, a free
TCP port and no sound device (BRV_AUDIO_BACKEND=null)."""
import contextlib
import json
import os
import queue
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, wait_running  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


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
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def xml(self):
        head = self.ask("XML")
        size = int(head.split()[1])
        while len(self.buffer) < size:
            self.buffer += self.sock.recv(65536)
        body, self.buffer = self.buffer[:size], self.buffer[size:]
        return body.decode(errors="replace")


class Harness:
    """Runs JavaScript inside the application through request files that
    the script of data/replay.js evaluates; keeps the application's output."""

    def __init__(self, app, T):
        self.T, self.n, self.lines, self.out = T, 0, queue.Queue(), []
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


# The event of the imported clip, read from the state inside the application.
CLIP_EVENT = r"""(function () {
  var s = JSON.parse(brv.state());
  for (var i = 0; i < s.inputs.length; ++i) {
    var r = s.inputs[i].source && s.inputs[i].source.replay;
    if (!r || !r.events) continue;
    for (var k = 0; k < r.events.length; ++k) if (r.events[k].camera == 17) return r.events[k];
  }
  return null;
})()"""

# The marked event: the one event that is not on camera 17 (the clips).
MARK_EVENT = CLIP_EVENT.replace("r.events[k].camera == 17", "r.events[k].camera != 17")

# The Replay input's picture at the left bar and the centre, polled until
# it shows the clip: black at the left, the bars in the middle (the live
# camera before is coloured at both points).
CLIP_PIXELS = r"""(function () {
  brv.watchView("replay", true);
  var end = Date.now() + 60000, px = "", seen = [];
  var sum = function (p) { return p.split(",").map(Number).reduce(function (a, b) { return a + b; }); };
  while (Date.now() < end) {
    px = brv.viewPixels("replay", "80,360;640,360");
    var p = px.split(";");
    if (seen.length < 40 && seen[seen.length - 1] != px) seen.push(px);
    if (sum(p[0]) < 90 && sum(p[1]) > 120) return px;
    brv.sleep(30);
  }
  return seen.join(" / ");
})()"""

# Exports every event through the export window as MOV files into the
# default folder, reading the window's texts before it closes.
EXPORT = r"""(function () {
  brv.later(1500, 'brv.pickCombo("Export Replay Events", 0, 0); ' +
            'brv.clickButton("Export Replay Events", "Export"); ' +
            'brv.log("export " + JSON.stringify(brv.widgetTexts("Export Replay Events"))); ' +
            'brv.clickButton("Export Replay Events", "Cancel");');
  brv.openDialog("replayExport");
  return "closed";
})()"""


def listing(folder):
    """Names and sizes below a folder."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = os.path.getsize(path)
    return found


def black(colour):
    return all(int(v) < 40 for v in colour.split(","))


def tally(tcp):
    """Per input: 0 off, 1 program, 2 preview."""
    return tcp.ask("TALLY").replace("TALLY OK ", "")


def replay_position(xml):
    m = re.search(r'<input key="replay"[^>]*\sposition="(\d+)"', xml)
    return int(m.group(1)) if m else -1


def walk_index(idx, mjpg):
    """Entries of a 24-byte index; times rising; every packet a whole JPEG."""
    data = open(idx, "rb").read()
    video = open(mjpg, "rb").read()
    entries = [struct.unpack("<dqII", data[i:i + 24]) for i in range(0, len(data) - 23, 24)]
    rising = all(b[0] > a[0] for a, b in zip(entries, entries[1:]))
    whole = all(video[o:o + 2] == b"\xff\xd8" and video[o + s - 2:o + s] == b"\xff\xd9"
                for _, o, s, _ in entries)
    return entries, rising, whole, len(data) % 24 == 0


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                          "-of", "json", path], capture_output=True, text=True).stdout
    stream = (json.loads(out or "{}").get("streams") or [{}])[0]
    pts = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=pts", "-of", "csv=p=0", path], capture_output=True,
                         text=True).stdout.split()
    values = [int(p) for p in pts if p.lstrip("-").isdigit()]
    return stream, values == sorted(values) and len(set(values)) == len(values)


@contextlib.contextmanager
def test_folder():
    """The test's folder inside a private parent: a file climbing out of the
    export folder shows there, apart from other programs' files in /tmp."""
    with tempfile.TemporaryDirectory() as parent:
        folder = os.path.join(parent, "t")
        os.mkdir(folder)
        yield folder


def main():
    binary = program_argument()
    good = True
    with test_folder() as t:
        for name, source in (("cam1.mp4", ["-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30",
                                            "-f", "lavfi", "-i", "sine=f=1000"]),
                             ("cam2.mp4", ["-f", "lavfi", "-i", "smptehdbars=s=1280x720:r=30"])):
            subprocess.run(["ffmpeg", "-v", "error", "-y"] + source +
                           ["-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                            "yuv420p", os.path.join(t, name)], check=True)
        os.makedirs(os.path.join(t, "rec"))
        clip = os.path.join(t, "rec", "clip.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "smptebars=s=640x480:r=25", "-t", "3", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", clip], check=True)
        fifo = os.path.join(t, "rec", "pipe.mp4")
        os.mkfifo(fifo)
        preset = os.path.join(t, "replay.brvp")
        with open(os.path.join(DATA, "replay.brvp")) as f:
            text = f.read().replace("@T@", t)
        with open(preset, "w") as f:
            f.write(text)
        with open(os.path.join(t, "replay_folder.txt"), "w") as f:
            f.write(t)
        data = os.path.join(t, "data")
        os.makedirs(data)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "port": free_port()}}), f)
        xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=t,
                   BRV_AUDIO_BACKEND="null", BRV_NO_OPEN_FOLDER="1")
        app = subprocess.Popen([binary, "--user-data", data, "--eval",
                                os.path.join(DATA, "replay.js"), "--snapshot",
                                os.path.join(t, "s.png"), "--quit-after-snapshot", preset],
                               env=env, cwd=t, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
        brv = Harness(app, t)
        out = ""
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 90):
                raise SystemExit("the application did not start")
            tcp = Tcp(port)
            wait_for(lambda: 'key="replay"' in tcp.xml(), 30)
            answer = tcp.ask("FUNCTION ReplayStartRecording")
            good &= check("ReplayStartRecording", answer == "FUNCTION OK Completed", answer)
            idx = os.path.join(t, "rec", "cam1.idx")
            # Six seconds of recording, counted from the first recorded picture.
            wait_for(lambda: os.path.exists(idx) and os.path.getsize(idx) > 0, 60)
            time.sleep(6)
            answer = tcp.ask("FUNCTION ReplayMarkInOut Value=3")
            good &= check("ReplayMarkInOut Value=3", answer == "FUNCTION OK Completed", answer)

            # Bad speeds: an error or a clamped number, never NaN in the state.
            for value in ("nan", "1e308", "-1"):
                answer = tcp.ask("FUNCTION ReplaySetSpeed Value=" + value)
                speed = re.search(r'<replay[^>]*\sspeed="([^"]*)"', tcp.xml())
                ok = speed and re.fullmatch(r"-?[0-9.]+(e-?[0-9]+)?", speed.group(1)) \
                    and 0 <= float(speed.group(1)) <= 4
                good &= check("ReplaySetSpeed Value=" + value, bool(ok) and answer.startswith("FUNCTION"),
                              "%s, speed %s" % (answer, speed and speed.group(1)))

            open(os.path.join(t, "go-export"), "w").close()
            # The exports run in the script; the TCP answers once they are done.
            answer = tcp.ask("FUNCTION ReplaySetSpeed Value=0.5")
            good &= check("ReplaySetSpeed Value=0.5", answer == "FUNCTION OK Completed", answer)
            # The positions are read while the event plays, until the old
            # input is back. The first readings may still show where the
            # input stood before the event started; the rate is taken over
            # the rising run that follows the last step back. Each position
            # was read somewhere between the asking and the answer, which on
            # a loaded machine are far apart: the rate is taken over the
            # longest time two readings may span, from the run's first
            # asking to the answer that first showed its highest position
            # (the event's end holds it). A loaded machine also draws late
            # and may hold the position a while (the exports encode
            # meanwhile), or be so late that the event is over at the first
            # reading: then the event is played again, up to three times in
            # all, and the check fails when none of them could be judged.
            def play_and_read():
                answer = tcp.ask("FUNCTION ReplayPlayLastEvent")
                played = check("ReplayPlayLastEvent", answer == "FUNCTION OK Completed", answer)
                on_air = wait_for(lambda: tally(tcp)[2:3] == "1", 30)
                played &= check("the Replay input goes on program", on_air, tally(tcp))
                readings, ended = [], False
                deadline = time.time() + 90
                while time.time() < deadline:
                    asked = time.time()
                    position = replay_position(tcp.xml())
                    if position >= 0:
                        readings.append((asked, time.time(), position))
                    row = tally(tcp)
                    if row[:1] == "1" and row[2:3] != "1":
                        ended = True
                        break
                    time.sleep(0.25)
                run = readings
                for i in range(1, len(readings)):
                    if readings[i][2] < readings[i - 1][2]:
                        run = readings[i:]
                judged = not (len({p for _, _, p in run}) < 2 and ended and len(readings) <= 2)
                return played, readings, run, ended, judged

            for attempt in range(3):
                played, readings, run, ended, judged = play_and_read()
                good &= played
                if judged or not played:
                    break
                print("info the event was over at the first reading: %s" % [p for _, _, p in readings])
            if not judged:
                good &= check("the replay position moves at half speed", False,
                              "not judged: each of three plays was over at its first reading")
            else:
                top = max((p for _, _, p in run), default=-1)
                t0, _, p0 = run[0] if run else (0, 0, -1)
                t1 = next((answered for _, answered, p in run if p == top), t0 + 1)
                rate = (top - p0) / (t1 - t0) if p0 >= 0 else -1
                # The clock advances playback; a loaded machine only draws fewer frames.
                good &= check("the replay position moves at half speed", 0 < rate <= 650,
                              "%.0f ms a second over %s" % (rate, [p for _, _, p in run]))
            good &= check("the old input is back on program after the event", ended, tally(tcp))

            # Paths a remote caller may not import: each refused at once,
            # logged once, the session folder untouched, the next call
            # answered.
            session = os.path.join(t, "rec")
            clips_before = listing(os.path.join(session, "Clips"))
            names_before = set(os.listdir(session))
            for value in ("/etc/passwd", "rel.mp4", fifo, "a.mp4|/etc/shadow"):
                started = time.time()
                answer = tcp.ask("FUNCTION ReplayImportClip Value=" + value)
                took = time.time() - started
                good &= check("ReplayImportClip Value=%s is refused" % value,
                              answer.startswith("FUNCTION ER") and took < 2,
                              "%s after %.2f s" % (answer, took))
                answer = tcp.ask("FUNCTION ReplayQuadModeOff")
                good &= check("the next call is answered", answer == "FUNCTION OK Completed", answer)
            # Refused by the engine's check of a remote caller's paths or by
            # the function itself: one line each, whichever refused it.
            logged = lambda: sum(1 for line in open(log).read().splitlines()
                                 if "ReplayImportClip" in line and "refused" in line)
            wait_for(lambda: logged() >= 4, 10)
            good &= check("one log line each", logged() == 4, logged())
            good &= check("the session folder is unchanged",
                          listing(os.path.join(session, "Clips")) == clips_before and
                          set(os.listdir(session)) == names_before,
                          sorted(set(os.listdir(session)) ^ names_before))

            # A 640 x 480 clip of the session folder: an event on the Clips
            # track, played pillar-boxed in the 1280 x 720 session.
            answer = tcp.ask("FUNCTION ReplayImportClip Value=" + clip)
            good &= check("ReplayImportClip of clip.mp4", answer == "FUNCTION OK Completed", answer)
            wait_for(lambda: brv.call(CLIP_EVENT) is not None, 120)
            event = brv.call(CLIP_EVENT) or {}
            length = event.get("outPoint", 0) - event.get("inPoint", 0)
            good &= check("the clip is an event on camera 17",
                          event.get("cameras") == [17] and event.get("text") == "clip" and
                          abs(length - 3000) <= 100,
                          "cameras %s, text %s, %.0f ms" % (event.get("cameras"),
                                                            event.get("text"), length))
            answer = tcp.ask("FUNCTION ReplayPlayLastEvent")
            good &= check("ReplayPlayLastEvent plays the clip", answer == "FUNCTION OK Completed",
                          answer)
            seen = brv.call(CLIP_PIXELS, 120) or "0,0,0;0,0,0"
            pixels = seen.split(";")
            good &= check("the clip shows with black bars", len(pixels) == 2 and black(pixels[0])
                          and not black(pixels[1]), seen)
            wait_for(lambda: tally(tcp)[2:3] != "1", 60)

            marked = brv.call(MARK_EVENT) or {}

            # A camera named to climb out of the export folder.
            answer = tcp.ask("FUNCTION SetInputName Input=cam1&Value=1%20..%2F..%2Fx")
            good &= check("cam1 renamed", answer == "FUNCTION OK Completed", answer)
            files_before = set(listing(t))
            parent_before = set(os.listdir(os.path.dirname(t)))
            closed = brv.call(EXPORT, 300)
            texts = ""
            for line in brv.out:
                if line.startswith("[log] export "):
                    texts = line[len("[log] export "):]
            exported = sorted(os.listdir(os.path.join(session, "Export"))) \
                if os.path.isdir(os.path.join(session, "Export")) else []
            # Nothing new outside the export folder (the harness's own
            # request files and logs aside), nor next to the test folder.
            new = [n for n in set(listing(t)) - files_before
                   if not n.startswith(("rec/Export/", "req_", "data/"))]
            escaped = new + sorted(n for n in set(os.listdir(os.path.dirname(t))) - parent_before
                                   if n.startswith("x"))
            good &= check("the export window writes the renamed camera's file in its folder",
                          closed == "closed" and "file(s) exported" in texts and not escaped and
                          any("1 __x" in n and n.endswith(".mov") for n in exported),
                          "%s; %s; outside: %s" % (exported, texts[:200], escaped))
            open(os.path.join(t, "go-quit"), "w").close()
            app.wait(timeout=120)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
            xvfb.kill()
            xvfb.wait()
            time.sleep(0.5)
            out = "".join(brv.out)

        result = {}
        for line in out.splitlines():
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
        good &= check("exports answered", result.get("mp4") == "" and result.get("mov") == "",
                      result)

        entries, rising, whole, aligned = walk_index(idx, os.path.join(t, "rec", "cam1.mjpg"))
        good &= check("cam1.idx: 24-byte entries, times rising, whole JPEG packets",
                      entries and rising and whole and aligned,
                      "%d entries, rising %s, whole %s" % (len(entries), rising, whole))
        # The exported frames are the recorded pictures of the 3 s event:
        # the one recorded at or before its in point, then every one up to
        # its out point. A loaded machine records fewer of them, and the
        # count is the index's, not a rate's.
        times = [e[0] for e in entries]
        t_in, t_out = marked.get("inPoint", 0), marked.get("outPoint", 0)
        first = max([x for x in times if x <= t_in] or times[:1] or [0])
        recorded = sum(1 for x in times if first <= x <= t_out)
        for name, codec in (("e.mp4", "h264"), ("e.mov", "mjpeg")):
            stream, pts_rising = probe(os.path.join(t, name))
            frames = int(stream.get("nb_read_frames", 0))
            good &= check(name, stream.get("codec_name") == codec and stream.get("width") == 1280
                          and stream.get("height") == 720 and pts_rising and 0 < frames == recorded
                          and abs(t_out - t_in - 3000) < 1,
                          "%s %sx%s, %d frames, %d recorded in the %.0f ms event, pts rising %s"
                          % (stream.get("codec_name"), stream.get("width"), stream.get("height"),
                             frames, recorded, t_out - t_in, pts_rising))
        # The last two seconds (the video's sound starts a little after the
        # recording does), left channel: sox measures one channel's frequency.
        pcm = open(os.path.join(t, "rec", "cam1.pcm"), "rb").read()
        tail = os.path.join(t, "tail.pcm")
        with open(tail, "wb") as f:
            f.write(pcm[-2 * 48000 * 4:])
        stat = subprocess.run(["sox", "-t", "raw", "-r", "48000", "-e", "signed", "-b", "16", "-c",
                               "2", tail, "-n", "remix", "1", "stat"],
                              capture_output=True, text=True).stderr
        m = re.search(r"Rough\s+frequency:\s+(\d+)", stat)
        freq = int(m.group(1)) if m else -1
        good &= check("cam1.pcm holds the 1 kHz tone", abs(freq - 1000) <= 20, freq)
        if not good:
            print(out[-4000:])
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
