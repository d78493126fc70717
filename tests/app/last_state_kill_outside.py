#!/usr/bin/env python3
"""Checks from outside that a kill -9 loses nothing the way back kept: on an
Xvfb of this check's own, a script adds a Colour input, names it and waits
until the timed autosave has kept the Last Preset in the way back
(wayback/states/last.json), which writes no last.brvp; then it renames the
input once more, which the operator's latest state (wayback/states/
latest.json) keeps at once. The application is then killed with SIGKILL by
its process id and started again on the same data folder: crash recovery
must reopen the newest of them, the input with its newer name, and say so
in its log, and a SIGTERM, which ends it through its normal shutdown, must
leave a whole last.brvp that holds it.

    python3 tests/app/last_state_kill_outside.py build/brivane

Every listener gets a free port of its own; the applications and the Xvfb
are stopped by their process ids."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, write_settings  # noqa: E402

NAME = "Kept by the autosave"
NEWER = "Renamed after the autosave"

FIRST = """
brv.exec("AddInput", "", "Colour|#00FF00");
brv.exec("SetInputName", "1", NAME);
for (var i = 0; i < 1200 && !brv.fileExists(STATE); ++i) brv.sleep(100);
brv.log(brv.fileExists(STATE) ? "kept" : "never kept");
brv.exec("SetInputName", "1", NEWER);
brv.log("renamed");
"""

SECOND = """
for (var i = 0; i < 1200 && brv.state().indexOf(NEWER) < 0; ++i) brv.sleep(100);
brv.log(brv.state().indexOf(NEWER) >= 0 ? "reopened" : "not reopened");
"""


def script(folder, name, text, state):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text.replace("NEWER", json.dumps(NEWER)).replace("NAME", json.dumps(NAME))
                .replace("STATE", json.dumps(state)))
    return path


def state_titles(data, name):
    """The titles of the inputs of the way back's state `name`, put together
    from the parts its manifest names; [] when there is none."""
    folder = os.path.join(data, "wayback")
    try:
        manifest = json.load(open(os.path.join(folder, "states", name + ".json")))
        return [json.load(open(os.path.join(folder, "parts", part[:2], part))).get("title")
                for part in manifest.get("inputs", [])]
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
        last = os.path.join(data, "last.brvp")
        state = os.path.join(data, "wayback", "states", "last.json")
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        apps = []
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
            write_settings(data)

            def start(name, text):
                out_path = os.path.join(folder, name + ".txt")
                with open(out_path, "w") as out:
                    apps.append(subprocess.Popen(
                        [binary, "--user-data", data, "--eval", script(folder, name + ".js", text, state)],
                        env=env, stdout=out, stderr=subprocess.STDOUT))
                return apps[-1], lambda: open(out_path).read()

            first, printed = start("first", FIRST)
            if not check("the autosave kept the Last Preset in the way back",
                         wait_for(lambda: "[log] kept" in printed() or "[log] never" in printed(), 240)
                         and "[log] kept" in printed(), printed()[-300:]):
                return 1
            good &= check("the timed autosave wrote no last.brvp", not os.path.exists(last))
            good &= check("the operator's latest state holds the rename after the autosave",
                          wait_for(lambda: NEWER in state_titles(data, "latest"), 120),
                          state_titles(data, "latest"))
            first.send_signal(signal.SIGKILL)  # by its process id
            first.wait(60)
            good &= check("killed", first.returncode == -signal.SIGKILL, first.returncode)
            # Where the autosave had no turn to keep the rename before the
            # kill, only the operator's latest state holds it.
            only_latest = NEWER not in state_titles(data, "last")

            second, printed = start("second", SECOND)
            wait_for(lambda: "[log] reopened" in printed() or "[log] not" in printed(), 240)
            text = printed()
            good &= check("crash recovery reopened the Last Preset", "opening the Last Preset" in text,
                          text[-300:])
            good &= check("the reopened show holds the input with its newest name",
                          "[log] reopened" in text, text[-300:])
            if only_latest:
                good &= check("crash recovery says it opened the operator's latest state",
                              "Crash recovery: opened the operator's latest state" in text,
                              text[-600:])
            second.send_signal(signal.SIGTERM)  # by its process id
            good &= check("the SIGTERM ended the application", wait_for(lambda: second.poll() is not None, 120),
                          second.poll())
            names = []
            if os.path.exists(last):
                doc = json.load(open(last))
                names = [i.get("title") for i in doc.get("state", {}).get("inputs", [])]
            good &= check("the shutdown left a whole last.brvp holding it", NEWER in names, names)
        finally:
            for app in apps:
                stop_tree(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
