#!/usr/bin/env python3
"""Checks from outside that two instances on one data folder (Enable
Multiple Instances) each keep their own way back: on an Xvfb of this
check's own, instance A and then instance B start on the same data folder;
each adds a Colour input and names it after itself, which its own latest
state keeps (wayback/states/latest.json for the first instance,
latest-2.json for the second). Both are killed with SIGKILL by their
process ids and started again in the same order: each must reopen its own
show, never the other's, and the part files both states name must all be
there.

    python3 tests/app/instances_kill_outside.py build/brivane

The applications and the Xvfb are stopped by their process ids."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, wait_running, write_settings  # noqa: E402

FIRST = """
brv.exec("AddInput", "", "Colour|#00FF00");
brv.exec("SetInputName", "1", TITLE);
brv.log("named");
"""

AGAIN = """
for (var i = 0; i < 1200 && brv.state().indexOf(TITLE) < 0; ++i) brv.sleep(100);
brv.log(brv.state().indexOf(TITLE) >= 0 ? "reopened" : "not reopened");
brv.log(brv.state().indexOf(OTHER) >= 0 ? "holds the other's" : "holds none of the other's");
"""


def state_titles(data, name):
    """The titles of the inputs of the way back's state `name`, put together
    from the parts its manifest names; [] when there is none or a part is
    missing."""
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
    shows = [("A", "Show of instance A", "latest"), ("B", "Show of instance B", "latest-2")]
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        home = os.path.join(folder, "home")
        os.makedirs(data)
        os.makedirs(home)
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        apps = []
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
            write_settings(data, {"options": {"multipleInstances": True}})

            def start(name, text, title, other):
                script = os.path.join(folder, name + ".js")
                with open(script, "w") as f:
                    f.write(text.replace("TITLE", json.dumps(title)).replace("OTHER", json.dumps(other)))
                out_path = os.path.join(folder, name + ".txt")
                with open(out_path, "w") as out:
                    apps.append(subprocess.Popen([binary, "--user-data", data, "--eval", script],
                                                 env=env, stdout=out, stderr=subprocess.STDOUT))
                ok = wait_running(apps[-1], out_path, 240)
                return apps[-1], out_path, ok

            first = []
            for (who, title, state), (_, other, _) in zip(shows, reversed(shows)):
                app, out, ok = start("first-" + who, FIRST, title, other)
                if not check("instance %s runs" % who, ok, open(out).read()[-300:]):
                    return 1
                first.append(app)
                good &= check("instance %s's latest state holds its show" % who,
                              wait_for(lambda: title in state_titles(data, state), 120),
                              state_titles(data, state))
            for app in first:
                app.send_signal(signal.SIGKILL)  # by its process id
                app.wait(60)
            good &= check("both killed", all(a.returncode == -signal.SIGKILL for a in first),
                          [a.returncode for a in first])
            for _, title, state in shows:
                good &= check("%s still reads whole after both" % state, title in state_titles(data, state),
                              state_titles(data, state))

            for (who, title, state), (_, other, _) in zip(shows, reversed(shows)):
                app, out, ok = start("again-" + who, AGAIN, title, other)
                printed = lambda: open(out).read()  # noqa: E731
                wait_for(lambda: "[log] holds" in printed() or app.poll() is not None, 240)
                text = printed()
                good &= check("instance %s reopens its own show" % who, "[log] reopened" in text, text[-600:])
                good &= check("instance %s holds nothing of the other's" % who,
                              "[log] holds none of the other's" in text, text[-600:])
        finally:
            for app in apps:
                stop_tree(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
