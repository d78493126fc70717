#!/usr/bin/env python3
"""Checks the virtual cameras, a recording ended by SIGTERM and the masking of
stream keys from outside the running application.

One run under Xvfb, driven over the TCP API (plain lines, as nc speaks
them), with data/red_program.brvp (the red Colour input on the program) and
BRV_VCAM_FAKE_DIR pointing at a folder: there each camera writes its newest
frame to the file "video<n>" through the same send path as a V4L2 device.

1. StartVirtualCamera 1: ffmpeg reads video1 as 1920x1080 YUYV and its mean
   colour must be red (255, 0, 0, within 8); StartVirtualCamera 5 fails with
   the camera text; StopVirtualCamera 1 stops the writes.
2. StreamingSetKey Value=0,sekret-9, then StartRecording, then SIGTERM
   once the file holds its first fragment:
   ffprobe reads a complete MP4 whose index (moov) comes before its data,
   and no log, standard output or standard error holds "sekret-9".

    python3 tests/outputs/vcam_outside.py build/brivane

The application is stopped by its process id."""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recording_outside import App, GOOD, check, probe, recorder, wait_for  # noqa: E402
from outside_kit import program_argument  # noqa: E402

SIZE = 1920 * 1080 * 2


def mean_rgb(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuyv422", "-s", "1920x1080",
                          "-i", path, "-frames:v", "1", "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-"], capture_output=True).stdout
    return tuple(raw)


def atom_order(path):
    """The top-level MP4 boxes in file order."""
    names = []
    with open(path, "rb") as f:
        while True:
            head = f.read(8)
            if len(head) < 8:
                return names
            size = int.from_bytes(head[:4], "big")
            names.append(head[4:].decode("latin-1"))
            if size == 1:
                size = int.from_bytes(f.read(8), "big") - 8
            elif size < 8:
                return names
            f.seek(size - 8, 1)


def has_fragment(path):
    """True once the file holds a movie fragment (pictures, not only its header)."""
    try:
        with open(path, "rb") as f:
            return b"moof" in f.read()
    except OSError:
        return False


def unchanged_for(path, seconds):
    """True when the file's modification time holds still for `seconds`."""
    before = os.stat(path).st_mtime_ns
    time.sleep(seconds)
    return os.stat(path).st_mtime_ns == before


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    folder = tempfile.mkdtemp(prefix="brv-vcam-")
    cameras = os.path.join(folder, "v")
    rec = os.path.join(folder, "rec")
    os.environ["BRV_VCAM_FAKE_DIR"] = cameras
    settings = {
        "display": {"outputSize": "1920x1080", "frameRate": "PAL 25p"},
        "recording": {"folder": rec, "recorders": [recorder(size="640x360", filename="show.mp4")]},
    }
    app = App(folder, settings)
    stopped = False
    try:
        answer = app.call("FUNCTION StartVirtualCamera Value=1")
        check("StartVirtualCamera 1", answer == "FUNCTION OK Completed", answer)
        video = os.path.join(cameras, "video1")
        check("video1 holds whole frames",
              wait_for(lambda: os.path.exists(video) and os.path.getsize(video) == SIZE, 60),
              os.path.getsize(video) if os.path.exists(video) else "missing")
        red = lambda rgb: len(rgb) == 3 and all(abs(a - b) <= 8 for a, b in zip(rgb, (255, 0, 0)))
        # The first frames written may come before the program's first drawing.
        wait_for(lambda: red(mean_rgb(video)), 30)
        rgb = mean_rgb(video)
        check("camera picture is red (255,0,0 +- 8)", red(rgb), rgb)
        answer = app.call("FUNCTION StartVirtualCamera Value=5")
        check("StartVirtualCamera 5 fails", answer == "FUNCTION ER Invalid virtual camera (Value = 1 to 4)", answer)
        answer = app.call("FUNCTION StopVirtualCamera Value=1")
        check("StopVirtualCamera 1", answer == "FUNCTION OK Completed", answer)
        # A frame already on its way may still land; then the file must rest
        # (a loaded machine can take a while to finish that write).
        check("no writes after StopVirtualCamera", wait_for(lambda: unchanged_for(video, 1.5), 20), "")

        answer = app.call("FUNCTION StreamingSetKey Value=0,sekret-9")
        check("StreamingSetKey", answer == "FUNCTION OK Completed", answer)
        answer = app.call("FUNCTION StartRecording")
        check("StartRecording", answer == "FUNCTION OK Completed", answer)
        # The file is written in fragments while it records; a loaded
        # machine can take seconds to encode the first one. End the
        # application once pictures are in the file.
        check("the recording writes its first fragment",
              wait_for(lambda: any(has_fragment(p) for p in glob.glob(os.path.join(rec, "show - *.mp4"))), 120), "")
        time.sleep(1)
        os.kill(app.pid, signal.SIGTERM)
        try:
            app.proc.wait(timeout=30)
            stopped = True
        except subprocess.TimeoutExpired:
            check("the application ends on SIGTERM", False, "still running after 30 s")
    finally:
        if not stopped:
            app.stop()

    files = glob.glob(os.path.join(rec, "show - *.mp4"))
    if check("recording file", len(files) == 1, files):
        # How many pictures a busy machine encodes by then is for the
        # benchmarks; a readable stream is checked.
        seconds = float(probe(files[0], "format=duration") or 0)
        codec = probe(files[0], "stream=codec_name", "-select_streams", "v:0")
        check("ffprobe reads an H.264 picture stream", codec == "h264" and seconds > 0, (codec, seconds))
        order = atom_order(files[0])
        check("moov before mdat (+faststart)", "moov" in order and "mdat" in order
              and order.index("moov") < order.index("mdat"), order)
    logs = glob.glob(os.path.join(app.data, "logs", "*")) + [app.output, app.errors]
    leaks = [p for p in logs if b"sekret-9" in open(p, "rb").read()]
    check("no log holds the stream key", not leaks and len(logs) >= 3, leaks or logs)
    print("all passed" if GOOD[0] else "FAILED")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
