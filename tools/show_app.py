"""The operator's benchmarks' common parts: a show of a given size, the
application's folders and settings with every listener on a free port, the
application started on it under a display of the benchmark's own, the
application's resident memory watched, and its end by its process id."""
import json
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outside_kit import Tcp, ending, own_ports, wait_for  # noqa: E402


def app_folders(root):
    """The HOME, data folder and presets folder (HOME's Documents/Brivane)
    of an application run below `root`, made."""
    home = os.path.join(root, "home")
    data = os.path.join(root, "data")
    presets = os.path.join(home, "Documents", "Brivane")
    os.makedirs(presets)
    os.makedirs(data)
    return home, data, presets


def write_settings(data, tcp_port, **more):
    """The settings of the data folder: the TCP API on `tcp_port`, the Web
    Controller, calls and OSC each on a free port of its own, and `more`
    (shortcuts=...) beside them."""
    settings = dict(more, web=dict(more.get("web", {}), tcpPort=tcp_port))
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports(settings), f)


def show_text(rows):
    inputs = [{"key": "op%d" % i, "number": i + 1, "title": "colour %d" % i, "type": "Colour",
               "state": "Running"} for i in range(100)]
    notes = "n" * 180
    segments = [{"id": "op-%d" % i, "name": "Segment %d of the show" % i, "notes": notes,
                 "input": str(i % 100 + 1), "transition": "Fade",
                 "steps": [{"function": "SetText", "input": "1", "value": "Row %d" % i}]}
                for i in range(rows)]
    return json.dumps({"format": "Brivane-preset", "version": "1.0.39",
                       "state": {"inputs": inputs,
                                 "ext": {"rundown": {"title": "operator show", "segments": segments}}}})


def resident_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def start_on_show(binary, folder, display, data, home, show, tcp_port, timeout):
    """Starts the application on `show` with its data folder and HOME, and
    returns it with a TCP controller once the show is open. The caller ends
    it with `end`, however the benchmark ends."""
    out_path = os.path.join(folder, "app.txt")
    out = open(out_path, "w")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, HOME=home)
    app = subprocess.Popen([os.path.abspath(binary), "--user-data", data, show],
                           env=env, cwd=folder, stdout=out, stderr=subprocess.STDOUT)
    log = os.path.join(data, "logs", "brivane.log")
    if not wait_for(lambda: os.path.exists(log) and "Brivane is running" in open(log).read(), 120):
        end(app)
        raise SystemExit("the application did not start:\n" + open(out_path).read()[-3000:])
    tcp = Tcp(tcp_port, timeout=timeout)
    if not wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[1]/@title") == "XMLTEXT OK colour 0", 120):
        end(app)
        raise SystemExit("the show did not open")
    return app, tcp, env


def end(app):
    """Ends the application by its process id: SIGTERM and up to 30 s for
    its shutdown (none when the benchmark is being stopped), then SIGKILL,
    after which it is waited for until it is gone: a large process killed
    on a loaded machine takes seconds to go, and what follows the end (the
    display's) must run whatever the application did."""
    if app and app.poll() is None:
        app.terminate()
        try:
            app.wait(0 if ending() else 30)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


class PeakWatch:
    """The application's resident memory peak, sampled five times a second
    until `stop`."""

    def __init__(self, pid):
        self.pid = pid
        self.peak = resident_mb(pid)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while not self.done.wait(0.2):
            self.peak = max(self.peak, resident_mb(self.pid))

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.peak


if __name__ == "__main__":
    print("tools/show_app.py is a module of the operator's benchmarks, imported by them: it is no program to run",
          file=sys.stderr)
    sys.exit(2)
