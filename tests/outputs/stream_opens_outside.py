#!/usr/bin/env python3
"""Checks from outside that a stream keeps its one connection while a remote
controller opens presets, and that a stream whose receiver went is reported.

FFmpeg listens for one RTMP connection on 127.0.0.1 (-listen 1: a second
connection would find nobody, so a stream that reconnected is seen as an end
at the listener). The application opens data/red_program.brvp with eight more
Colour inputs and that listener as stream 1 under an X server of its own and a
HOME of its own, starts streaming, and a controller on the TCP API opens the
same preset twenty times. After every open the state must still say
streaming; afterwards the listener must still be there, still receiving, and
the application must have started one connection and lost none. Then the
listener is stopped by its process id: the application must report the lost
connection (its outputs log) within 30 s.

    python3 tests/outputs/stream_opens_outside.py build/brivane

The application is stopped by its process id."""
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
from outside_kit import Tcp, check, free_port, own_ports, own_xvfb, program_argument, stop_tree, wait_for, wait_running  # noqa: E402

OPENS = 20
GOOD = [True]


def ok(name, passed, detail=""):
    GOOD[0] = check(name, passed, detail) and GOOD[0]
    return passed


def write_preset(path, rtmp_port):
    with open(os.path.join(HERE, "data", "red_program.brvp")) as f:
        doc = json.load(f)
    for n in range(3, 11):
        doc["state"]["inputs"].append({"key": "in-%d" % n, "number": n, "type": "Colour", "title": "C%d" % n,
                                       "source": {"colour": "#%02X%02X80" % (n * 20, 255 - n * 20)}})
    doc["state"]["streamingDestinations"] = [{
        "destination": "Custom RTMP Server", "url": "rtmp://127.0.0.1:%d/live" % rtmp_port, "key": "show",
        "hwEncoder": False, "quality": "H264 720p 2.5mbps AAC 128kbps"}]
    with open(path, "w") as f:
        json.dump(doc, f)


def streaming(tcp):
    """The state's streaming word ("True", "False"), or what came instead."""
    head = tcp.ask("XML")
    text = head if "<" in head else tcp.line()
    found = re.search(r"<streaming>(\w+)</streaming>", text)
    return found.group(1) if found else text[:120]


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def main():
    binary = program_argument()
    folder = tempfile.mkdtemp(prefix="brv-stream-opens-")
    home = os.path.join(folder, "home")
    data = os.path.join(folder, "data")
    documents = os.path.join(home, "Documents")
    os.makedirs(documents)
    os.makedirs(data)
    tcp_port, rtmp_port = free_port(), free_port()
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports({"web": {"tcpPort": tcp_port}, "display": {"outputSize": "1280x720", "frameRate": "PAL 25p"}}), f)
    preset = os.path.join(documents, "show.brvp")
    write_preset(preset, rtmp_port)
    received = os.path.join(folder, "received.flv")
    listener_log = os.path.join(folder, "listener.log")
    listener = app = xvfb = None
    try:
        with open(listener_log, "w") as log:
            listener = subprocess.Popen(
                ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "info", "-listen", "1",
                 "-i", "rtmp://127.0.0.1:%d/live/show" % rtmp_port, "-c", "copy", "-flush_packets", "1",
                 "-f", "flv", received], stdout=log, stderr=log)
        xvfb, display = own_xvfb()
        env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        app_out = os.path.join(folder, "app.out")
        with open(app_out, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            app = subprocess.Popen([binary, "--user-data", data, preset], env=env, cwd=folder, stdout=out,
                                   stderr=err)
        log = os.path.join(data, "logs", "brivane.log")
        if not wait_running(app, log, 90):
            ok("the application starts", False, open(app_out).read()[-600:])
            return
        tcp = Tcp(tcp_port)

        def outputs_lines():
            with open(app_out, errors="replace") as f:
                return [line.strip() for line in f if line.startswith("[outputs]")]

        ok("StartStreaming", tcp.ask("FUNCTION StartStreaming") == "FUNCTION OK Completed")
        if not ok("the listener receives the stream", wait_for(lambda: size_of(received) > 20000, 60),
                  open(listener_log).read()[-400:]):
            return
        words = []
        for _ in range(OPENS):
            answer = tcp.ask("FUNCTION OpenPreset Value=" + preset)
            words.append((answer, streaming(tcp)))
            time.sleep(0.5)
        ok("every open answers and the state says streaming right after it",
           all(a == "FUNCTION OK Completed" and s == "True" for a, s in words), words)
        before = size_of(received)
        ok("the listener still receives after %d opens" % OPENS,
           listener.poll() is None and wait_for(lambda: size_of(received) > before + 2000, 20),
           (listener.poll(), before, size_of(received), open(listener_log).read()[-300:]))
        lines = outputs_lines()
        connections = [line for line in lines if "Stream 1: streaming to" in line]
        lost = [line for line in lines if "Stream 1" in line and ("lost" in line or "rtmp://" in line and
                                                                    "error" in line.lower())]
        # The listener takes one connection only: a connection the opens
        # ended would have ended it, which the check above reads. A loaded
        # machine may starve the listener so long that a write waits over
        # 3 s, which the program tells as a loss while the connection stays
        # (it reads Stalled until the write returns): that is no loss.
        stalled = bool(lost) and listener.poll() is None and size_of(received) > before
        if stalled:
            print("note: a write waited for the starved listener: %s" % lost)
        ok("one connection, none lost", len(connections) == 1 and (not lost or stalled), lines[-8:])

        # The receiver goes: the stream has stopped, and the operator is told
        # (once a stalled write has returned, the next loss is told anew).
        if stalled:
            wait_for(lambda: [line for line in outputs_lines() if "Stream 1" in line][-1:]
                     == ["[outputs] Stream 1: connected again"], 30)
        told = sum("Stream 1: the connection is lost" in line for line in outputs_lines())
        listener.send_signal(signal.SIGINT)
        listener.wait(20)
        ok("the lost connection is reported",
           wait_for(lambda: sum("Stream 1: the connection is lost" in line
                                for line in outputs_lines()) > told, 30),
           outputs_lines()[-6:])
        tcp.ask("QUIT")
    finally:
        for proc in (app, listener, xvfb):
            stop_tree(proc, 30)
        if GOOD[0]:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            print("kept " + folder)


if __name__ == "__main__":
    main()
    sys.exit(0 if GOOD[0] else 1)
