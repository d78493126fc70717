#!/usr/bin/env python3
"""What a rundown near its caps costs the running application: for each
number of rows, the operator imports a CSV of that many planning rows
(RundownImportCSV from a harness script at the start, the operator's own
act: a remote caller's import of 80,000 rows would bring more than its share
of the way back and is refused), then three controllers change the show
over the TCP API twice a second each for 30 s. Printed per row count:

- the resident memory after the import's Last Preset was written, the most
  while the show changed and what it held 15 s after the last change;
- the Last Preset's write lag: how long after the import it held the rows,
  and how long after the last change the writes ended (the last change in
  the way back's Last Preset state);
- how long the application took to end after SIGTERM.

Each run starts the application under its own Xvfb with a HOME and data
folder of its own; it is stopped by its process id.

    python3 bench/rundown_caps.py build/brivane [rows...]   (default 20000 50000 80000;
    a preset holds about 85,000 such rows, and a larger import is refused)
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from outside_kit import Tcp, free_port, last_preset_text, own_ports, progress_phase, wait_for, watch_progress  # noqa: E402


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def write_sheet(path, rows):
    with open(path, "w") as f:
        f.write("Name,Duration,Input,Transition,Transition Duration,Overlay,Overlay Input,"
                "Overlay Out,Auto Advance,Colour,Notes,Steps\r\n")
        for i in range(rows):
            f.write('Segment %d,0:30,%d,Fade,0.5,1,2,Yes,No,#148F77,Notes of the segment,'
                    '"Cut|1||0\nOverlayInput1In|2|x|500"\r\n' % (i + 1, 1 + i % 2))


# The operator's import, run by the harness once the benchmark makes the
# file GO.
IMPORT = """
while (!brv.fileExists(GO)) brv.sleep(50);
brv.log("importing");
var refused = brv.exec("RundownImportCSV", "", SHEET);
brv.log(refused ? "import refused: " + refused : "imported");
"""


def run(binary, rows):
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        docs = os.path.join(home, "Documents", "Brivane")
        os.makedirs(data)
        os.makedirs(docs)
        port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": port, "port": free_port()}}), f)
        sheet = os.path.join(docs, "big.csv")
        write_sheet(sheet, rows)
        script, go = os.path.join(home, "import.js"), os.path.join(home, "go")
        with open(script, "w") as f:
            f.write("var SHEET = %s, GO = %s;\n" % (json.dumps(sheet), json.dumps(go)) + IMPORT)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home)
        env.pop("XDG_DOCUMENTS_DIR", None)
        first = os.path.join(home, "out.txt")
        with open(first, "w") as out, open(os.path.join(home, "err.txt"), "w") as err:
            proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", "sh", "-c",
                                     'echo "pid $$"; exec "$0" "$@"', binary, "--user-data", data,
                                     "--eval", script],
                                    env=env, cwd=home, stdout=out, stderr=err, start_new_session=True)
        try:
            wait_for(lambda: open(first).readline().endswith("\n"), 30)
            pid = int(open(first).readline().split()[1])
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_for(lambda: os.path.exists(log) and "Brivane is running" in open(log).read(), 90):
                raise SystemExit("the application did not start")
            # The timed autosave keeps the Last Preset in the way back.
            last = os.path.join(data, "wayback", "states", "last.json")
            printed = lambda: open(first, errors="replace").read()  # noqa: E731
            asked = time.time()
            open(go, "w").close()
            if not wait_for(lambda: "[log] import" in printed().partition("[log] importing")[2], 600, step=0.1):
                raise SystemExit("the import did not end: " + printed()[-300:])
            if "[log] imported" not in printed():
                raise SystemExit("the import was refused: " + printed()[-300:])

            def holds_rows():
                try:
                    return os.path.getmtime(last) >= asked and len(last_preset_text(data)) > rows * 100
                except OSError:
                    return False

            wait_for(holds_rows, 300, step=0.5)
            import_lag = time.time() - asked
            time.sleep(2)
            after_import = resident_mib(pid)

            stop = [False]

            def controller(n):
                c = Tcp(port, timeout=600)
                i = 0
                while not stop[0]:
                    c.ask("FUNCTION SetVolume Input=1&Value=%d" % (50 + (3 * i + n) % 40))
                    i += 1
                    time.sleep(0.5)

            threads = [threading.Thread(target=controller, args=(n,)) for n in range(3)]
            for t in threads:
                t.start()
            most = 0
            began = time.time()
            while time.time() - began < 30:
                time.sleep(1)
                most = max(most, resident_mib(pid))
            stop[0] = True
            for t in threads:
                t.join()
            ended = time.time()
            seen, quiet = os.path.getmtime(last), time.time()
            while time.time() - quiet < 15 and time.time() - ended < 240:
                time.sleep(0.2)
                if os.path.getmtime(last) != seen:
                    seen, quiet = os.path.getmtime(last), time.time()
            change_lag = seen - ended
            at_rest = resident_mib(pid)

            asked = time.time()
            os.kill(pid, signal.SIGTERM)
            wait_for(lambda: not os.path.exists("/proc/%d" % pid)
                     or open("/proc/%d/stat" % pid).read().split()[2] == "Z", 400, step=0.1)
            quit_s = time.time() - asked
            print("%8d %10.0f %10.0f %10.0f %12.1f %12.1f %8.1f" %
                  (rows, after_import, most, at_rest, import_lag, change_lag, quit_s), flush=True)
        finally:
            try:
                os.killpg(proc.pid, signal.SIGKILL)  # the Xvfb this run started
            except OSError:
                pass
            proc.wait()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/brivane")
    sizes = [int(a) for a in sys.argv[2:]] or [20000, 50000, 80000]
    print("%8s %10s %10s %10s %12s %12s %8s" % ("rows", "RSS MiB", "most MiB", "rest MiB",
                                                 "import lag s", "change lag s", "quit s"))
    watch_progress("rundown_caps.py")
    for rows in sizes:
        progress_phase("a rundown of %d rows" % rows)
        run(binary, rows)


if __name__ == "__main__":
    main()
