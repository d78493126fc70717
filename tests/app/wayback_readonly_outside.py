#!/usr/bin/env python3
"""Checks from outside that a way back on a read-only disk refuses a remote
change rather than lose the operator's work. In a mount namespace of the
check's own (unshare -m), the data folder's "wayback" folder is bind-mounted
read-only while the application runs, as a disk error's remount makes it.
After the operator's act, a remote SetInputName and ListRemoveAll are
answered "FUNCTION ER Unable to keep the operator's work before this change:
the way back cannot write (Read-only file system)" and change nothing. The
log names that cause and no missing file. Once the folder can be written
again, the next remote change keeps the operator's work first.

    python3 tests/app/wayback_readonly_outside.py build/brivane

Skipped (77) where no mount namespace of its own can be made; the
application and its Xvfb are stopped by their process ids."""
import json
import os
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "engine"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import check as report_check, program_argument, wait_for  # noqa: E402
from stored_items_outside import App  # noqa: E402

INSIDE = "BRV_WAYBACK_RO_INSIDE"
REFUSAL = ("FUNCTION ER Unable to keep the operator's work before this change: "
           "the way back cannot write (Read-only file system)")
FAILURES = []


def check(name, ok, detail=""):
    if not report_check(name, ok, detail):
        FAILURES.append(name)
        return False
    return True


def mount(*args):
    try:
        return subprocess.run(["mount"] + list(args), capture_output=True, text=True)
    except OSError as error:
        return subprocess.CompletedProcess(args, 1, "", str(error))


def inputs(app):
    """The state document's inputs, in order (XML elements)."""
    try:
        return list(ElementTree.fromstring(app.get("/api")).find("inputs"))
    except (ElementTree.ParseError, TypeError):
        return []


def key_of(app, title):
    """The key of the first input whose title begins with `title`, as calls
    name it."""
    for element in inputs(app):
        if (element.get("title") or "").startswith(title):
            return element.get("key") or ""
    return ""


def show(app):
    """The titles of the inputs and the items of each list."""
    return [(i.get("title"), len(i.findall("list/item"))) for i in inputs(app)]


def kept_titles(data):
    """The input titles of every checkpoint of the way back."""
    folder = os.path.join(data, "wayback")
    found = []
    for name in sorted(os.listdir(os.path.join(folder, "states"))):
        if not name[:1].isdigit() or "-version" in name:
            continue
        try:
            manifest = json.load(open(os.path.join(folder, "states", name)))
            found.append([json.load(open(os.path.join(folder, "parts", h[:2], h))).get("title")
                          for h in manifest.get("inputs", [])])
        except (OSError, ValueError):
            continue
    return found


def inside(binary):
    with tempfile.TemporaryDirectory(prefix="brv-wayback-ro-") as root:
        app = App(root, binary)
        wayback = os.path.join(app.data, "wayback")
        log = os.path.join(app.data, "logs", "brivane.log")
        mounted = False
        try:
            clips = ["/clips/%d.mp4" % i for i in range(20)]
            check("the operator's list", app.operator([["AddInput", "", "List"]]))
            clip_list, camera = key_of(app, "List"), key_of(app, "Colour")
            check("the operator's clips and camera", clip_list and camera and app.operator(
                [["ListAdd", clip_list, c] for c in clips] + [["SetInputName", camera, "Operator's camera"]]),
                show(app))
            check("a remote change with the way back writable is kept",
                  app.call("SetInputName", {"Input": clip_list, "Value": "remote"}).startswith("FUNCTION OK"))

            done = mount("--bind", wayback, wayback)
            if done.returncode == 0:
                mounted = True
                done = mount("-o", "remount,ro,bind", wayback)
            if done.returncode != 0:
                print("skipped: the way back's folder cannot be mounted read-only here: " + done.stderr.strip())
                return False
            check("the operator acts on the read-only disk",
                  app.operator([["SetInputName", camera, "Operator's newer camera"]]))
            before = show(app)
            answers = [app.call("SetInputName", {"Input": camera, "Value": "remote"}),
                       app.call("ListRemoveAll", {"Input": clip_list})]
            check("both remote changes are refused with the cause", answers == [REFUSAL, REFUSAL], answers)
            check("the show is as the operator left it",
                  show(app) == before and ("Operator's newer camera", 0) in before and
                  any(items == 20 for _, items in before), show(app))
            text = open(log, errors="replace").read()
            check("the log names the read-only disk", "the way back cannot write (Read-only file system)" in text)
            check("the log names no missing file", "No such file or directory" not in text)

            mount("-o", "remount,rw,bind", wayback)
            # An operator's latest state the writer took up while the disk
            # was read-only is lost, and remote changes are refused until the
            # way back has kept one again, which the next of them sets off:
            # on a loaded machine the writer reaches that state before the
            # remount, on a quiet one after it. A refused change changed
            # nothing and is sent again.
            answers = []
            deadline = time.monotonic() + 60
            while True:
                answers.append(app.call("SetInputName", {"Input": camera, "Value": "remote"}))
                if answers[-1] != REFUSAL or time.monotonic() >= deadline:
                    break
                time.sleep(0.5)
            check("the next remote change, writable again, is kept", answers[-1].startswith("FUNCTION OK"),
                  answers)
            # A loaded machine's writer keeps it later than the answer comes.
            if not check("a checkpoint holds the operator's newer act",
                         wait_for(lambda: any("Operator's newer camera" in t for t in kept_titles(app.data)), 150),
                         kept_titles(app.data)):
                # What the way back wrote and said, to tell why.
                print(sorted(os.listdir(os.path.join(wayback, "states"))))
                print("".join(line for line in open(log, errors="replace")
                              if "Checkpoints:" in line or "Way back" in line or "refused" in line), flush=True)
            check("the application lives on", app.alive())
            return True
        finally:
            app.stop()
            if mounted:
                mount("-o", "remount,rw,bind", wayback)
                subprocess.run(["umount", wayback])


def main():
    binary = program_argument()
    if os.environ.get(INSIDE) != "1":
        try:
            alone = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                                   capture_output=True).returncode == 0
        except OSError:
            alone = False
        if not alone:
            print("skipped: no mount namespace of this check's own can be made here")
            return 77
        # The same process goes on in a mount namespace of its own: its
        # mounts reach the application it starts and nothing else.
        os.environ[INSIDE] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private",
                              sys.executable, os.path.abspath(__file__), binary])
    if not inside(binary):
        return 77
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
