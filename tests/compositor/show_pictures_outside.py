#!/usr/bin/env python3
"""Checks from outside that a small show shows each clip picture in its own
frame on a machine without a GPU: the application under Xvfb (Mesa
llvmpipe) at 1080p30 shows a 1080p H.264 clip full screen with a 720p clip
as a quarter-size picture-in-picture, both looping, main window shown, and
records the program to MP4 (libx264, 6 Mbit/s) for 20 s.

The big clip carries its frame number, drawn as text and as a strip of
twelve black or white blocks along its top left. An AV Sync test signal, a
layer in the bottom-left quarter, carries the number of the engine's frame
slot each picture was drawn for (the marker on its frame scale). A recorded
frame whose slot number is one more than the frame's before, and one less
than the frame's after, was drawn by the engine for its own slot: it must
show a clip picture other than the frame's before (at most 2 % of them may
repeat it, for pictures whose times fall on either side of a slot's).
Frames of slots the machine did not draw in time (the recorder repeats the
picture before) are not judged: how many frames a machine draws is the
benchmark's figure (bench/show_cost_bench). A clip picture the decoder had
not made in time for its slot repeats too, which other programs' load can
cause: the big clip's source counts those slots (brv.hook
"decoderLateSlots"), and each of them excuses one repeat, so the check judges
what the engine drew from the pictures it had, on a busy machine as on a
quiet one. The check records again until 300 frames were judged, and fails
when the engine drew fewer for their own slots. It runs alone (ctest
RUN_SERIAL) and is skipped with fewer than four processors, which draw too
few of the show's frames in time, and under AddressSanitizer (make asan)
when a recording had no frame to judge.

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
from outside_kit import built_with_address_sanitizer, own_ports, program_argument, stop_group  # noqa: E402

FPS = 30
SECONDS = 20
BITS, BLOCK, STRIP = 12, 80, 40  # the strip: blocks, block width, height
MAX_REPEATS = 0.02
JUDGED = 300  # frames drawn for their own slots the check wants to judge
# The AV Sync layer: its box in the program (the bottom-left quarter) and
# the row through its frame-scale marker (0.825 to 0.895 of its height).
SYNC_X, SYNC_Y, SYNC_W, SYNC_H = 0, 540, 960, 540
SYNC_ROW = SYNC_Y + int(0.86 * SYNC_H)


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
    """The big clip's frame number each recorded frame shows."""
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(skip), "-t", str(seconds), "-i", path, "-vf",
         "crop=%d:%d:0:%d,scale=%d:1:flags=area" % (BITS * BLOCK, STRIP // 2, STRIP // 4, BITS),
         "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True).stdout
    return [sum(1 << b for b in range(BITS) if raw[i + b] >= 128)
            for i in range(0, len(raw) - BITS + 1, BITS)]


def slot_numbers(path, skip, seconds):
    """The engine's frame slot (0 to FPS-1 within its second) each recorded
    frame was drawn for, read off the red marker of the AV Sync layer's frame
    scale, or None where there is none."""
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(skip), "-t", str(seconds), "-i", path, "-vf",
         "crop=%d:2:%d:%d" % (SYNC_W, SYNC_X, SYNC_ROW), "-f", "rawvideo", "-pix_fmt", "rgb24",
         "-"], capture_output=True).stdout
    numbers = []
    for f in range(len(raw) // (6 * SYNC_W)):
        line = raw[f * 6 * SYNC_W:f * 6 * SYNC_W + 3 * SYNC_W]
        xs = [x for x in range(SYNC_W)
              if line[3 * x] > 170 and line[3 * x + 1] < 130 and line[3 * x + 2] < 130]
        numbers.append(round((sum(xs) / len(xs) - 0.15 * SYNC_W) / (0.7 * SYNC_W) * FPS) % FPS
                       if xs else None)
    return numbers


def judge(clip, slots):
    """(frames judged, of them repeating the clip picture before): a frame
    is judged where the slots of it and of its neighbours follow one
    another."""
    judged = repeats = 0
    for i in range(1, min(len(clip), len(slots)) - 1):
        window = slots[i - 1:i + 2]
        if None in window or any((b - a) % FPS != 1 for a, b in zip(window, window[1:])):
            continue
        judged += 1
        repeats += clip[i] == clip[i - 1]
    return judged, repeats


SCRIPT = """brv.sleep(3000);
brv.exec("Play", "1");
brv.exec("Play", "2");
var record = brv.exec("StartRecording");
brv.sleep(2000);
brv.renderGapsStart();
var before = Number(brv.hook("decoderLateSlots", "1"));
brv.sleep(%d);
var gaps = brv.renderGaps();
var after = Number(brv.hook("decoderLateSlots", "1"));
brv.exec("StopRecording");
brv.sleep(3000);
JSON.stringify({record: String(record), gaps: gaps,
                late: after - before});
""" % (SECONDS * 1000)


def run_app(binary, folder):
    data = os.path.join(folder, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    rec = os.path.join(folder, "rec")
    shutil.rmtree(rec, ignore_errors=True)
    settings = {
        "display": {"outputSize": "1920x1080", "frameRate": "NTSC 30p"},
        "recording": {"folder": rec, "recorders": [
            {"enabled": True, "format": "MP4", "filename": "show.mp4", "size": "1920x1080",
             "frameRate": "", "bitRateMbps": 6, "profile": "H264High", "hwEncoder": False,
             "audio": True}]},
    }
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports(settings), f)
    preset = os.path.join(folder, "show.brvp")
    with open(preset, "w") as f:
        json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
            "active": "in-big", "preview": "in-small", "inputs": [
                {"key": "in-big", "number": 1, "title": "Big", "type": "Video", "loop": True,
                 "state": "Running", "source": {"path": os.path.join(folder, "big.mp4")},
                 "layers": [{"input": "in-small", "enabled": True,
                             "position": {"zoom": 0.5, "panX": 0.5, "panY": 0.5}},
                            {"input": "in-slot", "enabled": True,
                             "position": {"zoom": 0.5, "panX": -0.5, "panY": -0.5}}]},
                {"key": "in-small", "number": 2, "title": "Small", "type": "Video", "loop": True,
                 "state": "Running", "source": {"path": os.path.join(folder, "small.mp4")}},
                {"key": "in-slot", "number": 3, "title": "Slot", "type": "TestSignal",
                 "hasAudio": True, "source": {"params": {"pattern": "AV Sync"}}}]}}, f)
    script = os.path.join(folder, "show.js")
    with open(script, "w") as f:
        f.write(SCRIPT)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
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


def record(binary, folder):
    """One run: whether it went well, the big clip's and the slots' numbers
    of each recorded frame, and the slots its decoder was late for."""
    result, rec = run_app(binary, folder)
    if not check("script result", result is not None, result):
        return False, [], [], 0
    good = check("recording started", "rror" not in result.get("record", ""), result.get("record"))
    # Largest render gap, frames drawn, flywheel frames, presented.
    print("info drawn over %d s (largest gap ms, frames, flywheel, presented): %s"
          % (SECONDS, result.get("gaps")))
    files = glob.glob(os.path.join(rec, "show*.mp4"))
    if not check("recording file", len(files) == 1, files):
        return False, [], [], 0
    clip = frame_numbers(files[0], 2, SECONDS)
    slots = slot_numbers(files[0], 2, SECONDS)
    # A machine that cannot keep up records fewer frames; those recorded are
    # judged.
    good &= check("frames read from the strip", len(clip) > 0,
                  "%d of %d" % (len(clip), SECONDS * FPS))
    good &= check("each frame's slot read", len(slots) == len(clip), (len(slots), len(clip)))
    return good, clip, slots, int(result.get("late", 0))


def main():
    binary = program_argument()
    cores = len(os.sched_getaffinity(0))
    if cores < 4:
        print("skipped: %d processors; the show needs four to draw enough of its frames in time"
              % cores)
        return 77
    for tool in ("xvfb-run", "ffmpeg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    sanitized = built_with_address_sanitizer(binary)
    judged = repeats = late = 0
    with tempfile.TemporaryDirectory() as folder:
        makers = [make_clip(os.path.join(folder, "big.mp4"), "1920x1080", "testsrc2"),
                  make_clip(os.path.join(folder, "small.mp4"), "1280x720", "testsrc")]
        if not check("clips made", all(m.wait(timeout=180) == 0 for m in makers), folder):
            return 1
        for attempt in range(5):
            good, clip, slots, l = record(binary, folder)
            if not good:
                return 1
            j, r = judge(clip, slots)
            print("info recording %d: %d of %d frames drawn for their own slots, %d of them "
                  "repeating the clip picture before; the decoder was late for %d slots"
                  % (attempt + 1, j, len(clip), r, l))
            judged, repeats, late = judged + j, repeats + r, late + l
            if judged >= JUDGED:
                break
            if j == 0 and sanitized:
                # There the engine draws about a third of the frames in
                # time (the ordinary build nearly all on the same machine),
                # never three slots in a row: no frame can be judged.
                drawn = 1 + sum(a != b for a, b in zip(slots, slots[1:]))
                print("skipped: under AddressSanitizer the engine drew %d of %d frames in time, "
                      "never three slots in a row, so none could be judged" % (drawn, len(slots)))
                return 77
    if judged < JUDGED:
        print("FAIL the show was never judged: the engine drew only %d frames for their own slots "
              "(of %d wanted) in its recordings" % (judged, JUDGED))
        return 1
    # Repeats the decoder's late pictures explain are the machine's; the
    # others are the engine's.
    engine = max(0, repeats - late)
    print("info %d of %d judged frames repeat the picture before (%.1f %%), %d slots the "
          "decoder was late for" % (repeats, judged, 100.0 * repeats / judged, late))
    good = check("frames drawn for their own slots repeating the clip picture before that "
                 "the decoder had made in time, at most %d %%" % (MAX_REPEATS * 100),
                 engine <= MAX_REPEATS * judged,
                 "%d of %d (%.1f %%)" % (engine, judged, 100.0 * engine / judged))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
