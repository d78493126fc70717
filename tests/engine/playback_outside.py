#!/usr/bin/env python3
"""Playback control, triggers, the playlist export, the CPU figures and the
alert read-out, checked from outside against the running application.

The application starts under Xvfb with data/trigger_chain.brvp (twelve
inputs, each cutting to the next when it comes in, and two empty List
inputs), a settings file that asks for the "NO RECORDING" alert and a
temporary HOME. Over TCP: "Cut Input=1" answers at once and the chain stops
after eight nested calls with one warning; a List gets two entries, loop
and item 2; ListExport writes Documents/Brivane/Songs.m3u and refuses a path
out of that folder; a media file plays, advances about 1000 ms a second and
loops; saved and opened again, it comes back paused where it was paused and
a clip that had ended comes back at its start; a List of two clips moves on
to its second item. The harness script compares the frame loop's machine
load with /proc/stat while `yes` keeps a processor busy, and reads the
alert.

    python3 tests/engine/playback_outside.py build/brivane

Exit status 0 when every check passes; 77 when ffmpeg or xvfb-run is
missing."""
import json
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_tree, wait_or_stop  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail), flush=True)
    return ok


def make_clip(path, seconds):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=s=1280x720:r=25", "-f", "lavfi", "-i", "sine=f=1000", "-t",
                    str(seconds), "-pix_fmt", "yuv420p", "-shortest", path], check=True)


class Tcp:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buf = b""

    def line(self):
        while b"\r\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("connection closed")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line.decode("utf-8")

    def reply(self, command):
        self.sock.sendall(command.encode("utf-8") + b"\r\n")
        word = command.split(" ", 1)[0]
        while True:
            line = self.line()
            if line.startswith(word + " "):
                return line

    def function(self, name, **params):
        query = "&".join(k + "=" + urllib.parse.quote(v, safe="") for k, v in params.items())
        return self.reply("FUNCTION " + name + (" " + query if query else ""))

    def xml(self):
        self.sock.sendall(b"XML\r\n")
        while True:
            line = self.line()
            if line.startswith("XML "):
                size = int(line.split(" ")[1])
                while len(self.buf) < size:
                    self.buf += self.sock.recv(65536)
                body, self.buf = self.buf[:size], self.buf[size:]
                return ET.fromstring(body.decode("utf-8"))

    def input(self, **match):
        for el in self.xml().iter("input"):
            if all(el.get(k) == v for k, v in match.items()):
                return el
        return None


def main():
    binary = program_argument()
    if not shutil.which("ffmpeg") or not shutil.which("xvfb-run"):
        print("skipped: ffmpeg or xvfb-run missing")
        return 77
    good = True
    with tempfile.TemporaryDirectory() as top:
        home = os.path.join(top, "home")
        data = os.path.join(top, "data")
        os.makedirs(home)
        os.makedirs(data)
        # A remote caller's media lie in the user's folders: Videos.
        os.makedirs(os.path.join(home, "Videos"))
        clip_a = os.path.join(home, "Videos", "a.mp4")
        clip_b = os.path.join(home, "Videos", "b.mp4")
        make_clip(clip_a, 4)
        make_clip(clip_b, 2)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "enabled": False}, "alerts": {"noRecording": True}}), f)
        with open(os.path.join(HERE, "data", "playback_outside.js")) as f:
            script_body = f.read()
        script = os.path.join(top, "check.js")
        with open(script, "w") as f:
            f.write("var DIR = %s;\n" % json.dumps(top) + script_body)

        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XDG_DOCUMENTS_DIR", None)
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        busy = subprocess.Popen(["yes"], stdout=subprocess.DEVNULL)
        app = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
             "--preset", os.path.join(HERE, "data", "trigger_chain.brvp"), "--eval", script,
             "--quit-after-snapshot", "--eval-wait", "0"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = queue.Queue()
        output = []

        def pump():
            for line in app.stdout:
                output.append(line)
                lines.put(line)
        threading.Thread(target=pump, daemon=True).start()

        def wait_for(text, seconds):
            end = time.time() + seconds
            while time.time() < end:
                try:
                    if text in lines.get(timeout=0.5):
                        return True
                except queue.Empty:
                    pass
            return False

        try:
            if not wait_for("[log] cpu done", 60):
                raise SystemExit("the harness script did not get going:\n" + "".join(output))
            busy.kill()
            tcp = Tcp(port)

            # The chain of cuts.
            r = tcp.function("Cut", Input="1")
            good &= check("FUNCTION Cut Input=1 answers", r == "FUNCTION OK Completed", r)
            good &= check("PING still answers", tcp.reply("PING") == "PING OK PONG", "PING")
            # Each switch runs its triggers before it completes: the outermost
            # cut, to input 1, completes last.
            active = tcp.xml().findtext("active")
            good &= check("the chain ended with input 1 on the program", active == "1", active)

            # A List input: entries, loop, item.
            for _ in range(2):
                tcp.function("ListAdd", Input="Songs", Value=clip_a)
            tcp.function("LoopOn", Input="Songs")
            r = tcp.function("SelectIndex", Input="Songs", Value="2")
            # The list's source takes the items as they come and reports its
            # item back: the state is read until it shows the call's effect,
            # for at most 20 s.
            songs = tcp.input(title="Songs")
            deadline = time.time() + 20
            while songs.get("selectedIndex") != "2" and time.time() < deadline:
                time.sleep(0.2)
                songs = tcp.input(title="Songs")
            items = [i.text for i in songs.iter("item")]
            good &= check("ListAdd twice, LoopOn and SelectIndex 2 show in the XML",
                          r == "FUNCTION OK Completed" and items == [clip_a, clip_a]
                          and songs.get("loop") == "True" and songs.get("selectedIndex") == "2",
                          (r, items, songs.get("loop"), songs.get("selectedIndex")))

            # The playlist export stays below Documents/Brivane.
            r = tcp.function("ListExport", Input="Songs")
            m3u = os.path.join(home, "Documents", "Brivane", "Songs.m3u")
            text = open(m3u).read() if os.path.exists(m3u) else None
            good &= check("ListExport writes Documents/Brivane/Songs.m3u",
                          r == "FUNCTION OK Completed" and text == "#EXTM3U\n%s\n%s\n" % (clip_a, clip_a),
                          (r, text))
            r = tcp.function("ListExport", Input="Songs", Value="../../x.m3u")
            escaped = os.path.exists(os.path.join(home, "x.m3u")) or os.path.exists(
                os.path.join(top, "x.m3u"))
            good &= check("ListExport Value=../../x.m3u is refused and creates nothing",
                          r.startswith("FUNCTION ER Unable to write ") and not escaped, r)

            # A media file plays, advances and loops.
            before = {el.get("key") for el in tcp.xml().iter("input")}
            r = tcp.function("AddInput", Value="Video|" + clip_a)
            added = [el for el in tcp.xml().iter("input") if el.get("key") not in before]
            good &= check("AddInput Value=Video|a.mp4", r == "FUNCTION OK Completed" and len(added) == 1, r)
            if added:
                key = added[0].get("key")
                tcp.function("Play", Input=key)
                time.sleep(1.0)

                # Each position is read somewhere between the ask and the
                # answer: on a loaded machine an answer can come late, so
                # the advance is judged against the least and the most time
                # that can have passed between the two reads.
                def timed_position():
                    asked = time.monotonic()
                    position = float(tcp.input(key=key).get("position"))
                    return asked, position, time.monotonic()

                a0, p0, b0 = timed_position()
                time.sleep(1.0)
                a1, p1, b1 = timed_position()
                least, most = (a1 - b0) * 1000, (b1 - a0) * 1000
                good &= check("Play: the position advances about 1000 ms a second",
                              0.7 * least <= p1 - p0 <= 1.3 * most,
                              (p0, p1, round(least), round(most)))
                tcp.function("LoopOn", Input=key)
                time.sleep(6.0)
                el = tcp.input(key=key)
                good &= check("LoopOn: still Running, below 4000 ms, after 6 s",
                              el.get("state") == "Running" and float(el.get("position")) < 4000,
                              (el.get("state"), el.get("position")))

                # Saved and opened again, a paused clip comes back paused at
                # its position and one that had ended comes back at its start.
                tcp.function("Pause", Input=key)
                tcp.function("SetPosition", Input=key, Value="2500")
                time.sleep(0.5)
                held = float(tcp.input(key=key).get("position"))
                before = {el.get("key") for el in tcp.xml().iter("input")}
                tcp.function("AddInput", Value="Video|" + clip_b)
                ended = [el.get("key") for el in tcp.xml().iter("input")
                         if el.get("key") not in before]
                state = None
                if ended:
                    tcp.function("Play", Input=ended[0])
                    end = time.time() + 10
                    while time.time() < end and state != "Completed":
                        time.sleep(0.25)
                        state = tcp.input(key=ended[0]).get("state")
                good &= check("a 2 s clip played to its end is Completed", state == "Completed",
                              state)
                saved = os.path.join(home, "Documents", "Brivane", "reopen.brvp")
                r = tcp.function("SavePreset", Value=saved)
                good &= check("SavePreset into Documents/Brivane", r == "FUNCTION OK Completed", r)
                r = tcp.function("OpenPreset", Value=saved)
                # The opened clips are Paused once they have loaded and
                # sought their positions, which a loaded machine takes
                # longer for.
                def reopened():
                    paused = tcp.input(key=key)
                    back = tcp.input(key=ended[0]) if ended else None
                    return paused, back, (
                        paused is not None and paused.get("state") == "Paused"
                        and abs(float(paused.get("position")) - held) <= 100
                        and (not ended or back is not None and back.get("state") == "Paused"
                             and float(back.get("position")) == 0))

                end = time.time() + 60
                paused, back, settled = reopened()
                while not settled and time.time() < end:
                    time.sleep(0.25)
                    paused, back, settled = reopened()
                good &= check("opened again, the paused clip is Paused at its position",
                              r == "FUNCTION OK Completed" and paused is not None
                              and paused.get("state") == "Paused"
                              and held >= 2000 and abs(float(paused.get("position")) - held) <= 100,
                              (r, held, paused is not None and paused.attrib))
                if ended:
                    good &= check("opened again, the clip that had ended is Paused at 0",
                                  back is not None and back.get("state") == "Paused"
                                  and float(back.get("position")) == 0,
                                  back is not None and back.attrib)

            # A List of two clips moves on to the second.
            tcp.function("ListAdd", Input="Clips", Value=clip_a)
            tcp.function("ListAdd", Input="Clips", Value=clip_b)
            tcp.function("SelectIndex", Input="Clips", Value="1")
            tcp.function("Play", Input="Clips")
            reached = None
            end = time.time() + 12
            while time.time() < end:
                reached = tcp.input(title="Clips").get("selectedIndex")
                if reached == "2":
                    break
                time.sleep(0.25)
            good &= check("a List of two clips reaches selectedIndex 2", reached == "2", reached)
        finally:
            busy.kill()
            busy.wait()
            open(os.path.join(top, "done"), "w").close()
            wait_or_stop(app, 60, stop_tree)
        time.sleep(0.2)
        result = None
        for line in output:
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
        if result is None:
            print("".join(output))
            return 1
        for s in result["samples"]:
            good &= check("cpuSystem agrees with /proc/stat over the same second (within 10 points)",
                          abs(s["cpuSystem"] - s["procStat"]) <= 10, s)
        good &= check("alert read-out with alerts.noRecording", result["alert"] == "NO RECORDING",
                      result["alert"])
        chain = [l for l in output if "trigger chain" in l]
        good &= check("the log has one chain warning", len(chain) == 1, [l.strip() for l in chain])
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
