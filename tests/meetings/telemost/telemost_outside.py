#!/usr/bin/env python3
"""Checks the Telemost client from outside the running application.

Runs itself again in a network namespace with only lo up (unshare -rn).
The loopback Telemost stand-in (tests/standin/telemost) plays the REST
front, the Goloom signalling and, with python3-aiortc, the media servers:
two participants send green and blue pictures and a 440 Hz tone. The
application starts under Xvfb with data/telemost_program.brvp (the red
Colour input on the program, Telemost inputs 2 and 3 naming the green and
the blue participant, a looped 1 kHz sound file as input 4) and its TCP and HTTP APIs on free loopback ports.

1. FUNCTION TelemostJoinMeeting over TCP; /telemost goes from connecting
   to connected.
2. Inputs 2 and 3 cut to the program show green, then blue (read by
   data/telemost_pixels.js with brv.outputPixels); /telemost lists both.
3. Back on red with the 1 kHz input on the master: the pictures of our
   publisher that the stand-in decodes are at most 1280x720 at 30 fps and
   red; the sound it records holds the 1 kHz tone, not the meeting's 440 Hz.
4. The stand-in's credential is in no log, settings or preset file.
5. FUNCTION TelemostLeaveMeeting: exactly one leaveRoom.

    python3 tests/meetings/telemost/telemost_outside.py build/brivane

The application is stopped by its process id."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from outside_kit import Tcp, check, free_port, own_ports, program_argument, stop_tree, wait_for, wait_running  # noqa: E402

CREDENTIAL = "cred-7f3a-secret-standin"
LINK = "https://telemost.brv.test/j/12345678901234"
GOOD = [True]


def ok(name, good, detail=""):
    GOOD[0] = check(name, good, detail) and GOOD[0]
    return good


def in_namespace(argv):
    if os.environ.get("BRV_TELEMOST_NETNS"):
        return None
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        print("skipped: user and network namespaces are not available (unshare -rn failed)")
        return 77
    env = dict(os.environ, BRV_TELEMOST_NETNS="1")
    return subprocess.run(["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                           "/usr/bin/python3", os.path.abspath(__file__)] + argv[1:], env=env).returncode


class Standin:
    def __init__(self, folder):
        self.dir = os.path.join(folder, "standin")
        os.makedirs(self.dir)
        self.out = os.path.join(folder, "standin.out")
        self.file = open(self.out, "w")
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tests", "standin", "telemost",
                                                                      "telemost_standin.py"),
                                      self.dir, "https://telemost.brv.test"],
                                     stdout=self.file, stderr=subprocess.STDOUT)
        if not wait_for(lambda: "port " in self.text(), 60):
            raise SystemExit("the stand-in did not start:\n" + self.text())
        self.port = int(re.search(r"^port (\d+)", self.text(), re.M).group(1))

    def text(self):
        with open(self.out, errors="replace") as f:
            return f.read()

    def count(self, needle):
        return sum(1 for line in self.text().splitlines() if needle in line)

    def stop(self):
        stop_tree(self.proc)
        self.file.close()


def route(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/telemost" % port, timeout=10) as r:
            return json.loads(r.read().decode())
    except (OSError, ValueError):
        return {}


def tone_frequency(path, folder):
    wav = os.path.join(folder, "return.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-sseof", "-3", "-i", path, wav], capture_output=True)
    out = subprocess.run(["sox", wav, "-n", "remix", "1", "stat"], capture_output=True, text=True).stderr
    m = re.search(r"Rough\s+frequency:\s+(-?\d+)", out)
    return int(m.group(1)) if m else None


def run(binary, folder):
    standin = Standin(folder)
    data = os.path.join(folder, "data")
    os.makedirs(data)
    tcp_port, http_port = free_port(), free_port()
    # The meeting is joined over TCP, as a remote caller's: its stand-in
    # service is on this machine, so the settings list it, as the operator
    # lists a service of this machine.
    settings = {"web": {"tcpPort": tcp_port, "port": http_port, "enabled": True, "allowWithoutLogin": True,
                        "localAddresses": ["127.0.0.1:%d" % standin.port]},
                "ext": {"telemost": {"restFront": "api.brv.test", "webHost": "telemost.brv.test",
                                     "linkHost": "telemost.brv.test", "linkHosts": ["telemost.brv.test"]}}}
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports(settings), f)
    tone = os.path.join(folder, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "120", "sine", "1000", "vol", "0.5"],
                   check=True)
    preset = os.path.join(folder, "telemost_program.brvp")
    with open(preset, "w") as f:
        json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {"active": "in-red", "inputs": [
            {"key": "in-red", "number": 1, "title": "Red", "type": "Colour", "source": {"colour": "#FF0000"}},
            {"key": "tm-green", "number": 2, "title": "Telemost", "type": "Telemost", "state": "Running",
             "source": {"params": {"participant": "Green"}}},
            {"key": "tm-blue", "number": 3, "title": "Telemost", "type": "Telemost", "state": "Running",
             "source": {"params": {"participant": "Blue"}}},
            {"key": "in-tone", "number": 4, "title": "Tone", "type": "AudioFile", "hasAudio": True,
             "state": "Running", "loop": True, "source": {"path": tone}}]}}, f)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1", BRV_AUDIO_BACKEND="null",
               BRV_TEST_CA=os.path.join(standin.dir, "ca.pem"), BRV_TELEMOST_BIND="127.0.0.1",
               BRV_TEST_HOSTS="api.brv.test=127.0.0.1:%d,media.brv.test=127.0.0.1:%d" % (standin.port, standin.port))
    app_out = os.path.join(folder, "app.out")
    with open(app_out, "w") as out:
        app = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
                                "--eval", os.path.join(HERE, "data", "telemost_pixels.js"), preset],
                               env=env, cwd=folder, stdout=out, stderr=subprocess.STDOUT)
    try:
        log = os.path.join(data, "logs", "brivane.log")
        if not wait_running(app, log, 60):
            raise SystemExit("the application did not start:\n" + open(app_out).read()[-3000:])
        tcp = Tcp(tcp_port)
        before = route(http_port)
        reply = tcp.ask("FUNCTION TelemostJoinMeeting Value=" + LINK)
        ok("TelemostJoinMeeting", reply.startswith("FUNCTION OK"), reply)
        states = set()
        wait_for(lambda: states.add(route(http_port).get("state")) or "connected" in states, 60, step=0.2)
        ok("/telemost before the join", before.get("state") == "idle", before.get("state"))
        ok("/telemost connecting -> connected", "connected" in states, sorted(s for s in states if s))
        ok("the media reach both inputs", wait_for(
            lambda: all(i.get("frames", 0) > 0 for i in route(http_port).get("inputs", [{}])), 60),
            [(i.get("key"), i.get("frames")) for i in route(http_port).get("inputs", [])])
        doc = route(http_port)
        ok("/telemost lists both participants",
           sorted(p.get("name") for p in doc.get("participants", [])) == ["Blue", "Green"],
           [p.get("name") for p in doc.get("participants", [])])
        ok("/telemost binds the inputs",
           [i.get("participant") for i in doc.get("inputs", [])] == ["Green", "Blue"],
           [i.get("participant") for i in doc.get("inputs", [])])

        reply = tcp.ask("FUNCTION Cut Input=2")
        ok("Cut Input=2", reply.startswith("FUNCTION OK"), reply)
        wait_for(lambda: "telemost-probe green" in open(app_out).read(), 90)
        reply = tcp.ask("FUNCTION Cut Input=3")
        wait_for(lambda: "telemost-probe blue" in open(app_out).read(), 90)
        result = {}
        for line in open(app_out).read().splitlines():
            m = re.search(r"telemost-probe (\w+) ([\d,]+)", line)
            if m:
                result[m.group(1)] = m.group(2)
        if len(result) < 2:
            print(open(app_out).read()[-3000:])
        def near(text, want):
            try:
                return all(abs(int(a) - b) <= 12 for a, b in zip(text.split(","), want))
            except (AttributeError, ValueError):
                return False
        ok("input 2 on the program is green", near(result.get("green"), (0, 255, 0)), result.get("green"))
        ok("input 3 on the program is blue", near(result.get("blue"), (0, 0, 255)), result.get("blue"))

        # The return feeds: the red program and the master, which carries the
        # tone input and, without them, the Telemost inputs' meeting sound.
        tcp.ask("FUNCTION Play Input=4")
        tcp.ask("FUNCTION Cut Input=1")
        sent = ok("the return picture is sent", wait_for(
            lambda: route(http_port).get("media", {}).get("send", {}).get("frames", 0) > 30, 90),
            route(http_port).get("media", {}).get("send"))
        # Six seconds of the return feeds at least, and until the stand-in
        # has decoded the pictures it is judged by below: a busy machine
        # draws and decodes only a few a second.
        sent_at = time.monotonic()
        if sent:
            wait_for(lambda: standin.count("publisher video ") >= 3, 120)
        time.sleep(max(0.0, 6 - (time.monotonic() - sent_at)))
        reply = tcp.ask("FUNCTION TelemostLeaveMeeting")
        ok("TelemostLeaveMeeting", reply.startswith("FUNCTION OK"), reply)
        ok("the stand-in closed its recording", wait_for(lambda: standin.count("recorded") >= 1, 60))
        time.sleep(1)
        ok("exactly one leaveRoom", standin.count("recv leaveRoom") == 1, standin.count("recv leaveRoom"))
        ok("/telemost after leaving", route(http_port).get("text") == "Disconnected", route(http_port).get("text"))
        tcp.ask("QUIT")
    finally:
        stop_tree(app)  # the application and its X server, by their process ids
        standin.stop()

    pictures = [(int(w), int(h), float(t), tuple(int(c) for c in rgb.split(",")))
                for w, h, t, rgb in re.findall(r"publisher video (\d+)x(\d+) at ([\d.]+) centre ([\d,]+)",
                                               standin.text())]
    ok("the stand-in received our picture", len(pictures) >= 3, len(pictures))
    if len(pictures) >= 3:
        ok("at most 1280x720", all(0 < w <= 1280 and 0 < h <= 720 for w, h, _, _ in pictures),
           sorted(set((w, h) for w, h, _, _ in pictures)))
        rate = re.search(r"publisher rate ([\d.]+)", standin.text())
        fps = float(rate.group(1)) if rate else 0
        ok("at most 30 fps", 0 < fps <= 30.5, fps)
        centre = pictures[-1][3]
        ok("the returned program is red", all(abs(a - b) <= 12 for a, b in zip(centre, (255, 0, 0))), centre)
    freq = tone_frequency(os.path.join(standin.dir, "publisher.wav"), folder)
    ok("the return sound is the master's 1 kHz, not the meeting's 440 Hz", freq is not None and abs(freq - 1000) <= 60,
       freq)

    leaked = []
    for top, _, files in os.walk(data):
        for name in files:
            path = os.path.join(top, name)
            try:
                with open(path, "rb") as f:
                    if CREDENTIAL.encode() in f.read():
                        leaked.append(os.path.relpath(path, data))
            except OSError:
                pass
    if CREDENTIAL in open(app_out, errors="replace").read():
        leaked.append("standard output")
    ok("the credential is in no file of the data folder", not leaked, leaked)


def main():
    # The arguments are judged before a namespace or a module is started.
    program_argument()
    code = in_namespace(sys.argv)
    if code is not None:
        return code
    for tool in ("xvfb-run", "ffprobe", "ffmpeg", "sox"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    if subprocess.run(["/usr/bin/python3", "-c", "import aiohttp, aiortc, av, numpy"],
                      capture_output=True).returncode != 0:
        print("skipped: python3-aiohttp or python3-aiortc is not installed")
        return 77
    binary = program_argument()
    with tempfile.TemporaryDirectory() as folder:
        run(binary, folder)
        if os.environ.get("BRV_OUTSIDE_KEEP"):
            shutil.copytree(folder, os.environ["BRV_OUTSIDE_KEEP"], dirs_exist_ok=True)
    print("all checks passed" if GOOD[0] else "SOME CHECKS FAILED")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
