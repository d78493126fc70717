#!/usr/bin/env python3
"""A stand-in for the Zoom plug-in application, for tests.

It speaks the plug-in link from its wire format alone (frames of a u32
little-endian length L = payload + 1, a type byte and the payload; JSON
messages, audio blocks and 16-byte picture notices; shared-memory picture
rings with a 256-byte header and three slots of packed I420) and runs a
simulated meeting: one other participant, "Alice", whose camera pictures
carry their frame number and whose sound is a tone.

Command lines: "--caps" prints the capabilities; "--ipc NAME [--simulate
WORDS...]" joins the link at /tmp/NAME.sock. Behaviour words come from the
words after --simulate and from BRV_FAKE_ZOOM (comma-separated):
  sdk            --caps reports a meeting SDK
  caps-hang      --caps never ends        caps-garbage  --caps prints no JSON
  caps-stopped   --caps answers after 6 s stopped (a busy machine)
  exit-at-once   ends with code 1 before connecting
  crash-after-hello  ends with code 3 right after the greeting
  proto2         greets with protocol 2   hello-error   greets with an error
  auth-fail      refuses the authorisation
  auth-silent    never answers the authorisation
  perm-asked     the host has not granted the capture permission
  zero-length    sends a frame of length 0 after the greeting
  huge-length    sends a frame of length 2^31 after the greeting
  bad-notices    sends notices past the ring, with stale sequences, for missing rings
  stranger       a process that is not Brivane's child connects first
  ignore-quit    does not end on "quit"
  audio44k       sends 44.1 kHz mono sound instead of 48 kHz stereo
  retsize=WxH    asks for a return picture of that size
  alice-off      Alice's camera is off
Every message received, every return picture and the return sound's
rough frequency go as JSON lines to the file BRV_FAKE_ZOOM_LOG, if set.
"""

import json
import math
import mmap
import os
import signal
import socket
import struct
import sys
import threading
import time

ARGS = sys.argv[1:]
WORDS = [w for w in os.environ.get("BRV_FAKE_ZOOM", "").split(",") if w]
if "--simulate" in ARGS:
    WORDS += ARGS[ARGS.index("--simulate") + 1:]
LOG = os.environ.get("BRV_FAKE_ZOOM_LOG", "")
log_lock = threading.Lock()


def has(word):
    return word in WORDS


def option(prefix):
    for w in WORDS:
        if w.startswith(prefix + "="):
            return w[len(prefix) + 1:]
    return None


def record(event):
    if not LOG:
        return
    with log_lock, open(LOG, "a") as f:
        f.write(json.dumps(event) + "\n")


def caps():
    if has("caps-hang"):
        time.sleep(3600)
    if has("caps-stopped"):
        # A busy machine that gives it no processor for 6 s stands in: it
        # is stopped, and a shell started before continues it.
        import subprocess
        subprocess.Popen(["sh", "-c", "sleep 6; kill -CONT %d" % os.getpid()], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.kill(os.getpid(), signal.SIGSTOP)
    if has("caps-garbage"):
        print("not json")
        return 0
    print(json.dumps({"plugin": "1.2.0", "sdk": "6.0.0" if has("sdk") else ""}))
    return 0


MAGIC = 0x5A425256
SIZES = {"90P": (160, 90), "180P": (320, 180), "360P": (640, 360), "1080P": (1920, 1080)}


def picture_bytes(w, h):
    return w * h + ((h + 1) // 2) * ((w + 1) // 2 * 2)


class Ring:
    def __init__(self, name, size):
        fd = os.open("/dev/shm" + name, os.O_RDWR)
        self.map = mmap.mmap(fd, size)
        os.close(fd)
        self.size = size

    def u32(self, offset):
        return struct.unpack_from("<I", self.map, offset)[0]

    def u64(self, offset):
        return struct.unpack_from("<Q", self.map, offset)[0]

    def write(self, sequence, w, h, data):
        """Publishes one picture; returns the slot or None."""
        if self.u32(0) != MAGIC or self.u64(16) < len(data):
            return None
        slot = sequence % 3
        record = 24 + 32 * slot
        struct.pack_into("<Q", self.map, record, 0)
        struct.pack_into("<IIQ", self.map, record + 8, w, h, int(time.monotonic() * 1e6))
        offset = self.u64(record + 24)
        self.map[offset:offset + len(data)] = data
        struct.pack_into("<Q", self.map, record, sequence)
        return slot

    def read(self, slot, sequence):
        """The reading rule: the picture, or None when stale or torn."""
        if slot > 2 or sequence == 0 or self.u32(0) != MAGIC:
            return None
        record = 24 + 32 * slot
        if self.u64(record) != sequence:
            return None
        w, h = self.u32(record + 8), self.u32(record + 12)
        offset = self.u64(record + 24)
        n = picture_bytes(w, h)
        if w < 1 or h < 1 or offset + n > self.size:
            return None
        data = bytes(self.map[offset:offset + n])
        if self.u64(record) != sequence:
            return None
        return w, h, data


class Plugin:
    def __init__(self, sock):
        self.sock = sock
        self.send_lock = threading.Lock()
        self.rings = {}
        self.subs = {}
        self.audio = {}
        self.muted = True
        self.ret_samples = []
        self.ret_pictures = 0
        self.running = True

    def send(self, ftype, payload):
        with self.send_lock:
            self.sock.sendall(struct.pack("<IB", len(payload) + 1, ftype) + payload)

    def msg(self, obj):
        self.send(1, json.dumps(obj).encode())

    def users(self):
        alice = {"id": 16778240, "name": "Alice", "video": not has("alice-off"), "muted": False,
                 "host": True}
        me = {"id": 16779264, "name": "Brivane", "me": True, "video": True, "muted": self.muted}
        self.msg({"t": "users", "list": [me, alice]})

    def joined(self, join):
        self.msg({"t": "state", "state": "joining"})
        self.msg({"t": "state", "state": "connected", "meeting": join.get("meeting", ""),
                  "topic": "Fake meeting", "host": False})
        self.users()
        self.msg({"t": "perm", "granted": not has("perm-asked"),
                  "reason": "asked" if has("perm-asked") else ""})
        self.msg({"t": "langs", "list": ["English", 7, "German"]})
        self.msg({"t": "chat", "from": "Alice", "text": "hello from the fake meeting"})
        self.msg({"t": "speaker", "ids": [16778240]})
        size = option("retsize")
        if size:
            w, h = size.split("x")
            self.msg({"t": "retsize", "w": int(w), "h": int(h)})
        if has("bad-notices"):
            self.bad_notices()

    def bad_notices(self):
        def run():
            time.sleep(1.0)
            for stream, slot, seq in [(999, 0, 1), (1, 7, 1), (1, 0, 0), (1, 1, 123456)]:
                self.send(3, struct.pack("<IIQ", stream, slot, seq))
        threading.Thread(target=run, daemon=True).start()

    def camera(self, stream, kind, res):
        w, h = (1920, 1080) if kind == "share" else SIZES.get(res, (1280, 720))
        chroma = ((w + 1) // 2) * ((h + 1) // 2)
        n = 0
        while self.running and self.subs.get(stream):
            ring = self.rings.get(stream)
            if ring is not None:
                n += 1
                # The luma level and the first four bytes carry the number.
                level = 16 + (n * 23) % 220
                y = bytearray(bytes([level]) * (w * h))
                y[0:4] = struct.pack("<I", n)
                data = bytes(y) + b"\x80" * (2 * chroma)
                slot = ring.write(n, w, h, data)
                if slot is not None:
                    self.send(3, struct.pack("<IIQ", stream, slot, n))
                else:
                    n -= 1
            time.sleep(0.04)

    def sound(self, stream):
        rate, channels = (44100, 1) if has("audio44k") else (48000, 2)
        frames = rate // 50
        phase = 0
        while self.running and self.audio.get(stream):
            samples = []
            for i in range(frames):
                v = int(8000 * math.sin(2 * math.pi * 440 * (phase + i) / rate))
                samples += [v] * channels
            phase += frames
            head = struct.pack("<IIHHQ", stream, rate, channels, 1, int(time.monotonic() * 1e6))
            self.send(2, head + struct.pack("<%dh" % len(samples), *samples))
            time.sleep(0.02)

    def return_picture(self, payload):
        stream, slot, seq = struct.unpack_from("<IIQ", payload)
        ring = self.rings.get(stream)
        if stream != 0 or ring is None:
            return
        got = ring.read(slot, seq)
        if got is None:
            return
        w, h, data = got
        self.ret_pictures += 1
        if self.ret_pictures % 15 != 1:
            return
        rows = [r for r in range(h) if data[r * w + w // 2] > 24]
        cw = (w + 1) // 2
        yc = data[(h // 2) * w + w // 2]
        uc = data[w * h + (h // 4) * cw + w // 4]
        vc = data[w * h + cw * ((h + 1) // 2) + (h // 4) * cw + w // 4]
        c, d, e = yc - 16, uc - 128, vc - 128
        rgb = [max(0, min(255, round(x))) for x in
               (1.164 * c + 1.793 * e, 1.164 * c - 0.213 * d - 0.533 * e, 1.164 * c + 2.112 * d)]
        columns = [x for x in range(w) if data[(h // 2) * w + x] > 24]
        record({"ev": "ret-picture", "w": w, "h": h, "seq": seq,
                "top": rows[0] if rows else -1, "rows": len(rows),
                "left": columns[0] if columns else -1, "columns": len(columns), "centre": rgb})

    def return_sound(self, payload):
        stream, rate, channels, fmt = struct.unpack_from("<IIHH", payload)
        body = payload[20:]
        count = len(body) // 2
        values = struct.unpack_from("<%dh" % count, body)
        self.ret_samples += values[::channels]
        if len(self.ret_samples) >= rate:
            window = self.ret_samples[:rate]
            self.ret_samples = []
            crossings = sum(1 for a, b in zip(window, window[1:]) if a < 0 <= b)
            record({"ev": "ret-audio", "rate": rate, "channels": channels, "freq": crossings,
                    "peak": max(abs(v) for v in window)})

    def handle(self, m):
        t = m.get("t")
        record({"in": m})
        if t == "auth":
            if has("auth-silent"):
                return
            ok = not has("auth-fail")
            self.msg({"t": "authed", "ok": ok, "error": "" if ok else "JWT refused"})
        elif t == "join":
            self.joined(m)
        elif t == "shm":
            try:
                self.rings[m["stream"]] = Ring(m["name"], m["bytes"])
                self.msg({"t": "mapped", "name": m["name"]})
            except OSError as e:
                self.msg({"t": "log", "text": "cannot map %s: %s" % (m["name"], e)})
        elif t == "sub":
            self.subs[m["stream"]] = True
            threading.Thread(target=self.camera, args=(m["stream"], m.get("kind"), m.get("res")),
                             daemon=True).start()
        elif t == "unsub":
            self.subs.pop(m["stream"], None)
            self.rings.pop(m["stream"], None)
        elif t == "audio":
            self.audio[m["stream"]] = True
            threading.Thread(target=self.sound, args=(m["stream"],), daemon=True).start()
        elif t == "unaudio":
            self.audio.pop(m["stream"], None)
        elif t == "mute":
            self.muted = bool(m.get("on"))
            self.users()
        elif t == "permission":
            self.msg({"t": "perm", "granted": True})
        elif t == "quit":
            if not has("ignore-quit"):
                self.running = False
                os._exit(0)

    def run(self):
        buffer = b""
        while True:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                os._exit(0)
            buffer += chunk
            while len(buffer) >= 5:
                length, ftype = struct.unpack_from("<IB", buffer)
                if len(buffer) < 4 + length:
                    break
                payload, buffer = buffer[5:4 + length], buffer[4 + length:]
                if ftype == 1:
                    try:
                        m = json.loads(payload)
                    except ValueError:
                        continue
                    if isinstance(m, dict):
                        self.handle(m)
                elif ftype == 2:
                    self.return_sound(payload)
                elif ftype == 3:
                    self.return_picture(payload)


def connect(path, seconds):
    deadline = time.monotonic() + seconds
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def stranger(path):
    """A process that is not Brivane's child tries the link first."""
    pid = os.fork()
    if pid == 0:
        try:
            s = connect(path, 20)
        except OSError as e:
            record({"ev": "stranger", "error": str(e)})
            os._exit(0)
        try:
            hello = json.dumps({"t": "hello", "protocol": 1, "sim": True}).encode()
            s.sendall(struct.pack("<IB", len(hello) + 1, 1) + hello)
            refused = s.recv(1) == b""
        except (BrokenPipeError, ConnectionResetError):
            refused = True
        record({"ev": "stranger", "refused": refused})
        os._exit(0)
    os.waitpid(pid, 0)


def main():
    if ARGS[:1] == ["--caps"]:
        return caps()
    if "--ipc" not in ARGS:
        print("usage: --caps | --ipc NAME [--simulate ...]")
        return 2
    name = ARGS[ARGS.index("--ipc") + 1]
    path = "/tmp/" + name + ".sock"
    print("fake plug-in for", name, "words", ",".join(WORDS), flush=True)
    record({"ev": "start", "args": ARGS})
    if has("exit-at-once"):
        return 1
    if has("stranger"):
        stranger(path)
    sock = connect(path, 20)
    plugin = Plugin(sock)
    if has("proto2"):
        plugin.msg({"t": "hello", "protocol": 2, "sim": "--simulate" in ARGS})
    elif has("hello-error"):
        plugin.msg({"t": "hello", "protocol": 1, "sim": False, "error": "No SDK here"})
    else:
        plugin.msg({"t": "hello", "protocol": 1, "sim": "--simulate" in ARGS})
    if has("crash-after-hello"):
        time.sleep(0.2)
        os._exit(3)
    if has("zero-length"):
        time.sleep(0.5)
        sock.sendall(struct.pack("<IB", 0, 1))
    if has("huge-length"):
        time.sleep(0.5)
        sock.sendall(struct.pack("<IB", 1 << 31, 1))
    plugin.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
