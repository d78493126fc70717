#!/usr/bin/env python3
"""Checks the Render Graph from outside the running application.

The application runs under its own Xvfb at 25 fps with free TCP and HTTP
ports and monitoring_outside.js. After 12 s the HTTP route /rendergraph must
report a 40.0 ms budget, frames, and (with "frames=1") as many frames in
its list; without "frames" there is no list, and bad values of
"frames" or "seconds" change nothing; /api/brivane carries the same object
under "render". Then the script opens the window with RenderGraphShowHide,
stalls the renderer for 200 ms, and the summary must report a late frame
and the window's snapshot must show the red late mark. The Statistics
window must list both inputs and the Output row, whose Renderer Dropped
reads 0 after Reset. The PiP box of Overlay Settings dragged to the
upper-left quarter puts overlay 1 there; input 1's OnTransitionIn trigger
unticked in the Triggers Manager leaves its volume when it is cut to, and
ticked again sets it. The Shortcuts panel's "PreviewInput" tile must put
input 1 on preview.

    python3 tests/ui/monitoring_outside.py build/brivane

The application quits by itself after the script; it is stopped by its
process id otherwise."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
from app_run import free_port  # noqa: E402
from png_pixel import read_png  # noqa: E402
from outside_kit import api_json, own_ports, program_argument  # noqa: E402

GOOD = [True]


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail)[:300])
    GOOD[0] = GOOD[0] and bool(ok)
    return ok


def get(port, path):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=10) as reply:
            return json.loads(reply.read())
    except (OSError, ValueError):
        return None


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory() as top:
        data = os.path.join(top, "data")
        os.makedirs(data)
        http_port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"port": http_port, "tcpPort": free_port()},
                       "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
                       "shortcuts": [{"fn": "PreviewInput", "input": "1", "key": "None"}]}), f)
        preset = os.path.join(top, "red_blue.brvp")
        with open(os.path.join(ROOT, "tests", "outputs", "data", "red_program.brvp")) as f:
            document = json.load(f)
        # Input 1 sets its own volume to 30 when it goes to program.
        document["state"]["inputs"][0]["triggers"] = [
            {"trigger": "OnTransitionIn", "function": "SetVolume", "value": "30"}]
        with open(preset, "w") as out:
            json.dump(document, out)
        config = {"stage2": os.path.join(top, "stage2"), "png": os.path.join(top, "graph.png")}
        with open(os.path.join(HERE, "monitoring_outside.js")) as f:
            script = f.read().replace("__CONFIG__", json.dumps(config))
        script_path = os.path.join(top, "script.js")
        with open(script_path, "w") as f:
            f.write(script)
        args = [binary, "--user-data", data, "--eval", script_path, "--snapshot",
                os.path.join(top, "shot.png"), "--quit-after-snapshot", preset]
        env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data, QT_QPA_PLATFORM="xcb")
        app = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + args, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        out, code = "", -1
        try:
            # 1. The route after 12 s of rendering.
            end = time.time() + 60
            while time.time() < end and get(http_port, "/rendergraph") is None:
                time.sleep(0.5)
            time.sleep(12)
            with_list = get(http_port, "/rendergraph?frames=1") or {}
            frames = with_list.get("frameList", [])
            check("budget 40.0", with_list.get("budgetMs") == 40.0, with_list.get("budgetMs"))
            # How many frames a loaded machine draws is not asserted: only
            # that frames were drawn and listed.
            check("frames drawn", with_list.get("frames", 0) > 0, with_list.get("frames"))
            check("list as long as the count (one frame of slack)",
                  abs(len(frames) - with_list.get("frames", -99)) <= 1, (len(frames), with_list.get("frames")))
            bare = get(http_port, "/rendergraph") or {}
            check("no list without frames", "frameList" not in bare and "frames" in bare, sorted(bare))
            zero = get(http_port, "/rendergraph?frames=0") or {}
            check("no list with frames=0", "frameList" not in zero, sorted(zero))
            for query in ("frames=abc", "frames=-1", "seconds=1e9"):
                odd = get(http_port, "/rendergraph?" + query) or {}
                check("bad query %s answered" % query, odd.get("budgetMs") == 40.0
                      and len(odd.get("frameList", [])) <= 2032, odd.get("frames"))
            api = api_json(http_port)
            check("/api/brivane has render.budgetMs", isinstance(api.get("render"), dict)
                  and api["render"].get("budgetMs") == 40.0, api.get("render"))
            open(config["stage2"], "w").close()
            out, _ = app.communicate(timeout=120)
            code = app.returncode
        finally:
            if app.poll() is None:
                os.kill(app.pid, signal.SIGTERM)
                app.wait(20)
        lines = [l for l in out.splitlines() if l.startswith("[")]
        results = {}
        for line in lines:
            if line.startswith("[log] "):
                name, _, value = line[6:].partition(" ")
                try:
                    results[name] = json.loads(value)
                except ValueError:
                    results[name] = value
        check("script ran", code == 0 and "[eval] done" in lines, [l for l in lines if "[eval]" in l])
        # 2. The window after a stall.
        check("summary reports a late frame", results.get("lateShown") is True, results.get("summary"))
        red = 0
        if results.get("snapshot") is True and os.path.exists(config["png"]):
            width, height, pixel = read_png(config["png"])
            for y in range(height // 2, height):
                for x in range(0, width, 2):
                    r, g, b = pixel(x, y)
                    if r > 200 and g < 80 and b < 100:
                        red += 1
        check("red late mark in the snapshot", red > 0, red)
        check("RenderGraphShowHide closes it again", results.get("closed") is True)
        # 3. Statistics.
        rows = [r.split(" \u00a6 ") for r in str(results.get("statsRows", "")).split("\n")]
        check("Statistics lists the inputs and the Output row",
              [r[0].lstrip("*") for r in rows] == ["1 Red", "2 Blue", "Output"], rows)
        after = [r.split(" \u00a6 ") for r in str(results.get("statsAfterReset", "")).split("\n")]
        out_row = [r for r in after if r and r[0].lstrip("*") == "Output"]
        check("Reset: Output Renderer Dropped 0", out_row and out_row[0][5] == "0", out_row)
        # 4. Overlay Settings: the dragged PiP box puts overlay 1 in the
        # upper-left quarter of the 640x360 program.
        check("PiP box dragged", results.get("pipDragged") in ("brv::PipBox", "QWidget") and bool(results.get("pipBoxRect")), [results.get("pipDragged"), results.get("pipBoxRect")])
        pixels = [[int(v) for v in p.split(",")] for p in str(results.get("overlayPixels", "")).split(";") if p]
        check("overlay blue upper left, program red lower right",
              len(pixels) == 2 and all(abs(a - b) <= 8 for got, want in zip(pixels, [[0, 0, 255], [255, 0, 0]])
                                       for a, b in zip(got, want)), results.get("overlayPixels"))
        # 5. Triggers Manager.
        check("the trigger is listed", "OnTransitionIn" in str(results.get("triggerRows", "")),
              results.get("triggerRows"))
        check("unticked in the manager", results.get("triggerOff") is False, results.get("triggerOff"))
        unticked = results.get("volumeUnticked") or [None, None]
        check("an unticked trigger leaves the volume", unticked[0] is not None and unticked[0] == unticked[1]
              and unticked[1] != 30, unticked)
        check("ticked again it sets 30", results.get("volumeTicked") == 30, results.get("volumeTicked"))
        # 6. Shortcuts panel.
        check("PreviewInput 1 from its tile", results.get("preview") == "in-red", results.get("preview"))
    print("PASS" if GOOD[0] else "FAILED")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
