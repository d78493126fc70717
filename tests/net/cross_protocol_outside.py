#!/usr/bin/env python3
"""HTTP sent to the running application's TCP API, as a web page makes a
browser send it: curl's POST with a text/plain body that holds a FUNCTION
line, and the same from a page in headless Chromium (a no-cors fetch and a
text/plain form). Each connection is closed before anything runs: input 1
keeps its name, the log says why, and a controller still works.

    python3 tests/net/cross_protocol_outside.py build/brivane

The application runs on a HOME and data folder of its own (the two-input
production of tests/outputs/data) and is stopped by its process id."""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import (Tcp, check, free_port, kill_group, lacks, own_ports, program_argument,  # noqa: E402
                         verdict, wait_for)

PRESET = os.path.join(HERE, "..", "outputs", "data", "red_program.brvp")
BODY = "\r\nFUNCTION SetInputName Input=1&Value=pwned\r\n"
REFUSAL = "before anything runs"


class App:
    def __init__(self, binary):
        self.root = tempfile.mkdtemp(prefix="brv-cross-")
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.home)
        os.makedirs(self.data)
        self.tcp, self.http = free_port(), free_port()
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": self.tcp, "port": self.http}}), f)
        preset = os.path.join(self.root, "red_program.brvp")
        shutil.copy(PRESET, preset)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1", HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        out = os.path.join(self.root, "app.out")
        with open(out, "w") as f:
            self.proc = subprocess.Popen(
                ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
                 os.path.abspath(binary), "--user-data", self.data, preset],
                env=env, cwd=self.root, stdout=f, stderr=subprocess.STDOUT, start_new_session=True)
        if not wait_for(lambda: open(out).readline().endswith("\n"), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(open(out).readline().split()[3])
        self.log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_for(lambda: "Brivane is running" in self.log_text(), 60):
            kill_group(self.proc)
            raise SystemExit("the application did not start")

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            self.proc.wait(timeout=30)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            kill_group(self.proc)
        shutil.rmtree(self.root, ignore_errors=True)


def title(control):
    return control.ask("XMLTEXT zaro/inputs/input[1]/@title")[len("XMLTEXT OK "):]


def curl_post(app):
    """The reproduction: curl POSTs the FUNCTION line as its body."""
    before = app.log_text().count(REFUSAL)
    run = subprocess.run(["curl", "-s", "-m", "20", "-H", "Content-Type: text/plain",
                          "--data-binary", BODY, "http://127.0.0.1:%d/" % app.tcp],
                         capture_output=True, text=True, timeout=60)
    closed = check("curl's connection was closed without a reply", run.stdout == "", run.stdout)
    return check("the log says why", wait_for(lambda: app.log_text().count(REFUSAL) > before, 10),
                 app.log_text()[-300:]) and closed


def browser_page(app):
    """A page of another port makes Chromium send the line: a no-cors fetch
    and a form posted as text/plain."""
    lacking = chromium_start.missing_browser()
    if lacking:
        lacks("the page in Chromium: " + lacking)
        return True
    folder = tempfile.mkdtemp(prefix="brv-cross-page-")
    target = "http://127.0.0.1:%d/" % app.tcp
    page = """<html><body><form id="f" method="POST" enctype="text/plain" action="%s" target="sink">
<input name="%s" value="x"></form><iframe name="sink"></iframe><pre id="out">waiting</pre><script>
fetch(%s, {mode: "no-cors", method: "POST", headers: {"Content-Type": "text/plain"}, body: %s})
  .then(() => "answered", e => "refused: " + e)
  .then(r => { document.getElementById("out").textContent = "fetch " + r;
               document.getElementById("f").submit(); });
</script></body></html>""" % (target, "FUNCTION SetInputName Input=1&Value", json.dumps(target),
                              json.dumps(BODY))
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(page)
    page_port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(page_port), "--bind", "127.0.0.1"],
                              cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    before = app.log_text().count(REFUSAL)
    sent = False
    try:
        wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", page_port)) == 0, 10)
        browser = chromium_start.run(["--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + os.path.join(folder, "profile"),
                                      "--virtual-time-budget=8000", "--dump-dom",
                                      "http://127.0.0.1:%d/index.html" % page_port], timeout=120)
        sent = check("the page's fetch went out", '<pre id="out">fetch ' in browser.stdout,
                     browser.stdout[-300:])
    except chromium_start.DidNotStart as error:
        check("chromium ran the page", False, error)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)
    return check("the log says why", wait_for(lambda: app.log_text().count(REFUSAL) > before, 10),
                 app.log_text()[-300:]) and sent


def main():
    binary = program_argument()
    app = App(binary)
    good = True
    try:
        control = Tcp(app.tcp)
        name = title(control)
        for run in (curl_post, browser_page):
            print("---- " + run.__name__, flush=True)
            good &= run(app)
            now = title(control)
            good &= check("input 1 keeps its name", now == name, now)
        good &= check("a controller still runs functions",
                      control.ask("FUNCTION SetInputName Input=1&Value=renamed") == "FUNCTION OK Completed"
                      and title(control) == "renamed", title(control))
        good &= check("the application is alive", app.proc.poll() is None, "")
    finally:
        app.stop()
    print("PASS" if good else "FAILED")
    return verdict(good)


if __name__ == "__main__":
    sys.exit(main())
