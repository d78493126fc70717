#!/usr/bin/env python3
"""Checks recording, takes, snapshots, the served stream and a fullscreen
output from outside the running application.

Three runs under Xvfb, each driven over the TCP API (a plain line protocol,
as nc would speak it), with data/red_program.brvp: the red Colour input on
the program, a blue Colour input as input 2.

1. StartRecording for five seconds with recorder 1 (MP4, 1920x1080),
   recorder 2 (FFMPEG, MPEG-2 in TS) and the WAV file; snapshots of the
   program (PNG, JPEG) and of input 2 (PNG); a snapshot named ../../x.png
   must fail and write nothing; a take of Output and inputs 1 and 2; then
   FullscreenOn 1, whose centre pixel ffmpeg's x11grab must read as red.
2. Every file format a crash must leave playable, the application killed
   with SIGKILL (by its process id) six seconds into the recording: a
   plain MP4, an MPEG-2 TS and a take in MKV, then a fault-tolerant MP4 and
   an FFMPEG x264 MP4 in a second run, an FFMPEG ProRes MOV and VC-3 MXF in
   a third. ffprobe must read every file, the time lost (the time recorded
   before the kill less the pictures in the file) must stay within one
   second, and an MP4's or MOV's duration within one second of the time
   recorded; each fragment (MP4, MOV) or cluster (Matroska) holds at most
   0.4 s of pictures, so the loss stays short wherever in one the kill
   comes. The MP4, Matroska and MOV runs again with every processor kept
   busy: at most 0.75 s lost.
3. "WMV Streaming": the stream served on 127.0.0.1 read by curl into
   ffprobe.

    python3 tests/outputs/recording_outside.py build/brivane [first_run killed_run served_run]

ctest runs it as outputs.recording_outside (about forty seconds). The
application is stopped by its process id."""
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
DATA = os.path.join(HERE, "data")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import files_open_below, free_port, kill_group, own_ports, program_argument, stop_tree, wait_for, wait_running  # noqa: E402
GOOD = [True]


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    GOOD[0] = GOOD[0] and bool(ok)
    return ok


def probe(path, entries, *extra):
    return subprocess.run(["ffprobe", "-v", "error", *extra, "-show_entries", entries, "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout.strip()


def top_level_atoms(path):
    """The names of an MP4's top-level boxes, in file order."""
    names = []
    with open(path, "rb") as f:
        while True:
            head = f.read(8)
            if len(head) < 8:
                return names
            size = int.from_bytes(head[:4], "big")
            names.append(head[4:8].decode("latin-1"))
            if size == 1:
                size = int.from_bytes(f.read(8), "big") - 8
            elif size == 0:
                return names
            f.seek(size - 8, 1)


def unit_offsets(path):
    """Where each unit a crash keeps or loses whole starts: an MP4's or
    MOV's fragments (its top-level moof boxes), a Matroska file's clusters
    (their element IDs; a stray match inside a picture only splits a unit,
    it never joins two)."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".mkv"):
        offsets, at = [], data.find(b"\x1f\x43\xb6\x75")
        while at >= 0:
            offsets.append(at)
            at = data.find(b"\x1f\x43\xb6\x75", at + 4)
        return offsets
    offsets, at = [], 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        if size == 1:
            size = int.from_bytes(data[at + 8:at + 16], "big")
        if data[at + 4:at + 8] == b"moof":
            offsets.append(at)
        if size < 8:
            break
        at += size
    return offsets


def longest_unit(path):
    """Seconds of pictures the longest fragment or cluster holds (25
    pictures a second): what a crash at the wrong moment loses at most
    beyond the encoder's own lag."""
    import bisect
    offsets = unit_offsets(path)
    units = {}
    for line in probe(path, "packet=pts_time,pos", "-select_streams", "v:0").split():
        fields = line.split(",")
        try:
            pts, pos = float(fields[0]), int(fields[1])
        except (ValueError, IndexError):
            continue
        units.setdefault(bisect.bisect_right(offsets, pos), []).append(pts)
    return max((max(t) - min(t) + 0.04 for t in units.values()), default=0.0)


def picture_seconds(path):
    """Seconds of pictures in a file: from its first picture to the end of
    its last one (25 pictures a second)."""
    times = []
    for field in probe(path, "packet=pts_time", "-select_streams", "v:0").replace(",", " ").split():
        try:
            times.append(float(field))
        except ValueError:
            pass
    return round(max(times) - min(times) + 0.04, 3) if times else 0.0


class App:
    """The application under xvfb-run, with its TCP API."""

    def __init__(self, folder, settings):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.port = free_port()
        settings.setdefault("web", {})["tcpPort"] = self.port
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        preset = os.path.join(folder, "red_program.brvp")
        shutil.copy(os.path.join(DATA, "red_program.brvp"), preset)
        # The shell tells the display and the application's process id, then
        # becomes the application.
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               program_argument(),
               "--user-data", self.data, preset]
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        # The application's standard output goes to a file, so it never waits
        # for a reader.
        self.output = os.path.join(folder, "app.out")
        self.errors = os.path.join(folder, "app.err")
        with open(self.output, "w") as out, open(self.errors, "w") as err:
            self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=err,
                                         start_new_session=True)
        if not wait_for(lambda: open(self.output).readline().endswith("\n"), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        first = open(self.output).readline().split()
        self.display, self.xauth, self.pid = first[1], first[2], int(first[3])
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 120):
            kill_group(self.proc)
            raise SystemExit("the application did not start")
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=60)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection\n" + self.last_words())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def last_words(self):
        """What tells why the application went: whether it still runs, and
        the ends of its error output and log."""
        alive = os.path.exists("/proc/%d" % self.pid)
        parts = ["the application is %s" % ("still running" if alive else "gone")]
        for path in (self.errors, os.path.join(self.data, "logs", "brivane.log")):
            try:
                with open(path, errors="replace") as f:
                    parts.append("-- end of %s:\n%s" % (os.path.basename(path), "".join(f.readlines()[-25:])))
            except OSError:
                pass
        return "\n".join(parts)

    def call(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def stop(self, kill=False):
        if kill:
            os.kill(self.pid, signal.SIGKILL)
        else:
            try:
                self.call("QUIT")
            except (OSError, SystemExit):
                pass
        # The application first (by its process id), then its X server.
        stop_tree(self.proc, 30)


def recorder(**fields):
    base = {"enabled": True, "frameRate": "", "hwEncoder": False, "size": "640x360"}
    base.update(fields)
    return base


def first_run(folder):
    rec, takes = os.path.join(folder, "rec"), os.path.join(folder, "takes")
    settings = {
        "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
        "recording": {"folder": rec, "wavRecord": True, "recorders": [
            recorder(size="1920x1080", filename="show.mp4"),
            recorder(format="FFMPEG", filename="second.ts")]},
        "ziredAvazoz": {"selected": ["Output", "1", "2"], "folder": takes, "hwEncoder": False,
                        "recordBuses": False},
    }
    existed_before = os.path.exists(os.path.normpath(os.path.join(rec, "../../x.png")))
    app = App(folder, settings)
    try:
        # The recording lies between the start's call and its answer on one
        # side and the stop's call and its answer on the other: the span it
        # must match is taken from those events, not from the sleep between
        # them (a busy machine may answer a call late).
        asked_start = time.monotonic()
        check("StartRecording", app.call("FUNCTION StartRecording") == "FUNCTION OK Completed", "")
        started = time.monotonic()
        time.sleep(5)
        asked_stop = time.monotonic()
        check("StopRecording", app.call("FUNCTION StopRecording") == "FUNCTION OK Completed", "")
        stopped = time.monotonic()
        span = (asked_stop - started, stopped - asked_start)
        for command in ("FUNCTION Snapshot Value=program.png", "FUNCTION SnapshotInput Input=2&Value=input.png",
                        "FUNCTION Snapshot Value=photo.jpg"):
            check(command, app.call(command) == "FUNCTION OK Completed", "")
        refused = app.call("FUNCTION Snapshot Value=../../x.png")
        check("Snapshot Value=../../x.png fails", refused.startswith("FUNCTION ER"), refused)
        check("StartZiredAvazoz", app.call("FUNCTION StartZiredAvazoz") == "FUNCTION OK Completed", "")
        time.sleep(3)
        check("StopZiredAvazoz", app.call("FUNCTION StopZiredAvazoz") == "FUNCTION OK Completed", "")
        check("FullscreenOn 1", app.call("FUNCTION FullscreenOn Value=1") == "FUNCTION OK Completed", "")
        env = dict(os.environ, XAUTHORITY=app.xauth)
        grabbed = [()]

        def centre_is_red():
            # Without -draw_mouse 0 x11grab paints the pointer, which Xvfb
            # puts at the centre of the screen, into the picture.
            grabbed[0] = tuple(subprocess.run(
                ["ffmpeg", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1920x1080",
                 "-i", app.display, "-frames:v", "1", "-vf", "crop=1:1:960:540", "-f", "rawvideo",
                 "-pix_fmt", "rgb24", "-"], capture_output=True, env=env).stdout)
            return grabbed[0] == (255, 0, 0)

        # The window opens and is drawn in its own time: asked again until
        # the pixel is red or a minute has passed.
        red = wait_for(centre_is_red, 60, step=0.5)
        if not check("x11grab of the fullscreen output, centre pixel", red, grabbed[0]):
            print("     " + " | ".join(l.strip() for l in open(app.output) if "ullscreen" in l))
        # The writers close the takes' files after the stop has answered:
        # the files are read once the application holds none of them.
        held = lambda: files_open_below(app.pid, takes) + files_open_below(app.pid, rec)
        check("the takes' and recordings' files closed", wait_for(lambda: not held(), 60), held())
    finally:
        app.stop()

    mp4 = glob.glob(os.path.join(rec, "show - *.mp4"))
    if check("recorder 1 file", len(mp4) == 1, mp4):
        # A timecode track (a data stream) may come beside them.
        streams = [probe(mp4[0], "stream=codec_name,width,height", "-select_streams", "v"),
                   probe(mp4[0], "stream=codec_name,sample_rate", "-select_streams", "a")]
        check("recorder 1 streams", streams == ["h264,1920,1080", "aac,48000"], streams)
        seconds = float(probe(mp4[0], "format=duration") or 0)
        check("recorder 1 duration 5 +- 0.5 s (start to stop took %.2f to %.2f s)" % span,
              span[0] - 0.5 <= seconds <= span[1] + 0.5 and abs(seconds - 5) <= 0.5 + (span[1] - 5), seconds)
        # For information: pictures the render thread did not draw in time
        # (a loaded machine, llvmpipe) are left out, and the pictures keep
        # their real times, so the duration above stays right.
        times = sorted(float(t) for t in probe(mp4[0], "packet=pts_time", "-select_streams", "v:0").split())
        gaps = [round(b - a, 3) for a, b in zip(times, times[1:]) if b - a > 0.06]
        print("info recorder 1: %d pictures over %.2f s, %d gaps (longest %.2f s)"
              % (len(times), times[-1] - times[0] if times else 0, len(gaps), max(gaps or [0])))
        # Written as fragments, the file was rewritten at the stop as a plain
        # MP4 with its index at the front.
        atoms = top_level_atoms(mp4[0])
        check("recorder 1: moov before mdat, no fragments",
              "moov" in atoms and "mdat" in atoms and atoms.index("moov") < atoms.index("mdat")
              and "moof" not in atoms and not os.path.exists(mp4[0] + ".rewrite"), atoms)
        tags = probe(mp4[0], "format_tags=major_brand,compatible_brands")
        check("recorder 1 brands", tags.split(",")[:2] == ["isom", "isomiso2avc1mp41"], tags)
        wav = mp4[0][:-4] + ".wav"
        check("WAV beside it with the same base name", probe(wav, "stream=codec_name") == "pcm_s16le", wav)
    ts = glob.glob(os.path.join(rec, "second - *.ts"))
    if check("recorder 2 file", len(ts) == 1, ts):
        codecs = sorted(set(probe(ts[0], "stream=codec_name").replace(",", " ").split()))
        check("recorder 2 MPEG-2 and MP2 in TS",
              codecs == ["mp2", "mpeg2video"] and probe(ts[0], "format=format_name") == "mpegts", codecs)
    counts = []
    for name in ("Output", "Red", "Blue"):
        files = glob.glob(os.path.join(takes, name + " - *.mp4"))
        if files:
            counts.append(int(probe(files[0], "stream=nb_read_frames", "-count_frames", "-select_streams", "v:0") or 0))
    check("a take of three files whose frame counts differ by at most one",
          len(counts) == 3 and min(counts) > 0 and max(counts) - min(counts) <= 1, counts)
    check("program snapshot PNG rgb24", probe(os.path.join(rec, "program.png"), "stream=pix_fmt") == "rgb24", "")
    check("input snapshot PNG rgba", probe(os.path.join(rec, "input.png"), "stream=pix_fmt") == "rgba", "")
    with open(os.path.join(rec, "photo.jpg"), "rb") as f:
        check("JPEG snapshot by its magic bytes", f.read(3) == b"\xff\xd8\xff", "")
    escaped = os.path.normpath(os.path.join(rec, "../../x.png"))
    check("the refused snapshot wrote nothing", not existed_before and not os.path.exists(escaped)
          and not glob.glob(os.path.join(folder, "**", "x*.png"), recursive=True), escaped)


class Load:
    """A busy loop on every processor the application may run on, at its
    own priority, while the block runs."""

    def __enter__(self):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                      for _ in range(len(os.sched_getaffinity(0)))]
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()  # by the process id this check started
            proc.wait()


def loaded_killed_run(folder):
    """The killed runs of MP4, Matroska and MOV on a machine kept busy: a
    crash still keeps the last second before it, with a margin (at most
    0.75 s lost)."""
    with Load():
        killed_run(folder, pick=(0, 2), most=0.75, skip=("vc3 - *.mxf",))


def killed_run(folder, pick=(0, 1, 2), most=1.0, skip=()):
    """Three runs killed six seconds into their recordings (those `pick`
    names, without the files of `skip`)."""
    runs = [
        ([recorder(filename="plain.mp4"), recorder(format="FFMPEG", filename="stream.ts")], True,
         ("plain - *.mp4", "stream - *.ts", "Output - *.mkv")),
        ([recorder(filename="tolerant.mp4", faultTolerant=True),
          recorder(format="FFMPEG", ffmpegCodec="MP4 x264 AAC", filename="x264.mp4")], False,
         ("tolerant - *.mp4", "x264 - *.mp4")),
        # ProRes in MOV, written as fragments, and VC-3 in MXF, which FFmpeg
        # reads without its closing partition.
        ([recorder(format="FFMPEG", ffmpegCodec="ProRes", filename="prores.mov"),
          recorder(format="FFMPEG", ffmpegCodec="VC-3", filename="vc3.mxf")], False,
         ("prores - *.mov", "vc3 - *.mxf")),
    ]
    for number, (recorders, take, patterns) in enumerate(runs):
        if number not in pick:
            continue
        patterns = [p for p in patterns if p not in skip]
        recorders = [r for r in recorders if not any(p.startswith(r["filename"].split(".")[0] + " ")
                                                     for p in skip)]
        rec = os.path.join(folder, "rec%d" % number)
        settings = {
            "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
            "recording": {"folder": rec, "recorders": recorders},
            "ziredAvazoz": {"selected": ["Output"], "folder": rec, "format": "MKV", "audio": "None",
                            "recordBuses": False},
        }
        app = App(os.path.join(folder, "run%d" % number), settings)
        reply = app.call("FUNCTION StartRecording")
        started = time.monotonic()
        check("StartRecording", reply == "FUNCTION OK Completed", reply)
        if take:
            reply = app.call("FUNCTION StartZiredAvazoz")
            check("StartZiredAvazoz (MKV)", reply == "FUNCTION OK Completed", reply)
        take_started = time.monotonic()
        time.sleep(6)
        killed = time.monotonic()
        app.stop(kill=True)
        for pattern in patterns:
            files = glob.glob(os.path.join(rec, pattern))
            readable = bool(files) and "video" in probe(files[0], "stream=codec_type", "-select_streams", "v:0")
            check("after SIGKILL, ffprobe reads " + pattern, readable, files)
            seconds = picture_seconds(files[0]) if readable else 0
            ran = killed - (take_started if pattern.startswith("Output") else started)
            check("after SIGKILL, %s lost at most %.2f s of %.2f s" % (pattern, most, ran), ran - seconds <= most,
                  "%.2f s of pictures, %.2f s lost" % (seconds, ran - seconds))
            if pattern.endswith((".mp4", ".mov", ".mkv")) and readable:
                # A crash loses the unit being written whole: each one short
                # keeps the loss short wherever in a unit the crash comes.
                longest = longest_unit(files[0])
                check("after SIGKILL, %s's fragments or clusters hold at most 0.4 s each" % pattern,
                      longest <= 0.4, "the longest %.2f s" % longest)
            if pattern.endswith((".mp4", ".mov")):
                # The duration a player shows, from the fragments written.
                duration = float(probe(files[0], "format=duration") or 0) if readable else 0
                check("after SIGKILL, %s lasts within 1 s of %.2f s" % (pattern, ran), abs(ran - duration) <= 1.0,
                      "%.2f s" % duration)


def served_run(folder):
    port = free_port()
    settings = {"recording": {"folder": os.path.join(folder, "rec"), "recorders": [
        recorder(format="WMV Streaming", httpPort=port)]}}
    app = App(folder, settings)
    try:
        check("StartRecording (WMV Streaming)", app.call("FUNCTION StartRecording") == "FUNCTION OK Completed", "")
        read = [[]]

        def served():
            read[0] = subprocess.run("curl -s -m 20 http://127.0.0.1:%d/ | ffprobe -v error -show_entries "
                                     "stream=codec_name -of csv=p=0 -" % port, shell=True, capture_output=True,
                                     text=True, timeout=60).stdout.split()
            return read[0][:1] in (["wmv1"], ["wmv2"]) and "wmav2" in read[0]

        # Asked again until the server answers with both streams (at most
        # two minutes): the encoder may start late on a busy machine.
        check("curl | ffprobe reads the served stream", wait_for(served, 120, step=1.0), read[0])
    finally:
        app.stop()


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    for tool in ("xvfb-run", "ffprobe", "ffmpeg", "curl"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    runs = [first_run, killed_run, loaded_killed_run, served_run]
    if len(sys.argv) > 2:
        runs = [r for r in runs if r.__name__ in sys.argv[2:]]
    for run in runs:
        with tempfile.TemporaryDirectory() as folder:
            print("--", run.__name__)
            run(folder)
    print("all checks passed" if GOOD[0] else "SOME CHECKS FAILED")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
