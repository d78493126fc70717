#!/usr/bin/env python3
"""Checks the Web Browser input from outside, on the running application.

    python3 tests/sources/browser_outside.py build/brivane

A page that is only a green body (g.html in a temporary folder T) is added
by the harness script with AddInput Value=web|file://T/g.html and cut to
program; three seconds later outputPixels("960,540") must read 0,255,0.
Over TCP the same AddInput answers "FUNCTION ER Local files need a local
caller", while the page served by `python3 -m http.server` on 127.0.0.1 is
added. The application is started with QTWEBENGINE_REMOTE_DEBUGGING set to
a free port, which must not be listening (ss -ltnp). After "__BrowserTest
kill" on the first input a new page process must appear and the program must
be green again. Page processes are forked by Chromium's zygote and keep its
command line, so they are found as QtWebEngineProcess children of another
QtWebEngineProcess below the application."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_tree, wait_for  # noqa: E402

SCRIPT = r"""
var r = {};
r.add = brv.exec("AddInput", "", "web|file://%(T)s/g.html");
var web = JSON.parse(brv.state()).inputs.filter(function (i) { return i.type == "Browser"; })[0];
r.active = brv.exec("ActiveInput", web ? web.key : "");
// The page's first picture: waited for, at most 20 s on a loaded machine.
function green() {
  var end = Date.now() + 20000, seen;
  do { brv.sleep(200); seen = brv.outputPixels("960,540"); } while (seen != "0,255,0" && Date.now() < end);
  return seen;
}
r.pixels = green();
brv.log("page shown");
while (!brv.fileExists("%(T)s/kill")) brv.sleep(100);
r.kill = brv.exec("__BrowserTest", "1", "kill");
brv.sleep(1000);
r.after = green();
// The check looks for the page's new renderer before the program ends.
while (!brv.fileExists("%(T)s/looked")) brv.sleep(100);
JSON.stringify(r);
"""


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def processes():
    """pid -> (parent pid, command line words) of every process."""
    table = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")
            with open("/proc/%s/stat" % pid) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        # A renderer writes its command line back over its arguments as one
        # text, its words apart by blanks.
        args = [word for word in args if word] or [b""]
        if len(args) == 1:
            args = args[0].split(b" ")
        table[int(pid)] = (parent, args)
    return table


def renderers(root):
    """Page processes below `root`: QtWebEngineProcess forked by a zygote."""
    table = processes()

    def engine(pid):
        return pid in table and table[pid][1][0].endswith(b"QtWebEngineProcess")

    def below_root(pid):
        while pid > 1 and pid in table:
            if pid == root:
                return True
            pid = table[pid][0]
        return False

    return {pid for pid, (parent, args) in table.items()
            if engine(pid) and engine(parent) and b"--type=zygote" in table[parent][1]
            and below_root(pid)}


def tcp(port, lines):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    reader = sock.makefile("rb")
    replies = [reader.readline().decode().strip()]
    for line in lines:
        sock.sendall((line + "\r\n").encode())
        replies.append(reader.readline().decode().strip())
    sock.sendall(b"QUIT\r\n")
    sock.close()
    return replies


def read_until(stream, marker, seconds):
    end = time.time() + seconds
    seen = []
    while time.time() < end:
        line = stream.readline()
        if not line:
            break
        seen.append(line)
        if marker in line:
            return True, seen
    return False, seen


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as T:
        with open(os.path.join(T, "g.html"), "w") as f:
            f.write('<body style="margin:0;background:#00FF00">')
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web_port, http_port, debug_port = (free_port() for _ in range(4))
        with open(os.path.join(data, "settings.json"), "w") as f:
            # The served page is a local graphics server the operator lists.
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port,
                               "localAddresses": ["127.0.0.1:%d" % http_port]}}), f)
        script = os.path.join(T, "browser.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": T})
        server = subprocess.Popen([sys.executable, "-m", "http.server", "-b", "127.0.0.1", "-d", T,
                                   str(http_port)], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb",
                   QTWEBENGINE_REMOTE_DEBUGGING=str(debug_port))
        env.pop("BRV_BROWSER_DEBUG", None)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--eval-wait", "500", "--snapshot", os.path.join(T, "s.png"),
               "--quit-after-snapshot"]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        out = []
        try:
            shown, seen = read_until(app.stdout, "[log] page shown", 90)
            out += seen
            if not shown:
                raise SystemExit("the script did not show the page:\n" + "".join(out))
            replies = tcp(tcp_port, [
                "FUNCTION AddInput Value=web|file://%s/g.html" % T,
                "FUNCTION AddInput Value=web|http://127.0.0.1:%d/g.html" % http_port,
            ])
            good &= check("TCP greeting", replies[0].startswith("VERSION OK"), replies[0])
            good &= check("TCP AddInput of a file", replies[1] ==
                          "FUNCTION ER Local files need a local caller", replies[1])
            good &= check("TCP AddInput of the served page", replies[2] == "FUNCTION OK Completed",
                          replies[2])
            time.sleep(3)
            listening = subprocess.run(["ss", "-ltnp"], capture_output=True, text=True).stdout
            devtools = [l for l in listening.splitlines()
                        if ":%d " % debug_port in l or "QtWebEngine" in l]
            good &= check("no DevTools port (QTWEBENGINE_REMOTE_DEBUGGING=%d)" % debug_port,
                          not devtools, devtools or "none listening")
            # The pages' renderers start late on a loaded machine: the kill
            # waits for them, and the program for the look at what follows.
            before = set()
            wait_for(lambda: before.update(renderers(app.pid)) or before, 120)
            open(os.path.join(T, "kill"), "w").close()
            after = set()
            wait_for(lambda: after.update(renderers(app.pid) - before) or after, 120)
            open(os.path.join(T, "looked"), "w").close()
            good &= check("a new renderer after __BrowserTest kill", bool(before and after),
                          "before %s, new %s" % (sorted(before), sorted(after)))
            rest, _ = app.communicate(timeout=60)
            out.append(rest)
        finally:
            if app.poll() is None:
                stop_tree(app)  # the application and its X server, by their process ids
            server.terminate()
            server.wait(10)
        result = None
        for line in "".join(out).splitlines():
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
        if result is None:
            raise SystemExit("no result from the script:\n" + "".join(out))
        good &= check("AddInput web|file://T/g.html from the script", result["add"] == "",
                      result["add"])
        good &= check("ActiveInput with the page input's key", result["active"] == "",
                      result["active"])
        good &= check('outputPixels("960,540") on program', result["pixels"] == "0,255,0",
                      result["pixels"])
        good &= check("program after the page process was killed", result["after"] == "0,255,0",
                      result["after"])
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
