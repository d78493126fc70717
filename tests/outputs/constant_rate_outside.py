#!/usr/bin/env python3
"""Checks from outside that outputs keep a constant frame rate while the
compositor draws far below it.

The application starts under Xvfb at 30 fps with data/red_program.brvp and
LAN HLS as stream 1; data/constant_rate.js stalls a drawn frame by
100 ms every 100 ms, records the program to MP4 for 20 s and streams LAN HLS meanwhile.
The 20 s count from the moment both sessions have encoded their first
picture (a loaded machine can take seconds to get there). The MP4 must hold
30 pictures a second of the time it ran (at least 600 - 3 for 20 s), every
timestamp on the 1/30 s grid with no gap, and keyframes at 0, 2, 4... s; the HLS playlist's
segments must last 2 s +- one frame. The only gaps allowed are slots an
encoder reported dropped (it came too late for them on a machine too busy to
encode in real time); each moves what it held by at most its length.

    python3 tests/outputs/constant_rate_outside.py build/brivane

The application is stopped by its process id."""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import own_ports, program_argument, stop_group  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
FPS = 30


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def packets(path, stream="v:0"):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                          "packet=pts_time,flags", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.split("\n"):
        fields = line.strip().split(",")
        try:
            rows.append((float(fields[0]), "K" in fields[1]))
        except (ValueError, IndexError):
            pass
    return sorted(rows)


def run_app(binary, folder, preset):
    data = os.path.join(folder, "data")
    os.makedirs(data)
    rec = os.path.join(folder, "rec")
    settings = {
        "display": {"outputSize": "1280x720", "frameRate": "NTSC 30p"},
        "recording": {"folder": rec, "recorders": [
            {"enabled": True, "frameRate": "", "hwEncoder": False, "size": "1280x720",
             "filename": "constant.mp4"}]},
    }
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports(settings), f)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
           "--eval", os.path.join(DATA, "constant_rate.js"), preset]
    app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    result = None
    finished = []
    try:
        deadline = time.time() + 150
        for line in app.stdout:
            if " finished: " in line:
                print("info " + line.strip())
                finished.append(line)
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
                break
            if time.time() > deadline:
                break
    finally:
        # xvfb-run and the application it started, by their process group.
        stop_group(app)  # the session this test started, by its id
    return result, rec, os.path.join(runtime, "brivane-livelan"), finished


def dropped(finished, what):
    """The slots the session `what` ("Recording", "Stream 1") reported it left
    out because its encoder was too late for them (a machine too busy to
    encode in real time), 0 when it said nothing."""
    for line in finished:
        if what + " " in line.split(" finished: ")[0] + " ":
            found = re.search(r"(\d+) dropped", line)
            return int(found.group(1)) if found else 0
    return 0


def main():
    binary = program_argument()
    for tool in ("xvfb-run", "ffprobe"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as folder:
        preset = os.path.join(folder, "lan_program.brvp")
        doc = json.load(open(os.path.join(DATA, "red_program.brvp")))
        doc["state"]["streamingDestinations"] = [{"destination": "LiveLAN", "hwEncoder": False}]
        with open(preset, "w") as f:
            json.dump(doc, f)
        result, rec, lan, finished = run_app(binary, folder, preset)
        if not check("script result", result is not None, result):
            return 1
        for key in ("record", "stream", "stopRecord", "stopStream"):
            good &= check(key, "rror" not in str(result.get(key)), result.get(key))
        # Largest render gap, frames drawn, flywheel frames, presented.
        drawn = result.get("renderGaps", "")
        print("info drawn while slowed (largest gap ms, frames, flywheel, presented): " + drawn)

        files = glob.glob(os.path.join(rec, "constant - *.mp4"))
        if not check("recording file", len(files) == 1, files):
            return 1
        rows = packets(files[0])
        times = [t - rows[0][0] for t, _ in rows] if rows else []
        shortest, longest = result["shortest"], result["longest"]
        print("info the sessions encoded their first pictures %.2f s after StartRecording (%s of 2)"
              % (result.get("encoderWait", -1), result.get("sessionsEncoding")))
        # A slot the encoder came too late for (a machine too busy to encode
        # in real time, not the slow drawing this check makes) is left out
        # and reported as dropped: the pictures around it keep their times.
        # Those are the only gaps allowed.
        late = dropped(finished, "Recording")
        late_stream = dropped(finished, "Stream 1")
        print("info slots the encoders were too late for: recording %d, stream %d" % (late, late_stream))
        # The script counts its 20 s from the moment both sessions had
        # encoded a picture, and the file starts with that picture: from
        # then on every output period holds one, up to the stop.
        low = round(shortest * FPS) - 3 - late
        high = round(longest * FPS) + 2
        good &= check("pictures for %.2f to %.2f s at 30 fps" % (shortest, longest),
                      low <= len(rows) <= high, "%d in [%d, %d]" % (len(rows), low, high))
        slots = [round(t * FPS) for t in times]
        off_grid = [t for t, slot in zip(times, slots) if abs(t - slot / FPS) > 0.002]
        good &= check("every timestamp on the 1/30 s grid", rows and not off_grid, off_grid[:5])
        missing = (slots[-1] + 1 - len(set(slots))) if slots else 0
        good &= check("no slot missing but those reported dropped (%d)" % late,
                      slots == sorted(set(slots)) and missing <= late, "%d missing" % missing)
        keys = [slot for slot, (_, key) in zip(slots, rows) if key]
        # One keyframe every 2 s of the file, however long a loaded machine
        # made it; a keyframe whose slot was dropped goes to the next slot
        # encoded.
        want = list(range(0, slots[-1] + 1, 2 * FPS)) if slots else []
        placed = len(keys) == len(want) and all(0 <= k - w <= late for k, w in zip(keys, want))
        good &= check("keyframes at 0, 2, 4... s", placed and len(keys) >= 3, [k / FPS for k in keys])

        playlist = os.path.join(lan, "index.m3u8")
        if check("LAN HLS playlist", os.path.exists(playlist), playlist):
            lines = open(playlist).read().split("\n")
            durations = [float(l.split(":")[1].rstrip(",")) for l in lines if l.startswith("#EXTINF:")]
            # The last segment ends with the stop.
            whole = durations[:-1]
            slack = (1 + late_stream) / FPS + 1e-3
            good &= check("HLS segments 2 s +- one frame", len(whole) >= 3 and
                          all(abs(d - 2.0) <= slack for d in whole), durations)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
