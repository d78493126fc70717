#!/usr/bin/env python3
"""Checks that removed inputs give their memory back, from outside.

The application starts under Xvfb with its main window shown and an empty
production. Over the TCP API, 500 times: AddInput Colour, Cut to it, then
RemoveInput it. The resident size (VmRSS of /proc/<pid>/status) after all
cycles must be within 20 MB of the size after the first 50 cycles, when the
caches and pools have reached their working sizes. Each size is read once
it has settled, so the frames drawn after the last removal have freed what
they could.

    python3 tests/engine/input_memory_outside.py build/brivane [cycles]

ctest runs it as engine.input_memory_outside (under a minute on an idle
machine). The application is stopped by its process id."""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import Tcp, free_port, kill_group, memory_check, own_ports, program_argument, stop_tree, wait_for, wait_running  # noqa: E402

WARM, BOUND_MB = 50, 20.0


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def settled_mb(pid):
    """The resident size once two reads a second apart differ by under
    0.5 MB (at most 20 s)."""
    last = resident_mb(pid)
    for _ in range(20):
        time.sleep(1.0)
        now = resident_mb(pid)
        if abs(now - last) < 0.5:
            return now
        last = now
    return last


def main():
    binary = program_argument()
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "port": free_port()}}), f)
        inner = 'echo "pid $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary, "--user-data", data]
        output = os.path.join(folder, "app.out")
        with open(output, "w") as out:
            proc = subprocess.Popen(cmd, env=dict(os.environ, QT_QPA_PLATFORM="xcb"), cwd=folder,
                                    stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        if not wait_for(lambda: open(output).readline().startswith("pid "), 30):
            kill_group(proc)
            raise SystemExit("xvfb-run did not start")
        pid = int(open(output).readline().split()[1])
        log = os.path.join(data, "logs", "brivane.log")
        good = False
        try:
            if not wait_running(proc, log, 60):
                kill_group(proc)
                raise SystemExit("the application did not start")
            api = Tcp(port)
            sizes = {}
            started = time.time()
            for cycle in range(1, cycles + 1):
                replies = [api.ask("FUNCTION AddInput Value=Colour|#%06X" % (cycle * 2654435 & 0xFFFFFF)),
                           api.ask("FUNCTION CutDirect Input=1"),
                           api.ask("FUNCTION RemoveInput Input=1")]
                # The one input of an empty production goes on the Output
                # as it is added: the cut to it finds it there.
                on_air = replies[1].startswith("FUNCTION OK Nothing changed: ") and "on the Output already" in replies[1]
                if any(r != "FUNCTION OK Completed" for r in replies[:1] + replies[2:]) or not (
                        on_air or replies[1] == "FUNCTION OK Completed"):
                    raise SystemExit("cycle %d: %s" % (cycle, replies))
                if cycle in (WARM, cycles) or cycle % 100 == 0:
                    sizes[cycle] = settled_mb(pid)
                    print("after %d cycles: %.1f MB resident (%.0f s)" % (cycle, sizes[cycle], time.time() - started))
            grown = sizes[cycles] - sizes[WARM]

            def report(name, ok, detail):
                print(("ok   " if ok else "FAIL ") + name + ": " + detail)
                return ok
            good = memory_check(report, pid, "resident size after %d cycles within %.0f MB of the size after %d"
                                % (cycles, BOUND_MB, WARM), grown <= BOUND_MB, "%+.1f MB" % grown)
        finally:
            stop_tree(proc, 30)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
