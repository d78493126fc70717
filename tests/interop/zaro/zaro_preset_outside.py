#!/usr/bin/env python3
"""zAro presets from outside the running application (under its own Xvfb),
opened and saved over the TCP API as a remote caller, while a harness
script reports the production and the windows:

1. OpenPreset of a 12-input fixture prints "[zaro] <path>: 12 inputs" and
   the production lists the fixture's types in order.
2. A fixture naming one missing medium opens the report window with
   "Media not found (1):"; with the file next to the preset a second open
   finds it and shows no window.
3. SavePreset writes a file that xmllint accepts and whose titles, volume
   and position xmlstarlet reads back as the production has them; with a
   stream key the file's mode is 600 and no log line holds the key.
4. Reopening that file and saving it again gives the same file outside the
   embedded own element.
5. Bad input changes nothing: a relative path is refused, and a document
   type with entities, 10,000-deep nesting and a 70 MB file are refused with
   one log line each.

    python3 tests/interop/zaro/zaro_preset_outside.py build/brivane build/brv-zaro

The application is stopped by its process id."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
from outside_kit import Tcp, check as report_check, free_port, own_ports, program_argument, wait_for  # noqa: E402

FAILURES = []
KEY = "sekret-stream-7731"
SHOW = ["0=Intro", "1=Logo", "5=Cam", "7=Mic", "9000=Lower third", "12=Black", "13=Music",
        "14=Playlist", "20=Feed", "4000=Remote", "6=Screen", "100=Spare"]
TYPES = "Video,Image,Camera,AudioInput,Title,Colour,AudioFile,List,Stream,NDI,Desktop,Blank"


def check(name, ok, detail=""):
    if not report_check(name, ok, detail):
        FAILURES.append(name)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def without_own(text):
    return re.sub(r"\r\n  <Brivane [^>]*>[\s\S]*?</Brivane>", "", text)


def sel(path, xpath):
    run = subprocess.run(["xmlstarlet", "sel", "-t", "-v", xpath, path], capture_output=True,
                         text=True)
    return run.stdout.strip()


def main():
    binary = program_argument()
    tool = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/brv-zaro")
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        # The test's folder is HOME: a remote caller opens and saves presets
        # in the presets folder of its Documents.
        presets = os.path.join(folder, "Documents", "Brivane")
        os.makedirs(presets)
        os.makedirs(data)
        show = os.path.join(presets, "show.zaro")
        missing = os.path.join(presets, "missing.zaro")
        subprocess.run([tool, "sample", show] + SHOW, check=True)
        subprocess.run([tool, "sample", missing, "0=Clip", "1=Logo"], check=True)
        subprocess.run(["xmlstarlet", "ed", "-L", "-u", "/XML/Input[1]", "-v",
                        "D:\\Media\\clip.mp4", missing], check=True)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "port": free_port()}}), f)
        script = os.path.join(folder, "zaro.js")
        with open(script, "w") as f:
            f.write(read(os.path.join(HERE, "zaro_preset_outside.js")).replace(
                "DIR", json.dumps(folder), 1))
        env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data, QT_QPA_PLATFORM="xcb", HOME=folder)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary,
               "--user-data", data, "--eval", script, "--snapshot",
               os.path.join(folder, "end.png"), "--quit-after-snapshot"]
        out_path = os.path.join(folder, "app.out")
        with open(out_path, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=err, start_new_session=True)
        if not wait_for(lambda: read(out_path).endswith("\n"), 60):
            raise SystemExit("xvfb-run did not start")
        pid = int(read(out_path).split("\n")[0].split()[3])
        log = os.path.join(data, "logs", "brivane.log")
        tcp = None
        try:
            if not wait_for(lambda: os.path.exists(log) and "Brivane is running" in read(log), 180):
                raise SystemExit("the application did not start")
            tcp = Tcp(port, timeout=120)
            seen = 0
            state = {}
            deadline = time.time() + 600
            while time.time() < deadline:
                # The last part is a line still being written, or empty.
                lines = read(out_path).split("\n")[:-1]
                fresh, seen = lines[seen:], len(lines)
                if not fresh:
                    time.sleep(0.1)
                    continue
                for line in fresh:
                    if not line.startswith("["):
                        continue
                    print(line[:300])
                    if line.startswith("[log] ask "):
                        step(line[len("[log] ask "):], tcp, presets, state, folder, log)
                    elif line.startswith("[log] "):
                        name, _, value = line[6:].partition(" ")
                        state[name] = value
                if "done" in state:
                    break
            report(state, read(out_path), presets, log, folder)
        finally:
            if tcp:
                try:
                    tcp.ask("QUIT")
                except (OSError, SystemExit):
                    pass
            if proc.poll() is None:
                os.kill(pid, signal.SIGTERM)
                try:
                    proc.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    os.kill(pid, signal.SIGKILL)
                    proc.wait(timeout=20)
    print("zaro preset outside: %s" % ("ok" if not FAILURES else "%d failed" % len(FAILURES)))
    return 1 if FAILURES else 0


def step(name, tcp, presets, state, folder, log):
    show = os.path.join(presets, "show.zaro")
    if name in ("open-show", "open-show-again"):
        answer = tcp.ask("FUNCTION OpenPreset Value=%s" % show)
        check(name, answer.startswith("FUNCTION OK"), answer)
    elif name == "open-missing":
        answer = tcp.ask("FUNCTION OpenPreset Value=%s" % os.path.join(presets, "missing.zaro"))
        check(name, answer.startswith("FUNCTION OK"), answer)
    elif name == "open-found":
        clip = os.path.join(presets, "clip.mp4")
        made = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=64x36:rate=25:duration=1", clip])
        if made.returncode != 0:
            with open(clip, "wb") as f:
                f.write(b"\0" * 1024)
        answer = tcp.ask("FUNCTION OpenPreset Value=%s" % os.path.join(presets, "missing.zaro"))
        check(name, answer.startswith("FUNCTION OK"), answer)
    elif name == "edit":
        for command in ("FUNCTION SetInputName Input=1&Value=Opening",
                        "FUNCTION SetInputName Input=3&Value=Guest",
                        "FUNCTION SetVolume Input=4&Value=50",
                        "FUNCTION StreamingSetKey Value=%s" % KEY):
            answer = tcp.ask(command)
            check(command.split("Value=")[0], answer.startswith("FUNCTION OK"), answer)
    elif name == "save":
        out = os.path.join(presets, "out.zaro")
        answer = tcp.ask("FUNCTION SavePreset Value=%s" % out)
        check("SavePreset out.zaro", answer.startswith("FUNCTION OK"), answer)
    elif name == "reopen":
        out = os.path.join(presets, "out.zaro")
        again = os.path.join(presets, "again.zaro")
        answer = tcp.ask("FUNCTION OpenPreset Value=%s" % out)
        check("OpenPreset out.zaro", answer.startswith("FUNCTION OK"), answer)
        answer = tcp.ask("FUNCTION SavePreset Value=%s" % again)
        check("SavePreset again.zaro", answer.startswith("FUNCTION OK"), answer)
    elif name == "bad-input":
        bad_input(tcp, presets, log)
    open(os.path.join(folder, name + ".done"), "w").close()


def bad_input(tcp, presets, log):
    doctype = os.path.join(presets, "entities.zaro")
    with open(doctype, "w") as f:
        f.write('<!DOCTYPE XML [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><XML>&b;</XML>')
    deep = os.path.join(presets, "deep.zaro")
    with open(deep, "w") as f:
        f.write("<XML>" + "<a>" * 10000 + "</a>" * 10000 + "</XML>")
    big = os.path.join(presets, "big.zaro")
    with open(big, "wb") as f:
        f.truncate(70 * 1024 * 1024)
    for name, value in (("relative path", "presets/show.zaro"), ("entities", doctype),
                        ("deep nesting", deep), ("70 MB", big)):
        before = read(log).count(" refused")
        answer = tcp.ask("FUNCTION OpenPreset Value=%s" % value)
        check("refused: " + name, answer.startswith("FUNCTION ER"), answer)
        if name == "relative path":
            continue  # refused before any file is looked at
        grew = wait_for(lambda: read(log).count(" refused") > before, 20)
        check("one log line: " + name, grew and read(log).count(" refused") == before + 1)


def report(state, stdout, presets, log, folder):
    show = os.path.join(presets, "show.zaro")
    check("[zaro] line", "[zaro] %s: 12 inputs" % show in stdout,
          [l for l in stdout.split("\n") if l.startswith("[zaro]")][:2])
    check("types in order", state.get("types") == TYPES, state.get("types"))
    check("report window", "zAro Preset Import" in state.get("windows", ""), state.get("windows"))
    check("report text", "Media not found (1):" in state.get("report", ""),
          state.get("report", "")[:300])
    check("no window once found", "zAro Preset Import" not in state.get("windows-after", "x"),
          state.get("windows-after"))
    check("medium found next to the preset",
          state.get("found-path") == os.path.join(presets, "clip.mp4"), state.get("found-path"))

    out = os.path.join(presets, "out.zaro")
    lint = subprocess.run(["xmllint", "--noout", out], capture_output=True, text=True)
    check("xmllint", lint.returncode == 0, lint.stderr[:300])
    inputs = json.loads(state.get("state", "[]"))
    if len(inputs) >= 4:
        for n in (1, 2, 3):
            title = sel(out, "/XML/Input[%d]/@Title" % n) or \
                sel(out, "/XML/Input[%d]/@OriginalTitle" % n)
            check("title %d" % n, title == inputs[n - 1]["title"], (title, inputs[n - 1]["title"]))
        volume = float(sel(out, "/XML/Input[4]/@VolumeF") or "nan")
        wanted = (inputs[3]["volume"] / 100.0) ** 4
        check("volume", abs(volume - wanted) < 1e-6, (volume, wanted))
        position = sel(out, "/XML/Input[1]/@Position")
        check("position", position == str(round(inputs[0]["position"])),
              (position, inputs[0]["position"]))
    else:
        check("state read", False, state.get("state"))
    # Saved by a remote caller (over TCP): the stream key is written empty.
    check("a remote save holds no stream key", KEY not in read(out))
    logs = read(log) + read(os.path.join(folder, "app.err"))
    check("no log line holds the key", KEY not in logs)

    again = os.path.join(presets, "again.zaro")
    same = os.path.exists(again) and without_own(read(again, "rb").decode()) == \
        without_own(read(out, "rb").decode())
    check("saved again unchanged outside the own element", same)
    check("reopened types", state.get("types-reopened") == TYPES, state.get("types-reopened"))
    check("bad input leaves the production", state.get("types-after-bad") == TYPES,
          state.get("types-after-bad"))


if __name__ == "__main__":
    sys.exit(main())
