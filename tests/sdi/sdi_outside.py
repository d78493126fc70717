#!/usr/bin/env python3
"""The SDI data layer from outside the running application, under its own
Xvfb, with a DeckLink input "cam" (no card: the simulated feed stands in
for it):

1. The harness script starts the "sdiFeed" hook on "cam" at 25 fps from
   10:00:00:00; curl reads /sdi/input/cam twice: the timecode advanced by
   as many frames as the input received between the two reads; /api/brivane
   holds an "sdi" object; /sdi/device/nope answers 404 with its message.
2. Over TCP: DeckLinkTimecodeMode FreeRun, DeckLinkTimecodeSet 01:00:00:00,
   a recording of three seconds: ffprobe reads the file's timecode tag as
   01:00:0x:xx (MP4 keeps it on the video and timecode tracks).
3. The main window pictured while the feed runs shows the red CAM REC
   badge on the fed input's tile, and no longer once the feed stopped.

    tests/sdi/sdi_outside.py build/brivane

Every wait polls for the state it checks; the application is stopped by
its process id."""
import glob
import json
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "ui"))
from outside_kit import Tcp, api_json, check, free_port, own_ports, program_argument, wait_for  # noqa: E402
from png_pixel import read_png  # noqa: E402
from app_run import _command  # noqa: E402

PRESET = {"format": "Brivane-preset", "version": "1.0.30", "state": {
    "active": "cam", "preview": "blue",
    "inputs": [{"key": "cam", "number": 1, "title": "Cam", "type": "DeckLink", "source": {}},
               {"key": "blue", "number": 2, "title": "Blue", "type": "Colour",
                "source": {"colour": "#0000FF"}}]}}


def curl(port, path):
    run = subprocess.run(["curl", "-s", "-w", "\n%{http_code}", "http://127.0.0.1:%d%s" % (port, path)],
                         capture_output=True, text=True, timeout=60)
    body, _, code = run.stdout.rpartition("\n")
    return int(code or 0), body


def frames_of(text):
    m = re.match(r"(\d\d):(\d\d):(\d\d)[:;](\d\d)$", text or "")
    if not m:
        return None
    h, mi, s, f = map(int, m.groups())
    return ((h * 60 + mi) * 60 + s) * 25 + f


def red_badge_pixels(path):
    """Pixels of the CAM REC badge's red (#E0141E) in a picture."""
    width, height, pixel = read_png(path)
    count = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b = pixel(x, y)[:3]
            if abs(r - 0xE0) <= 8 and abs(g - 0x14) <= 8 and abs(b - 0x1E) <= 8:
                count += 1
    return count


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as data:
        http, tcp = free_port(), free_port()
        rec = os.path.join(data, "rec")
        settings = {"web": {"enabled": True, "port": http, "tcpEnabled": True, "tcpPort": tcp},
                    "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
                    "recording": {"folder": rec, "recorders": [
                        {"enabled": True, "frameRate": "", "hwEncoder": False, "size": "640x360",
                         "filename": "sdi.mp4"}]}}
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        preset = os.path.join(data, "sdi.brvp")
        with open(preset, "w") as f:
            json.dump(PRESET, f)
        script = os.path.join(data, "sdi.js")
        with open(os.path.join(HERE, "sdi_outside.js")) as f:
            source = f.read().replace("%DIR%", data)
        with open(script, "w") as f:
            f.write(source)
        command, env = _command(binary, data, script, os.path.join(data, "end.png"), None)
        app = subprocess.Popen(command + [preset], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        lines = []

        def reader():
            for line in app.stdout:
                lines.append(line.rstrip("\n"))

        threading.Thread(target=reader, daemon=True).start()
        try:
            if not wait_for(lambda: any(l.startswith("[log] feed ") for l in lines), 120):
                print("\n".join(lines))
                raise SystemExit("the script did not start")
            good &= check("sdiFeed answers feeding", "[log] feed feeding" in lines, lines[:3])
            for answer in ("bad json bad json", "no key no key", "bad timecode bad timecode",
                           "bad fps bad fps"):
                good &= check("sdiFeed refusal: " + answer, wait_for(lambda: "[log] " + answer in lines, 60))
            # 1. The timecode runs with the clock: between two answers it
            # advances, and never by more frames than the time between the
            # first request and the second answer holds (a busy machine
            # captures fewer frames, each with the clock's timecode).
            wait_for(lambda: curl(http, "/sdi/input/cam")[0] == 200 and
                     api_json(http, "/sdi/input/cam", get=lambda p: curl(http, p)).get("frames", 0) > 2, 120)
            asked = time.monotonic()
            code, first = curl(http, "/sdi/input/cam")
            a = json.loads(first)
            time.sleep(1)
            answers = []

            def later_frame():
                answers.append(json.loads(curl(http, "/sdi/input/cam")[1]))
                return answers[-1].get("frames", 0) > a.get("frames", 0)

            wait_for(later_frame, 60)
            window = time.monotonic() - asked
            b = answers[-1]
            ta, tb = frames_of(a.get("timecode")), frames_of(b.get("timecode"))
            good &= check("/sdi/input/cam answers 200 with a timecode", code == 200 and ta is not None,
                          a.get("timecode"))
            if ta is not None and tb is not None:
                print("info: the timecode advanced %d frames in %.2f s, %d frames captured" %
                      (tb - ta, window, b["frames"] - a["frames"]))
                good &= check("the timecode advanced with the clock and no faster",
                              0 < tb - ta <= math.ceil(window * 25) + 1, (tb - ta, window))
            doc = api_json(http, get=lambda p: curl(http, p))
            good &= check("/api/brivane has an sdi object", isinstance(doc.get("sdi"), dict),
                          sorted(doc)[:20])
            code, body = curl(http, "/sdi/device/nope")
            good &= check("/sdi/device/nope answers 404", code == 404 and json.loads(body) ==
                          {"error": "DeckLink device not found: nope"}, (code, body))
            code, body = curl(http, "/sdi/input/")
            good &= check("/sdi/input/ answers the empty key's state",
                          code == 200 and json.loads(body).get("capturing") is False, (code, body))

            # 2. A recording carries the house timecode.
            api = Tcp(tcp)
            for command in ("FUNCTION DeckLinkTimecodeMode Value=FreeRun",
                            "FUNCTION DeckLinkTimecodeSet Value=01:00:00:00",
                            "FUNCTION StartRecording"):
                good &= check(command, api.ask(command) == "FUNCTION OK Completed")
            state = api_json(http, "/sdi/state", get=lambda p: curl(http, p))
            print("info: house timecode %s in %s" % (state.get("timecode"), state["settings"]["tcMode"]))
            time.sleep(3)
            good &= check("StopRecording", api.ask("FUNCTION StopRecording") == "FUNCTION OK Completed")
            files = []

            def finished():
                # The MP4 is rewritten with its index first after the stop,
                # through a temporary ".rewrite" file beside it: wait for that
                # to end.
                names = glob.glob(os.path.join(rec, "*"))
                files[:] = [] if any(n.endswith(".rewrite") for n in names) else names
                return bool(files)
            wait_for(finished, 120)
            tag = ""
            if files:
                def read_tag():
                    nonlocal tag
                    tag = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                          "format_tags=timecode:stream_tags=timecode",
                                          "-of", "csv=p=0", files[0]], capture_output=True, text=True,
                                         timeout=60).stdout
                    tag = next((t.strip() for t in tag.splitlines() if t.strip()), "")
                    return bool(tag)
                wait_for(read_tag, 60, step=1)
            good &= check("the recording's timecode tag reads 01:00:0x:xx",
                          re.match(r"01:00:0\d[:;]\d\d$", tag) is not None, (files, tag))
            with open(os.path.join(data, "done"), "w") as f:
                f.write("done")

            # 3. The tile's badge while fed, and gone once the feed stopped.
            good &= check("main window pictured while fed",
                          wait_for(lambda: "[log] fed true" in lines, 120), "")
            good &= check("main window pictured after the feed stopped",
                          wait_for(lambda: "[log] unfed true" in lines, 120), "")
            fed, unfed = os.path.join(data, "fed.png"), os.path.join(data, "unfed.png")
            if os.path.exists(fed) and os.path.exists(unfed):
                before, after = red_badge_pixels(fed), red_badge_pixels(unfed)
                good &= check("the fed tile shows the red CAM REC badge, then none",
                              before > 20 and after < before / 4, (before, after))
            wait_for(lambda: app.poll() is not None, 120)
        finally:
            if app.poll() is None:
                os.kill(app.pid, signal.SIGTERM)
                try:
                    app.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    os.kill(app.pid, signal.SIGKILL)
        for line in lines:
            if line.startswith("[log]"):
                print(line)
    print("sdi outside: %s" % ("ok" if good else "FAILED"))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
