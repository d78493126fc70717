#!/usr/bin/env python3
"""Checks Brivane Audio's per-user install against a private PulseAudio.

1. A private `pulseaudio -n -F` (no user scripts) and Brivane with HOME,
   XDG_CONFIG_HOME and XDG_RUNTIME_DIR in the test folder: the Audio
   Outputs page installs Brivane Audio. The application quits.
2. The plain daemon starts with the same folders: before Brivane runs, the
   eight Audio In sinks are there, float 48 kHz stereo, each with its UID.
3. Brivane starts with the master's device on (mask 0x101) and an
   AudioInput input of "Brivane Audio In 3": it uses the installed sinks,
   loads the master's, records the tap of Audio In 3, and `parecord` of
   brivane_master hears the master's 1 kHz test tone; a 1 kHz tone that
   `paplay` plays into Audio In 3 is in the Audio Recorder's track of that
   input.
4. A second instance with its own data folder loads no second set.
5. Both quit: the Audio In sinks stay, the master's source goes. The page
   removes the install; after a server restart no Brivane sink is left.
6. On a private PipeWire (with its session manager and PulseAudio server,
   in their own D-Bus session): the page writes the drop-in, a restart
   shows the eight sinks with their UIDs, Remove takes the drop-in away and
   after a restart no Brivane sink is left. Not run where PipeWire is
   missing; one that does not start fails the check.

Every server and application is stopped by its process id. Exits 77 when
PulseAudio or its tools are missing; a server that is installed and does
not start fails the check.

    python3 tests/audio/vaudio_install_outside.py build/brivane
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import sound_server  # noqa: E402
from outside_kit import (Tcp, check, free_port, lacks, own_ports, program_argument, verdict, wait_for,  # noqa: E402
                         wait_running)

SKIP = 77

PAGE_SCRIPT = """
var r = {};
brv.openSettings("Audio Outputs");
var until = Date.now() + 30000;
while (brv.widgetProperty("Settings", "virtualAudioStatus", "text") === "" && Date.now() < until) brv.sleep(100);
r.before = brv.widgetProperty("Settings", "virtualAudioStatus", "text");
r.clicked = brv.click("Settings", %(button)s);
brv.sleep(300);
r.after = brv.widgetProperty("Settings", "virtualAudioStatus", "text");
r.note = brv.widgetProperty("Settings", "virtualAudioNote", "text");
JSON.stringify(r);
"""


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        display += chunk
    os.close(read)
    return xvfb, ":" + display.decode().strip()


def stop(process, seconds=60):
    """Ends a process we started, by its process id."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


class Folders:
    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.config = os.path.join(root, "xdg")  # PulseAudio reads HOME's .config all the same
        self.runtime = os.path.join(root, "run")
        for d in (self.home, self.config, self.runtime):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.runtime,
                        PULSE_SERVER="unix:" + os.path.join(self.runtime, "pulse", "native"))


def pactl(folders, *args):
    try:
        run = subprocess.run(["pactl"] + list(args), env=folders.env, capture_output=True, text=True, timeout=30)
        return run.stdout if run.returncode == 0 else ""
    except subprocess.TimeoutExpired:
        return ""


def did_not_start(what, log):
    return sound_server.did_not_start(what, log)


def start_server(folders, plain, log):
    """A PulseAudio: `-n -F` with a small script, or the plain daemon."""
    args = []
    if not plain:
        script = os.path.join(folders.root, "bare.pa")
        with open(script, "w") as f:
            f.write("load-module module-native-protocol-unix\n"
                    "load-module module-null-sink sink_name=speakers rate=48000\n"
                    "set-default-sink speakers\n")
        args += ["-n", "-F", script]
    return sound_server.start_pulseaudio(folders.env, log, args, answers=lambda: pactl(folders, "info") != "")


class App:
    def __init__(self, binary, folders, display, name, settings, script=None, preset=None):
        self.data = os.path.join(folders.root, name)
        os.makedirs(self.data, exist_ok=True)
        settings = dict(settings, web={"tcpPort": free_port(), "port": free_port()})
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        env = dict(folders.env, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null")
        cmd = [binary, "--user-data", self.data]
        if script:
            path = os.path.join(self.data, "page.js")
            with open(path, "w") as f:
                f.write(script)
            cmd += ["--eval", path, "--snapshot", os.path.join(self.data, "s.png"), "--quit-after-snapshot"]
        if preset:
            cmd.append(preset)
        self.process = subprocess.Popen(cmd, env=env, cwd=folders.root, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        self.lines = []
        threading.Thread(target=lambda: [self.lines.append(l.rstrip("\n")) for l in self.process.stdout],
                         daemon=True).start()
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.process, log, 180):
            stop(self.process)
            raise SystemExit("the application did not start:\n" + "\n".join(self.lines[-30:]))

    def result(self):
        """The eval script's answer, once the application quit by itself."""
        try:
            self.process.wait(180)
        except subprocess.TimeoutExpired:
            stop(self.process)
        time.sleep(0.2)
        for line in self.lines:
            if line.startswith("[eval] "):
                try:
                    return json.loads(line[len("[eval] "):])
                except ValueError:
                    pass
        return {"lines": self.lines[-20:]}


def brivane_sinks(folders):
    return [l.split("\t") for l in pactl(folders, "list", "short", "sinks").splitlines()
            if len(l.split("\t")) > 3 and l.split("\t")[1].startswith("brivane_")]


def sources(folders):
    return [l.split("\t")[1] for l in pactl(folders, "list", "short", "sources").splitlines() if "\t" in l]


def audio_in_sinks(folders):
    return sorted(s[1] for s in brivane_sinks(folders) if s[1].startswith("brivane_in_"))


EIGHT = sorted("brivane_in_%d" % n for n in range(1, 9))


def master_frequency(folders, seconds=2.0):
    """The rough frequency sox finds in the left channel of a recording of
    brivane_master (on both channels at once its count means nothing)."""
    wav = os.path.join(folders.root, "master.wav")
    rec = subprocess.Popen(["parecord", "-d", "brivane_master", "--file-format=wav", "--rate=48000",
                            "--channels=2", "--format=float32le", wav], env=folders.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    stop(rec, 10)
    return wav_frequency(wav)


def wav_frequency(wav):
    """The rough frequency sox finds in the left channel of a WAV file after
    its first half second; 0 when there is none."""
    if not os.path.exists(wav):
        return 0.0
    run = subprocess.run(["sox", wav, "-n", "remix", "1", "trim", "0.5", "stat"], capture_output=True, text=True, timeout=60)
    for line in run.stderr.splitlines():
        if line.startswith("Rough   frequency:"):
            try:
                return float(line.split(":")[1])
            except ValueError:
                return 0.0
    return 0.0


def start_pipewire(folders, log):
    """PipeWire, its session manager and its PulseAudio server in their own
    D-Bus session and process group; None when it does not answer."""
    return sound_server.start_pipewire(folders.env, log, lambda: "on PipeWire" in pactl(folders, "info"))


def stop_group(process):
    """Ends a process group we started, by the process id that leads it."""
    sound_server.stop(process)


def pipewire_steps(binary, display):
    """Steps 1 and 5 on a private PipeWire: the page writes the drop-in, a
    restart shows the eight sinks, Remove takes it away again. None when
    PipeWire is missing, False when it does not start."""
    for tool in ("pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"):
        if not shutil.which(tool):
            lacks("the steps on PipeWire: %s is not installed" % tool)
            return None
    good = True
    groups = []
    try:
        with tempfile.TemporaryDirectory() as root:
            folders = Folders(root)
            dropin = os.path.join(folders.config, "pipewire", "pipewire.conf.d", "brivane-audio.conf")
            log = os.path.join(root, "pw.log")
            group = start_pipewire(folders, log)
            if group is None:
                did_not_start("PipeWire", log)
                return False
            groups.append(group)
            r = App(binary, folders, display, "data", {},
                    PAGE_SCRIPT % {"button": json.dumps("Install Brivane Audio")}).result()
            good &= check("PipeWire: the page installs", r.get("before") == "Not installed" and
                          r.get("after") == "Installed (1)", r)
            good &= check("PipeWire: the drop-in under XDG_CONFIG_HOME", os.path.exists(dropin),
                          [os.path.join(d, n) for d, _, files in os.walk(folders.config) for n in files])
            stop_group(group)
            # The group's members may still hold the sockets for a moment.
            wait_for(lambda: pactl(folders, "info") == "", 30, 0.2)
            group = start_pipewire(folders, log)
            good &= check("PipeWire: it starts with the drop-in", group is not None, "")
            if group is not None:
                groups.append(group)
                wait_for(lambda: audio_in_sinks(folders) == EIGHT, 30)
                sinks = brivane_sinks(folders)
                good &= check("PipeWire: eight Audio In sinks", audio_in_sinks(folders) == EIGHT, sinks)
                good &= check("PipeWire: float 48 kHz stereo",
                              all(s[3] == "float32le 2ch 48000Hz" for s in sinks), sinks)
                listing = pactl(folders, "list", "sinks")
                good &= check("PipeWire: each carries its UID",
                              all('brivane.uid = "Brivane.in.%d"' % n in listing for n in range(1, 9)), "")
                r = App(binary, folders, display, "data", {}, PAGE_SCRIPT % {"button": json.dumps("Remove")}).result()
                good &= check("PipeWire: the page removes", r.get("before") == "Installed (1)" and
                              r.get("after") == "Not installed" and not os.path.exists(dropin), r)
                stop_group(group)
                wait_for(lambda: pactl(folders, "info") == "", 30, 0.2)
                group = start_pipewire(folders, log)
                good &= check("PipeWire: it starts again", group is not None, "")
                if group is not None:
                    groups.append(group)
                    time.sleep(2)
                    good &= check("PipeWire: after a restart no Brivane sink is left", brivane_sinks(folders) == [],
                                  brivane_sinks(folders))
    finally:
        for g in groups:
            stop_group(g)
    return good


def main():
    binary = program_argument()
    for tool in ("pulseaudio", "pactl", "parecord", "paplay", "sox", "Xvfb"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            return SKIP
    good = True
    servers, apps = [], []
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as root:
            folders = Folders(root)
            pulse = os.path.join(folders.home, ".config", "pulse")
            installed = os.path.join(pulse, "brivane-audio.pa")

            # ---- 1. install through the page ---------------------------------
            server = start_server(folders, False, os.path.join(root, "pa1.log"))
            if server is None:
                return did_not_start("the private PulseAudio", os.path.join(root, "pa1.log"))
            servers.append(server)
            page = App(binary, folders, display, "data", {},
                       PAGE_SCRIPT % {"button": json.dumps("Install Brivane Audio")})
            r = page.result()
            good &= check("the page installs", r.get("before") == "Not installed" and r.get("clicked") and
                          r.get("after") == "Installed (1)", r)
            good &= check("the install file and a new default.pa under HOME",
                          os.path.exists(installed) and
                          open(os.path.join(pulse, "default.pa")).read().startswith(
                              ".include /etc/pulse/default.pa\n"), os.listdir(pulse) if os.path.isdir(pulse) else "")
            # (The server keeps its cookie there; the install writes nothing there.)
            ours = [os.path.join(d, n) for d, _, files in os.walk(folders.config) for n in files
                    if n.startswith("brivane")]
            good &= check("nothing of ours under XDG_CONFIG_HOME", ours == [], ours)
            stop(server)

            # ---- 2. the plain daemon creates the Audio In devices -------------
            server = start_server(folders, True, os.path.join(root, "pa2.log"))
            if server is None:
                return did_not_start("the plain PulseAudio daemon", os.path.join(root, "pa2.log"))
            servers.append(server)
            sinks = brivane_sinks(folders)
            good &= check("eight Audio In sinks before Brivane starts", audio_in_sinks(folders) == EIGHT, sinks)
            good &= check("float 48 kHz stereo", all(s[3] == "float32le 2ch 48000Hz" for s in sinks), sinks)
            listing = pactl(folders, "list", "sinks")
            good &= check("each carries its UID",
                          all('brivane.uid = "Brivane.in.%d"' % n in listing for n in range(1, 9)), "")

            # ---- 3. the installed sinks are used; the master is loaded ---------
            master_on = {"audioOutputs": {"master": {"virtualDevice": True}, "virtualInputs": True}}
            preset = os.path.join(root, "in3.brv")
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {"inputs": [
                    {"key": "in-a3", "type": "AudioInput", "title": "Brivane Audio In 3",
                     "source": {"audioDeviceLabel": "Brivane Audio In 3", "audioChannels": "1 + 2"}}]}}, f)
            recordings = os.path.join(root, "recordings")
            os.makedirs(recordings)
            # The Audio Recorder's one track records the sum of that input.
            recorder = {"folder": recordings, "tracks": [
                {"name": "In3", "source": "Inputs", "inputs": ["in-a3"], "enabled": True}]}
            first = App(binary, folders, display, "first", dict(master_on, ext={"audioRecorder": recorder}),
                        preset=preset)
            apps.append(first)
            wait_for(lambda: "brivane_master" in sources(folders), 60)
            good &= check("the master's source", "brivane_master" in sources(folders), sources(folders))
            good &= check("no second Audio In set", audio_in_sinks(folders) == EIGHT, audio_in_sinks(folders))
            tcp_port = json.load(open(os.path.join(first.data, "settings.json")))["web"]["tcpPort"]
            tcp = Tcp(tcp_port)
            reply = tcp.ask("FUNCTION AudioTestTone Value=Master,Tone")
            heard = 0.0
            end = time.time() + 120
            while time.time() < end:
                heard = master_frequency(folders)
                if abs(heard - 1000) <= 50:
                    break
            good &= check("parecord hears the master's test tone", abs(heard - 1000) <= 50, (reply, heard))

            # ---- the AudioInput input of "Brivane Audio In 3" records its tap --
            def tap_recorded():
                index = [l.split("\t")[0] for l in pactl(folders, "list", "short", "sources").splitlines()
                         if l.split("\t")[1:2] == ["brivane_in_3.monitor"]]
                outputs = [l.split("\t") for l in pactl(folders, "list", "short", "source-outputs").splitlines()]
                return bool(index) and any(o[1:2] == index for o in outputs)
            good &= check("the AudioInput input records Brivane Audio In 3's tap", wait_for(tap_recorded, 60),
                          pactl(folders, "list", "short", "source-outputs"))

            # ---- a 1 kHz tone played into Audio In 3 reaches a recorder track --
            tone = os.path.join(root, "tone.wav")
            subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "120", "sine", "1000", "vol", "0.5"],
                           check=True, timeout=60)
            play = subprocess.Popen(["paplay", "-d", "brivane_in_3", tone], env=folders.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                track, frequency, replies = "", 0.0, []
                for _ in range(3):  # a loaded machine may start the tone late
                    before = set(os.listdir(recordings))
                    replies.append(tcp.ask("FUNCTION StartAudioRecording"))
                    time.sleep(4)
                    replies.append(tcp.ask("FUNCTION StopAudioRecording"))
                    fresh = lambda: sorted(set(os.listdir(recordings)) - before)
                    wait_for(lambda: fresh() and wav_frequency(os.path.join(recordings, fresh()[-1])) > 0, 30)
                    if fresh():
                        track = fresh()[-1]
                        frequency = wav_frequency(os.path.join(recordings, track))
                    if abs(frequency - 1000) <= 10:
                        break
                good &= check("the Audio Recorder's track of the input holds the 1 kHz tone",
                              abs(frequency - 1000) <= 10, (track, frequency, replies))
            finally:
                stop(play, 10)

            # ---- 4. a second instance ----------------------------------------
            second = App(binary, folders, display, "second", master_on)
            apps.append(second)
            time.sleep(2)
            names = [s[1] for s in brivane_sinks(folders)]
            good &= check("a second instance loads no second set",
                          audio_in_sinks(folders) == EIGHT and not any(n.endswith(".2") for n in names) and
                          sources(folders).count("brivane_master") == 1, names)

            # ---- 5. quit, remove ----------------------------------------------
            stop(second.process)
            stop(first.process)
            wait_for(lambda: "brivane_master" not in sources(folders), 60)
            good &= check("after quitting the Audio In sinks stay", audio_in_sinks(folders) == EIGHT,
                          audio_in_sinks(folders))
            good &= check("and the master's source goes", "brivane_master" not in sources(folders),
                          sources(folders))
            page = App(binary, folders, display, "data", {}, PAGE_SCRIPT % {"button": json.dumps("Remove")})
            r = page.result()
            good &= check("the page removes", r.get("before") == "Installed (1)" and
                          r.get("after") == "Not installed" and not os.path.exists(installed) and
                          not os.path.exists(os.path.join(pulse, "default.pa")), r)
            stop(server)
            server = start_server(folders, True, os.path.join(root, "pa3.log"))
            if server is None:
                good &= check("the plain daemon starts again", False, "")
            else:
                servers.append(server)
                good &= check("after a restart no Brivane sink is left", brivane_sinks(folders) == [],
                              brivane_sinks(folders))
            for app in apps:
                stop(app.process)
            for s in servers:
                stop(s)
        # ---- 6. the same install and removal on PipeWire ----------------------
        on_pipewire = pipewire_steps(binary, display)
        if on_pipewire is not None:
            good &= on_pipewire
    finally:
        for app in apps:
            stop(app.process)
        for s in servers:
            stop(s)
        stop(xvfb)
    return verdict(good)


if __name__ == "__main__":
    sys.exit(main())
