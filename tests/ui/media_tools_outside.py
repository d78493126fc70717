#!/usr/bin/env python3
"""Checks the media jobs and the tool windows from outside the running
application.

Fixtures are made with ffmpeg's lavfi sources; the application runs under
its own Xvfb with media_tools_outside.js, which runs the harness's media
jobs (remux, repair of an AVI cut short with head -c, ProRes, and refused
input), stops a Media Converter conversion mid-file, writes an image
sequence from the Video Tools window into a folder named "a%n", saves the
Diagnostics report and runs the network test three times against local
fakes (tests/fakes/speedtest_server.py), read through the HTTP route
/nettest: a custom server, the same server stopped, and a probe list that
points at a second fake on 127.0.0.2. The files are then read back with
ffprobe.

    python3 tests/ui/media_tools_outside.py build/brivane

The application is stopped by its process id (it quits by itself after the
script)."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from app_run import free_port, start_app  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import own_ports, program_argument  # noqa: E402

GOOD = [True]


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    GOOD[0] = GOOD[0] and bool(ok)
    return ok


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-nostdin", *args], check=True)


def probe(path, entries, *extra):
    return subprocess.run(["ffprobe", "-v", "error", *extra, "-show_entries", entries, "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout.strip()


def clip(path, seconds, size, *codec):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=%s:rate=25:duration=%s" % (size, seconds),
           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%s" % seconds,
           "-ac", "2", "-shortest", *codec, path)
    return path


class Fake:
    """tests/fakes/speedtest_server.py on a free port, ended by its pid."""

    def __init__(self, folder, name, *args, host="127.0.0.1"):
        self.log = os.path.join(folder, name + ".log")
        port_file = os.path.join(folder, name + ".port")
        open(self.log, "w").close()
        self.proc = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(HERE), "fakes",
                                                                   "speedtest_server.py"),
                                      "--host", host, "--port-file", port_file, "--log", self.log, *args])
        end = time.time() + 30
        while not os.path.exists(port_file) and time.time() < end:
            time.sleep(0.05)
        with open(port_file) as f:
            self.base = "http://%s:%s" % (host, f.read().strip())

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)

    def requests(self):
        with open(self.log) as f:
            return f.read()


def net_state(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/nettest" % port, timeout=5) as reply:
            return json.loads(reply.read())
    except (OSError, ValueError):
        return None


def wait_test_after(port, at, seconds):
    """The route's state once a test that started after `at` has finished."""
    end = time.time() + seconds
    while time.time() < end:
        state = net_state(port)
        if state and not state["busy"] and state["at"] > at:
            return state
        time.sleep(0.25)
    return net_state(port) or {}


def box_order(path):
    """The top-level box types in the order ffprobe's trace reads them."""
    trace = subprocess.run(["ffprobe", "-v", "trace", path], capture_output=True, text=True).stderr
    return [m.group(1) for m in re.finditer(r"type:'(\w{4})' parent:'root'", trace)]


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory() as top:
        d = os.path.join(top, "media")
        os.makedirs(d)
        mp4 = clip(os.path.join(d, "in.mp4"), 3, "320x240", "-c:v", "libx264", "-c:a", "aac")
        avi = clip(os.path.join(d, "rec.avi"), 4, "320x240", "-c:v", "mpeg4", "-c:a", "pcm_s16le")
        cut = os.path.join(d, "cut.avi")
        with open(cut, "wb") as out:
            subprocess.run(["head", "-c", str(os.path.getsize(avi) * 6 // 10), avi], stdout=out, check=True)
        clip2s = clip(os.path.join(d, "two.mp4"), 2, "160x120", "-c:v", "libx264", "-an")
        big = clip(os.path.join(d, "big.mkv"), 15, "960x540", "-c:v", "libx264", "-preset", "ultrafast",
                   "-c:a", "aac")
        fifo = os.path.join(d, "pipe.mp4")
        os.mkfifo(fifo)
        empty = os.path.join(d, "empty.mp4")
        open(empty, "w").close()
        text = os.path.join(d, "notes.mp4")
        with open(text, "w") as f:
            f.write("not a film\n")
        seq = os.path.join(top, "a%n")
        os.makedirs(seq)
        os.makedirs(os.path.join(d, "frames"))
        config = {"dir": d, "mp4": mp4, "cutAvi": cut, "remuxOut": os.path.join(d, "indexed.mp4"),
                  "repairOut": os.path.join(d, "repaired.avi"), "proresOut": os.path.join(d, "pro.mov"),
                  "fifo": fifo, "empty": empty, "text": text, "big": big, "clip2s": clip2s,
                  "seqDir": seq, "log": os.path.join(top, "diagnostics.txt"),
                  "stageB": os.path.join(top, "stage-b"), "stageC": os.path.join(top, "stage-c"),
                  "stageD": os.path.join(top, "stage-d")}
        with open(os.path.join(HERE, "media_tools_outside.js")) as f:
            script = f.read().replace("__CONFIG__", json.dumps(config))
        script_path = os.path.join(top, "script.js")
        with open(script_path, "w") as f:
            f.write(script)
        # The speed-test fakes: one as a custom server, one serving a
        # probe list whose probes lie on a second fake at 127.0.0.2.
        custom = Fake(top, "custom")
        other = Fake(top, "other", host="127.0.0.2")
        probes = os.path.join(top, "probes.json")
        with open(probes, "w") as f:
            json.dump({"latency": {"probes": [{"url": other.base + "/ping"}]},
                       "download": {"probes": [{"url": other.base + "/probes/50mb"}]},
                       "upload": {"probes": [{"url": other.base + "/upload?size=1"}]}}, f)
        lists = Fake(top, "lists", "--probes", probes)
        http_port = free_port()
        data = os.path.join(top, "data")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"port": http_port, "tcpPort": free_port()},
                       "options": {"netTestServer": custom.base},
                       "ext": {"nettest": {"transferMs": 1500, "probeList": lists.base + "/internet/api/v0/get-probes",
                                           "cloudflare": "http://127.0.0.1:9"}}}), f)
        app = start_app(binary, data, script_path, os.path.join(top, "shot.png"))
        out, code = "", -1
        try:
            first = wait_test_after(http_port, 0, 400)
            check("nettest: up and down measured", first.get("upMbps", 0) > 0 and first.get("downMbps", 0) > 0
                  and first.get("error") == "" and first.get("pingMs", -1) >= 0, first)
            custom.stop()
            open(config["stageB"], "w").close()
            second = wait_test_after(http_port, first.get("at", 0), 120)
            check("nettest: a stopped server is an error", second.get("error", "") != "" and second.get("upMbps") == -1,
                  second)
            open(config["stageC"], "w").close()
            third = wait_test_after(http_port, second.get("at", 0), 120)
            check("nettest: probes on another host refused",
                  "no test servers (probe host 127.0.0.2 is outside 127.0.0.1)" in third.get("error", ""), third)
            check("nettest: the other host was never asked", other.requests() == "", other.requests())
            open(config["stageD"], "w").close()
            out, _ = app.communicate(timeout=120)
            code = app.returncode
        finally:
            if app.poll() is None:
                os.kill(app.pid, signal.SIGTERM)
                app.wait(20)
            for fake in (custom, other, lists):
                fake.stop()
        lines = [l for l in out.splitlines() if l.startswith("[")]
        results = {}
        for line in lines:
            if line.startswith("[log] "):
                name, _, value = line[6:].partition(" ")
                try:
                    results[name] = json.loads(value)
                except ValueError:
                    results[name] = value
        check("script ran", code == 0 and "[eval] done" in lines, [l for l in lines if "[eval]" in l])

        # 1. The jobs and their files.
        check("remux answers ''", results.get("remux") == "", results.get("remux"))
        order = box_order(config["remuxOut"])
        check("moov before mdat", "moov" in order and "mdat" in order and order.index("moov") < order.index("mdat"),
              order)
        check("repair answers ''", results.get("repair") == "", results.get("repair"))
        duration = probe(config["repairOut"], "format=duration")
        check("repaired AVI lasts >= 1 s", duration and float(duration) >= 1.0, duration)
        check("prores answers ''", results.get("prores") == "", results.get("prores"))
        codecs = probe(config["proresOut"], "stream=codec_name").split()
        check("prores and pcm_s16le", codecs == ["prores", "pcm_s16le"], codecs)
        check("NUL refused", str(results.get("nul", "")).startswith("Refused"), results.get("nul"))
        check("FIFO refused", str(results.get("fifo", "")).startswith("Refused"), results.get("fifo"))
        check("missing folder: Unable to write", str(results.get("missingFolder", "")).startswith("Unable to write"),
              results.get("missingFolder"))
        check("nothing created in the missing folder", not os.path.exists(os.path.join(d, "missing")))
        check("0-byte file: Unknown format", results.get("empty") == "Unknown format", results.get("empty"))
        check("text file: Unknown format", results.get("text") == "Unknown format", results.get("text"))
        # Any other kind makes ProRes 422 as "prores" does: standard, not HQ.
        check("unknown kind answers ''", results.get("unknownKind") == "", results.get("unknownKind"))
        for name in ("proresOut", "unknown"):
            path = config["proresOut"] if name == "proresOut" else os.path.join(d, "u.mov")
            profile = probe(path, "stream=profile", "-select_streams", "v:0")
            check("%s: ProRes 422 standard" % name, profile == "Standard", profile)
        check("sequence answers ''", results.get("sequence") == "", results.get("sequence"))
        frames = sorted(os.listdir(os.path.join(d, "frames"))) if os.path.isdir(os.path.join(d, "frames")) else []
        check("sequence: numbered images", len(frames) >= 40 and frames[0] == "f_00001.png", frames[:2])
        check("converter started and stopped", results.get("added") == "ok" and results.get("stopClicked") is True
              and results.get("converterStopped") is True,
              results.get("converterRows"))
        leftovers = [n for n in os.listdir(d) if n.startswith("big") and n != "big.mkv" or n.endswith(".part")]
        check("Stop leaves no output and no temporary file", leftovers == [], leftovers)

        # 2. The image sequence.
        files = sorted(os.listdir(seq))
        expected = ["clip_%05d.png" % n for n in range(1, 51)]
        check("50 numbered images in a%n", files == expected, files[:3] + ["..."] + files[-2:])
        check("Video Tools reports completion", str(results.get("videoTools", "")).startswith("Completed: "),
              results.get("videoTools"))

        # 4. Diagnostics.
        check("saved log equals the view", results.get("savedEqualsView") is True)
        check("report lists 127.0.0.1", results.get("lists127") is True)
        check("report ends with Scan completed.", results.get("endsScanCompleted") is True)
        # Only the decoder the media inputs use, and only when it opens here:
        # not every device type FFmpeg was built for.
        decoders = results.get("hwDecoders")
        check("report lists only hardware decoders that run here",
              decoders in ("Hardware decoders: none usable on this machine", "Hardware decoders: vaapi"),
              decoders)
    print("PASS" if GOOD[0] else "FAILED")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
