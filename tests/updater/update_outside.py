#!/usr/bin/env python3
"""The in-app updater from outside: a throw-away install made by
tools/make-update-package.sh, the feed of tools/fake_update_server.py on
loopback, and the installed program driven by update_outside.js under one
standing Xvfb (the restarted program draws on it too).

    tests/updater/update_outside.py build/brivane

1. A good package: the program updates and restarts itself; NEW is in the
   install, no old folder, staging folder or package is left, the script log
   says installed=1 and a new process runs with --update-result=ok.
2. One package byte flipped, and a package signed by another key: the
   window shows the refusal and `diff -r` finds the install unchanged.
Every process started here is stopped by its process id.
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import threading
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import own_ports, program_argument  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def stop(target):
    """Ends a process by its id: SIGTERM, then SIGKILL after 10 s. A process
    this check started is passed as its Popen and waited for: once it has
    exited it stays a zombie until then, and a zombie still answers kill 0."""
    if isinstance(target, subprocess.Popen):
        if target.poll() is None:
            target.terminate()
            try:
                target.wait(10)
            except subprocess.TimeoutExpired:
                target.kill()
                target.wait()
        return
    pid = target
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(100):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def processes_of(binary):
    """(pid, arguments) of the running processes of `binary`."""
    found = []
    for path in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            with open(path, "rb") as f:
                args = f.read().split(b"\0")[:-1]
        except OSError:
            continue
        if args and os.path.abspath(args[0].decode(errors="replace")) == binary:
            found.append((int(path.split("/")[2]), [a.decode(errors="replace") for a in args]))
    return found


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        display += chunk
    os.close(read)
    return xvfb, ":" + display.decode().strip()


def make_package(binary, t, options):
    subprocess.run([os.path.join(ROOT, "tools", "make-update-package.sh"), binary, t] + options,
                   check=True, stdout=subprocess.DEVNULL)


def run_case(t, mode, display):
    """Serves the feed of t/pkg and runs the install t/Brivane with the script."""
    port_file = os.path.join(t, "port")
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "fake_update_server.py"),
                               os.path.join(t, "pkg"), "--port-file", port_file],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.1)
        with open(port_file) as f:
            port = int(f.read())
        data = os.path.join(t, "d")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpEnabled": False, "enabled": False},
                       "ext": {"updater": {"baseUrl": "http://127.0.0.1:%d" % port}}}), f)
        with open(os.path.join(HERE, "update_outside.js")) as f:
            script = f.read().replace("%MODE%", mode)
        up = os.path.join(t, "up.js")
        with open(up, "w") as f:
            f.write(script)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1",
                   XDG_CACHE_HOME=os.path.join(t, "cache"),
                   XDG_CONFIG_HOME=os.path.join(t, "config"))
        installed = os.path.join(t, "Brivane", "brivane")
        app = subprocess.Popen([installed, "--user-data", data, "--eval", up], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        # A refused update leaves the application open with its window, so
        # that run ends when the script has; a late one is stopped.
        watchdog = threading.Timer(300, stop, [app])
        watchdog.start()
        lines = []
        try:
            for line in app.stdout:
                if line.startswith("["):
                    lines.append(line.rstrip("\n"))
                if mode == "refuse" and line.startswith("[eval] done"):
                    stop(app)
            app.wait()
        finally:
            watchdog.cancel()
        return lines, env
    finally:
        stop(server)


def main() -> int:
    binary = program_argument()
    failures = []
    xvfb, display = start_xvfb()
    t = tempfile.mkdtemp(prefix="brivane-update-")
    try:
        # 1. A good package.
        make_package(binary, t, [])
        lines, env = run_case(t, "install", display)
        for line in lines:
            print(line)
        install = os.path.join(t, "Brivane")
        updates = os.path.join(t, "cache", "Brivane", "Brivane", "updates")
        new_process = None
        for _ in range(300):
            running = [p for p in processes_of(os.path.join(install, "brivane"))
                       if any(a.startswith("--update-result=") for a in p[1])]
            if running:
                new_process = running[0]
                break
            time.sleep(0.1)
        log = ""
        if os.path.exists(os.path.join(updates, "update.log")):
            with open(os.path.join(updates, "update.log")) as f:
                log = f.read()
        print("update.log:", " | ".join(log.strip().splitlines()))
        print("install:", sorted(os.listdir(install)))
        print("beside the install:", sorted(os.listdir(t)))
        print("updates folder:", sorted(os.listdir(updates)) if os.path.isdir(updates) else None)
        if new_process:
            print("restarted:", new_process[0], " ".join(new_process[1][1:]))
            stop(new_process[0])
        checks = {
            "the update was found": "[log] available 1.0.40" in lines,
            "the button was clicked": "[log] clicked true" in lines,
            "NEW is in the install": os.path.exists(os.path.join(install, "NEW")),
            "no old or staging folder is left": not [n for n in os.listdir(t)
                                                     if ".old-" in n or n.startswith(".brivane-update")],
            "no package is left": os.path.isdir(updates) and not [
                n for n in os.listdir(updates) if n.endswith(".tar.gz") or n.endswith(".part")],
            "the log says installed=1": "installed=1" in log,
            "a new process runs with --update-result=ok": bool(new_process) and
            "--update-result=ok" in new_process[1],
            "the restart keeps the data folder": bool(new_process) and
            "--user-data=" + os.path.join(t, "d") in new_process[1],
        }
        # 2. Refusals: a flipped byte and another key's signature.
        other_key = os.path.join(HERE, "data", "other-key.pem")
        for what, options, expected in [
                ("flipped byte", ["--flip"], "damaged"),
                ("other key", ["--key", other_key], "not signed")]:
            case = os.path.join(t, what.replace(" ", "-"))
            os.makedirs(case)
            make_package(binary, case, options)
            before = os.path.join(case, "before")
            shutil.copytree(os.path.join(case, "Brivane"), before, symlinks=True)
            lines, _ = run_case(case, "refuse", display)
            for line in lines:
                print(what + ":", line)
            diff = subprocess.run(["diff", "-r", before, os.path.join(case, "Brivane")],
                                  stdout=subprocess.PIPE, text=True)
            print(what + ": diff -r exit", diff.returncode, diff.stdout.strip())
            checks[what + ": the window shows the refusal"] = any(
                l.startswith("[log] refused: ") and expected in l for l in lines)
            checks[what + ": the install is unchanged"] = diff.returncode == 0
            checks[what + ": no process restarted"] = not processes_of(
                os.path.join(case, "Brivane", "brivane"))
        for name, ok in checks.items():
            print(("ok      " if ok else "FAILED  ") + name)
            if not ok:
                failures.append(name)
        print("%d passed, %d failed" % (len(checks) - len(failures), len(failures)))
    finally:
        for pid, _ in processes_of(os.path.join(t, "Brivane", "brivane")):
            stop(pid)
        stop(xvfb)
        shutil.rmtree(t, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
