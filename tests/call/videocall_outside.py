#!/usr/bin/env python3
"""Checks the call web server of the running application from outside, as
a guest's browser would reach it: with curl, and with the guest page in
headless Chromium.

The application runs under its own Xvfb, in a network namespace of its own
(unshare -rn, loopback only), with data/call_program.brvp: a Video Call
input with the password 1234567890 on the program (its OnCallDisconnected
trigger adds a green Colour input) and a Video Call input without a
password. The call cloud is off.

1. The call port answers TLS and plain HTTP: the guest page, a path that
   climbs out of the page's folder (%2e%2e) refused with 403, plain HTTP
   redirected with 301 to https.
2. Joins: a body that is not JSON is refused with 400, one over 2 MiB with
   413; an empty password on the passwordless input with 403 "This call
   needs a password"; an offer with 200 media sections or of 1 MB is
   refused; after 8 wrong passwords within a minute the next join gets 429.
3. The four video call functions run (none answers "Function not found"),
   and VideoCallAudioSource writes the return sound named by its Value.
4. Headless Chromium (selenium, /usr/bin/python3, fake camera and
   microphone, the certificate's public key pinned) opens the guest link
   with the password in its fragment and joins, its fake camera and
   microphone playing a solid 0x3366CC picture and a 440 Hz tone: the
   call session decodes the guest's H.264 and Opus; the program output's
   centre shows the guest's colour and the input's meters rise above 0.05
   (videocall_media.js inside the application waits for both); the page's
   getStats shows our H.264 and Opus decoded.
5. Chat both ways: the page's line reaches the session (the "callChat"
   hook), a host line with <b> shows in the page as text.
6. VideoCallAudioSource BusA and a 1 kHz test tone on bus A: the page's
   AnalyserNode hears 1 kHz.
7. The page hangs up: the input's OnCallDisconnected trigger adds an input.
While the browser is in its call, a second guest (python3-aiortc,
second_guest.py) joins a second input: its answer offers the call port,
its ICE completes and it decodes the return picture, both calls sharing
the port's one UDP socket.

    python3 tests/call/videocall_outside.py build/brivane

The application is stopped by its process id."""
import base64
import hashlib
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
import chromium_start  # noqa: E402
from outside_kit import (Tcp, check, free_port, kill_group, lacks, own_ports, program_argument,  # noqa: E402
                         verdict, wait_for, wait_running)

GOOD = [True]
SECOND_PASSWORD = "2222222222"


def ok(name, passed, detail=""):
    GOOD[0] = check(name, passed, detail) and GOOD[0]


def namespace_works():
    return subprocess.run(["unshare", "-rn", "sh", "-c", "ip link set lo up"],
                          capture_output=True).returncode == 0


class App:
    """The application under xvfb-run (inside its own network namespace when
    the machine allows one), with its TCP API."""

    def __init__(self, folder, settings, isolated, script=None):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.port = free_port()
        self.call_port = free_port()
        web = settings.setdefault("web", {})
        web.update({"tcpPort": self.port, "callPort": self.call_port, "callCloud": False})
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        preset = os.path.join(folder, "call_program.brvp")
        with open(os.path.join(HERE, "data", "call_program.brvp")) as f:
            document = json.load(f)
        # A second guest's input, for two calls at once on the one UDP port.
        document["state"]["inputs"].append({
            "key": "in-second", "number": 3, "source": {"call": {"password": SECOND_PASSWORD}},
            "state": "Running", "title": "Second Call", "type": "VideoCall"})
        with open(preset, "w") as f:
            json.dump(document, f)
        self.output = os.path.join(folder, "app.out")
        binary = program_argument()
        # The shell tells the application's process id, then becomes it.
        inner = 'echo "pid $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary,
               "--user-data", self.data] + (["--eval", script] if script else []) + [preset]
        self.isolated = isolated
        if isolated:
            # The checks run inside the namespace too: they talk to it through a
            # shell that stays there and runs what this script sends it.
            cmd = ["unshare", "-rn", "sh", "-c",
                   'ip link set lo up; "$@" & echo "shell $$"; wait', "sh"] + cmd
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
        with open(self.output, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=err,
                                         start_new_session=True)
        if not wait_for(lambda: "pid " in open(self.output).read(), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        words = open(self.output).read().split()
        self.pid = int(words[words.index("pid") + 1])
        self.shell = int(words[words.index("shell") + 1]) if isolated else None
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 60):
            kill_group(self.proc)
            raise SystemExit("the application did not start")
        self.log = log

    def run(self, args, stdin=None):
        """A command on the application's network (its namespace when isolated)."""
        if self.isolated:
            args = ["nsenter", "--preserve-credentials", "-U", "-n", "-t", str(self.shell)] + args
        return subprocess.run(args, input=stdin, capture_output=True, timeout=120)

    def start(self, args):
        """Like run, without waiting."""
        if self.isolated:
            args = ["nsenter", "--preserve-credentials", "-U", "-n", "-t", str(self.shell)] + args
        return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def curl(self, *args, data=None):
        """(status, body) of one curl request."""
        cmd = ["curl", "-s", "-k", "-o", "-", "-w", "\n%{http_code}", "--max-time", "60"] + list(args)
        if data is not None:
            cmd += ["--data-binary", "@-"]
        out = self.run(cmd, stdin=data).stdout.decode("utf-8", "replace")
        body, _, status = out.rpartition("\n")
        return int(status or 0), body

    def tcp(self, command):
        out = self.run(["python3", "-c",
                        "import sys; sys.path.insert(0, %r)\n"
                        "from outside_kit import Tcp\n"
                        "print(Tcp(%d).ask(%r))" % (os.path.join(HERE, "..", "..", "tools"), self.port, command)])
        return out.stdout.decode().strip()

    def stop(self):
        try:
            self.tcp("QUIT")
        except Exception:
            pass
        for pid in (self.pid, self.shell):
            if pid:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(timeout=10)


def spki_pin(cert_path):
    """The base64 SHA-256 of the certificate's public key, as Chromium pins it."""
    key = subprocess.run(["openssl", "x509", "-in", cert_path, "-pubkey", "-noout"],
                         capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def offer(sections):
    lines = ["v=0", "o=- 1 1 IN IP4 127.0.0.1", "s=-", "t=0 0"]
    for i in range(sections):
        lines += ["m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=mid:%d" % i, "a=rtpmap:111 opus/48000/2"]
    return "\r\n".join(lines) + "\r\n"


def join(app, password, sdp):
    body = json.dumps({"name": "Check", "password": password, "sdp": sdp}).encode()
    status, text = app.curl("-H", "Content-Type: application/json",
                            "https://127.0.0.1:%d/call/join" % app.call_port, data=body)
    try:
        return status, json.loads(text)
    except ValueError:
        return status, {"raw": text[:200]}


def reported(folder, name, limit=150):
    """A report file of the guest page probe, once it exists."""
    path = os.path.join(folder, name)
    if not wait_for(lambda: os.path.exists(path), limit, 0.5):
        return None
    text = open(path).read()
    return json.loads(text) if name.endswith(".json") else text


def second_guest(app, base, y4m, wav):
    """While the browser is in its call, an aiortc guest joins the second
    input: both calls run on the call port's one UDP socket."""
    if subprocess.run(["/usr/bin/python3", "-c", "import aiortc"], capture_output=True).returncode != 0:
        lacks("the second guest: /usr/bin/python3 has no aiortc")
        return
    run = app.run(["/usr/bin/python3", os.path.join(HERE, "second_guest.py"), base, SECOND_PASSWORD, y4m, wav,
                   "90"])
    out = run.stdout.decode()
    try:
        seen = json.loads(out.strip().splitlines()[-1])
    except (ValueError, IndexError):
        errors = [l for l in run.stderr.decode(errors="replace").splitlines() if "libx264" not in l]
        seen = {"raw": out[-300:], "errors": "\n".join(errors)[-300:]}
    ok("a second guest at once is answered on the call port and connects",
       seen.get("ports") == [app.call_port] and seen.get("ice") == "completed", seen)
    ok("the second guest decodes its return picture", seen.get("pictures", 0) >= 10, seen)
    # The browser's call carries on: the steps after this one need it.
    ended = lambda: [l for l in open(app.log).read().splitlines() if "Brivane Call: Second disconnected" in l]
    ok("the second guest's call ends on its own", wait_for(ended, 60, 0.5), ended()[-1:])


def guest_call(app, base, y4m, wav, folder):
    """Headless Chromium in a call: pictures and sound both ways, chat both
    ways, the return sound switched to a 1 kHz tone on bus A, and hanging
    up from the page."""
    pin = spki_pin(os.path.join(app.data, "call-cert.pem"))
    probe = app.start(["/usr/bin/python3", os.path.join(HERE, "guest_page_probe.py"),
                       base + "/call#pw=1234567890", pin, "120", y4m, wav, folder])

    def decoded():
        # The log's statistics every 30 s, or the harness script's reading.
        lines = [l for l in open(app.log).read().splitlines() + open(app.output).read().splitlines()
                 if "Brivane Call: Probe — " in l]
        m = re.search(r"— (\w+) (\d+)x(\d+), (\d+) pictures .*? (\d+) sound packets", lines[-1]) \
            if lines else None
        return m and int(m.group(4)) > 30 and int(m.group(5)) > 50 and m
    try:
        wait_for(decoded, 150, 0.5)
        seen = decoded()
        ok("the guest's H.264 pictures and Opus sound are decoded by the call session",
           seen and seen.group(1) == "h264", seen and seen.group(0))
        wait_for(lambda: "] callMedia" in open(app.output).read(), 150, 0.5)
        media = [l for l in open(app.output).read().splitlines() if " callMedia" in l]
        ok("the guest's picture shows on program and its sound moves the input's meters",
           any("] callMedia {" in l for l in media), media[-1:])

        second_guest(app, base, y4m, wav)

        stats = reported(folder, "stats.json") or {}
        video, audio = stats.get("video", {}), stats.get("audio", {})
        ok("the page decodes our H.264 picture and Opus sound (getStats)",
           video.get("codec") == "video/H264" and video.get("framesDecoded", 0) > 0 and
           audio.get("codec") == "audio/opus" and audio.get("totalSamplesReceived", 0) > 0, stats)

        wait_for(lambda: "] callChatSeen " in open(app.output).read(), 60, 0.5)
        chat = [l for l in open(app.output).read().splitlines() if "] callChatSeen " in l]
        ok("the page's chat line reaches the session", chat and '"Probe"' in chat[-1], chat[-1:])
        line = reported(folder, "chat-seen.json", 60) or {}
        ok("a host line with <b> shows in the page as text",
           line.get("text") and "<b>bold</b> from the host" in line["text"] and line.get("bold") == 0, line)

        for command in ("FUNCTION VideoCallAudioSource Input=1&Value=BusA",
                        "FUNCTION AudioTestTone Value=A,Tone"):
            answer = app.tcp(command)
            ok(command, answer == "FUNCTION OK Completed", answer)
        open(os.path.join(folder, "tone"), "w").close()
        peak = reported(folder, "peak.json", 150) or {}
        ok("the page hears the 1 kHz tone of bus A", abs(peak.get("hz", 0) - 1000) <= 50, peak)
        app.tcp("FUNCTION AudioTestTone Value=A,Off")

        before = app.tcp("XMLTEXT zaro/inputs/input[4]/@title")
        open(os.path.join(folder, "hangup"), "w").close()
        left = reported(folder, "left", 150)
        ok("the page hangs up", left is not None, left)
        ok("the hang-up fires OnCallDisconnected: one more input",
           not before.startswith("XMLTEXT OK") and
           wait_for(lambda: app.tcp("XMLTEXT zaro/inputs/input[4]/@title").startswith("XMLTEXT OK"), 60, 0.5),
           (before, app.tcp("XMLTEXT zaro/inputs/input[4]/@title")))
    finally:
        open(os.path.join(folder, "hold"), "w").close()
        out = probe.communicate(timeout=200)[0].decode()
        wait_for(lambda: "callMedia" in open(app.output).read(), 10, 0.5)
    ok("the guest page takes the password from its link", "password=1234567890" in out, out)


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    folder = tempfile.mkdtemp(prefix="brv_call_")
    y4m, wav, hold = (os.path.join(folder, n) for n in ("solid.y4m", "440.wav", "hold"))
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x3366CC:s=640x360:r=30",
                    "-t", "1", "-pix_fmt", "yuv420p", y4m], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000", "-af", "volume=4", "-t", "2", "-ac", "2", wav],
                   check=True)
    script = os.path.join(folder, "videocall_media.js")
    with open(os.path.join(HERE, "videocall_media.js")) as f, open(script, "w") as out:
        out.write(f.read().replace("__HOLD__", hold))
    app = App(folder, {}, namespace_works(), script)
    try:
        base = "https://127.0.0.1:%d" % app.call_port
        ok("call server is up", wait_for(lambda: app.curl(base + "/call")[0] == 200, 90),
           app.curl(base + "/call")[0])
        status, page = app.curl(base + "/call")
        ok("GET /call serves the guest page", status == 200 and "call.js" in page, status)
        status, _ = app.curl("--path-as-is", base + "/%2e%2e/settings.json")
        ok("GET /%2e%2e/settings.json is 403", status == 403, status)
        out = app.run(["curl", "-s", "-D", "-", "-o", "/dev/null",
                       "http://127.0.0.1:%d/call" % app.call_port]).stdout.decode()
        ok("plain HTTP is redirected with 301 to https",
           out.startswith("HTTP/1.1 301") and
           ("Location: https://127.0.0.1:%d/call" % app.call_port) in out, out.splitlines()[:2])

        status, body = app.curl("-H", "Content-Type: application/json", base + "/call/join",
                                data=b"{not json")
        ok("a join that is not JSON is 400", status == 400 and json.loads(body)["error"] == "Bad request",
           (status, body))
        status, body = app.curl(base + "/call/join", data=b"x" * (2 * 1024 * 1024 + 1))
        ok("a join over 2 MiB is 413", status == 413, (status, body[:60]))
        status, answer = join(app, "", offer(1))
        ok("a passwordless input refuses guests with 403",
           status == 403 and answer.get("error") == "This call needs a password", (status, answer))
        status, answer = join(app, "1234567890", offer(200))
        ok("an offer with 200 media sections is refused",
           status == 400 and "too many media sections" in answer.get("error", ""), (status, answer))
        status, answer = join(app, "1234567890", offer(1) + "a=x:" + "y" * (1 << 20) + "\r\n")
        ok("an offer of 1 MB is refused", status == 400 and "too large" in answer.get("error", ""),
           (status, answer))
        lacking = chromium_start.missing("/usr/bin/python3")
        if lacking is None:
            guest_call(app, base, y4m, wav, folder)
        else:
            lacks("the guest page in Chromium: " + lacking)
        wrong = [join(app, "wrong%d" % i, offer(1)) for i in range(8)]
        ok("eight wrong passwords are 403",
           all(s == 403 and a.get("error") == "Invalid password or no free Brivane Call input"
               for s, a in wrong), wrong[-1])
        status, answer = join(app, "1234567890", offer(1))
        ok("the ninth join within a minute is 429",
           status == 429 and answer.get("error") == "Too many attempts — try again in a minute",
           (status, answer))

        for command in ("FUNCTION VideoCallAudioSource Input=1&Value=bus g",
                        "FUNCTION VideoCallVideoSource Input=1&Value=Output 12"):
            answer = app.tcp(command)
            ok(command, answer == "FUNCTION OK Completed", answer)
        # With no guest on the input there is nothing to connect again.
        for command in ("FUNCTION VideoCallConnect Input=1", "FUNCTION VideoCallReconnect Input=1"):
            answer = app.tcp(command)
            ok(command, answer == "FUNCTION OK Nothing changed: Input 1 (Brivane Call) has no guest connected",
               answer)
        sound = app.tcp("XMLTEXT zaro/inputs/input[1]/@callAudioSource")
        picture = app.tcp("XMLTEXT zaro/inputs/input[1]/@callVideoSource")
        ok("the return sound and picture are Bus G and Output 1",
           sound == "XMLTEXT OK BusG" and picture == "XMLTEXT OK Output1", (sound, picture))
    finally:
        app.stop()
    shutil.rmtree(folder, ignore_errors=True)
    return verdict(GOOD[0])


if __name__ == "__main__":
    sys.exit(main())
