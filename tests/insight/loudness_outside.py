#!/usr/bin/env python3
"""The loudness meter from outside.

1. brv-loudness on two sox files (a -23 dBFS 1 kHz sine, 20 s, and 60 s of
   pink noise) agrees with FFmpeg's ebur128 filter: integrated loudness
   within 0.1 LU, loudness range within 1 LU, true peak +0.2/-0.4 dB.
2. The running application (own Xvfb, private data folder, free ports, the
   null sound output): a harness script runs "__LoudnessSelfTest" at once
   (23/23 passed) and "__LoudnessDump", then plays the sine file in a loop;
   after 8 s /loudness reads -23.0 +- 0.2 LUFS integrated and
   /api/brivane carries the same object under "loudness". The pink noise
   then plays instead, the measurement restarts, and its integrated
   loudness lies within 0.3 LU of FFmpeg's. A reading too low that the
   input's own count of sound thrown away as late accounts for (a machine
   that held the application off the processor leaves silence in its
   place) is measured again while that would end within the first 120 s,
   and when the machine stays that busy the check fails saying the
   loudness was never judged (a check that could not look does not pass).
   Over TCP the "__" name is
   refused, bad targets and sources are refused with the settings
   unchanged, presets and custom targets are stored, and a POST to
   /loudness changes nothing.
3. An Audio Monitor input over Output 1 (blink off) while the master plays
   the test tone (-18 LUFS): its loud alert frame turns #E5322D at the
   picture's edge; "AudioMonitorMessage Value=Stand by" over TCP paints the
   message box in #FFD60A above the history strip, and
   "AudioMonitorClearMessage" removes it. A message with NUL and ESC bytes
   over HTTP shows at most 500 characters and no control character.

    python3 tests/insight/loudness_outside.py build/brivane
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import (Tcp, api_json, check, own_ports, program_argument, reserved_port,  # noqa: E402
                         wait_for, wait_or_stop)

SCRIPT = """
brv.exec("__LoudnessSelfTest", "", "sync");
brv.exec("__LoudnessDump");
brv.exec("AddInput", "", "AudioFile|" + %(wav)s);
brv.sleep(1500);
brv.exec("LoopOn", "1");
brv.exec("Play", "1");
brv.exec("LoudnessReset");
var mon = brv.addInput("AudioMonitor", '{"params": {"blink": false}}');
brv.watchView(mon, true);
brv.log("playing");
// While it waits, the script answers the check's questions of how much of an
// input's sound came too late and was thrown away: file "late<k>" holds the
// input's number, the answer is the line "late<k> <frames>".
var asked = 1;
function answer() {
  var question = %(dir)s + "/late" + asked;
  if (!brv.fileExists(question)) return;
  brv.log("late" + asked + " " + brv.hook("lateAudioFrames", brv.readFile(question).trim()));
  ++asked;
}
// The monitor's steps, each started by a file the check writes; the "done"
// file the check writes when it stops early ends every wait.
function waitFile(name) {
  for (var i = 0; i < 3000 && !brv.fileExists(%(dir)s + "/" + name) && !brv.fileExists(%(done)s); ++i) {
    answer();
    brv.sleep(100);
  }
}
function near(s, want) {
  var got = s.split(",").map(Number);
  return [0, 1, 2].every(function (i) { return Math.abs(got[i] - want[i]) <= 8; });
}
// Polls one point until it is (or is not) the colour, for up to a minute.
function waitPoint(point, want, is) {
  var end = Date.now() + 60000, seen;
  do { brv.sleep(100); seen = brv.viewPixels(mon, point); } while (near(seen, want) != is && Date.now() < end);
  return seen;
}
var FRAME = "800,6", BOX = "26,800";
waitFile("monitor");
brv.log("monitor-frame " + waitPoint(FRAME, [229, 50, 45], true));
waitFile("message");
brv.log("monitor-message " + waitPoint(BOX, [255, 214, 10], true));
waitFile("cleared");
brv.log("monitor-cleared " + waitPoint(BOX, [255, 214, 10], false));
waitFile("bad");
brv.log("monitor-bad " + JSON.stringify(brv.hook("audioMonitorMessage", mon)));
for (var i = 0; i < 3000 && !brv.fileExists(%(done)s); ++i) {
  answer();
  brv.sleep(100);
}
"done"
"""


def http(port, path, method="GET"):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), method=method)
    try:
        with urllib.request.urlopen(request, timeout=30) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def inputs_of(xml):
    """The attributes of every input of the API's XML."""
    return [dict(re.findall(r'(\w+)="([^"]*)"', tag)) for tag in re.findall(r"<input [^>]*>", xml)]


def number_of(xml, title_part):
    for attrs in inputs_of(xml):
        if title_part in attrs.get("title", ""):
            return attrs.get("number", "0")
    return "0"


def ffmpeg_loudness(path):
    out = subprocess.run(["ffmpeg", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f",
                          "null", "-"], capture_output=True, text=True).stderr
    summary = out[out.rfind("Summary:"):]
    number = lambda key: float(re.search(key + r":\s+(-?[0-9.]+|-inf)", summary).group(1))
    return {"I": number("I"), "LRA": number("LRA"), "TP": number("Peak")}


def tool_loudness(tool, path):
    out = subprocess.run([tool, path], capture_output=True, text=True, check=True).stdout
    number = lambda key: float(re.search(key + r"\s+(-?[0-9.]+|-inf)", out).group(1))
    return {"I": number("Integrated"), "LRA": number("Range"), "TP": number("True peak")}


def main():
    binary = program_argument()
    tool = os.path.join(os.path.dirname(binary), "tools", "brv-loudness")
    for needed in ("xvfb-run", "sox", "ffmpeg"):
        if not shutil.which(needed):
            print("skipped: %s is not installed" % needed)
            return 77
    good, too_busy = True, False
    with tempfile.TemporaryDirectory() as home:
        sine = os.path.join(home, "t1.wav")
        # A remote caller's media lie in the user's folders: Music.
        os.makedirs(os.path.join(home, "Music"))
        pink = os.path.join(home, "Music", "p.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "24", sine, "synth", "20",
                        "sine", "1000", "gain", "-23"], check=True)
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", pink, "synth", "60", "pinknoise",
                        "gain", "-20"], check=True)

        # ---- the running application -------------------------------------
        data = os.path.join(home, "data")
        os.makedirs(data)
        done = os.path.join(home, "done")
        # Reserved, not just free: a check running beside cannot take them
        # while this application starts.
        tcp_port, http_port = reserved_port(), reserved_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
        script = os.path.join(home, "loudness.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"wav": json.dumps(sine), "done": json.dumps(done), "dir": json.dumps(home)})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, BRV_TEST="1",
                   XDG_CONFIG_HOME=data, BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary, "--user-data",
               data, "--eval", script, "--snapshot", os.path.join(home, "s.png"),
               "--quit-after-snapshot", "--eval-wait", "500"]
        log_path = os.path.join(home, "app.log")
        log = open(log_path, "w")
        app = subprocess.Popen(cmd, env=env, cwd=home, stdout=subprocess.PIPE, stderr=log, text=True)

        def app_log():
            with open(log_path, errors="replace") as f:
                return f.read()
        lines = []
        try:
            # ---- the file tool against FFmpeg, while the application starts
            reference = {}
            for path in (sine, pink):
                ours, theirs = tool_loudness(tool, path), ffmpeg_loudness(path)
                reference[path] = theirs
                name = os.path.basename(path)
                good &= check("brv-loudness %s: I" % name, abs(ours["I"] - theirs["I"]) <= 0.1, (ours, theirs))
                good &= check("brv-loudness %s: LRA" % name, abs(ours["LRA"] - theirs["LRA"]) <= 1, "")
                good &= check("brv-loudness %s: true peak" % name,
                              -0.4 <= ours["TP"] - theirs["TP"] <= 0.2, "")

            # ---- the running application ---------------------------------
            for line in app.stdout:
                line = line.rstrip("\n")
                if line.startswith("["):
                    lines.append(line)
                if line == "[log] playing":
                    break
            good &= check("self-test over the harness: 23/23 passed",
                          "[loudness-selftest] 23/23 passed" in lines, lines[-3:])
            dump = [l for l in lines if l.startswith("[loudness] ")]
            good &= check("__LoudnessDump prints the summary",
                          dump and json.loads(dump[0][len("[loudness] "):]).get("preset") == "EBU R128",
                          dump)
            if "[log] playing" not in lines:
                raise SystemExit("the script did not start the file")
            # Both servers are this application's, not another check's that
            # took a port first: each says where it listens before "playing".
            log_text = app_log()
            listening = ("TCP API: tcp://0.0.0.0:%d" % tcp_port in log_text
                         and re.search(r"HTTP API: http://\S+:%d\b" % http_port, log_text))
            good &= check("the application listens on its own ports", listening,
                          [l for l in log_text.splitlines() if "API:" in l])
            if not listening:
                raise SystemExit("the application's servers are not on the ports it was given")

            def keep_reading():
                for more in app.stdout:
                    if more.startswith("["):
                        lines.append(more.rstrip("\n"))
            threading.Thread(target=keep_reading, daemon=True).start()

            def step(name, prefix):
                """Starts one monitor step; the line the script logs for it."""
                open(os.path.join(home, name), "w").close()
                wait_for(lambda: any(l.startswith(prefix) for l in lines), 120)
                found = [l for l in lines if l.startswith(prefix)]
                return found[0][len(prefix):] if found else ""

            loudness = lambda: api_json(http_port, "/loudness")
            tcp = Tcp(tcp_port)
            asked = [0]

            def late_frames(number):
                """The frames of input `number`'s sound that the application
                threw away so far because they came too late (None when the
                script did not answer)."""
                asked[0] += 1
                question = os.path.join(home, "late%d" % asked[0])
                with open(question + ".part", "w") as f:
                    f.write(str(number))
                os.rename(question + ".part", question)
                prefix = "[log] late%d " % asked[0]
                wait_for(lambda: any(l.startswith(prefix) for l in lines), 60)
                found = [l[len(prefix):] for l in lines if l.startswith(prefix)]
                return int(found[0]) if found and found[0].lstrip("-").isdigit() else None

            def measure(name, number, seconds, want, tolerance):
                """Measures `seconds` of input `number` on the master from a
                reset of the meter and judges its integrated loudness against
                `want`. A reading too low is the machine's doing only when the
                input's own count of sound thrown away as late (silence in its
                place) accounts for it: then it is measured again when,
                taking as long as the last measurement, that would end
                within MEASURE_AGAIN_WITHIN of the check's start; after that
                it was never judged (None, which fails the check). Any other miss
                fails."""
                while True:
                    began = time.monotonic()
                    before = late_frames(number)
                    tcp.ask("FUNCTION LoudnessReset")
                    measured = wait_for(lambda: loudness()["seconds"] >= seconds, 90)
                    reading = loudness()
                    after = late_frames(number)
                    got = reading["integrated"]
                    late = after - before if None not in (before, after) and before >= 0 else 0
                    share = late / (max(reading["seconds"], 0.1) * 48000)
                    if measured and got is not None and abs(got - want) <= tolerance:
                        print("info %s: %.2f s of its sound came too late (in %.1f s measured)" %
                              (name, late / 48000, reading["seconds"]))
                        return check(name, True, reading)
                    # The share of the sound silence must have taken to lower a
                    # steady signal's loudness by what is missing.
                    needed = 1 - 10 ** ((got - want) / 10) if got is not None and got < want else None
                    print("info %s: %s LUFS after %.1f s; %.2f s of its sound came too late; "
                          "silence in %s of it would explain the reading" %
                          (name, got, reading["seconds"], late / 48000,
                           "no share" if needed is None else "%.1f %%" % (100 * needed)))
                    if not measured or needed is None or share < needed / 2:
                        return check(name, False, (reading, "late frames %d" % late))
                    now = time.monotonic()
                    if now - STARTED + (now - began) > MEASURE_AGAIN_WITHIN:
                        print("FAIL %s: not judged: the application lost sound it played in every "
                              "measurement, the machine holding it off the processor" % name)
                        return None

            judged = []
            judged.append(measure("/loudness: the sine reads -23.0 LUFS integrated", 1, 8, -23, 0.2))
            reading = loudness()
            api = api_json(http_port)
            good &= check("/api/brivane carries the loudness object",
                          isinstance(api.get("loudness"), dict)
                          and set(api["loudness"]) == set(reading)
                          and api["loudness"]["source"] == "Master", api.get("loudness"))

            reply = tcp.ask("FUNCTION __LoudnessSelfTest Value=sync")
            good &= check("a remote caller cannot run __LoudnessSelfTest", reply.startswith("FUNCTION ER"),
                          reply)
            before = api_json(http_port, "/loudness")
            status, _ = http(http_port, "/loudness", "POST")
            after = api_json(http_port, "/loudness")
            good &= check("POST /loudness changes nothing",
                          all(before[k] == after[k] for k in ("target", "preset", "source", "paused")),
                          (status, after))
            for bad in ("nan", "-1e309", "abc", "-41", "Custom"):
                reply = tcp.ask("FUNCTION LoudnessSetTarget Value=" + bad)
                good &= check("LoudnessSetTarget %s refused" % bad, reply.startswith("FUNCTION ER"), reply)
            for bad in ("../../etc", "BusH"):
                reply = tcp.ask("FUNCTION LoudnessSetSource Value=" + bad)
                good &= check("LoudnessSetSource %s refused" % bad, reply.startswith("FUNCTION ER"), reply)
            unchanged = loudness()
            good &= check("settings unchanged after the refusals",
                          unchanged["target"] == -23 and unchanged["preset"] == "EBU R128"
                          and unchanged["source"] == "Master", unchanged)
            reply = tcp.ask("FUNCTION LoudnessSetTarget Value=netflix")
            now = loudness()
            good &= check("LoudnessSetTarget netflix", reply.startswith("FUNCTION OK")
                          and now["target"] == -27 and now["tpLimit"] == -2, (reply, now))
            reply = tcp.ask("FUNCTION LoudnessSetTarget Value=-18.5")
            now = loudness()
            good &= check("LoudnessSetTarget -18.5", now["preset"] == "Custom" and now["target"] == -18.5
                          and now["tpLimit"] == -2, (reply, now))
            tcp.ask("FUNCTION LoudnessPause")
            paused = loudness()
            time.sleep(1.0)
            still = loudness()
            good &= check("paused: the time stands still", paused["paused"] and
                          still["seconds"] == paused["seconds"], (paused, still))
            tcp.ask("FUNCTION LoudnessResume")

            # The pink noise instead of the sine.
            tcp.ask("FUNCTION Pause Input=1")
            reply = tcp.ask("FUNCTION AddInput Value=AudioFile|" + pink)
            good &= check("pink noise input added", reply.startswith("FUNCTION OK"), reply)
            wait_for(lambda: len(tcp.ask("TALLY")) >= len("TALLY OK 000"), 30)
            time.sleep(1.5)
            pink_number = number_of(http(http_port, "/api")[1].decode(), "p.wav")
            tcp.ask("FUNCTION LoopOn Input=%s" % pink_number)
            tcp.ask("FUNCTION Play Input=%s" % pink_number)
            time.sleep(0.5)
            # The noise is steady: 12 s of it read as the whole minute does.
            want = reference[pink]["I"]
            judged.append(measure("/loudness: pink noise within 0.3 LU of FFmpeg (%.1f)" % want,
                                  pink_number, 12, want, 0.3))
            for verdict in judged:
                good &= verdict is not False
            too_busy = None in judged

            # ---- the audio monitor over Output 1 ----------------------------
            def near(text, want):
                got = [int(v) for v in text.split(",")[:3]] if text.count(",") >= 2 else []
                return len(got) == 3 and all(abs(a - b) <= 8 for a, b in zip(got, want))
            reply = tcp.ask("FUNCTION AudioTestTone Value=M,Tone")
            good &= check("test tone on the master", reply.startswith("FUNCTION OK"), reply)
            frame = step("monitor", "[log] monitor-frame ")
            good &= check("the loud alert frame is #E5322D", near(frame, (0xE5, 0x32, 0x2D)), frame)
            reply = tcp.ask("FUNCTION AudioMonitorMessage Value=Stand by")
            good &= check("AudioMonitorMessage over TCP", reply.startswith("FUNCTION OK"), reply)
            box = step("message", "[log] monitor-message ")
            good &= check("the message box is #FFD60A", near(box, (0xFF, 0xD6, 0x0A)), box)
            reply = tcp.ask("FUNCTION AudioMonitorClearMessage")
            cleared = step("cleared", "[log] monitor-cleared ")
            good &= check("AudioMonitorClearMessage removes the box",
                          reply.startswith("FUNCTION OK") and cleared and not near(cleared, (0xFF, 0xD6, 0x0A)),
                          (reply, cleared))
            hostile = "A\x00B\x1b[2J" + "m" * 3000
            status, body = http(http_port, "/api?Function=AudioMonitorMessage&Value=" +
                                urllib.parse.quote(hostile, safe=""))
            shown = json.loads(step("bad", "[log] monitor-bad ") or '""')
            good &= check("a message with NUL and ESC: at most 500 characters, no control character",
                          status == 200 and 0 < len(shown) <= 500 and shown.startswith("AB[2J")
                          and not any(ord(ch) < 32 or ord(ch) == 127 for ch in shown),
                          (status, body[:80], shown[:40], len(shown)))
            reply = tcp.ask("FUNCTION AudioMonitorMessage Input=1&Value=x")
            good &= check("a message to an input that is no monitor is refused",
                          reply.startswith("FUNCTION ER"), reply)
            tcp.sock.close()
        except BaseException:
            # Whether the application was still running, and what it said last.
            print("the application's exit status: %s" % app.poll())
            print("the end of its log:\n" + app_log()[-3000:])
            raise
        finally:
            open(done, "w").close()
            # Else by their process ids: ending xvfb-run alone would leave the
            # application and its X server running.
            wait_or_stop(app, 60)
    if good and too_busy:
        print("FAIL every other check passed, but the loudness was never judged: the machine held "
              "the application off the processor in each measurement")
        return 1
    print("PASS" if good else "FAIL")
    return 0 if good else 1


# A measurement that the machine starved is made again only when it would end
# within the first 120 s, so that with the audio monitor's steps after it a
# busy machine ends the check inside the first half of its time limit (300 s).
STARTED = time.monotonic()
MEASURE_AGAIN_WITHIN = 120


if __name__ == "__main__":
    sys.exit(main())
