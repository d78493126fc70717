#!/usr/bin/env python3
"""A Teams meeting from outside the running application, against the
loopback stand-in of the service (tests/standin/teams), in a network
namespace with only lo up (unshare -rn):

1. "FUNCTION TeamsJoinMeeting Value=<meet-up link>" over TCP: the state
   route /teams shows the lobby text; the stand-in lets the guest in and
   the route reads "connected".
2. Two Teams inputs of the preset (saved "Running") show the participants Green and Blue;
   each Cut to the Output: the Output's centre is 0,255,0, then 0,0,255
   (within 12); /teams lists the state, both participants and both inputs;
   "FUNCTION TeamsManagerShowHide" opens the Teams Manager, whose status
   line (read by a script inside the application, --eval) is connected.
3. The stand-in's log: our camera (the red program) arrives at 1280x720, at
   most 30 pictures a second, its centre 255,0,0; our sound is the master's
   1 kHz (a looping sound file), not the stand-in's 440 Hz.
4. The stand-in limits our camera: the next pictures are at most 640x360,
   the first of them a key frame, at most 15 a second.
5. "FUNCTION TeamsLeaveMeeting": one leave message posted; /teams idle.

    python3 tests/meetings/teams_outside.py build/brivane

Exit 77 (skipped) without namespaces, aiohttp or aiortc. The application
and the stand-in are stopped by their process ids."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from outside_kit import Tcp, check, free_port, kill_group, own_ports, program_argument, stop_tree, wait_for, wait_running  # noqa: E402
from png_pixel import read_png  # noqa: E402

LINK = ("https://teams.brv.test/l/meetup-join/19%3ameeting_x%40thread.v2/0?context="
        "%7b%22Tid%22%3a%22tenant-1%22%2c%22Oid%22%3a%22organizer-2%22%7d")
HOSTS = {"consumerMeeting": "teams.live.brv.test", "enterpriseMeeting": "teams.brv.test",
         "consumerToken": "teams.live.brv.test", "enterpriseToken": "teams.brv.test",
         "push": "push.brv.test", "consumerController": "teams.live.brv.test",
         "enterpriseController": "teams.brv.test", "serviceDomain": "teams.brv.test"}


def in_namespace(argv):
    if os.environ.get("BRV_TEAMS_NETNS"):
        return None
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        print("skipped: user and network namespaces are not available (unshare -rn failed)")
        return 77
    env = dict(os.environ, BRV_TEAMS_NETNS="1")
    return subprocess.run(["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                           "/usr/bin/python3", os.path.abspath(__file__)] + argv[1:], env=env).returncode


# Inside the application: once the Teams Manager shows the connected
# state, its texts go to the output; ends when the test writes "done".
SCRIPT = """
var T = %s;
while (!brv.fileExists(T + "/done")) {
  var texts = brv.widgetTexts("Teams Manager");
  if (texts.indexOf("<b>Connected</b>") >= 0) {
    brv.log("manager " + JSON.stringify(texts));
    break;
  }
  brv.sleep(200);
}
"ok";
"""


class Standin:
    def __init__(self, folder):
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tests/standin/teams/teams_standin.py"),
                                      folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     start_new_session=True)
        self.port = int(self.proc.stdout.readline().split()[1])
        self.events = []
        self.ca = os.path.join(folder, "ca.pem")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                self.events.append(json.loads(line))
            except ValueError:
                pass

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def of(self, ev):
        return [e for e in list(self.events) if e.get("ev") == ev]

    def stop(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            stop_tree(self.proc)


class App:
    """The application under xvfb-run, with its TCP API and HTTP port."""

    def __init__(self, folder, preset, settings, env):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.tcp_port, self.http_port = free_port(), free_port()
        settings.setdefault("web", {}).update({"tcpPort": self.tcp_port, "port": self.http_port})
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        self.folder = folder
        script = os.path.join(folder, "manager.js")
        with open(script, "w") as f:
            f.write(SCRIPT % json.dumps(folder))
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               program_argument(),
               "--user-data", self.data, "--eval", script, "--eval-wait", "0", preset]
        self.output = os.path.join(folder, "app.out")
        with open(self.output, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=dict(env, QT_QPA_PLATFORM="xcb"), cwd=folder, stdout=out,
                                         stderr=err, start_new_session=True)
        if not wait_for(lambda: open(self.output).readline().endswith("\n"), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(open(self.output).readline().split()[3])
        self.log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, self.log, 60):
            kill_group(self.proc)
            raise SystemExit("the application did not start")
        self.tcp = Tcp(self.tcp_port)

    def call(self, command):
        return self.tcp.ask(command)

    def teams(self):
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/teams" % self.http_port, timeout=20) as r:
                return json.loads(r.read().decode())
        except (OSError, ValueError):
            return {}

    def manager_texts(self):
        """The Teams Manager's texts the script inside logged, or None."""
        for line in open(self.output, errors="replace"):
            if line.startswith("[log] manager "):
                return json.loads(line[len("[log] manager "):])
        return None

    def stop(self):
        with open(os.path.join(self.folder, "done"), "w"):
            pass
        try:
            self.call("QUIT")
        except (OSError, SystemExit):
            pass
        stop_tree(self.proc)


def near(rgb, want, tolerance=12):
    return rgb is not None and all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def centre(path):
    try:
        width, height, pixel = read_png(path)
        return tuple(pixel(width // 2, height // 2)[:3])
    except (OSError, ValueError):
        return None


def preset_file(folder):
    # Running, as a live input is saved while it plays (a paused one holds
    # its first picture).
    teams_input = lambda key, name, number: {  # noqa: E731
        "key": key, "number": number, "title": "Teams", "type": "Teams", "state": "Running",
        "source": {"params": {"participant": name, "data": "Video", "resolution": "720P"}}}
    # The production's sound: a looping 1 kHz file on the master (test tones
    # are added after the mix, so no mix-minus carries them).
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", os.path.join(folder, "1k.wav"), "synth", "10",
                    "sine", "1000", "vol", "0.5"], check=True)
    tone = {"key": "in-tone", "number": 4, "title": "Tone", "type": "AudioFile", "hasAudio": True, "loop": True,
            "source": {"path": os.path.join(folder, "1k.wav")}}
    state = {"format": "Brivane-preset", "version": "1.0.30", "state": {
        "active": "in-red", "preview": "in-red", "inputs": [
            {"key": "in-red", "number": 1, "source": {"colour": "#FF0000"}, "title": "Red", "type": "Colour"},
            teams_input("t-green", "Green", 2), teams_input("t-blue", "Blue", 3), tone]}}
    path = os.path.join(folder, "teams.brvp")
    with open(path, "w") as f:
        json.dump(state, f)
    return path


def frames_after(standin, t):
    return [e for e in standin.of("frame") if e["t"] > t]


def rate(frames):
    if len(frames) < 10:
        return None
    span = frames[-1]["t"] - frames[0]["t"]
    return (len(frames) - 1) / span if span > 0 else None


def run(folder):
    ok = True
    standin = Standin(folder)
    env = dict(os.environ, BRV_TEST="1", BRV_TEST_CA=standin.ca, BRV_TEAMS_BIND="127.0.0.1",
               BRV_AUDIO_BACKEND="null",
               BRV_TEST_HOSTS=",".join("%s=127.0.0.1:%d" % (h, standin.port)
                                       for h in ("teams.brv.test", "push.brv.test", "teams.live.brv.test")))
    rec = os.path.join(folder, "rec")
    # The meeting is joined over TCP, as a remote caller's: its stand-in
    # service is on this machine, so the settings list it, as the operator
    # lists a service of this machine.
    settings = {"ext": {"teams": HOSTS}, "recording": {"folder": rec},
                "display": {"outputSize": "1280x720"},
                "web": {"localAddresses": ["127.0.0.1:%d" % standin.port]}}
    app = App(folder, preset_file(folder), settings, env)
    try:
        # 1. Join: the lobby, then connected once let in.
        answer = app.call("FUNCTION TeamsJoinMeeting Value=" + LINK)
        ok &= check("TeamsJoinMeeting", answer == "FUNCTION OK Completed", answer)
        ok &= check("/teams shows the lobby text",
                    wait_for(lambda: app.teams().get("text", "").startswith("Waiting in the lobby — "), 60),
                    app.teams().get("text"))
        standin.command("admit")
        ok &= check("/teams reads connected", wait_for(lambda: app.teams().get("state") == "connected", 60),
                    app.teams().get("text"))
        app.call("FUNCTION Play Input=4")

        # 2. The participants on their inputs, each cut to the Output.
        for number, name, rgb in ((2, "green", (0, 255, 0)), (3, "blue", (0, 0, 255))):
            app.call("FUNCTION PreviewInput Input=%d" % number)
            app.call("FUNCTION Cut")
            shot = os.path.join(rec, name + ".png")

            def seen():
                if os.path.exists(shot):
                    os.remove(shot)
                app.call("FUNCTION Snapshot Value=%s.png" % name)
                # The snapshot is written after the call answers.
                wait_for(lambda: centre(shot) is not None, 10)
                return near(centre(shot), rgb)
            good = check("the Output's centre shows %s" % name, wait_for(seen, 60, step=1.0), centre(shot))
            if not good:
                print("inputs:", json.dumps(app.teams().get("inputs"))[:1500])
                print("requests:", [e for e in standin.of("sr")][-4:])
            ok &= good
        state = app.teams()
        ok &= check("/teams lists both participants",
                    sorted(p.get("name") for p in state.get("participants", [])) == ["Blue", "Green"],
                    state.get("participants"))
        inputs = {i.get("key"): i.get("participant") for i in state.get("inputs", [])}
        ok &= check("/teams lists both inputs with their participants",
                    inputs == {"t-green": "Green", "t-blue": "Blue"}, inputs)
        answer = app.call("FUNCTION TeamsManagerShowHide")
        ok &= check("TeamsManagerShowHide", answer == "FUNCTION OK Completed", answer)
        ok &= check("the Teams Manager shows the connected meeting",
                    wait_for(lambda: app.manager_texts() is not None, 30), app.manager_texts())
        texts = app.manager_texts() or ""
        ok &= check("its hint and status line", "Right-click a participant to add them" in texts
                    and "  \u00b7  meeting " in texts, texts)
        app.call("FUNCTION PreviewInput Input=1")
        app.call("FUNCTION Cut")

        # 3. Our camera and our sound at the stand-in.
        def red():
            f = [e for e in standin.of("frame") if e["w"] == 1280 and e["h"] == 720]
            return f and near(f[-1]["rgb"], (255, 0, 0))
        ok &= check("the stand-in decodes our camera: 1280x720, centre 255,0,0", wait_for(red, 60),
                    (standin.of("frame") or [None])[-1])
        time.sleep(3)
        full = [e for e in standin.of("frame") if e["w"] == 1280][-60:]
        r = rate(full)
        ok &= check("our camera sends at most 30 pictures a second", r is not None and r <= 31.5, r)
        tone = wait_for(lambda: any(abs(e["hz"] - 1000) <= 15 for e in standin.of("audio")), 30)
        ok &= check("our sound is the master's 1 kHz", tone,
                    [e["hz"] for e in standin.of("audio")][-5:])
        ok &= check("our sound is not the stand-in's 440 Hz",
                    not any(abs(e["hz"] - 440) <= 15 for e in standin.of("audio")[-3:]),
                    [e["hz"] for e in standin.of("audio")][-5:])

        # 4. The camera limit.
        standin.command("limit")
        asked = standin.of("cmd")[-1]["t"] if standin.of("cmd") else 0
        ok &= check("pictures after the limit are at most 640x360",
                    wait_for(lambda: any(e["w"] <= 640 and e["h"] <= 360 for e in frames_after(standin, asked)), 60),
                    (frames_after(standin, asked) or [None])[-1])
        small = [e for e in frames_after(standin, asked) if e["w"] <= 640]
        ok &= check("the first small picture is a key frame", bool(small) and small[0]["key"], small[:1])
        # The rate is read over ten pictures at least: a loaded machine
        # draws our camera at two or three a second, so they may take a while.
        wait_for(lambda: len([e for e in frames_after(standin, asked) if e["w"] <= 640]) >= 12, 90)
        small = [e for e in frames_after(standin, asked) if e["w"] <= 640][-40:]
        r = rate(small)
        ok &= check("at most 15 pictures a second after the limit", r is not None and r <= 16.5, r)
        ok &= check("no bigger picture after the small ones",
                    all(e["w"] <= 640 and e["h"] <= 360 for e in small), small[-1:] if small else None)

        # 5. Leave.
        answer = app.call("FUNCTION TeamsLeaveMeeting")
        ok &= check("TeamsLeaveMeeting", answer == "FUNCTION OK Completed", answer)
        leaves = lambda: [e for e in standin.of("post") if e.get("path") == "/conv/1/leave"]  # noqa: E731
        ok &= check("one leave message posted", wait_for(lambda: len(leaves()) == 1, 20) and len(leaves()) == 1,
                    len(leaves()))
        ok &= check("/teams idle", app.teams().get("state") == "idle", app.teams().get("text"))
    finally:
        app.stop()
        standin.stop()
        if not ok:
            for name in ("app.err",):
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    print("--- " + name)
                    print(open(path, errors="replace").read()[-4000:])
            if os.path.exists(app.log):
                print("--- teams lines of the log")
                print("".join(l for l in open(app.log, errors="replace") if "Teams" in l)[-4000:])
    return ok


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    rc = in_namespace(sys.argv)
    if rc is not None:
        return rc
    try:
        import aiohttp  # noqa: F401
        import aiortc  # noqa: F401
    except ImportError:
        print("skipped: python3-aiohttp or python3-aiortc is not installed")
        return 77
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    with tempfile.TemporaryDirectory(prefix="brv-teams-") as folder:
        ok = run(folder)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
