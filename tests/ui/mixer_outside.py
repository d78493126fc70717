#!/usr/bin/env python3
"""The audio mixer panel from outside: the application under its own Xvfb
with the null sound device, free TCP and HTTP ports and bus A enabled. Two
inputs play a 1 kHz file made by ffmpeg (input 1 playing, input 2 paused).
A click on input 1's bus A button routes it to M and A; its fader dragged
to the bottom and the top stores 0 and 100 (read with XMLTEXT over the TCP
API); the detached "Audio Mixer" window shows green in input 1's meter and
only dark pixels in input 2's; the bus manager opens.

    tests/ui/mixer_outside.py build/brivane
"""
import json
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, HERE)
from png_pixel import read_png  # noqa: E402
from app_run import free_port, start_app  # noqa: E402
from outside_kit import own_ports, program_argument  # noqa: E402

ANSWERS = {
    "routing": ("XMLTEXT zaro/inputs/input[1]/@audiobusses", "M,A"),
    "volume-bottom": ("XMLTEXT zaro/inputs/input[1]/@volume", "0"),
    "volume-top": ("XMLTEXT zaro/inputs/input[1]/@volume", "100"),
}


def xmltext(port, query):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        data = b""
        while data.count(b"\n") < 2:
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
            if data.count(b"\n") == 1 and b"VERSION" in data:
                sock.sendall((query + "\r\n").encode())
        sock.sendall(b"QUIT\r\n")
    lines = data.decode().splitlines()
    reply = lines[1] if len(lines) > 1 else ""
    return reply[len("XMLTEXT OK "):] if reply.startswith("XMLTEXT OK ") else reply


def pixels_in(path, rect):
    width, height, pixel = read_png(path)
    x, y, w, h = rect
    return [pixel(i, j) for j in range(y, min(y + h, height)) for i in range(x, min(x + w, width))]


def main() -> int:
    binary = program_argument()
    failures = []
    with tempfile.TemporaryDirectory() as data:
        wav = os.path.join(data, "t.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=1000:d=60", wav],
                       check=True)
        tcp = free_port()
        settings = {"web": {"tcpPort": tcp, "port": free_port()},
                    "audioOutputs": {"buses": {"A": {"device": "Enabled"}}}}
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        script = os.path.join(data, "mixer.js")
        with open(os.path.join(HERE, "mixer_outside.js")) as f:
            source = f.read().replace("DIR", json.dumps(data), 1).replace("WAV", json.dumps(wav), 1)
        with open(script, "w") as f:
            f.write(source)
        app = start_app(binary, data, script, os.path.join(data, "s.png"),
                        {"BRV_AUDIO_BACKEND": "null"})
        lines = []
        try:
            for line in app.stdout:
                line = line.rstrip("\n")
                if not line.startswith("["):
                    continue
                print(line)
                lines.append(line)
                if line.startswith("[log] ask "):
                    name = line[len("[log] ask "):]
                    query, expected = ANSWERS[name]
                    got = xmltext(tcp, query)
                    print("  %s -> %r" % (query, got))
                    if got != expected:
                        failures.append("%s: %r, expected %r" % (query, got, expected))
                    open(os.path.join(data, name), "w").close()
            code = app.wait(60)
        finally:
            if app.poll() is None:
                app.terminate()  # by its process id
                app.wait(10)

        def logged(prefix):
            found = [l[len(prefix):] for l in lines if l.startswith(prefix)]
            return found[0] if found else None

        if logged("[log] strips ") != "4":
            failures.append("4 strips (Master, A, inputs 1 and 2), got %r" % logged("[log] strips "))
        if logged("[log] detach ") != "true":
            failures.append("the pin button detaches the mixer")
        windows = [l for l in lines if l.startswith("[log] windows ")]
        if not windows or "Audio Mixer" not in windows[0]:
            failures.append("an Audio Mixer window, got %r" % windows[:1])
        if len(windows) < 2 or "Audio Bus Manager" not in windows[1]:
            failures.append("an Audio Bus Manager window, got %r" % windows[1:])
        picture = os.path.join(data, "mixer.png")
        m1, m2 = logged("[log] meter1 "), logged("[log] meter2 ")
        if logged("[log] snapshot ") != "true" or not m1 or not m2:
            failures.append("the detached window's picture and both meters (%r, %r)" % (m1, m2))
        else:
            one = pixels_in(picture, [int(v) for v in m1.split(",")])
            two = pixels_in(picture, [int(v) for v in m2.split(",")])
            green = [p for p in one if p[1] > 150 and p[0] < 100]
            bright = [p for p in two if max(p) >= 100]
            print("input 1's meter: %d green pixels; input 2's: %d bright pixels"
                  % (len(green), len(bright)))
            if not green:
                failures.append("green in input 1's meter")
            if bright:
                failures.append("only dark pixels in input 2's meter, got %r" % bright[:3])
        if code != 0:
            failures.append("exit code 0, got %d" % code)
    for f in failures:
        print("FAILED:", f)
    print("mixer outside: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
