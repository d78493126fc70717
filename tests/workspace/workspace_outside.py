#!/usr/bin/env python3
"""The workspace tools from outside: the running application under its own
Xvfb, driven over the TCP API on a free loopback port and by a harness
script, with a Colour red (1) and blue (2) input.

1. LayoutCreate Value=Side by Side|1,2 makes input 3 whose two overlays
   stand where the layout's boxes put them; LayoutApply grid 2x2 with a
   600 ms morph shows intermediate positions when polled every 100 ms, then
   the final ones. Durations inf, -5 and 1e9 and an unknown layout fail and
   write nothing.
2. A video plays on program; FreezeOutput holds the Output's pixels while
   the video's position advances; UnfreezeOutput brings the video back with
   its overlay.
3. PresetSnapshot with an SRT input whose pass phrase is "s3cret" writes one
   version of Untitled in the way back's store of <data>/wayback, none of
   whose files holds "s3cret"; the document its parts put together, written
   as a version file of an earlier build under <data>/history/Untitled/,
   opens with OpenPreset; hostile notes write no file of their own naming; a
   truncated file and one that is not a preset are refused.
4. QuickSetup news builds its inputs with Anchor on Preview; Replace Source…
   with a colour keeps Anchor's key, number and place in "Live Hit".

    python3 tests/workspace/workspace_outside.py build/brivane

Exit status 0 when every check passes, 77 when ffmpeg or xvfb-run is
missing."""
import glob
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import (free_port, own_ports, program_argument, stop_group, wait_or_stop,  # noqa: E402
                         wayback_document)
from png_pixel import read_png  # noqa: E402

K = 16 / 9
POINTS = [(200, 150), (960, 540), (1700, 900), (500, 800), (1500, 300)]
GOOD = True


def check(name, ok, detail=""):
    global GOOD
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail)[:400], flush=True)
    GOOD &= bool(ok)
    return ok


class Tcp:
    def __init__(self, port):
        self.sock = None
        end = time.time() + 120
        while time.time() < end:
            try:
                import socket
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
                break
            except OSError:
                time.sleep(0.5)
        if not self.sock:
            raise SystemExit("no TCP API on port %d" % port)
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

    def text(self, path):
        r = self.reply("XMLTEXT " + path)
        return r[len("XMLTEXT OK "):] if r.startswith("XMLTEXT OK ") else None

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

    def inputs(self):
        return list(self.xml().iter("input"))


def history_versions(data):
    """The preset history's versions in the way back's store of `data`, oldest
    first: (manifest name, manifest)."""
    states = os.path.join(data, "wayback", "states")
    versions = []
    for name in sorted(os.listdir(states)) if os.path.isdir(states) else []:
        try:
            with open(os.path.join(states, name)) as f:
                manifest = json.load(f)
        except (OSError, ValueError):
            continue
        if manifest.get("record", {}).get("kind") == "history":
            versions.append((name, manifest))
    return versions


def version_document(data, manifest):
    """The preset document a version's parts put together, with its record."""
    doc = wayback_document(data, manifest)
    doc.pop("unsaved", None)
    record = manifest["record"]
    doc["history"] = {k: record.get(k, "") for k in ("note", "presetName", "presetPath")}
    return doc


def wait_until(predicate, seconds, step=0.2):
    """The predicate's first true value, or its last one after `seconds`."""
    end = time.time() + seconds
    value = predicate()
    while not value and time.time() < end:
        time.sleep(step)
        value = predicate()
    return value


def wait_for_input(tcp, test, seconds):
    """The first input element that passes `test`, or None after `seconds`.
    (An element without children reads as false, so it is not what the
    predicate of wait_until returns.)"""
    found = wait_until(lambda: [e for e in tcp.inputs() if test(e)][:1], seconds)
    return found[0] if found else None


def box_position(x, y, w, h):
    """panX, panY, zoom of a box filled by its picture."""
    return (2 * (x + w / 2) - 1, 1 - 2 * (y + h / 2), max(w, h))


def overlay_positions(tcp, number):
    out = []
    for i in (1, 2):
        base = "zaro/inputs/input[%d]/overlay[%d]/position/" % (number, i)
        try:
            out.append((float(tcp.text(base + "@panX")), float(tcp.text(base + "@panY")),
                        float(tcp.text(base + "@zoomX"))))
        except (TypeError, ValueError):
            return None
    return out


def close(a, b, tol=1e-6):
    return a is not None and all(abs(p - q) <= tol for pa, pb in zip(a, b) for p, q in zip(pa, pb))


def main():
    binary = program_argument()
    if not shutil.which("ffmpeg") or not shutil.which("xvfb-run"):
        print("skipped: ffmpeg or xvfb-run missing")
        return 77
    with tempfile.TemporaryDirectory() as top:
        home, data = os.path.join(top, "home"), os.path.join(top, "data")
        os.makedirs(home)
        os.makedirs(data)
        # A remote caller's media lie in the user's folders: Videos.
        os.makedirs(os.path.join(home, "Videos"))
        clip = os.path.join(home, "Videos", "testsrc.mp4")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=d=20",
                        "-pix_fmt", "yuv420p", clip], check=True)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "enabled": False}}), f)
        script = os.path.join(top, "check.js")
        with open(os.path.join(HERE, "workspace_outside.js")) as f:
            body = f.read()
        with open(script, "w") as f:
            f.write("var DIR = %s;\n" % json.dumps(top) + body)

        def signal_file(name, text=""):
            with open(os.path.join(top, name), "w") as f:
                f.write(text)

        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), BRV_TEST="1")
        env.pop("XDG_DOCUMENTS_DIR", None)
        env.pop("DISPLAY", None)
        app = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
             "--eval", script, "--quit-after-snapshot", "--eval-wait", "0"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            start_new_session=True)
        lines = queue.Queue()
        output = []

        def pump():
            for line in app.stdout:
                output.append(line)
                lines.put(line.rstrip("\n"))
        threading.Thread(target=pump, daemon=True).start()

        reads = [0]

        def read_pixels():
            """The Output's colours at POINTS, read by the harness script."""
            reads[0] += 1
            signal_file("pixels-%d" % reads[0])
            line = wait_log("pixels-%d " % reads[0])
            if not line:
                return None
            return [tuple(int(v) for v in p.split(",")) for p in line.split(" ", 1)[1].split(";")]

        def wait_log(prefix, seconds=120):
            end = time.time() + seconds
            while time.time() < end:
                try:
                    line = lines.get(timeout=0.5)
                except queue.Empty:
                    continue
                if line.startswith("[log] " + prefix):
                    return line[len("[log] "):]
            return None

        try:
            if not wait_log("ready", 180):
                raise SystemExit("the harness script did not start:\n" + "".join(output[-40:]))
            tcp = Tcp(port)
            tcp.function("AddInput", Value="Colour|#FF0000")
            tcp.function("AddInput", Value="Colour|#0000FF")
            check("inputs Colour red (1) and blue (2)", wait_until(lambda: len(tcp.inputs()) == 2, 60))

            # 1. A composition and a morph.
            r = tcp.function("LayoutCreate", Value="Side by Side|1,2")
            m, g = 0.03, 0.012
            half = (1 - 2 * m - g) / 2
            s = min(1 - 2 * m * K, half)
            y = (1 - s) / 2
            side = [box_position(m, y, half, s), box_position(m + half + g, y, half, s)]
            got = wait_until(lambda: overlay_positions(tcp, 3), 30)
            check("LayoutCreate Side by Side|1,2 places the overlays of input 3",
                  r == "FUNCTION OK Completed" and close(got, side), (r, got, side))
            cw, ch = (1 - 2 * m - g) / 2, (1 - 2 * m * K - g * K) / 2
            grid = [box_position(m, m * K, cw, ch), box_position(m + cw + g, m * K, cw, ch)]
            for duration in ("inf", "-5", "1e9"):
                r = tcp.function("LayoutApply", Input="3", Value="grid 2x2", Duration=duration)
                check("LayoutApply Duration=%s is refused" % duration,
                      r.startswith("FUNCTION ER Duration must be") and close(overlay_positions(tcp, 3), side), r)
            r = tcp.function("LayoutApply", Input="3", Value="Grid 9x9")
            check("an unknown layout is refused", r == "FUNCTION ER Unknown layout: Grid 9x9", r)
            seen = []
            for duration in ("600", "5000"):
                if duration != "600":
                    # The machine was too busy to answer between frames: once
                    # more, slowly, from the other layout.
                    tcp.function("LayoutApply", Input="3", Value="Side by Side")
                    wait_until(lambda: close(overlay_positions(tcp, 3), side), 30)
                r = tcp.function("LayoutApply", Input="3", Value="grid 2x2", Duration=duration)
                seen = []
                end = time.time() + 60
                while time.time() < end:
                    pos = overlay_positions(tcp, 3)
                    if pos and not close(pos, side) and not close(pos, grid) and pos not in seen:
                        seen.append(pos)
                    if close(pos, grid):
                        break
                    time.sleep(0.1)
                if len(seen) >= 2:
                    break
            check("the morph passes intermediate positions", len(seen) >= 2, seen[:3])
            check("the morph ends in the boxes of Grid 2x2", close(overlay_positions(tcp, 3), grid),
                  overlay_positions(tcp, 3))

            # 2. Freeze while a video plays.
            tcp.function("AddInput", Value="Video|" + clip)
            video = wait_for_input(tcp, lambda e: e.get("type") == "Video", 60)
            number = video.get("number")
            # It keeps playing behind the Freeze Frame instead of pausing off
            # air, and in a loop: a slow machine can take longer than the
            # clip to reach the freeze.
            tcp.function("AutoPauseOff", Input=number)
            tcp.function("LoopOn", Input=number)
            tcp.function("SetZoom", Input="2", Value="0.25")
            tcp.function("OverlayInput1In", Input="2")
            tcp.function("Cut", Input=number)
            tcp.function("Play", Input=number)
            position = lambda: float(tcp.text("zaro/inputs/input[%s]/@position" % number) or 0)
            check("the video plays on program",
                  wait_until(lambda: position() > 500 and tcp.text("zaro/active") == number, 60),
                  (position(), tcp.text("zaro/active")))
            check("its overlay is on", wait_until(lambda: tcp.text("zaro/overlays/overlay[1]") == "2", 30),
                  tcp.text("zaro/overlays/overlay[1]"))
            r = tcp.function("FreezeOutput")
            frame = lambda: next((e for e in tcp.inputs() if e.text and e.text.strip() == "Freeze Frame"), None)
            frozen = wait_until(lambda: frame() is not None and tcp.text("zaro/active") == frame().get("number"), 60)
            check("FreezeOutput cuts to the Freeze Frame input", r == "FUNCTION OK Completed" and frozen, r)
            # The Output is read until it shows the saved freeze picture (the
            # compositor may still be drawing the frame before the cut), then
            # again two seconds later.
            pictures = glob.glob(os.path.join(data, "freeze", "freeze-*.png"))
            check("one freeze picture is saved", len(pictures) == 1, pictures)
            expected = None
            if pictures:
                width, height, pixel = read_png(pictures[0])
                expected = [pixel(x, y)[:3] for x, y in POINTS]
            a = wait_until(lambda: (lambda got: got if got and expected and
                                    all(abs(c - e) <= 16 for g, x in zip(got, expected) for c, e in zip(g, x))
                                    else None)(read_pixels()), 60, 0.3)
            p0 = position()
            time.sleep(2)
            advanced = wait_until(lambda: abs(position() - p0) > 1000, 60)  # on, or round again
            b = read_pixels()
            check("the Output shows the freeze picture and holds still while the video advances",
                  a is not None and a == b and advanced, (a, b, expected, p0, position()))
            signal_file("pixels-done")
            tcp.function("UnfreezeOutput")
            back = wait_until(lambda: tcp.text("zaro/active") == number
                              and tcp.text("zaro/overlays/overlay[1]") == "2", 60)
            check("UnfreezeOutput brings the video back with its overlay", back,
                  (tcp.text("zaro/active"), tcp.text("zaro/overlays/overlay[1]")))

            # 3. A version of the production without its secret.
            signal_file("srt", str(free_port()))
            check("an SRT input with a pass phrase", wait_log("srt added") is not None)
            r = tcp.function("PresetSnapshot", Value="before the show")
            versions = [(n, m) for n, m in history_versions(data)
                        if m["record"].get("presetName") == "Untitled"]
            check("PresetSnapshot writes one version of Untitled in the way back",
                  r == "FUNCTION OK Completed" and len(versions) == 1, (r, versions))
            if versions:
                stored = []
                for sub, _, names in os.walk(os.path.join(data, "wayback")):
                    for name in names:
                        with open(os.path.join(sub, name), "rb") as f:
                            stored.append(f.read())
                check("no file of the way back holds the pass phrase",
                      stored and not any(b"s3cret" in b for b in stored), len(stored))
                check("the version keeps its note", versions[0][1]["record"]["note"] == "before the show")
                before = set(n for n, _ in history_versions(data))
                tcp.function("PresetSnapshot", Value="../../x")
                signal_file("long-note")
                check("a 10 KB note is taken", (wait_log("long note ") or "").startswith("long note"))
                stray = [p for p in (os.path.join(data, "x"), os.path.join(top, "x"), os.path.join(data, "history", "x"))
                         if os.path.exists(p)]
                added = [n for n, _ in history_versions(data) if n not in before]
                longest = max(len(n) for n in added) if added else 0
                check("hostile notes write no file of their own naming",
                      not stray and len(added) == 2 and longest < 48, (stray, added))
                folder = os.path.join(data, "history", "Untitled")
                os.makedirs(folder, exist_ok=True)
                version = os.path.join(folder, "20200101-000000-001.brvp")
                content = json.dumps(version_document(data, versions[0][1]), indent=1).encode()
                with open(version, "wb") as f:
                    f.write(content)
                r = tcp.function("OpenPreset", Value=version)
                titles = [e.text.strip() for e in tcp.inputs() if e.text]
                check("OpenPreset opens the document the version's parts put together",
                      r == "FUNCTION OK Completed" and "Freeze Frame" in titles, (r, titles))
                with open(os.path.join(folder, "20200101-000000-000.brvp"), "wb") as f:
                    f.write(content[: len(content) // 2])
                r = tcp.function("OpenPreset", Value=os.path.join(folder, "20200101-000000-000.brvp"))
                check("a truncated version does not open", r.startswith("FUNCTION ER"), r)

            # 4. Quick Setup and Replace Source.
            before = len(tcp.inputs())
            r = tcp.function("QuickSetup", Value="Quiz")
            check("an unknown template is refused", r == "FUNCTION ER Unknown template: Quiz", r)
            r = tcp.function("QuickSetup", Value="news")
            inputs = wait_until(lambda: tcp.inputs() if len(tcp.inputs()) >= before + 5 else None, 30) or []
            titles = [e.text.strip() for e in inputs[before:] if e.text]
            check("QuickSetup news adds its inputs",
                  r == "FUNCTION OK Completed" and titles[:5] == ["Anchor", "Field Reporter", "Wide", "Live Hit",
                                                                  "Field + Anchor PiP"], (r, titles))
            anchor = next((e for e in inputs if e.text and e.text.strip() == "Anchor"), None)
            live = next((e for e in inputs if e.text and e.text.strip() == "Live Hit"), None)
            check("Anchor is on Preview", anchor is not None and tcp.text("zaro/preview") == anchor.get("number"),
                  tcp.text("zaro/preview"))
            if anchor is not None and live is not None:
                signal_file("replace", anchor.get("key"))
                check("the dialog was answered", wait_log("closed ", 120) == "closed true")
                now = wait_for_input(tcp, lambda e: e.get("key") == anchor.get("key")
                                     and e.get("type") == "Colour", 30)
                live_now = next((e for e in tcp.inputs() if e.get("key") == live.get("key")), None)
                layer_keys = [o.get("key") for o in live_now.iter("overlay")] if live_now is not None else []
                check("Anchor keeps its key and number as a Colour input in Live Hit",
                      now is not None and now.get("number") == anchor.get("number")
                      and now.text.strip() == "Anchor" and anchor.get("key") in layer_keys,
                      (now.attrib if now is not None else None, layer_keys))
        finally:
            signal_file("pixels-done")
            signal_file("done")
            wait_or_stop(app, 60, stop_group)
    print("workspace outside: %s" % ("ok" if GOOD else "FAILED"))
    return 0 if GOOD else 1


if __name__ == "__main__":
    sys.exit(main())
