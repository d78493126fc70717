#!/usr/bin/env python3
"""Checks the generated inputs from outside, on the running application.

    python3 tests/sources/generators_outside.py build/brivane

The application starts under its own Xvfb with a fresh data folder, free
ports, BRV_AUDIO_BACKEND=null and the preset data/generators.brvp. Over TCP,
"FUNCTION ClockStart Input=1" starts the 3 s countdown of input 1; once
4 s have passed, its entry under "generators" in /api/brivane must say
"Completed". A ClockSet with a 100 kB digit string, "nan" and "1e400" each
answers FUNCTION ER."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

SCRIPT = r"""
while (!brv.fileExists("%(T)s/done")) brv.sleep(100);
"ok";
"""


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail)[:300])
    return ok


def tcp(port, lines):
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    reader = sock.makefile("rb")
    replies = [reader.readline().decode().strip()]
    for line in lines:
        sock.sendall((line + "\r\n").encode())
        replies.append(reader.readline().decode().strip())
    sock.sendall(b"QUIT\r\n")
    sock.close()
    return replies


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    return predicate()


def generators(web_port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/api/brivane" % web_port, timeout=10) as r:
            return json.load(r).get("generators", [])
    except (OSError, ValueError):
        return None


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    good = True
    with tempfile.TemporaryDirectory() as T:
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"web": {"tcpPort": tcp_port, "port": web_port}}, f)
        preset = os.path.join(T, "generators.brvp")
        shutil.copy(os.path.join(DATA, "generators.brvp"), preset)
        script = os.path.join(T, "generators.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": T})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data",
               data, "--eval", script, "--eval-wait", "200", "--snapshot", os.path.join(T, "s.png"),
               "--quit-after-snapshot", preset]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        try:
            entries = wait_for(lambda: (generators(web_port) or None), 90)
            good &= check("the preset's generators are listed", bool(entries), entries)
            replies = tcp(tcp_port, ["FUNCTION ClockStart Input=1"])
            good &= check("ClockStart over TCP", replies[1] == "FUNCTION OK Completed", replies[1])
            started = time.time()
            time.sleep(4)
            state = wait_for(lambda: [g.get("state") for g in (generators(web_port) or [])
                                      if g.get("type") == "Clock"] == ["Completed"], 20)
            good &= check("the countdown completed (%.1f s after its start)" %
                          (time.time() - started), state,
                          [g.get("state") for g in generators(web_port) or []])
            replies = tcp(tcp_port, ["FUNCTION ClockSet Input=1&Value=" + "9" * 100000,
                                     "FUNCTION ClockSet Input=1&Value=nan",
                                     "FUNCTION ClockSet Input=1&Value=1e400"])
            for reply in replies[1:]:
                good &= check("ClockSet with an unreadable value", reply.startswith("FUNCTION ER"),
                              reply)
        finally:
            open(os.path.join(T, "done"), "w").close()
            try:
                app.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                pass
            if app.poll() is None:
                os.killpg(app.pid, 15)  # the session this test started, by its id
                app.wait(10)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
