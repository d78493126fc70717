#!/usr/bin/env python3
"""Checks the Zoom client from outside the running application.

Two runs under Xvfb with a red program (input 1), a 1 kHz test tone
(input 2) and a Zoom input (input 3), driven over the TCP API:

1. Without a plug-in, "FUNCTION ZoomJoinMeeting Value=123 456 789,pw"
   answers "Zoom Plugin for Brivane is not installed".
2. With BRV_ZOOM_PLUGIN=tests/meetings/fake_zoom_plugin.py (a plug-in written
   from the link's wire format, running a simulated meeting) the same call
   joins: "/zoom" shows "connected" and the participant Alice on the input;
   neither "/zoom", "/api/brivane" nor the log holds the passcode.
3. The plug-in reports our return picture in ring 0 (it asked for 1080 x
   1080: the 16:9 program is 1080 x 608 from row 236, red in the middle)
   and our return sound (the master's 1 kHz tone, without the Zoom input).
4. Cut to the Zoom input: brv.outputPixels reads the plug-in's pictures,
   whose grey level follows their frame number (it advances).
5. Sign-in from the Zoom Setup dialog against tests/meetings/zoom/web_standin.py:
   brv.openedUrls() holds the stand-in's https login address; the tokens
   end up in the credential file only.

    python3 tests/meetings/zoom_outside.py build/brivane

No network is needed: a UNIX socket, shared memory and loopback stand-ins.
The application is stopped by its process id."""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, api_json, check, free_port, own_ports, program_argument, stop_tree, wait_for, wait_running  # noqa: E402

FAKE = os.path.join(HERE, "fake_zoom_plugin.py")
STANDIN = os.path.join(HERE, "zoom", "web_standin.py")
RED_PROGRAM = os.path.join(HERE, "..", "outputs", "data", "red_program.brvp")

SCRIPT = r"""
brv.captureUrls();
var r = {greys: []};
for (var i = 0; i < 1800 && JSON.parse(brv.state()).active !== "in-zoom"; ++i) brv.sleep(100);
r.active = JSON.parse(brv.state()).active;
var last = "";
for (var t = 0; t < 600 && r.greys.length < 8; ++t) {
  var p = brv.outputPixels("960,540");
  if (p !== last) { r.greys.push(p); last = p; }
  brv.sleep(50);
}
brv.openDialogAsync("zoomSetup");
for (var k = 0; k < 300 && !brv.clickButton("Zoom Setup", "Log In"); ++k) brv.sleep(100);
for (var u = 0; u < 600 && brv.openedUrls() === ""; ++u) brv.sleep(100);
r.urls = brv.openedUrls();
// The sign-in polls the web service every 2 s; wait for its tokens and the
// profile that follows them.
for (var c = 0; c < 600 && brv.readFile(%(credentials)s).indexOf("ref-1") < 0; ++c) brv.sleep(100);
for (var a = 0; a < 600 && brv.readFile(%(account)s).indexOf("Ada") < 0; ++a) brv.sleep(100);
JSON.stringify(r);
"""


class App:
    """The application under xvfb-run with its TCP and HTTP APIs."""

    def __init__(self, folder, env_extra, settings_extra, script=None):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.tcp_port, self.http_port = free_port(), free_port()
        settings = {"web": {"tcpPort": self.tcp_port, "port": self.http_port}}
        settings.update(settings_extra)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        with open(RED_PROGRAM) as f:
            preset = json.load(f)
        preset["state"]["inputs"] += [
            {"key": "in-tone", "number": 2, "title": "Tone", "type": "TestSignal",
             "source": {"params": {"pattern": "Solid Colour", "tone": "1 kHz -18 dBFS"}}},
            {"key": "in-zoom", "number": 3, "title": "Zoom", "type": "Zoom", "state": "Running",
             "source": {"params": {"resolution": "360P"}}}]
        preset["state"]["inputs"] = [i for i in preset["state"]["inputs"] if i["key"] != "in-blue"]
        preset["state"]["preview"] = "in-tone"
        self.preset = os.path.join(folder, "zoom.brvp")
        with open(self.preset, "w") as f:
            json.dump(preset, f)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", program_argument(), "--user-data", self.data]
        if script:
            path = os.path.join(folder, "zoom.js")
            with open(path, "w") as f:
                f.write(script)
            cmd += ["--eval", path, "--snapshot", os.path.join(folder, "s.png"),
                    "--quit-after-snapshot"]
        cmd.append(self.preset)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", **env_extra)
        self.out_path = os.path.join(folder, "app.out")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=self.out,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, self.log, 60):
            raise SystemExit("the application did not start")
        self.tcp = Tcp(self.tcp_port)

    def http(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.http_port, path), timeout=20) as r:
            return r.read().decode()

    def zoom(self):
        try:
            return json.loads(self.http("/zoom"))
        except (OSError, ValueError):
            return {}

    def result(self, seconds):
        """The script's JSON once the application has ended."""
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            pass
        for line in open(self.out_path).read().splitlines():
            if line.startswith("[eval] "):
                return json.loads(line[len("[eval] "):])
        return None

    def stop(self):
        try:
            self.tcp.ask("QUIT")
        except (OSError, SystemExit):
            pass
        stop_tree(self.proc)
        self.out.close()


def events(path, kind):
    if not os.path.exists(path):
        return []
    out = []
    for line in open(path).read().splitlines():
        try:
            e = json.loads(line)
        except ValueError:
            continue
        if e.get("ev") == kind:
            out.append(e)
    return out


def no_passcode(text):
    return re.search(r"(?<![A-Za-z0-9])pw(?![A-Za-z0-9])", text) is None


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    good = True
    with tempfile.TemporaryDirectory() as folder:
        # 1. No plug-in.
        app = App(os.path.join(folder, "bare"), {"BRV_ZOOM_PLUGIN": ""}, {})
        try:
            reply = app.tcp.ask("FUNCTION ZoomJoinMeeting Value=123 456 789,pw")
            good &= check("join without a plug-in", reply == "FUNCTION ER Zoom Plugin for Brivane is not installed",
                          reply)
        finally:
            app.stop()

        # 2. to 5. The stand-in plug-in and web service.
        web_dir = os.path.join(folder, "web")
        os.makedirs(web_dir)
        web = subprocess.Popen(["/usr/bin/python3", STANDIN, web_dir, "--pending", "1"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        app = None
        try:
            port_file = os.path.join(web_dir, "port")
            if not wait_for(lambda: os.path.exists(port_file), 30):
                raise SystemExit("the web stand-in did not start")
            base = "http://127.0.0.1:" + open(port_file).read().strip()
            transcript = os.path.join(folder, "plugin.log")
            app = App(os.path.join(folder, "fake"),
                      {"BRV_ZOOM_PLUGIN": FAKE, "BRV_ZOOM_SIMULATE": "1", "BRV_FAKE_ZOOM": "retsize=1080x1080",
                       "BRV_FAKE_ZOOM_LOG": transcript},
                      {"ext": {"updater": {"baseUrl": base}, "zoom": {"apiBase": base + "/v2"}}},
                      SCRIPT % {"credentials": json.dumps(os.path.join(folder, "fake", "data", "credentials.json")),
                                "account": json.dumps(os.path.join(folder, "fake", "data", "zoom-account.json"))})
            reply = app.tcp.ask("FUNCTION ZoomJoinMeeting Value=123 456 789,pw")
            good &= check("join with the stand-in plug-in", reply == "FUNCTION OK Completed", reply)
            joined = wait_for(lambda: app.zoom().get("state") == "connected" and
                              app.zoom()["inputs"][0].get("participant") == "Alice", 120, 0.5)
            state = app.zoom()
            good &= check("/zoom connected with Alice on the input", joined,
                          {k: state.get(k) for k in ("state", "text", "plugin")})
            good &= check("/zoom holds no passcode", no_passcode(app.http("/zoom")),
                          state.get("inputs", [{}])[0].get("params"))
            good &= check("/api/brivane holds no passcode", no_passcode(json.dumps(api_json(app.http_port))), "")

            pictures = lambda: [e for e in events(transcript, "ret-picture") if e["w"] == 1080 and e["h"] == 1080]
            wait_for(lambda: pictures(), 120, 0.5)
            shot = (pictures() or [{}])[-1]
            centre = shot.get("centre", [0, 0, 0])
            good &= check("return picture 1080x608 at row 236, red", shot.get("top") == 236 and
                          shot.get("rows") == 608 and abs(centre[0] - 255) <= 12 and centre[1] <= 12 and
                          centre[2] <= 12, shot)
            # The plug-in measures each second it receives; the first may
            # start before the tone does (silence, or a loaded machine's
            # late start), so the check waits for a second that is whole.
            def tone_seconds():
                return [e for e in events(transcript, "ret-audio") if abs(e.get("freq", 0) - 1000) <= 20]
            wait_for(tone_seconds, 120, 0.5)
            sound = (tone_seconds() or events(transcript, "ret-audio") or [{}])[-1]
            good &= check("return sound carries the 1 kHz tone", abs(sound.get("freq", 0) - 1000) <= 20, sound)

            reply = app.tcp.ask("FUNCTION Cut Input=3")
            good &= check("cut to the Zoom input", reply == "FUNCTION OK Completed", reply)
            wait_for(lambda: (app.zoom().get("inputs") or [{}])[0].get("frames", 0) > 0, 60, 0.5)
            seen = app.zoom().get("inputs", [{}])[0]
            good &= check("the Zoom input receives pictures", seen.get("frames", 0) > 0,
                          {k: seen.get(k) for k in ("frames", "audioFrames", "width", "height")})
            result = app.result(300)
            if result is None:
                raise SystemExit("no result from the script:\n" + open(app.out_path).read()[-2000:])
            # The first samples may still show the red program of before the cut.
            greys = [tuple(int(v) for v in p.split(",")) for p in result["greys"] if p]
            greys = [c for c in greys if abs(c[0] - c[1]) <= 6 and abs(c[1] - c[2]) <= 6]
            advancing = len(set(greys)) >= 4
            good &= check("the program shows the plug-in's advancing pictures", advancing, result["greys"])
            good &= check("the browser got the stand-in's https login address",
                          result["urls"].startswith("https://zoom.example/oauth/authorize?state="), result["urls"])
            data = app.data
            holders = []
            for root, _, files in os.walk(data):
                for name in files:
                    try:
                        if b"ref-1" in open(os.path.join(root, name), "rb").read():
                            holders.append(os.path.relpath(os.path.join(root, name), data))
                    except OSError:
                        pass
            good &= check("the tokens are in the credential file only", holders == ["credentials.json"], holders)
            log = open(app.log).read()
            good &= check("the log holds no passcode", no_passcode(log), "")
        finally:
            if app:
                app.stop()
            web.kill()
            web.wait(10)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
