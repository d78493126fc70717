#!/usr/bin/env python3
"""DeckLink devices in the running application, on the stand-in driver
(build/standin/decklink through BRV_DECKLINK_DRIVER; cards from
BRV_DECKLINK_FAKE):

1. Card 1 delivers 75 % colour bars with RP188 timecode; the preset's DeckLink
   input of it is on program: outputPixels at 0.07,0.3 reads about 191 grey,
   and /sdi/input/<key> over HTTP shows the timecode moving on within 1 s.
2. External 1 renders to card 2 ("decklink:<id>"); StartExternal: the card's
   recorder writes PNGs of the program colour and a log whose timecodes
   follow the card's frame slots. A device "decklink:nope" is refused.
3. Card 2 is cabled to card 3's input: DeckLinkCaption Hello reaches that
   input's captions in /sdi/input/<key3>. Over TCP, DeckLinkCameraControl
   "1 Focus +=0.05" with its "+" sent as is (the line decodes it as a
   blank) is refused as not a number and never reaches the camera;
   "1 Iris 0.5" and "1 Focus %2B=0.05" do, as an assignment and an offset.
4. SetGenlockInput on card 4's 25.5 fps input: /api/brivane names it and says
   locked; removing the input returns to the internal clock, unlocked. The
   render rates are printed (a loaded test run may not keep up with them).

Usage: decklink_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
from outside_kit import Tcp, api_json, check, free_port, own_ports, program_argument, wait_for  # noqa: E402

PNG_PIXEL = os.path.join(HERE, "..", "..", "..", "tools", "png_pixel.py")

SCRIPT = r"""
var r = {};
function near(p, want, tol) {
  var v = p.split(",").map(Number);
  return v.length >= 3 && Math.abs(v[0] - want) <= tol && Math.abs(v[1] - want) <= tol && Math.abs(v[2] - want) <= tol;
}
function waitFile(path, ms) { var end = Date.now() + ms; while (!brv.fileExists(path) && Date.now() < end) brv.sleep(200); }
var end = Date.now() + 90000;
do { brv.sleep(200); r.pixels = brv.outputPixels("0.07,0.3"); } while (!near(r.pixels, 191, 6) && Date.now() < end);
r.near = near(r.pixels, 191, 6);
brv.log("phase1");
waitFile(%(DONE1)s, 60000);
r.start = brv.exec("StartExternal");
// The recorder logs every frame the card shows: wait for a few dozen.
end = Date.now() + 90000;
while (brv.readFile(%(LOG)s).split("\n").length < 40 && Date.now() < end) brv.sleep(250);
end = Date.now() + 60000;
do {
  r.caption = brv.exec("DeckLinkCaption", "", "Hello");
  brv.sleep(500);
  r.returned = brv.route("sdi", "/sdi/input/dl3");
} while (r.returned.indexOf("Hello") < 0 && Date.now() < end);
r.state = brv.route("sdi", "/sdi/state");
// Camera control over TCP while card 2 plays into card 3's input.
brv.log("phaseCamera");
waitFile(%(DONECAM)s, 120000);
brv.sleep(1000);
r.stop = brv.exec("StopExternal");
r.genlock = brv.exec("SetGenlockInput", "dl4");
brv.log("phase2");
waitFile(%(DONE2)s, 120000);
r.fpsLocked = brv.fps();
r.remove = brv.exec("RemoveInput", "dl4");
brv.log("phase3");
waitFile(%(DONE3)s, 120000);
r.fpsAfter = brv.fps();
JSON.stringify(r);
"""

BAD_DEVICE = r"""
var r = {};
r.start = brv.exec("StartExternal");
JSON.stringify(r);
"""


def deck_input(key, number, device, title):
    return {"key": key, "number": number, "title": title, "type": "DeckLink",
            "source": {"deviceId": device, "deviceLabel": device.split(":", 1)[1].split("#")[0]}}


def write_preset(path):
    inputs = [deck_input("dl1", 1, "name:DeckLink Bars#1", "Bars"),
              deck_input("dl3", 2, "name:DeckLink Return#1", "Return"),
              deck_input("dl4", 3, "name:DeckLink Fast#1", "Fast")]
    inputs[2]["source"]["resolution"] = "360p25.5"
    with open(path, "w") as f:
        json.dump({"format": "Brivane-preset", "version": "1.0.30",
                   "state": {"active": "dl1", "preview": "dl3", "inputs": inputs}}, f)


def write_cards(path, dump):
    # Small pictures at 25 fps: the check runs on a loaded machine.
    small = [{"code": "sp25", "name": "360p25", "width": 640, "height": 360, "duration": 1000, "scale": 25000}]
    fast = [{"code": "sp2x", "name": "360p25.5", "width": 640, "height": 360, "duration": 1000, "scale": 25500}]
    cards = {"version": "12.4", "devices": [
        {"name": "DeckLink Bars", "signal": {"timed": True, "rp188": True}, "maxAudio": 8, "modes": small},
        {"name": "DeckLink Out", "capture": False, "play": True, "dump": {"dir": dump, "every": 10}, "cable": 2,
         "modes": small},
        {"name": "DeckLink Return", "modes": small},
        {"name": "DeckLink Fast", "signal": {"timed": True, "rp188": False}, "modes": fast},
    ]}
    with open(path, "w") as f:
        json.dump(cards, f)


def run_app(binary, folder, script_text, env, settings, preset, during=None):
    data = os.path.join(folder, "data")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports(settings), f)
    script = os.path.join(folder, "check.js")
    with open(script, "w") as f:
        f.write(script_text)
    out_path = os.path.join(folder, "app.out")
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data, preset,
           "--eval", script, "--eval-wait", "500", "--snapshot", os.path.join(folder, "s.png"),
           "--quit-after-snapshot"]
    with open(out_path, "w") as out:
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        try:
            if during:
                during(lambda text: text in open(out_path).read())
            app.wait(timeout=560)
        finally:
            if app.poll() is None:
                app.terminate()  # by its process id
                app.wait(10)
    for line in open(out_path).read().splitlines():
        if line.startswith("[eval] "):
            return json.loads(line[len("[eval] "):])
    raise SystemExit("no result from the script:\n" + open(out_path).read()[-3000:])


def http_json(port, path):
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=20) as reply:
        return json.loads(reply.read().decode())


def frames_of(timecode, field, rate=25):
    h, m, s, f = (int(x) for x in timecode.split(":"))
    return ((h * 60 + m) * 60 + s) * rate + f


def main():
    binary = program_argument()
    build = os.path.dirname(binary)
    driver = os.path.join(build, "standin", "decklink", "libbrv_decklink_driver.so")
    good = True
    with tempfile.TemporaryDirectory() as T:
        dump = os.path.join(T, "dump")
        os.makedirs(dump)
        cards = os.path.join(T, "cards.json")
        write_cards(cards, dump)
        preset = os.path.join(T, "decklink.brvp")
        write_preset(preset)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_DECKLINK_DRIVER=driver, BRV_DECKLINK_FAKE=cards)
        web, tcp = free_port(), free_port()
        settings = {"web": {"tcpPort": tcp, "port": web},
                    "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
                    "external": {"outputs": [{"renderer": True, "device": "decklink:name:DeckLink Out#1"}]},
                    # Scheduled playout, so the recorder logs the card's frame slots.
                    "ext": {"decklink": {"latency": "Low"}}}
        done = [os.path.join(T, "done%d" % i) for i in (1, 2, 3)]
        done_camera = os.path.join(T, "doneCamera")
        seen = {}

        def during(logged):
            if wait_for(lambda: logged("[log] phase1"), 150):
                try:
                    seen["first"] = http_json(web, "/sdi/input/dl1")
                    time.sleep(1.0)
                    seen["second"] = http_json(web, "/sdi/input/dl1")
                except OSError as e:
                    seen["httpError"] = str(e)
            open(done[0], "w").close()
            if wait_for(lambda: logged("[log] phaseCamera"), 300):
                try:
                    api = Tcp(tcp)
                    seen["plus"] = api.ask("FUNCTION DeckLinkCameraControl Value=1 Focus +=0.05")
                    seen["iris"] = api.ask("FUNCTION DeckLinkCameraControl Value=1 Iris 0.5")
                    seen["offset"] = api.ask("FUNCTION DeckLinkCameraControl Value=1 Focus %2B=0.05")

                    def returned():
                        seen["commands"] = [e.get("text", "") for e in
                                            http_json(web, "/sdi/input/dl3").get("cameraControl", [])]
                        return any("Focus +=" in t for t in seen["commands"])
                    wait_for(returned, 60, step=0.5)
                except (OSError, SystemExit) as e:
                    seen["tcpError"] = str(e)
            open(done_camera, "w").close()

            def genlock_until(want):
                # Polls until the state asked for (or the deadline); keeps the last answer.
                def ask():
                    seen[want[0]] = api_json(web).get("genlock") or {}
                    return all(seen[want[0]].get(k) == v for k, v in want[1].items())
                wait_for(ask, 90, step=0.5)

            if wait_for(lambda: logged("[log] phase2"), 200):
                genlock_until(("locked", {"input": "dl4", "locked": True}))
            open(done[1], "w").close()
            if wait_for(lambda: logged("[log] phase3"), 150):
                genlock_until(("unlocked", {"input": "", "locked": False}))
            open(done[2], "w").close()

        r = run_app(binary, os.path.join(T, "one"), SCRIPT % {"DONE1": json.dumps(done[0]), "DONE2": json.dumps(done[1]),
                                                              "DONE3": json.dumps(done[2]),
                                                              "DONECAM": json.dumps(done_camera),
                                                              "LOG": json.dumps(os.path.join(dump, "log.jsonl"))},
                    env, settings, preset, during)
        good &= check("bars of card 1 on program (about 191 grey)", r["near"], r["pixels"])
        first, second = seen.get("first", {}), seen.get("second", {})
        good &= check("/sdi/input/dl1 shows RP188 timecode moving on",
                      first.get("timecode", "") != "" and second.get("timecode", "") not in ("", first.get("timecode")),
                      (first.get("timecode"), second.get("timecode"), seen.get("httpError")))
        good &= check("StartExternal to card 2", r["start"] == "", r["start"])
        log_lines = [json.loads(l) for l in open(os.path.join(dump, "log.jsonl"))] if os.path.exists(
            os.path.join(dump, "log.jsonl")) else []
        scheduled = [l for l in log_lines if l["slot"] >= 0 and l["timecode"]]
        steps = [(b["slot"] - a["slot"], frames_of(b["timecode"], b["field"]) - frames_of(a["timecode"], a["field"]))
                 for a, b in zip(scheduled, scheduled[1:])]
        following = sum(1 for ds, dt in steps if ds == dt)
        if not log_lines:
            print("dump folder:", os.listdir(dump))
        good &= check("the recorder's timecodes follow the card's slots",
                      len(steps) >= 20 and following >= 0.9 * len(steps), "%d of %d" % (following, len(steps)))
        pngs = [l["png"] for l in log_lines if l["png"] and l["frame"] >= 2]  # after the black preroll
        pixel = subprocess.run([sys.executable, PNG_PIXEL, pngs[-1], "45,108"], capture_output=True,
                               text=True).stdout.strip() if pngs else ""
        values = [int(v) for v in pixel.split(",")] if pixel else []
        good &= check("the recorded PNG carries the program's bars", len(values) == 3 and all(
            abs(v - 191) <= 8 for v in values), (pixel, len(pngs)))
        good &= check("DeckLinkCaption Hello reaches card 3's input", "Hello" in r.get("returned", ""),
                      (r.get("caption"), r.get("returned", "")[:300]))
        commands = seen.get("commands", [])
        good &= check("a TCP line's \"+=0.05\" is refused as not a number",
                      seen.get("plus") == "FUNCTION ER Value is not a number: =0.05",
                      (seen.get("plus"), seen.get("tcpError")))
        good &= check("1 Iris 0.5 and 1 Focus %2B=0.05 are sent",
                      seen.get("iris") == "FUNCTION OK Completed" and seen.get("offset") == "FUNCTION OK Completed",
                      (seen.get("iris"), seen.get("offset")))
        good &= check("card 3's input reads the iris and the focus offset, and no focus set to a value",
                      any("Aperture (normalised) = 0.5" in t for t in commands) and any("Focus +=" in t for t in commands)
                      and not any("Focus = " in t for t in commands), commands)
        good &= check("SetGenlockInput on the 25.5 fps input", r["genlock"] == "", r["genlock"])
        locked = seen.get("locked") or {}
        good &= check("/api/brivane genlock: dl4, locked", locked.get("input") == "dl4" and locked.get("locked") is True,
                      locked)
        good &= check("RemoveInput of the clock input", r["remove"] == "", r["remove"])
        unlocked = seen.get("unlocked") or {}
        good &= check("/api/brivane genlock: internal, unlocked",
                      unlocked.get("input") == "" and unlocked.get("locked") is False, unlocked)
        # The render rate is printed, not asserted: under a loaded test run the
        # renderer may not keep up with either rate.
        print("info render rate genlocked to 25.5 fps: %.2f; on the internal 25 fps clock: %.2f"
              % (r["fpsLocked"], r["fpsAfter"]))

        bad = dict(settings, web={"tcpPort": free_port(), "port": free_port()},
                   external={"outputs": [{"renderer": True, "device": "decklink:nope"}]})
        r = run_app(binary, os.path.join(T, "two"), BAD_DEVICE, env, bad, preset)
        good &= check("External with decklink:nope is refused", r["start"] == "External: Device not found", r["start"])
    print("decklink outside check:", "PASS" if good else "FAIL")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
