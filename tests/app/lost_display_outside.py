#!/usr/bin/env python3
"""Checks from outside what the application does when its display goes
away: it runs on an Xvfb of this check's own, a script adds a Colour input
named "Kept" and prints "[eval]", and the Xvfb is stopped at once, before
the Last Preset's usual delay has passed. The application must end with
status 1 (not a crash), say why in its log, and have written last.brvp with
the input the operator had just added.

    python3 tests/app/lost_display_outside.py build/brivane

The application and the Xvfb are stopped by their process ids."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, write_settings  # noqa: E402

SCRIPT = """
brv.exec("AddInput", "", "Colour|#00FF00");
brv.exec("SetInputName", "1", "Kept");
"added";
"""



def find(root, name):
    for folder, _, files in os.walk(root):
        if name in files:
            return os.path.join(folder, name)
    return None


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
        script = os.path.join(folder, "add.js")
        with open(script, "w") as f:
            f.write(SCRIPT)
        out_path = os.path.join(folder, "out.txt")
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        app = None
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
            write_settings(data)
            with open(out_path, "w") as out:
                app = subprocess.Popen([binary, "--user-data", data, "--eval", script], env=env, stdout=out,
                                       stderr=subprocess.STDOUT)
            printed = lambda: open(out_path).read()  # noqa: E731
            if not check("the script ran", wait_for(lambda: "[eval] added" in printed(), 120), printed()[-300:]):
                return 1
            stop_tree(xvfb)  # the display goes away, by its process id
            try:
                code = app.wait(120)
            except subprocess.TimeoutExpired:
                code = None
            good &= check("ends with status 1, not a crash", code == 1, code)
            log = find(data, "brivane.log")
            text = open(log).read() if log else ""
            good &= check("the log says why", "The display connection was lost: keeping the Last Preset" in text, text[-300:])
            last = find(data, "last.brvp")
            names = []
            if last:
                doc = json.load(open(last))
                names = [i.get("title", i.get("name")) for i in doc.get("state", {}).get("inputs", [])]
            good &= check("last.brvp holds the input just added", "Kept" in json.dumps(names), names)
        finally:
            if app:
                stop_tree(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
