#!/usr/bin/env python3
"""Checks scripts from outside: a stored VB-style script started over TCP,
dynamic scripts refused to remote callers under enhanced security, a busy
JavaScript loop stopped, the translator through the harness, and quitting
while a script waits for the GUI thread.

The application starts under Xvfb with three Colour inputs (1 on program,
2 on preview), settings with the VB-style script "demo", the JavaScript
script "loop", enhanced security on and free TCP and HTTP ports; a harness
script waits for the controller's steps and then does its own.

    python3 tests/control/scripts_outside.py build/brivane
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, wait_running  # noqa: E402

DEMO = 'For i = 1 To 3\nAPI.Function("PreviewInput", CStr(i))\nSleep(100)\nNext\nAPI.Function("Cut")'

SCRIPT = r"""
var r = {};
var go = %s;
for (var i = 0; i < 1200 && !brv.fileExists(go); ++i) brv.sleep(100);
r.runningAtGo = brv.scriptsRunning();
r.vb = brv.vbToJs("x = 7 \\ 2");
// A busy loop without calls, stopped.
brv.exec("ScriptStart", "", "loop");
brv.sleep(300);
r.loopRunning = brv.scriptsRunning();
brv.exec("ScriptStop", "", "loop");
r.afterStop = brv.scriptsRunning();
brv.sleep(1000);
r.output = brv.scriptOutput();
brv.exec("ScriptStartDynamic", "", 'API.Function("PreviewInput", "2")\nAPI.Function("Cut")');
for (var i = 0; i < 100 && brv.scriptsRunning() !== ""; ++i) brv.sleep(50);
r.localDynamic = JSON.parse(brv.state()).active;
// A run whose call waits while the GUI thread is busy, then quit.
brv.exec("ScriptStartDynamic", "", 'API.Function("PreviewInput", "1")\nSleep(10000)');
// The scripts changed the production: quitting asks to save it.
brv.answerModal("Discard changes", 3500);
brv.requestQuit("quit");
brv.blockGui(3000);
JSON.stringify(r);
"""


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


class Tcp:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        tcp_port, http_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port, "enhancedSecurity": True},
                       "scripts": [{"id": "s1", "name": "demo", "code": DEMO},
                                   {"id": "s2", "name": "loop", "code": "// js\nwhile (true) {}"}]}), f)
        preset = os.path.join(folder, "scripts.brvp")
        inputs = [{"key": "in-c%d" % n, "number": n, "title": "C%d" % n, "type": "Colour",
                   "source": {"colour": "#%02X0000" % (n * 60)}} for n in (1, 2, 3)]
        with open(preset, "w") as f:
            json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                "active": "in-c1", "preview": "in-c2", "inputs": inputs}}, f)
        go = os.path.join(folder, "go")
        script = os.path.join(folder, "scripts.js")
        with open(script, "w") as f:
            f.write(SCRIPT % json.dumps(go))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "timeout", "100", binary, "--user-data", data,
               "--eval", script, preset]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        log = os.path.join(data, "logs", "brivane.log")
        try:
            if not wait_running(app, log, 60):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[3]/@title") == "XMLTEXT OK C3", 20)

            # 1. The stored VB-style script runs: input 3 ends on program.
            reply = tcp.ask("FUNCTION ScriptStart Value=demo")
            good &= check("ScriptStart over TCP", reply == "FUNCTION OK Completed", reply)
            on_program = lambda t: len(t.split()) == 3 and t.split()[2][2:3] == "1"
            wait_for(lambda: on_program(tcp.ask("TALLY")), 2)
            tally = tcp.ask("TALLY")
            good &= check("input 3 on program", on_program(tally), tally)

            # 2. Remote callers cannot start dynamic scripts.
            url = "http://127.0.0.1:%d/api?Function=ScriptStartDynamic&Value=API.Function(%%22Cut%%22)" % http_port
            try:
                with urllib.request.urlopen(url, timeout=10) as response:
                    status, body = response.status, response.read().decode()
            except urllib.error.HTTPError as e:
                status, body = e.code, e.read().decode()
            good &= check("HTTP refused", status == 500 and "enhanced security" in body, (status, body))
            reply = tcp.ask('FUNCTION ScriptStartDynamic Value=API.Function("Cut")')
            good &= check("TCP refused", reply == "FUNCTION ER Function not available with enhanced security enabled",
                          reply)
            time.sleep(0.5)
            good &= check("tally unchanged", tcp.ask("TALLY") == tally, tcp.ask("TALLY"))

            # 3. to 5. are the harness's: a busy loop stopped, the translator,
            # a local dynamic script and quitting.
            open(go, "w").close()
            try:
                out, _ = app.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                app.kill()  # by its process id
                out, _ = app.communicate(timeout=10)
                print(out[-3000:])
                raise SystemExit("the application did not end after the harness steps")
            code = app.returncode
            good &= check("exit code 0 after quitting with a blocked script", code == 0, code)
            evals = [l[len("[eval] "):] for l in out.splitlines() if l.startswith("[eval] ")]
            if not evals or not evals[-1].startswith("{"):
                print(out[-3000:])
                raise SystemExit("the harness script failed")
            result = json.loads(evals[-1])
            good &= check("demo ended", result["runningAtGo"] == "", result["runningAtGo"])
            good &= check("loop stopped", result["loopRunning"] == "loop" and result["afterStop"] == "",
                          (result["loopRunning"], result["afterStop"]))
            good &= check("loop stopped silently", "loop" not in result["output"], result["output"])
            good &= check("vbToJs through the harness", "__idiv(" in result["vb"], result["vb"])
            good &= check("local dynamic script ran", result["localDynamic"] == "in-c2", result["localDynamic"])
        finally:
            if app.poll() is None:
                app.kill()  # by its process id
                app.wait(10)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
