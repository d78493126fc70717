#!/usr/bin/env python3
"""Checks from outside that the Output monitor's alert banner and the
rundown countdown share its top right corner: both are read, the countdown
below the banner, and the countdown stands still while the banner blinks.

Runs the application twice, on an X server of its own without a window
manager and then with openbox, each with a HOME of its own: a blue Colour
input on program, the "no recording" alert switched on (its banner blinks
over the picture, which stays in sight) and a long segment of a rundown on
air. The harness script saves pictures of the main window in both halves
of the blink; the check reads, in a column under both the banner's right
end and the countdown box, the banner's red, a run of the picture between
them and the box's darkened picture as long as the box is high.

    python3 tests/ui/monitor_overlays_outside.py build/brivane
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import check, free_port, own_ports, own_xvfb, program_argument, stop_tree, wait_for  # noqa: E402
from png_pixel import read_png  # noqa: E402

PICTURE = (64, 128, 192)

SCRIPT = """
brv.exec("AddInput", "", "Colour|#4080C0");
var end = Date.now() + 60000;
while (JSON.parse(brv.state()).inputs.length < 1 && Date.now() < end) brv.sleep(100);
var key = JSON.parse(brv.state()).inputs[0].key;
brv.updateState(JSON.stringify({active: key, preview: key}));
brv.log("import " + brv.exec("RundownImportCSV", "", "%(csv)s"));
brv.log("start " + brv.exec("RundownStart"));
end = Date.now() + 20000;
while (brv.alert() !== "NO RECORDING" && Date.now() < end) brv.sleep(100);
brv.log("alert " + brv.alert());
brv.sleep(600);
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
for (var i = 0; i < 8; ++i) {
  brv.snapshotWindow("Brivane", "%(shots)s/main" + i + ".png");
  brv.sleep(170);
}
"done"
"""


def classify(pixel):
    r, g, b = pixel[:3]
    if r > 150 and g < 70 and b < 70:
        return "red"
    if all(abs(c - p) <= 14 for c, p in zip((r, g, b), PICTURE)):
        return "picture"
    return "box"


def runs(column):
    """The column as (kind, length) runs from the top."""
    out = []
    for kind in column:
        if out and out[-1][0] == kind:
            out[-1][1] += 1
        else:
            out.append([kind, 1])
    return out


def read_column(path, x, top, bottom):
    _, _, pixel = read_png(path, last_row=bottom)
    return [classify(pixel(x, y)) for y in range(top, bottom)]


def one_run(binary, window_manager):
    label = "with openbox" if window_manager else "without a window manager"
    good = True
    xvfb = wm = app = None
    home = tempfile.mkdtemp(prefix="brv-overlays-")
    try:
        xvfb, display = own_xvfb()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home, BRV_AUDIO_BACKEND="null",
                   TZ="UTC")
        env.pop("XDG_DOCUMENTS_DIR", None)
        if window_manager:
            wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = os.path.join(home, "data")
        docs = os.path.join(home, "Documents", "Brivane")
        shots = os.path.join(home, "shots")
        for folder in (data, docs, shots):
            os.makedirs(folder)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": free_port(), "port": free_port()},
                       "alerts": {"noRecording": True}}), f)
        csv = os.path.join(docs, "show.csv")
        with open(csv, "w") as f:
            f.write("Name,Duration\nInterview with a long name,10:00\nClose,1:00\n")
        script = os.path.join(home, "overlays.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"csv": csv, "shots": shots})
        app = subprocess.Popen([binary, "--user-data", data, "--eval", script, "--snapshot",
                                os.path.join(home, "s.png"), "--quit-after-snapshot", "--eval-wait", "300"],
                               env=env, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace")
        try:
            out, _ = app.communicate(timeout=240)
        except subprocess.TimeoutExpired:
            out = ""
            good &= check(label + ": the script ended", False, "")
        logged = {line.split(" ", 2)[1]: line.split(" ", 2)[2] if line.count(" ") >= 2 else ""
                  for line in out.splitlines() if line.startswith("[log] ")}
        good &= check(label + ": the rundown runs and the alert is on",
                      logged.get("alert") == "NO RECORDING" and "import" in logged and "start" in logged,
                      {k: logged.get(k) for k in ("import", "start", "alert")})
        rects = sorted([int(v) for v in r.split(",")] for r in logged.get("views", "").split(";") if r)
        rects = sorted(sorted(rects, key=lambda r: r[2] * r[3])[-2:])
        pictures = [os.path.join(shots, "main%d.png" % i) for i in range(8)]
        pictures = [p for p in pictures if os.path.exists(p)]
        if len(rects) != 2 or not pictures:
            return check(label + ": the monitors and the pictures", False, "%s, %d pictures" %
                         (logged.get("views"), len(pictures)))
        x, y, w, h = rects[1]  # the Output monitor is right of the Preview
        # Under the banner's right end, where the countdown box reaches too.
        column_x = x + (9 * w) // 10 - 24
        f = max(10, h // 14)
        s = max(8, 5 * f // 12)
        box = f + f // 2 + s
        lit = dark = None
        for path in pictures:
            found = runs(read_column(path, column_x, y, y + h // 2))
            kinds = [k for k, _ in found]
            if "red" in kinds:
                lit = lit or (path, found)
            else:
                dark = dark or (path, found)
        good &= check(label + ": pictures in both halves of the blink", lit and dark,
                      "%d pictures" % len(pictures))
        if lit:
            found = lit[1]
            kinds = [k for k, _ in found]
            i = kinds.index("red")
            stacked = (i + 2 < len(found) and found[i + 1][0] == "picture" and found[i + 2][0] == "box"
                       and found[i + 2][1] >= box - 3)
            good &= check(label + ": the countdown below the banner, whole", stacked,
                          "%s; the box is %d rows" % (found[:6], box))
        if lit and dark:
            def box_top(found):
                row = 0
                for kind, length in found:
                    if kind == "box" and length >= box - 3:
                        return row
                    row += length
                return None
            good &= check(label + ": the countdown stands still while the banner blinks",
                          box_top(lit[1]) is not None and box_top(lit[1]) == box_top(dark[1]),
                          "%s / %s" % (box_top(lit[1]), box_top(dark[1])))
        keep = os.environ.get("BRV_KEEP_SNAPSHOTS")
        if keep and lit:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(lit[0], os.path.join(keep, "overlays-%s.png" % ("wm" if window_manager else "bare")))
        return good
    finally:
        if app is not None and app.poll() is None:
            app.kill()  # by its process id
            app.wait(10)
        stop_tree(wm)
        stop_tree(xvfb)
        shutil.rmtree(home, ignore_errors=True)


def main():
    binary = program_argument()
    good = one_run(binary, False)
    if shutil.which("openbox"):
        good &= one_run(binary, True)
    else:
        good &= check("openbox for the run with a window manager", False, "not installed")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
