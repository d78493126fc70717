#!/usr/bin/env python3
"""Checks from outside that an application run with the test harness ends
through its orderly shutdown when a stop signal comes while its script waits
in a loop of its own (brv.sleep until a time of the script's): the script
ends where it is and the GUI thread answers the signal, instead of the
script running on until the stop is forced.

    python3 tests/updater/harness_stop_outside.py build/brivane

The application and the Xvfb are stopped by their process ids."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, write_settings  # noqa: E402

SCRIPT = """
brv.log("waiting");
var until = Date.now() + 600000;
while (Date.now() < until) brv.sleep(100);
"waited"
"""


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
        script = os.path.join(folder, "wait.js")
        with open(script, "w") as f:
            f.write(SCRIPT)
        out_path = os.path.join(folder, "out.txt")
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        app = None
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
            write_settings(data)
            with open(out_path, "w") as out:
                app = subprocess.Popen([binary, "--user-data", data, "--eval", script,
                                        "--quit-after-snapshot"], env=env,
                                       stdout=out, stderr=subprocess.STDOUT)
            printed = lambda: open(out_path).read()  # noqa: E731
            if not check("the script waits", wait_for(lambda: "[log] waiting" in printed(), 180),
                         printed()[-300:]):
                return 1
            app.send_signal(signal.SIGTERM)  # by its process id
            try:
                app.wait(120)
            except subprocess.TimeoutExpired:
                pass
            text = printed()
            good &= check("ends after the SIGTERM", app.poll() is not None, text[-300:])
            good &= check("through its orderly shutdown", app.poll() == 0 and "Shutdown: done" in text,
                          "%s %s" % (app.poll(), text[-600:]))
            good &= check("the GUI thread answered the signal",
                          "did not answer the stop signal" not in text, text[-300:])
            good &= check("the script says it was stopped",
                          "[eval] stopped: a stop signal came" in text, text[-300:])
        finally:
            if app:
                stop_tree(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
