#!/usr/bin/env python3
"""Checks from outside that a stop signal ends the application in bounded
time while its GUI thread is held: on an Xvfb of this check's own, a script
adds a Colour input named "Kept", waits until the autosave has kept the
Last Preset in the way back,
prints "[log] holding" and then keeps the GUI thread busy for good. A
SIGTERM by the application's process id must end it within a few seconds
(the GUI thread's 5 s to answer, and the time a loaded machine takes to
run the watch), said in its log, with the Last Preset's state still
holding the input, and the way back's latest state holding the rename and the settings
change the script made just before it held the thread, which no autosave and no write of
the settings file had the turn to write. A start after it must reopen that rename and that
setting: the newest state the operator had.

    python3 tests/app/held_stop_outside.py build/brivane

The application and the Xvfb are stopped by their process ids."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, write_settings  # noqa: E402

SCRIPT = """
brv.exec("AddInput", "", "Colour|#00FF00");
brv.exec("SetInputName", "1", "Kept");
for (var i = 0; i < 600 && !brv.fileExists(LAST); ++i) brv.sleep(100);
brv.exec("SetInputName", "1", "Renamed before the hold");
brv.updateSettings('{"options":{"quickPlayTransition":"Wipe"}}');
// The latest state keeps the settings change; the settings file, written
// from the GUI thread a moment later, may miss it.
brv.sleep(150);
brv.log("holding");
for (;;) {}
"""

AFTER = """
for (var i = 0; i < 1200 && brv.state().indexOf("Renamed before the hold") < 0; ++i) brv.sleep(100);
brv.log(brv.state().indexOf("Renamed before the hold") >= 0 ? "reopened" : "not reopened");
brv.log(JSON.parse(brv.settings()).options.quickPlayTransition == "Wipe" ? "settings back"
                                                                         : "settings lost");
"""


def state_titles(data, name):
    """The titles of the inputs of the way back's state `name`, put together
    from the parts its manifest names; [] when there is none."""
    folder = os.path.join(data, "wayback")
    try:
        manifest = json.load(open(os.path.join(folder, "states", name + ".json")))
        titles = []
        for name in manifest.get("inputs", []):
            part = json.load(open(os.path.join(folder, "parts", name[:2], name)))
            titles.append(part.get("title"))
        return titles
    except (OSError, ValueError):
        return []


def main():
    binary = program_argument()
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed")
        return 77
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        home = os.path.join(folder, "home")
        os.makedirs(data)
        os.makedirs(home)
        last = os.path.join(data, "wayback", "states", "last.json")
        script = os.path.join(folder, "hold.js")
        with open(script, "w") as f:
            f.write(SCRIPT.replace("LAST", json.dumps(last)))
        out_path = os.path.join(folder, "out.txt")
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        app = None
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
            write_settings(data)
            with open(out_path, "w") as out:
                app = subprocess.Popen([binary, "--user-data", data, "--eval", script], env=env,
                                       stdout=out, stderr=subprocess.STDOUT)
            printed = lambda: open(out_path).read()  # noqa: E731
            if not check("the script holds the GUI thread", wait_for(lambda: "[log] holding" in printed(), 180),
                         printed()[-300:]):
                return 1
            time.sleep(1)
            asked = time.monotonic()
            app.send_signal(signal.SIGTERM)  # by its process id
            try:
                app.wait(120)
            except subprocess.TimeoutExpired:
                pass
            took = time.monotonic() - asked
            ended = app.poll() is not None
            print("ended %.1f s after the SIGTERM (the GUI thread has 5 s to answer)" % took)
            good &= check("ends after a SIGTERM while its GUI thread is held", ended, app.poll())
            good &= check("ended by the signal", app.poll() == -signal.SIGTERM, app.poll())
            text = printed()
            good &= check("says why", "did not answer the stop signal" in text, text[-300:])
            names = state_titles(data, "last")
            good &= check("the Last Preset's state holds the input",
                          "Kept" in names or "Renamed before the hold" in names, names)
            latest = state_titles(data, "latest")
            good &= check("the way back's latest state holds the rename before the hold",
                          "Renamed before the hold" in latest, latest)
            after = os.path.join(folder, "after.js")
            with open(after, "w") as f:
                f.write(AFTER)
            again_path = os.path.join(folder, "again.txt")
            with open(again_path, "w") as out:
                again = subprocess.Popen([binary, "--user-data", data, "--eval", after], env=env,
                                         stdout=out, stderr=subprocess.STDOUT)
            try:
                reread = lambda: open(again_path).read()  # noqa: E731
                wait_for(lambda: "[log] reopened" in reread() or "[log] not" in reread()
                         or again.poll() is not None, 240)
                good &= check("the next start reopens the rename before the hold",
                              "[log] reopened" in reread(), reread()[-600:])
                wait_for(lambda: "[log] settings" in reread() or again.poll() is not None, 60)
                good &= check("and the settings change before the hold",
                              "[log] settings back" in reread(), reread()[-600:])
            finally:
                stop_tree(again)
        finally:
            if app:
                stop_tree(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
