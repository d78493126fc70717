#!/usr/bin/env python3
"""The control editors from outside: the running application on an Xvfb of
this script's own, with the loopback MIDI back end and the preset of the
shortcuts check (input 1 an AudioFile of a sox tone, here on preview),
driven by editors_outside.js:

  1. The shortcut editor by its window id: Find catches B2 07 40, the
     picker gives SetVolume, OK twice: the settings hold a shortcut on
     "MIDIControlChange" with midi {channel 3, note 7, "ControlChange"}.
  2. B2 07 7F: input 1's volume reads 100 over TCP.
  3. The activator editor: Learn catches 90 24 7F, event Input of input 1,
     OK; after FUNCTION Cut Input=1 the feedback holds 90 24 7F.
  4. Pictures of both editors are not blank, and their texts were read.

    python3 tests/control/editors_outside.py build/brivane
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, own_ports, own_xvfb, program_argument, wait_for, wait_running  # noqa: E402


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()  # by its process id
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)



def png_varied(path):
    """True when the PNG's pixel rows hold more than a couple of values."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return False
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    pos, idat = 8, b""
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    try:
        pixels = zlib.decompress(idat)
    except zlib.error:
        return False
    return len(set(pixels)) > 8


def lines_of(path):
    try:
        return open(path, errors="replace").read().splitlines()
    except OSError:
        return []


def main():
    binary = program_argument()
    good = True
    xvfb = app = tcp = None
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", wav, "synth", "30", "sine", "440"], check=True)
        with open(os.path.join(HERE, "data", "shortcuts.brvp")) as f:
            preset_doc = json.load(f)
        preset_doc["state"]["inputs"][0]["source"]["path"] = wav
        preset_doc["state"]["preview"] = preset_doc["state"]["inputs"][0]["key"]
        preset = os.path.join(folder, "editors.brvp")
        with open(preset, "w") as f:
            json.dump(preset_doc, f)
        data = os.path.join(folder, "data")
        os.makedirs(data)
        tcp_port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port()},
                       "options": {"controlSurface": True}}), f)
        script = os.path.join(folder, "editors.js")
        with open(os.path.join(HERE, "editors_outside.js")) as f:
            code = f.read().replace("%DIR%", folder)
        with open(script, "w") as f:
            f.write(code)
        out_path = os.path.join(folder, "app.out")
        try:
            xvfb, display = own_xvfb()
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, BRV_MIDI_API="loopback",
                       BRV_TEST="1")
            with open(out_path, "w") as out:
                app = subprocess.Popen([binary, "--user-data", data, "--eval", script, preset], env=env,
                                       cwd=folder, stdout=out, stderr=subprocess.STDOUT)
            log = os.path.join(data, "logs", "brivane.log")
            started = wait_running(app, log, 120)
            if not started:
                print("\n".join(lines_of(out_path)[-40:]))
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)

            # 1.
            good &= check("shortcut saved", wait_for(lambda: any(l.startswith("[log] step 1")
                                                                  for l in lines_of(out_path)), 240),
                          [l for l in lines_of(out_path) if l.startswith("[")][-12:])
            shortcuts = []
            for l in lines_of(out_path):
                if l.startswith("[log] step 1 "):
                    shortcuts = json.loads(l[len("[log] step 1 "):])
            made = [s for s in shortcuts if s.get("key") == "MIDIControlChange"]
            good &= check("MIDIControlChange shortcut with SetVolume",
                          len(made) == 1 and made[0].get("fn") == "SetVolume" and
                          made[0].get("midi") == {"channel": 3, "note": 7, "type": "ControlChange"},
                          shortcuts)

            # 2.
            volume = [""]

            def full_volume():
                volume[0] = tcp.ask("XMLTEXT zaro/inputs/input[1]/@volume")
                return volume[0] == "XMLTEXT OK 100"
            good &= check("controller 7 at 127 sets input 1 to 100", wait_for(full_volume, 120), volume[0])

            # 3.
            good &= check("activator saved", wait_for(lambda: any(l.startswith("[log] step 3")
                                                                   for l in lines_of(out_path)), 240),
                          [l for l in lines_of(out_path) if l.startswith("[")][-12:])
            reply = tcp.ask("FUNCTION Cut Input=1")
            good &= check("FUNCTION Cut Input=1", reply == "FUNCTION OK Completed", reply)
            result = [None]

            def answered():
                for l in lines_of(out_path):
                    if l.startswith("[eval] "):
                        result[0] = json.loads(l[len("[eval] "):])
                        return True
                return False
            good &= check("harness script answered", wait_for(answered, 180),
                          [l for l in lines_of(out_path) if l.startswith("[")][-12:])
            r = result[0] or {}
            acts = r.get("activators", [])
            good &= check("activator on note 36, event Input, input 1",
                          len(acts) == 1 and acts[0].get("noteFrom") == 36 and acts[0].get("noteTo") == 36
                          and acts[0].get("event") == "Input" and acts[0].get("input") == "1", acts)
            good &= check("Learn was waiting for the note", r.get("learning") is True, r.get("learning"))
            good &= check("feedback 90 24 7F after the cut", "90 24 7F" in r.get("out", ""), r.get("out"))
            good &= check("Find Control showed the controller",
                          "MIDI ControlChange 7 (Channel 3, value 64)" in r.get("findTexts", ""),
                          r.get("findTexts"))

            # 4.
            for name, title, key in (("shortcut_editor", "Add Shortcut", "shortcutTexts"),
                                     ("activator_editor", "Edit Activator", "activatorTexts")):
                png = os.path.join(folder, name + ".png")
                shot = r.get("shortcutPng" if name == "shortcut_editor" else "activatorPng")
                good &= check(name + " pictured by its title " + title, shot is True, shot)
                good &= check(name + " picture not blank", png_varied(png), png)
                texts = r.get(key, "")
                good &= check(name + " texts read", bool(texts) and (
                    "Key/Control" in texts or "Event" in texts), texts[:300])
        finally:
            if tcp:
                tcp.sock.close()
            stop(app)
            stop(xvfb)
            if not good:
                print("\n".join([l for l in lines_of(out_path) if l.startswith("[")][-30:]))
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
