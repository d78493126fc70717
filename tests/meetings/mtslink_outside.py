#!/usr/bin/env python3
"""Checks MTS Link meetings from outside the running application.

Runs itself again in a network namespace with only loopback up
(unshare -rn); there it starts the MTS Link stand-in
(tests/standin/mtslink/mtslink_standin.py: REST API and media server on
127.0.0.1 with a test CA) and the application under its own Xvfb with a
preset of the red Colour input on the program and three MTS Link inputs
(Green's camera, Blue's camera, Presenter's screen share). The service's
hosts point at the stand-in through BRV_TEST_HOSTS.

1. FUNCTION MtsLinkJoinMeeting over TCP: the HTTP route /mtslink shows
   "connected" within 20 s and lists the three participants.
2. The stand-in's log: our return picture is H.264 of at most 1280x720
   whose decoded centre is the red program (+-12), and our Opus carries
   the master's 1 kHz tone (a Test Signal input's).
3. Each MTS Link input cut to the program (CutDirect over TCP); a script
   inside the application (--eval) reads the input source's figures
   (brv.sourceStats): the participant's picture size at a measured frame
   rate, and the program's pixels (brv.outputPixels) show the
   participant's colour (the share: white with a black top-left quadrant).
4. Against a stand-in told to stay silent, FUNCTION MtsLinkLeaveMeeting:
   /mtslink is "idle" within 1.6 s.

When only the camera checks fail, after the stand-in fell more than a
second behind its own clock and its connection of the cameras failed, the
check says the machine held the stand-in back, and fails all the same: the
cameras were not judged.

    python3 tests/meetings/mtslink_outside.py build/brivane

The application and the stand-in are stopped by their process ids."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from outside_kit import Tcp, check, free_port, kill_group, own_ports, program_argument, wait_for, wait_running  # noqa: E402

GOOD = [True]
FAILED = []  # the names of the checks that failed
STANDIN = []  # the stand-in's log, kept for the verdict
LINK = "https://mts.brv.test/j/org/123456789"


def ok(name, passed, detail=""):
    if not check(name, passed, detail):
        FAILED.append(name)
    GOOD[0] = passed and GOOD[0]


def in_namespace(argv):
    if os.environ.get("BRV_RTC_NETNS"):
        return None
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        print("skipped: user and network namespaces are not available (unshare -rn failed)")
        return 77
    env = dict(os.environ, BRV_RTC_NETNS="1")
    return subprocess.run(["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                           "/usr/bin/python3", os.path.abspath(__file__)] + argv[1:], env=env).returncode


class Standin:
    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "tests", "standin", "mtslink", "mtslink_standin.py"), folder],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines, self.port = [], 0
        threading.Thread(target=self._read, daemon=True).start()
        if not wait_for(lambda: self.port, 60):
            raise SystemExit("the stand-in did not start")
        self.ca = os.path.join(folder, "ca.pem")

    def _read(self):
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("port "):
                self.port = int(line[5:])
            else:
                self.lines.append(line)

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return wait_for(lambda: ("ok " + line) in self.lines, 20)

    def stop(self):
        self.proc.kill()  # our own child, by its handle
        self.proc.wait(timeout=10)


def preset(folder):
    def meeting(key, number, title, params):
        return {"key": key, "number": number, "title": title, "type": "MtsLink", "source": {"params": params}}
    state = {"active": "in-red", "preview": "in-green", "inputs": [
        {"key": "in-red", "number": 1, "title": "Red", "type": "Colour", "source": {"colour": "#FF0000"}},
        meeting("in-green", 2, "Camera A", {"participant": "Green"}),
        meeting("in-blue", 3, "Camera B", {"participant": "Blue"}),
        meeting("in-share", 4, "Screen", {"participant": "Presenter", "data": "Share"}),
        {"key": "in-tone", "number": 5, "title": "Tone", "type": "TestSignal", "hasAudio": True,
         "source": {"params": {"pattern": "Black", "tone": "1 kHz -18 dBFS"}}}]}
    path = os.path.join(folder, "mtslink.brvp")
    with open(path, "w") as f:
        json.dump({"format": "Brivane-preset", "state": state, "version": "1.0.30"}, f)
    return path


def state(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/mtslink" % port, timeout=10) as r:
            return json.loads(r.read().decode())
    except Exception as e:  # noqa: BLE001 - any failure reads as no state
        return {"error": str(e)}


SCRIPT = """
var T = %s, n = 0;
while (!brv.fileExists(T + "/done")) {
  if (brv.fileExists(T + "/ask" + n)) {
    var key = brv.readFile(T + "/ask" + n).trim();
    brv.log("pixels" + n + " " + JSON.stringify({pixels: brv.outputPixels("640,360;320,180"),
                                                 source: JSON.parse(brv.sourceStats(key))}));
    n++;
  }
  brv.sleep(50);
}
"ok";
"""


def near(rgb, want, tolerance=12):
    return rgb is not None and len(rgb) == 3 and all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


class Pixels:
    """Asks the script inside the application for the program's pixels and
    an input source's figures."""

    def __init__(self, folder, out_path):
        self.folder, self.out_path, self.asked = folder, out_path, 0

    def read(self, key):
        n = self.asked
        self.asked += 1
        with open(os.path.join(self.folder, "ask%d" % n), "w") as f:
            f.write(key)
        tag = "pixels%d " % n
        found = []

        def seen():
            for line in open(self.out_path, errors="replace"):
                if tag in line:
                    found.append(json.loads(line.split(tag, 1)[1]))
                    return True
            return False
        if not wait_for(seen, 30):
            return {}
        found[0]["pixels"] = [tuple(int(v) for v in p.split(",")) for p in found[0]["pixels"].split(";")]
        return found[0]


def run(binary, folder):
    standin = Standin(os.path.join(folder, "standin"))
    data = os.path.join(folder, "data")
    os.makedirs(data)
    tcp_port, http_port = free_port(), free_port()
    hosts = ",".join("%s=127.0.0.1:%d" % (h, standin.port)
                     for h in ("mts.brv.test", "api.mts.brv.test", "rtc.mts.brv.test"))
    with open(os.path.join(data, "settings.json"), "w") as f:
        # The meeting is joined over TCP, as a remote caller's: its stand-in
        # server is on this machine, so the settings list it, as the
        # operator lists a meeting server of this machine.
        json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port,
                           "localAddresses": ["127.0.0.1:%d" % standin.port]},
                   "display": {"outputSize": "1280x720", "frameRate": "PAL 25p"},
                   "ext": {"mtslink": {"serviceDomains": ["mts.brv.test"], "webHost": "mts.brv.test",
                                       "apiHost": "api.mts.brv.test", "mediaHost": "rtc.mts.brv.test"}}}), f)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null", HOME=folder, BRV_TEST="1",
               BRV_TEST_HOSTS=hosts, BRV_TEST_CA=standin.ca, BRV_MTSLINK_BIND="127.0.0.1")
    out_path = os.path.join(folder, "app.out")
    inner = 'echo "pid $$"; exec "$0" "$@"'
    script = os.path.join(folder, "pixels.js")
    with open(script, "w") as f:
        f.write(SCRIPT % json.dumps(folder))
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary, "--user-data", data,
           "--eval", script, "--eval-wait", "200", preset(folder)]
    with open(out_path, "w") as out:
        proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
    pid = None
    try:
        if not wait_for(lambda: "pid " in open(out_path).read(), 30):
            kill_group(proc)
            raise SystemExit("xvfb-run did not start")
        words = open(out_path).read().split()
        pid = int(words[words.index("pid") + 1])
        log = os.path.join(data, "logs", "brivane.log")
        if not wait_running(proc, log, 90):
            kill_group(proc)
            raise SystemExit("the application did not start")
        tcp = Tcp(tcp_port)
        reply = tcp.ask("FUNCTION MtsLinkJoinMeeting Value=" + LINK)
        ok("FUNCTION MtsLinkJoinMeeting", reply.startswith("FUNCTION OK"), reply)
        ok("/mtslink connected within 20 s", wait_for(lambda: state(http_port).get("state") == "connected", 20),
           state(http_port).get("text"))
        ok("/mtslink lists the three participants",
           wait_for(lambda: len(state(http_port).get("participants", [])) == 3, 20),
           [p.get("name") for p in state(http_port).get("participants", [])])
        doc = state(http_port)
        ok("/mtslink lists the three inputs", [i["key"] for i in doc.get("inputs", [])]
           == ["in-green", "in-blue", "in-share"], [i.get("key") for i in doc.get("inputs", [])])
        ok("the stand-in got our pin request", wait_for(lambda: any(l.startswith("pin ") and "k-green" in l
                                                                    for l in standin.lines), 20),
           [l for l in standin.lines if l.startswith("pin ")][-1:])


        def last(prefix):
            lines = [l for l in standin.lines if l.startswith(prefix)]
            return lines[-1].split() if lines else []
        got_red = wait_for(lambda: len(last("video11")) >= 6 and
                           near(tuple(int(v) for v in last("video11")[3:6]), (255, 0, 0)), 60)
        picture = last("video11")
        ok("our H.264 reaches the stand-in, at most 1280x720", len(picture) >= 3 and int(picture[1]) <= 1280 and
           int(picture[2]) <= 720, picture[1:3])
        ok("its decoded centre is the red program", got_red, picture[3:6])
        tone = wait_for(lambda: len(last("audio0")) >= 5 and abs(int(last("audio0")[2]) - 1000) <= 10 and
                        int(last("audio0")[4]) > 500, 60)
        ok("our Opus carries the master's 1 kHz tone", tone, last("audio0"))

        pixels = Pixels(folder, out_path)
        # The program's centre and a point a quarter of the way in, for each
        # input on the program (the share is white with a black top-left
        # quadrant).
        looks = {2: [(0, 255, 0), (0, 255, 0)], 3: [(0, 0, 255), (0, 0, 255)],
                 4: [(255, 255, 255), (0, 0, 0)]}
        for number, key, what, size in ((2, "in-green", "Green's camera", (320, 240)),
                                        (3, "in-blue", "Blue's camera", (320, 240)),
                                        (4, "in-share", "Presenter's screen share", (640, 360))):
            reply = tcp.ask("FUNCTION CutDirect Input=%d" % number)
            seen = {}

            def shows():
                seen.clear()
                seen.update(pixels.read(key))
                src = seen.get("source", {})
                return (src.get("width"), src.get("height")) == size and src.get("fps", 0) > 0
            ok("input %d's source shows %s's pictures (%dx%d)" % (number, what, size[0], size[1]),
               reply.startswith("FUNCTION OK") and wait_for(shows, 60), seen.get("source"))
            program = {}

            def on_program():
                program.clear()
                program.update(pixels.read(key))
                got = program.get("pixels", [])
                return len(got) == 2 and all(near(g, w, 20) for g, w in zip(got, looks[number]))
            ok("the program shows input %d's pictures" % number, wait_for(on_program, 60),
               (program.get("pixels"), looks[number]))
            print("info our return picture's centre with input %d: %s" % (number, last("video11")[3:6]))
        doc = state(http_port)
        ok("/mtslink: each input shows its participant",
           [i.get("participant") for i in doc.get("inputs", [])] == ["Green", "Blue", "Presenter"] and
           all(i.get("frames", 0) > 0 for i in doc.get("inputs", [])),
           ([(i.get("participant"), i.get("frames")) for i in doc.get("inputs", [])],
            doc.get("media", {}).get("slots", [])[:3]))

        ok("the stand-in stays silent at the close", standin.command("set close silent"))
        asked = time.monotonic()
        reply = tcp.ask("FUNCTION MtsLinkLeaveMeeting")
        idle = wait_for(lambda: state(http_port).get("state") == "idle", 1.6)
        took = time.monotonic() - asked
        ok("FUNCTION MtsLinkLeaveMeeting: /mtslink idle within 1.6 s", reply.startswith("FUNCTION OK") and idle,
           "%s after %.2f s" % (reply, took))
        ok("a join's token never reaches the log", "tok/en" not in open(log).read() and
           "tok%2Fen" not in open(log).read(), "")
        open(os.path.join(folder, "done"), "w").close()
        try:
            tcp.ask("QUIT")
        except Exception:  # noqa: BLE001
            pass
    finally:
        if pid:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            if pid:
                os.kill(pid, signal.SIGKILL)
            proc.wait(timeout=10)
        standin.stop()
        STANDIN.extend(standin.lines)
        if not GOOD[0]:  # what the stand-in saw, but its polls, for the reader of a failure
            print("--- the stand-in's log")
            print("\n".join([l for l in standin.lines if not l.startswith("http GET")][-60:]))


# The checks of the camera inputs, which the stand-in's connection carries.
CAMERA_CHECKS = ("input 2's", "input 3's", "/mtslink: each input shows its participant")


def too_busy_to_judge():
    """Why the cameras cannot be judged, or None: the stand-in fell more than
    a second behind its own clock and then its connection of the cameras
    failed, and only the camera checks failed. The share's connection and everything before stand."""
    if not FAILED or not all(any(c in name for c in CAMERA_CHECKS) for name in FAILED):
        return None
    behind = [l for l in STANDIN if l.startswith("behind ")]
    if not behind or "media failed" not in STANDIN:
        return None
    return ("the stand-in fell %s s behind its own clock and its camera connection failed: the machine held "
            "it back, and the cameras were not judged" % behind[0].split()[1])


def main():
    rc = in_namespace(sys.argv)
    if rc is not None:
        return rc
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-mtslink-") as folder:
        try:
            run(binary, folder)
        finally:
            if not GOOD[0]:  # the application's log, for the reader of a failure
                log = os.path.join(folder, "data", "logs", "brivane.log")
                if os.path.exists(log):
                    print("--- brivane.log (last lines)")
                    print("".join(open(log, errors="replace").readlines()[-40:]))
    busy = None if GOOD[0] else too_busy_to_judge()
    if busy:
        print("info " + busy)
    print("PASS" if GOOD[0] else "FAIL")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
