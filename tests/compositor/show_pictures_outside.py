#!/usr/bin/env python3
"""Checks from outside that a small show draws every picture at its rate on
a machine without a GPU: the application under Xvfb (Mesa llvmpipe) at
1080p30 shows a 1080p H.264 clip full screen with a 720p clip as a
quarter-size picture-in-picture, both looping, main window shown, and
records the program to MP4 (libx264, 6 Mbit/s) for 20 s.

The clips carry their frame number, drawn as text and as a strip of twelve
black or white blocks along the top left of the big clip. Read back from
the recording, a frame showing the same number as the one before repeats
it: at most 2 % of the recorded frames may. The check runs alone (ctest
RUN_SERIAL); with fewer than four processors, or fewer than four of them
idle when it starts (other programs busy on the machine), it is skipped:
its figure is one of the machine running the show alone.

    python3 tests/compositor/show_pictures_outside.py build/brivane

The application is stopped by its process group."""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import stop_group  # noqa: E402

FPS = 30
SECONDS = 20
BITS, BLOCK, STRIP = 12, 80, 40  # the strip: blocks, block width, height
MAX_REPEATS = 0.02


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def make_clip(path, size, pattern):
    strip = ("color=black:size=%dx%d:rate=30,format=gray,"
             "geq=lum='255*mod(floor(N/pow(2\\,floor(X/%d)))\\,2)'" % (BITS * BLOCK, STRIP, BLOCK))
    return subprocess.Popen(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "%s=size=%s:rate=30" % (pattern, size),
         "-f", "lavfi", "-i", strip, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
         "-filter_complex",
         "[0:v][1:v]overlay=0:0,drawtext=text='%%{n}':x=%d:y=4:fontsize=32:fontcolor=white:"
         "box=1:boxcolor=black[v]" % (BITS * BLOCK + 40),
         "-map", "[v]", "-map", "2:a", "-t", "10", "-c:v", "libx264", "-preset", "veryfast",
         "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-shortest", path])


def frame_numbers(path, skip, seconds):
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(skip), "-t", str(seconds), "-i", path, "-vf",
         "crop=%d:%d:0:%d,scale=%d:1:flags=area" % (BITS * BLOCK, STRIP // 2, STRIP // 4, BITS),
         "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True).stdout
    return [sum(1 << b for b in range(BITS) if raw[i + b] >= 128)
            for i in range(0, len(raw) - BITS + 1, BITS)]


SCRIPT = """brv.sleep(3000);
brv.exec("Play", "1");
brv.exec("Play", "2");
var record = brv.exec("StartRecording");
brv.sleep(2000);
brv.renderGapsStart();
brv.sleep(%d);
var gaps = brv.renderGaps();
brv.exec("StopRecording");
brv.sleep(3000);
JSON.stringify({record: String(record), gaps: gaps});
""" % (SECONDS * 1000)


def run_app(binary, folder):
    data = os.path.join(folder, "data")
    os.makedirs(data)
    rec = os.path.join(folder, "rec")
    settings = {
        "display": {"outputSize": "1920x1080", "frameRate": "NTSC 30p"},
        "recording": {"folder": rec, "recorders": [
            {"enabled": True, "format": "MP4", "filename": "show.mp4", "size": "1920x1080",
             "frameRate": "", "bitRateMbps": 6, "profile": "H264High", "hwEncoder": False,
             "audio": True}]},
    }
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(settings, f)
    preset = os.path.join(folder, "show.brvp")
    with open(preset, "w") as f:
        json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
            "active": "in-big", "preview": "in-small", "inputs": [
                {"key": "in-big", "number": 1, "title": "Big", "type": "Video", "loop": True,
                 "state": "Running", "source": {"path": os.path.join(folder, "big.mp4")},
                 "layers": [{"input": "in-small", "enabled": True,
                             "position": {"zoom": 0.5, "panX": 0.5, "panY": 0.5}}]},
                {"key": "in-small", "number": 2, "title": "Small", "type": "Video", "loop": True,
                 "state": "Running", "source": {"path": os.path.join(folder, "small.mp4")}}]}}, f)
    script = os.path.join(folder, "show.js")
    with open(script, "w") as f:
        f.write(SCRIPT)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
           "--eval", script, preset]
    app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    result = None
    try:
        deadline = time.time() + SECONDS + 120
        for line in app.stdout:
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
                break
            if time.time() > deadline:
                break
    finally:
        # xvfb-run and the application it started, by their process group.
        stop_group(app)  # the session this test started, by its id
    return result, rec


def idle_processors(seconds=2.0):
    """Processors this check may run on (its affinity) left idle over
    `seconds`, from /proc/stat's counters of each: processors it may not use
    being idle leave the show none of their time."""
    mine = os.sched_getaffinity(0)

    def sample():
        total = idle = 0
        with open("/proc/stat") as f:
            for line in f:
                name, _, rest = line.partition(" ")
                if name[3:].isdigit() and name.startswith("cpu") and int(name[3:]) in mine:
                    fields = [int(v) for v in rest.split()]
                    total += sum(fields)
                    idle += fields[3] + fields[4]  # idle + iowait
        return total, idle
    total0, idle0 = sample()
    time.sleep(seconds)
    total1, idle1 = sample()
    share = (idle1 - idle0) / max(1, total1 - total0)
    return share * len(mine)


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    cores = len(os.sched_getaffinity(0))
    if cores < 4:
        print("skipped: %d processors; the show needs four to draw every picture" % cores)
        return 77
    # A quiet four-processor machine reads a little under four idle (this
    # check and the system's own work), so half a processor is allowed for.
    idle = idle_processors()
    if idle < 3.5:
        print("skipped: %.1f processors idle; other programs keep the machine busy and "
              "the show needs four to itself" % idle)
        return 77
    for tool in ("xvfb-run", "ffmpeg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    with tempfile.TemporaryDirectory() as folder:
        makers = [make_clip(os.path.join(folder, "big.mp4"), "1920x1080", "testsrc2"),
                  make_clip(os.path.join(folder, "small.mp4"), "1280x720", "testsrc")]
        if not check("clips made", all(m.wait(timeout=180) == 0 for m in makers), folder):
            return 1
        result, rec = run_app(binary, folder)
        if not check("script result", result is not None, result):
            return 1
        good = check("recording started", "rror" not in result.get("record", ""), result.get("record"))
        # Largest render gap, frames drawn, flywheel frames, presented.
        print("info drawn over %d s (largest gap ms, frames, flywheel, presented): %s"
              % (SECONDS, result.get("gaps")))
        files = glob.glob(os.path.join(rec, "show*.mp4"))
        if not check("recording file", len(files) == 1, files):
            return 1
        numbers = frame_numbers(files[0], 2, SECONDS)
        repeats = sum(1 for a, b in zip(numbers, numbers[1:]) if a == b)
        good &= check("frames read from the strip", len(numbers) >= SECONDS * FPS - 10,
                      "%d of %d" % (len(numbers), SECONDS * FPS))
        good &= check("frames repeating the one before at most %d %%" % (MAX_REPEATS * 100),
                      numbers and repeats <= MAX_REPEATS * len(numbers),
                      "%d of %d (%.1f %%)" % (repeats, len(numbers),
                                              100.0 * repeats / max(1, len(numbers))))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
