#!/usr/bin/env python3
"""Checks OSC control from outside, with liblo's own tools as the controller.

The application starts under Xvfb with a preset of an AudioFile input (1, a
WAV made by sox) and two Colour inputs (2 and 3), its TCP API on a free port
and OSC enabled on a free UDP port O. Then:

  1. `oscdump -L S` listens and `oscsend ... /brv/subscribe i S` subscribes
     it: within 2 s it prints the 4N+20 feedback messages in their order,
     then nothing for a second.
  2. /brv/input/1/volume f 0.5 sets the fader to 50 (XMLTEXT @volume 6.25)
     and oscdump prints the one changed message.
  3. /brv/input/*/mute i 1 mutes input 1; /brv/function/* s x does nothing.
  4. ScriptStartDynamic and __RemoteClick are refused (tally unchanged, the
     log names the refusal).
  5. TCP FUNCTION OSCSend reaches oscdump with the typed arguments.
  6. A socket on a known port sends /brv/ping: /brv/pong "Brivane" comes
     back from port O.
  7. The harness opens the OSC Monitor: its table lists /brv/ping.

    python3 tests/control/osc_outside.py build/brivane
"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_tree, wait_running  # noqa: E402

SCRIPT = r"""
var r = {};
for (var i = 0; i < 900 && JSON.parse(brv.state()).active !== "in-c3"; ++i) brv.sleep(100);
brv.openDialog("oscMonitor");
brv.sleep(800);
r.rows = brv.tableRows("OSC Monitor");
r.snapshot = brv.snapshotWindow("OSC Monitor", %s);
JSON.stringify(r);
"""


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail))
    return ok


def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_decode(data):
    """Address and arguments of a message with i, f and s arguments."""
    end = data.index(b"\0")
    address = data[:end].decode()
    pos = (end + 4) & ~3
    end = data.index(b"\0", pos)
    tags = data[pos + 1:end].decode()
    pos = (end + 4) & ~3
    args = []
    for tag in tags:
        if tag == "i":
            args.append(struct.unpack(">i", data[pos:pos + 4])[0])
            pos += 4
        elif tag == "f":
            args.append(struct.unpack(">f", data[pos:pos + 4])[0])
            pos += 4
        elif tag == "s":
            end = data.index(b"\0", pos)
            args.append(data[pos:end].decode())
            pos = (end + 4) & ~3
    return address, tags, args


class Tcp:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()


class Dump:
    """oscdump on a port, its lines collected from a file."""

    def __init__(self, port, folder):
        self.path = os.path.join(folder, "oscdump.txt")
        self.out = open(self.path, "w")
        self.proc = subprocess.Popen(["oscdump", "-L", str(port)], stdout=self.out,
                                     stderr=subprocess.DEVNULL)

    def lines(self):
        with open(self.path) as f:
            return [l.rstrip("\n") for l in f if l.strip()]

    def stop(self):
        if self.proc.poll() is None:
            stop_tree(self.proc)  # the application and its X server, by their process ids
        self.out.close()


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        tcp_port, http_port = free_port(), free_port()
        osc_port, dump_port, known_port = (free_port(socket.SOCK_DGRAM) for _ in range(3))
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port},
                       "ext": {"osc": {"enabled": True, "port": osc_port}}}), f)
        wav = os.path.join(folder, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", wav, "synth", "5", "sine", "440"],
                       check=True)
        preset = os.path.join(folder, "osc.brvp")
        with open(preset, "w") as f:
            json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                "active": "in-c2", "preview": "in-c3", "inputs": [
                    {"key": "in-audio", "number": 1, "title": "Tone", "type": "AudioFile", "hasAudio": True,
                     "source": {"path": wav}},
                    {"key": "in-c2", "number": 2, "title": "Red", "type": "Colour",
                     "source": {"colour": "#FF0000"}},
                    {"key": "in-c3", "number": 3, "title": "Blue", "type": "Colour",
                     "source": {"colour": "#0000FF"}}]}}, f)
        png = os.path.join(folder, "monitor.png")
        script = os.path.join(folder, "osc.js")
        with open(script, "w") as f:
            f.write(SCRIPT % json.dumps(png))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--snapshot", os.path.join(folder, "s.png"),
               "--quit-after-snapshot", preset]
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        dump = None
        log = os.path.join(data, "logs", "brivane.log")
        try:
            if not wait_running(app, log, 60):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            # The preset's inputs are in before the controller starts.
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[3]/@title") == "XMLTEXT OK Blue", 20)

            # 1. A subscriber gets the whole state, then nothing while nothing changes.
            dump = Dump(dump_port, folder)
            time.sleep(0.5)
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/subscribe", "i", str(dump_port)],
                           check=True)
            expected = ["/brv/active", "/brv/preview", "/brv/inputs"]
            for n in (1, 2, 3):
                expected += ["/brv/tally/%d" % n, "/brv/input/%d/volume" % n, "/brv/input/%d/name" % n,
                             "/brv/input/%d/mute" % n]
            expected += ["/brv/master/volume", "/brv/master/mute"] + ["/brv/overlay/%d" % c for c in range(1, 9)]
            expected += ["/brv/ftb", "/brv/tbar", "/brv/recording", "/brv/streaming", "/brv/external",
                         "/brv/ziredavazoz", "/brv/deck/page"]
            wait_for(lambda: len(dump.lines()) >= len(expected), 20)
            first = dump.lines()
            good &= check("subscribe: 4N+20 messages in order", [l.split()[1] for l in first] == expected,
                          "%d lines" % len(first))
            good &= check("subscribe: types and values", "/brv/input/3/name s \"Blue\"" in " | ".join(first),
                          [l.split(" ", 1)[1] for l in first[:8]])
            time.sleep(1)
            good &= check("no changes, no messages", len(dump.lines()) == len(first), dump.lines()[len(first):])

            # 2. A volume in 0..1 sets the fader; the subscriber hears the one change.
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/input/1/volume", "f", "0.5"], check=True)
            reply = [""]

            def volume_set():
                reply[0] = tcp.ask("XMLTEXT zaro/inputs/input[1]/@volume")
                return reply[0] == "XMLTEXT OK 6.25"

            good &= check("volume 0.5", wait_for(volume_set, 20), reply[0])
            wait_for(lambda: len(dump.lines()) > len(first), 20)
            time.sleep(0.3)
            changed = dump.lines()[len(first):]
            good &= check("feedback of the volume",
                          len(changed) == 1 and changed[0].endswith("/brv/input/1/volume f 0.500000"), changed)

            # 3. Patterns reach the inputs, never the whole function catalog.
            tally = tcp.ask("TALLY")
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/input/*/mute", "i", "1"], check=True)
            muted = [""]

            def input_muted():
                muted[0] = tcp.ask("XMLTEXT zaro/inputs/input[1]/@muted")
                return muted[0] == "XMLTEXT OK True"

            good &= check("pattern mutes input 1", wait_for(input_muted, 20), muted[0])
            before = [tcp.ask("XMLTEXT zaro/active"), tcp.ask("XMLTEXT zaro/preview")]
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/function/*", "s", "x"], check=True)
            # Datagrams are taken in the order they came: once input 1 is
            # unmuted by a datagram sent after it, the pattern was handled.
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/input/1/mute", "i", "0"], check=True)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[1]/@muted") == "XMLTEXT OK False", 20)
            after = [tcp.ask("XMLTEXT zaro/active"), tcp.ask("XMLTEXT zaro/preview")]
            good &= check("/brv/function/* changes nothing", tcp.ask("TALLY") == tally and before == after,
                          after)

            # 4. Code and key presses from outside are refused.
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/function/ScriptStartDynamic", "s",
                            'API.Function("Cut")'], check=True)
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/brv/function/__RemoteClick", "s", "a|b"],
                           check=True)
            refusals = ("Function not available with enhanced security enabled", "Function not found: __RemoteClick")
            wait_for(lambda: all(r in open(log).read() for r in refusals), 20)
            text = open(log).read()
            good &= check("refusals: tally unchanged", tcp.ask("TALLY") == tally, tally)
            good &= check("refusals logged", all(r in text for r in refusals), "brivane.log")

            # 5. OSCSend from the TCP API, typed arguments.
            count = len(dump.lines())
            reply = tcp.ask("FUNCTION OSCSend Value=127.0.0.1:%d /x 5 0.5 hello true i:7 s:12" % dump_port)
            good &= check("OSCSend over TCP", reply == "FUNCTION OK Completed", reply)
            wait_for(lambda: any(" /x " in l for l in dump.lines()[count:]), 20)
            sent = [l for l in dump.lines()[count:] if " /x " in l]
            good &= check("OSCSend arrives typed", len(sent) == 1 and sent[0].endswith(
                '/x ifsTis 5 0.500000 "hello" #T 7 "12"'), sent)

            # 6. Replies leave from the listening port.
            udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            udp.bind(("127.0.0.1", known_port))
            udp.settimeout(5)
            udp.sendto(osc_string("/brv/ping") + osc_string(","), ("127.0.0.1", osc_port))
            pong, source = udp.recvfrom(65536)
            udp.close()
            good &= check("ping answered from port O",
                          osc_decode(pong) == ("/brv/pong", "s", ["Brivane"]) and source[1] == osc_port,
                          (osc_decode(pong), source))

            # The harness script waits for this before it opens the monitor.
            tcp.ask("FUNCTION ActiveInput Input=3")
            tcp.ask("QUIT")
            out, _ = app.communicate(timeout=120)
        finally:
            if dump:
                dump.stop()
            if app.poll() is None:
                stop_tree(app)  # the application and its X server, by their process ids
        result = None
        for line in out.splitlines():
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
        if result is None:
            raise SystemExit("no result from the script:\n" + out)
        # 7. The OSC Monitor lists the ping.
        good &= check("monitor lists /brv/ping", "/brv/ping" in result["rows"], result["rows"][:300])
        good &= check("monitor snapshot", result["snapshot"] is True and os.path.getsize(png) > 0, png)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
