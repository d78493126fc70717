#!/usr/bin/env python3
"""The VST3 host from outside: the application under its own Xvfb with the
null sound device, free TCP and HTTP ports and the test plug-ins' folder in
its settings. Input 1 plays a 1 kHz file made by ffmpeg; the gain plug-in
at 0.5 halves its level; the dump lists the crashing and the exiting bundle
as failed and the hanging one, out of time, as not scanned yet, while the
application keeps its process id and no scanning child is left once the
scan (and its one retry of the bundle out of time) has ended;
a saved and reopened preset keeps the parameter; the gain plug-in's editor
embeds its 320x200 X11 view (seen with xwininfo) and the plug-in without a
view opens the generic editor.

    tests/audio/vst3_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "ui"))
from app_run import free_port, start_app  # noqa: E402
from outside_kit import own_ports, program_argument, wait_for  # noqa: E402


def own_xvfb():
    """An Xvfb of this check's own; its process and display name."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    return xvfb, ":" + number.decode().strip()


def children(pid):
    run = subprocess.run(["ps", "--ppid", str(pid), "-o", "pid=,args="], stdout=subprocess.PIPE,
                         text=True)
    return [l.strip() for l in run.stdout.splitlines() if "--vst-scan" in l]


def main() -> int:
    binary = program_argument()
    bundles = os.path.join(os.path.dirname(binary), "tests", "vst3")
    failures = []
    xvfb, display = own_xvfb()
    os.environ["DISPLAY"] = display
    try:
        with tempfile.TemporaryDirectory() as data:
            wav = os.path.join(data, "t.wav")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=f=1000:d=120", wav], check=True)
            settings = {"web": {"tcpPort": free_port(), "port": free_port()},
                        "vst": {"folders": [bundles]}}
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports(settings), f)
            script = os.path.join(data, "vst3.js")
            with open(os.path.join(HERE, "vst3_outside.js")) as f:
                source = f.read().replace("DIR", json.dumps(data), 1).replace("WAV", json.dumps(wav), 1)
            with open(script, "w") as f:
                f.write(source)
            app = start_app(binary, data, script, os.path.join(data, "s.png"),
                            {"BRV_AUDIO_BACKEND": "null", "HOME": data})
            pid = app.pid
            lines, dumps, busy = [], [], []
            try:
                for line in app.stdout:
                    line = line.rstrip("\n")
                    if line.startswith("[vst] {"):
                        dumps.append(json.loads(line[len("[vst] "):]))
                        continue
                    if not line.startswith("["):
                        continue
                    print(line)
                    lines.append(line)
                    if not line.startswith("[log] ask "):
                        continue
                    name = line[len("[log] ask "):]
                    if name == "dump":
                        d = dumps[-1] if dumps else {}
                        failed = sorted(os.path.basename(f["path"]) for f in d.get("failed", []))
                        pending = sorted(os.path.basename(f["path"])
                                         for f in d.get("notScanned", []))
                        print("  failed: %r, not scanned yet: %r" % (failed, pending))
                        if failed != ["BrivaneTestCrash.vst3", "BrivaneTestExit3.vst3"]:
                            failures.append("the two broken bundles failed, got %r" % failed)
                        # The hanging one runs out of time: no verdict, and
                        # so not shown as failed.
                        if "BrivaneTestHang.vst3" not in pending:
                            failures.append("the hanging bundle not scanned yet, got %r" % pending)
                        busy.extend(p for p in pending if p != "BrivaneTestHang.vst3")
                        if app.poll() is not None or app.pid != pid:
                            failures.append("the application kept running with its process id")
                        # The hanging bundle's retry may still run: its
                        # child ends at its time limit.
                        if d.get("scanning"):
                            wait_for(lambda: not children(pid), 50, 0.5)
                        left = children(pid)
                        if left:
                            failures.append("no scanning child left, got %r" % left)
                    elif name == "preset":
                        d = dumps[-1] if dumps else {}
                        inst = [i for i in d.get("instances", []) if i.get("running")]
                        value = inst[0]["params"][0]["value"] if inst and inst[0].get("params") else None
                        print("  parameter after the preset: %r" % value)
                        if value is None or abs(value - 0.5) > 1e-6:
                            failures.append("the preset keeps the gain 0.5, got %r" % value)
                    elif name == "editor":
                        tree = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE,
                                              text=True, env=dict(os.environ, DISPLAY=display)).stdout
                        view = [l.strip() for l in tree.splitlines()
                                if "Brivane Test Gain View" in l]
                        print("  view: %r" % view)
                        if not view or "320x200" not in view[0]:
                            failures.append("the editor embeds a 320x200 view, got %r" % view)
                    open(os.path.join(data, name), "w").close()
                code = app.wait(120)
            finally:
                if app.poll() is None:
                    app.terminate()  # by its process id
                    app.wait(10)

            def logged(prefix):
                found = [l[len(prefix):] for l in lines if l.startswith(prefix)]
                return found[0] if found else None

            l0, l1 = logged("[log] L0 "), logged("[log] L1 ")
            if logged("[log] added ") != "ok":
                failures.append("the gain plug-in was added, got %r" % logged("[log] added "))
            try:
                ratio = float(l1) / float(l0)
                print("L1/L0 = %.3f" % ratio)
                if abs(ratio - 0.5) > 0.03:
                    failures.append("L1/L0 0.5 +- 0.03, got %.3f" % ratio)
            except (TypeError, ValueError, ZeroDivisionError):
                failures.append("levels L0 %r and L1 %r" % (l0, l1))
            windows = logged("[log] windows ") or ""
            if "Brivane Test Mono" not in windows:
                failures.append("the generic editor of the mono plug-in, got %r" % windows)
            if code != 0:
                failures.append("exit code 0, got %d" % code)
    finally:
        xvfb.terminate()  # by its process id
        xvfb.wait(10)
    if busy and failures:
        # A good bundle whose scan ran out of time twice was not judged, and
        # what failed after it may follow from that: said before the failures.
        print("info the scan of %r ran out of its time twice (the machine held it off the processor); "
              "the failures below may follow from it" % busy)
    for f in failures:
        print("FAILED:", f)
    print("vst3 outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
