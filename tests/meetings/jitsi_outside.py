#!/usr/bin/env python3
"""The Jitsi client from outside the running application, against the
loopback Jitsi stand-in (tests/meetings/jitsi/xmpp_standin.py in its "media"
mode: config.js, XMPP over WebSocket with a test CA, the focus and an
aiortc video bridge on ::1).

The application and the stand-in run in one network namespace (unshare -rn)
with a preset of a red Colour input on the program and two Jitsi inputs
showing "Anna" and "Bob", and a looping 1 kHz sound file on the master as
input 4; BRV_TEST_HOSTS sends meet.brv.test to the
stand-in, BRV_TEST_CA trusts its CA, BRV_JITSI_BIND puts the media on ::1.

1. FUNCTION JitsiJoinMeeting Value=https://meet.brv.test/room over TCP:
   within 20 s the route /jitsi shows "connected" and two participants.
2. Anna sends red, Bob blue, each on its own Jitsi input: cut to each and
   the program's centre is red, then blue.
3. The bridge's log: our VP8 at most 1280x720 and 30 fps, its centre the
   program's colour; our Opus carries the master's 1 kHz and not the
   meeting's 440 Hz (sox on the bridge's WAV): the return sound is the
   master without the Jitsi inputs.
4. FUNCTION JitsiLeaveMeeting: the stand-in logs exactly one unavailable
   presence and /jitsi shows "idle".

    python3 tests/meetings/jitsi_outside.py build/brivane

The application and the stand-in are stopped by their process ids."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import check, free_port, kill_group, own_ports, program_argument, wait_for, wait_running  # noqa: E402

GOOD = [True]
TOLERANCE = 12


def ok(name, passed, detail=""):
    GOOD[0] = check(name, passed, detail) and GOOD[0]


def preset(path):
    def jitsi(key, number, who):
        # Running, as a live input is saved while it plays (a paused one holds its picture).
        return {"key": key, "number": number, "title": "Jitsi", "type": "Jitsi", "state": "Running",
                "source": {"params": {"participant": who, "data": "Video", "audio": "Isolated"}}}
    tone = {"key": "in-tone", "number": 4, "title": "Tone", "type": "AudioFile", "hasAudio": True, "loop": True,
            "source": {"path": os.path.join(os.path.dirname(path), "1k.wav")}}
    state = {"active": "in-red", "preview": "in-red",
             "inputs": [{"key": "in-red", "number": 1, "source": {"colour": "#FF0000"}, "title": "Red",
                         "type": "Colour"}, jitsi("in-anna", 2, "Anna"), jitsi("in-bob", 3, "Bob"), tone]}
    with open(path, "w") as f:
        json.dump({"format": "Brivane-preset", "state": state, "version": "1.0.30"}, f)


class App:
    """The application under xvfb-run in a network namespace of its own."""

    def __init__(self, folder, xmpp_port, ca):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.rec = os.path.join(folder, "rec")
        self.port, self.http = free_port(), free_port()
        # The meeting is joined over TCP, as a remote caller's: its stand-in
        # server is on this machine, so the settings list it, as the
        # operator lists a meeting server of this machine.
        settings = {"web": {"tcpPort": self.port, "port": self.http, "callCloud": False,
                            "localAddresses": ["127.0.0.1:%d" % xmpp_port]},
                    "recording": {"folder": self.rec},
                    "display": {"outputSize": "1280x720"}}
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", os.path.join(folder, "1k.wav"), "synth", "10",
                        "sine", "1000", "vol", "0.5"], check=True)
        brvp = os.path.join(folder, "jitsi.brvp")
        preset(brvp)
        self.output = os.path.join(folder, "app.out")
        binary = program_argument()
        inner = 'echo "pid $$"; exec "$0" "$@"'
        cmd = ["unshare", "-rn", "sh", "-c", 'ip link set lo up; "$@" & echo "shell $$"; wait', "sh",
               "xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary,
               "--user-data", self.data, brvp]
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1", BRV_JITSI_BIND="::1", BRV_TEST_CA=ca,
                   BRV_TEST_HOSTS="meet.brv.test=127.0.0.1:%d" % xmpp_port)
        with open(self.output, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=err, start_new_session=True)
        if not wait_for(lambda: "pid " in open(self.output).read() and "shell " in open(self.output).read(), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        words = open(self.output).read().split()
        self.pid = int(words[words.index("pid") + 1])
        self.shell = int(words[words.index("shell") + 1])
        self.log = os.path.join(self.data, "logs", "brivane.log")

    def started(self):
        return wait_running(self.proc, self.log, 90)

    def inside(self, args):
        return ["nsenter", "--preserve-credentials", "-U", "-n", "-t", str(self.shell)] + args

    def run(self, args):
        return subprocess.run(self.inside(args), capture_output=True, timeout=120)

    def tcp(self, command):
        out = self.run(["python3", "-c",
                        "import sys; sys.path.insert(0, %r)\n"
                        "from outside_kit import Tcp\n"
                        "print(Tcp(%d).ask(%r))" % (os.path.join(HERE, "..", "..", "tools"), self.port, command)])
        return out.stdout.decode().strip()

    def state(self):
        out = self.run(["curl", "-s", "--max-time", "20", "http://127.0.0.1:%d/jitsi" % self.http]).stdout
        try:
            return json.loads(out.decode("utf-8", "replace"))
        except ValueError:
            return {}

    def centre(self, name):
        """The program's centre pixel through a snapshot."""
        path = os.path.join(self.rec, name)
        if not self.tcp("FUNCTION Snapshot Value=%s" % name).startswith("FUNCTION OK"):
            return None
        if not wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 20):
            return None
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "crop=1:1:iw/2:ih/2", "-frames:v", "1",
                              "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
        return tuple(raw) if len(raw) == 3 else None

    def stop(self):
        try:
            self.tcp("QUIT")
        except Exception:
            pass
        for pid in (self.pid, self.shell):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(timeout=10)


def near(rgb, want):
    return rgb is not None and all(abs(a - b) <= TOLERANCE for a, b in zip(rgb, want))


def bridge_events(folder, kind):
    try:
        with open(os.path.join(folder, "bridge.log")) as f:
            return [e for e in (json.loads(l) for l in f if l.strip()) if e.get("event") == kind]
    except (OSError, ValueError):
        return []


def sox_frequency(path):
    out = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True).stderr
    m = re.search(r"Rough\s+frequency:\s+(-?\d+)", out)
    return int(m.group(1)) if m else None


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        print("skipped: user and network namespaces are not available (unshare -rn failed)")
        return 77
    if subprocess.run(["/usr/bin/python3", "-c", "import aiortc, websockets"], capture_output=True).returncode:
        print("skipped: python3-aiortc or python3-websockets is not installed")
        return 77
    folder = tempfile.mkdtemp(prefix="brv_jitsi_")
    standin_dir = os.path.join(folder, "standin")
    os.makedirs(standin_dir)
    xmpp_port = free_port()
    app = App(folder, xmpp_port, os.path.join(standin_dir, "ca.pem"))
    standin_out = open(os.path.join(folder, "standin.out"), "w")
    standin = subprocess.Popen(app.inside(["/usr/bin/python3", os.path.join(HERE, "jitsi", "xmpp_standin.py"),
                                           standin_dir, "media", str(xmpp_port)]),
                               stdout=standin_out, stderr=subprocess.STDOUT)

    def standin_lines():
        with open(os.path.join(folder, "standin.out")) as f:
            return f.read().splitlines()

    try:
        ok("the stand-in listens", wait_for(lambda: any(l.startswith("port ") for l in standin_lines()), 60))
        ok("the application starts", app.started())
        # The return sound is a mix-minus of the inputs: a looping 1 kHz file
        # on the master plays the production's sound.
        ok("the 1 kHz input plays", app.tcp("FUNCTION Play Input=4").startswith("FUNCTION OK"))

        # 1. Join over TCP; connected with two participants within 20 s.
        reply = app.tcp("FUNCTION JitsiJoinMeeting Value=https://meet.brv.test/room")
        ok("JitsiJoinMeeting", reply.startswith("FUNCTION OK"), reply)
        joined = wait_for(lambda: app.state().get("state") == "connected" and
                          len(app.state().get("participants", [])) == 2, 20, step=0.5)
        st = app.state()
        ok("/jitsi shows connected and two participants", joined,
           (st.get("state"), st.get("text"), [p.get("name") for p in st.get("participants", [])]))

        # 3 first, while the red Colour input is on the program.
        # The bridge logs every 15th picture it decodes (with the rate since
        # the first); a loaded machine sends only a few a second.
        video = wait_for(lambda: len(bridge_events(standin_dir, "video")) >= 1, 120, step=0.5)
        events = bridge_events(standin_dir, "video")
        last = events[-1] if events else {}
        ok("the bridge decodes our VP8", video, len(events))
        ok("our VP8 is at most 1280x720", 0 < last.get("width", 0) <= 1280 and 0 < last.get("height", 0) <= 720,
           (last.get("width"), last.get("height")))
        # The bridge counts pictures by their arrival, which a loaded machine
        # bunches: a tenth over the rate is still 30 fps sent.
        ok("our VP8 is at most 30 fps", 0 < last.get("fps", 0) <= 33, last.get("fps"))
        ok("our picture's centre is the program's red", near(last.get("rgb"), (255, 0, 0)), last.get("rgb"))
        wav = os.path.join(standin_dir, "ours.wav")
        wait_for(lambda: len(bridge_events(standin_dir, "audio")) >= 2, 60, step=0.5)
        freq = sox_frequency(wav) if os.path.exists(wav) else None
        ok("our Opus carries the master's 1 kHz, not the meeting's 440 Hz",
           freq is not None and abs(freq - 1000) <= 60,
           (freq, subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True).stderr[-300:]
            if os.path.exists(wav) else "no WAV"))

        # 2. Each participant on its own input.
        for number, name, colour in ((2, "Anna", (255, 0, 0)), (3, "Bob", (0, 0, 255))):
            frames = wait_for(lambda: any(i.get("number") == number and i.get("frames", 0) > 10
                                          for i in app.state().get("inputs", [])), 30, step=0.5)
            ok("input %d receives %s's pictures" % (number, name), frames,
               [(i.get("number"), i.get("participant"), i.get("frames")) for i in app.state().get("inputs", [])])
            app.tcp("FUNCTION PreviewInput Input=%d" % number)
            app.tcp("FUNCTION Cut")
            seen = []
            wait_for(lambda: seen.append(app.centre("p%d_%d.png" % (number, len(seen)))) or near(seen[-1], colour),
                     30, step=0.5)
            ok("cut to %s: the program's centre" % name, near(seen[-1] if seen else None, colour),
               (seen[-1] if seen else None, app.tcp("TALLY"),
                [(i.get("number"), i.get("width"), i.get("height")) for i in app.state().get("inputs", [])]))
        st = app.state()
        ok("inputs are named after their participants",
           sorted(i.get("title") for i in st.get("inputs", [])) == ["Anna", "Bob"],
           [i.get("title") for i in st.get("inputs", [])])
        media = st.get("media", {})
        ok("statistics count the bridge's packets", media.get("packets", 0) > 100 and len(media.get("video", [])) == 2,
           {k: media.get(k) for k in ("packets", "unknown")})

        # 4. Leave: exactly one unavailable presence, idle.
        ok("JitsiLeaveMeeting", app.tcp("FUNCTION JitsiLeaveMeeting").startswith("FUNCTION OK"))
        wait_for(lambda: any('type="unavailable"' in l for l in standin_lines()), 20, step=0.5)
        time.sleep(1)
        ok("one unavailable presence", sum('type="unavailable"' in l for l in standin_lines()) == 1,
           sum('type="unavailable"' in l for l in standin_lines()))
        ok("/jitsi shows idle", wait_for(lambda: app.state().get("state") == "idle", 20, step=0.5),
           app.state().get("state"))
    finally:
        app.stop()
        if standin.poll() is None:
            standin.terminate()
            try:
                standin.wait(10)
            except subprocess.TimeoutExpired:
                standin.kill()
        standin_out.close()
    if not GOOD[0]:
        for line in open(app.log).read().splitlines() if os.path.exists(app.log) else []:
            if "Jitsi" in line:
                print("     log:", line[:300])
        print("     folder:", folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS" if GOOD[0] else "FAIL")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
