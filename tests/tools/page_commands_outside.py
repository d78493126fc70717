#!/usr/bin/env python3
"""The commands the pages show against the TCP and HTTP API, run as the
pages write them (only the ports changed to the check's own), against the
running application under an X server of the check's own, with a HOME and
data folder of its own:

- docs/control.md: `printf 'FUNCTION Cut\\r\\nTALLY\\r\\nQUIT\\r\\n' | nc ...`
  answers the cut, the tally and the goodbye, and the greeting and a call
  with two parameters as the page writes them; `curl .../api/functions`
  lists the functions with the parameters each reads; an Input named by its
  number and by its title, as the page says, previews that input; the chat's
  blank and plain messages are answered as the page quotes;
- docs/outputs.md: the streaming example is refused as the page says while
  "Local Addresses" does not list the server, and accepted (the address,
  the key and the start) once it lists 127.0.0.1:1935.

    python3 tests/tools/page_commands_outside.py build/brivane
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import (own_ports, Tcp, api_json, check, free_port, own_xvfb, program_argument,  # noqa: E402
                         stop_tree, wait_for)

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def page(name):
    with open(os.path.join(SOURCE, "docs", name), encoding="utf-8") as f:
        return f.read()


def command_naming(text, word):
    """The shell command of the page that names `word`: a line of a sh block
    or an inline `...` command."""
    for block in re.findall(r"```sh\n(.*?)```", text, re.S):
        for line in block.splitlines():
            if word in line:
                return line
    for inline in re.findall(r"`([^`\n]+)`", text):
        if word in inline and ("nc " in inline or inline.startswith("curl ")):
            return inline
    raise SystemExit("no command naming %s on the page" % word)


class App:
    """The application with its own HOME and data folder, its TCP and web
    ports the check's own."""

    def __init__(self, binary, folder, display, web_settings):
        self.tcp_port, self.web_port = free_port(), free_port()
        home, data = os.path.join(folder, "home"), os.path.join(folder, "data")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(home)
        os.makedirs(data)
        web = dict(web_settings, tcpPort=self.tcp_port, port=self.web_port)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": web}), f)
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            env.pop(name, None)
        self.proc = subprocess.Popen([binary, "--user-data", data], env=env, cwd=folder,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def ready(self):
        def answers():
            try:
                Tcp(self.tcp_port, timeout=5).sock.close()
                return True
            except OSError:
                return False
        return wait_for(answers, 120, 0.5)

    def run(self, command):
        """The page's command with the pages' ports replaced by this run's."""
        command = command.replace("8099", str(self.tcp_port)).replace("8088", str(self.web_port))
        done = subprocess.run(["bash", "-c", command], capture_output=True, text=True, timeout=60)
        return done.stdout.replace("\r", "")

    def get(self, command):
        """A GET for api_json: the page's curl command as it stands, asked
        also for the answer's status; (0, "") when curl had no answer."""
        def get(_path):
            body, _, status = self.run(command + " -s -w '\\n%{http_code}'").rpartition("\n")
            return (int(status) if status.isdigit() and status != "000" else 0), body
        return get

    def stop(self):
        stop_tree(self.proc)  # by the process id this check started


def main():
    binary = program_argument()
    for tool in ("Xvfb", "nc", "curl"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    control, outputs = page("control.md"), page("outputs.md")
    cut = command_naming(control, "FUNCTION Cut")
    functions = command_naming(control, "/api/functions")
    rename = command_naming(control, "FUNCTION SetInputName")
    stream = command_naming(outputs, "StreamingSetURL")
    refusal = re.search(r'\("(Unable to open …: remote callers open addresses[^"]*)"\)', outputs)
    good = check("outputs.md quotes the refusal", refusal is not None, "")
    xvfb, display = own_xvfb()
    try:
        with tempfile.TemporaryDirectory() as folder:
            app = App(binary, os.path.join(folder, "a"), display, {})
            try:
                good &= check("the application answers on its TCP port", app.ready(), app.tcp_port)
                lines = app.run(cut).splitlines()
                good &= check("control.md: " + cut, lines[1:] == ["FUNCTION OK Completed", lines[2], "QUIT OK Bye"]
                              and lines[2].startswith("TALLY OK "), lines)
                listed = api_json(app.web_port, "/api/functions", get=app.get(functions))
                named = {f["name"]: f for f in listed}
                good &= check("control.md: " + functions + " lists each function's parameters",
                              listed and all(isinstance(f.get("parameters"), list) for f in listed)
                              and "Input" in named.get("PreviewInput", {}).get("parameters", []),
                              named.get("PreviewInput"))
                # An input named by its number and by its title.
                tcp = Tcp(app.tcp_port)
                for command in ("FUNCTION AddInput Value=Colour", "FUNCTION AddInput Value=Colour"):
                    reply = tcp.ask(command)
                    good &= check(command, reply == "FUNCTION OK Completed", reply)

                def titles():
                    xml = urllib.request.urlopen("http://127.0.0.1:%d/api" % app.web_port, timeout=30).read().decode()
                    return re.findall(r'<input [^>]*number="(\d+)"[^>]*title="([^"]*)"', xml)
                good &= check("two inputs in the state document", wait_for(lambda: len(titles()) >= 2, 60), titles())
                reply = tcp.ask("FUNCTION SetInputName Input=1&Value=Camera One")
                good &= check("SetInputName Input=1&Value=Camera One", reply == "FUNCTION OK Completed", reply)
                good &= check("input 1 titled Camera One", wait_for(lambda: ("1", "Camera One") in titles(), 60),
                              titles())
                if len(titles()) >= 2:
                    # By its number, then by its title in another case (the
                    # preview moves from 2 back to 1).
                    for reference, number in (("2", "2"), ("camera one", "1")):
                        reply = tcp.ask("FUNCTION PreviewInput Input=%s" % reference)
                        state = urllib.request.urlopen("http://127.0.0.1:%d/api" % app.web_port,
                                                       timeout=30).read().decode()
                        preview = re.search(r"<preview>(\d+)</preview>", state)
                        good &= check("PreviewInput Input=%s previews input %s" % (reference, number),
                                      reply == "FUNCTION OK Completed" and preview and preview.group(1) == number,
                                      (reply, preview and preview.group(1)))
                # The greeting, and two parameters in one query string as
                # the page writes them; a space ends nothing.
                lines = app.run(rename).splitlines()
                good &= check("control.md: " + rename,
                              lines[:2] == ["VERSION OK 29.0.0.49", "FUNCTION OK Completed"]
                              and "VERSION OK 29.0.0.49" in control, lines)
                good &= check("input 2 titled Camera Left",
                              wait_for(lambda: ("2", "Camera Left") in titles(), 60), titles())
                reply = tcp.ask("FUNCTION SetInputName Input=2 Value=x")
                good &= check("a space in the parameters is answered as the page says",
                              reply == "FUNCTION ER Input not found" and "FUNCTION ER Input not found" in control,
                              reply)
                # The chat's answers while the call service runs, no guest
                # connected, as the page quotes them.
                chat = re.search(r"`(FUNCTION CallChatSend Value= )`[^\n]*answered `([^`]*)`", control)
                sent = re.search(r"goes into the Brivane Call chat[^\n]*answered `([^`]*)`", control)
                good &= check("control.md quotes the chat's answers", chat and sent, "")
                if chat and sent:
                    for command, answer in ((chat.group(1), chat.group(2)),
                                            ("FUNCTION CallChatSend Value=Back in five", sent.group(1))):
                        reply = tcp.ask(command)
                        good &= check("control.md: %r answered %r" % (command, answer), reply == answer, reply)
                lines = app.run(stream).splitlines()
                words = refusal.group(1).split("…")[0] if refusal else "Unable to open"
                good &= check("outputs.md without Local Addresses: the address is refused as the page says",
                              len(lines) > 1 and lines[1].startswith("FUNCTION ER " + words + "rtmp://127.0.0.1/live")
                              and refusal.group(1).split("…")[1] in lines[1], lines)
            finally:
                app.stop()
            app = App(binary, os.path.join(folder, "b"), display, {"localAddresses": ["127.0.0.1:1935"]})
            try:
                good &= check("the application answers on its TCP port", app.ready(), app.tcp_port)
                lines = app.run(stream).splitlines()
                good &= check("outputs.md with Local Addresses 127.0.0.1:1935: " + stream,
                              lines[1:] == ["FUNCTION OK Completed"] * 3 + ["QUIT OK Bye"], lines)
            finally:
                app.stop()
    finally:
        stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
