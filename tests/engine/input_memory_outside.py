#!/usr/bin/env python3
"""Checks that removed inputs give their memory back, from outside.

The application starts under Xvfb with its main window shown and an empty
production. Over the TCP API, 500 times: AddInput Colour, Cut to it, then
RemoveInput it. The resident size (VmRSS of /proc/<pid>/status) after all
cycles must be within 20 MB of the size after the first 50 cycles, when the
caches and pools have reached their working sizes.

    python3 tests/engine/input_memory_outside.py build/brivane [cycles]

Not part of `make test` yet: some memory still stays behind removed inputs
(about 45 MB over 500 cycles on Mesa's software renderer); the check prints
the figures.

The application is stopped by its process id."""
import random
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

WARM, BOUND_MB = 50, 20.0


def free_port():
    s = socket.socket()
    # Below the kernel's ephemeral range: no other process's bind(0) or
    # outgoing connection takes the port before the application listens.
    while True:
        try:
            s.bind(("127.0.0.1", random.randint(20000, 32000)))
            break
        except OSError:
            pass
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class Api:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def call(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"web": {"tcpPort": port, "port": free_port()}}, f)
        inner = 'echo "pid $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary, "--user-data", data]
        output = os.path.join(folder, "app.out")
        with open(output, "w") as out:
            proc = subprocess.Popen(cmd, env=dict(os.environ, QT_QPA_PLATFORM="xcb"), cwd=folder,
                                    stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        if not wait_for(lambda: open(output).readline().startswith("pid "), 30):
            raise SystemExit("xvfb-run did not start")
        pid = int(open(output).readline().split()[1])
        log = os.path.join(data, "logs", "brivane.log")
        good = False
        try:
            if not wait_for(lambda: os.path.exists(log) and "Brivane is running" in open(log).read(), 60):
                raise SystemExit("the application did not start")
            api = Api(port)
            sizes = {}
            started = time.time()
            for cycle in range(1, cycles + 1):
                replies = [api.call("FUNCTION AddInput Value=Colour|#%06X" % (cycle * 2654435 & 0xFFFFFF)),
                           api.call("FUNCTION CutDirect Input=1"),
                           api.call("FUNCTION RemoveInput Input=1")]
                if any(r != "FUNCTION OK Completed" for r in replies):
                    raise SystemExit("cycle %d: %s" % (cycle, replies))
                if cycle in (WARM, cycles) or cycle % 100 == 0:
                    # A few frames for the removal to reach the renderer.
                    time.sleep(1.0)
                    sizes[cycle] = resident_mb(pid)
                    print("after %d cycles: %.1f MB resident (%.0f s)" % (cycle, sizes[cycle], time.time() - started))
            grown = sizes[cycles] - sizes[WARM]
            good = grown <= BOUND_MB
            print(("ok   " if good else "FAIL ") + "resident size after %d cycles within %.0f MB of the size after %d: "
                  "%+.1f MB" % (cycles, BOUND_MB, WARM, grown))
        finally:
            try:
                os.kill(pid, signal.SIGTERM)
                proc.wait(timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                os.kill(pid, signal.SIGKILL)
                proc.wait(timeout=10)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
