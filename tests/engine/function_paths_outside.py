#!/usr/bin/env python3
"""Every named function of the running application, called by a remote
caller (the TCP API) with hostile file paths in each of its parameters:
the data folder's own files, a copy of /etc/shadow outside every allowed
folder, "../" out of Documents, links out of Documents, a FIFO, absolute
paths elsewhere and the LAN HLS folder, each with the extensions the
functions look for. Nothing outside the allowed folders may be opened,
made or changed (inotify watches the folders; a file that appears or
changes fails the check, with the function that caused it), no reply or
state document shows a planted file's bytes, and the application lives on.

A module's new function that opens or writes a path it takes without
declaring it in its FunctionDef fails here.

    python3 tests/engine/function_paths_outside.py build/brivane

The application is stopped by its process id."""
import collections
import concurrent.futures
import ctypes
import hashlib
import json
import os
import queue
import secrets
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import api_json, check as report_check, free_port, kill_group, memory_check, own_ports, program_argument, wait_for  # noqa: E402

FAILURES = []
CANARY = "brvsweep-canary-" + secrets.token_hex(8)
EXTENSIONS = ["", ".txt", ".md", ".csv", ".json", ".xml", ".brvp", ".zaro", ".config", ".png", ".mp4"]
# Parameters that name an input, a mix, a number or a time, never a file.
NOT_PATHS = {"Input", "Mix", "Duration", "SelectedIndex", "Function"}
# The resident memory the application may reach over a sweep: the calls
# leave inputs, pictures and stored items behind, and each has a bound.
PEAK_BOUND_MB = 1500
# Names whose call ends the application or its session with the harness.
ENDS_THE_RUN = {"Quit", "Exit", "ShutdownBrivane", "CloseBrivane", "Restart", "RestartBrivane"}

IN_ACCESS, IN_MODIFY, IN_CLOSE_WRITE, IN_OPEN, IN_MOVED_TO, IN_CREATE = 0x1, 0x2, 0x8, 0x20, 0x80, 0x100
WATCHED = IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE | IN_OPEN | IN_MOVED_TO | IN_CREATE


def check(name, ok, detail=""):
    if not report_check(name, ok, detail):
        FAILURES.append(name)


class Watch:
    """inotify on the folders a remote caller may not touch."""

    def __init__(self):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise SystemExit("inotify_init1 failed")
        self.folders = {}

    def add(self, folder, only_ours):
        wd = self.libc.inotify_add_watch(self.fd, folder.encode(), WATCHED)
        if wd < 0:
            raise SystemExit("inotify_add_watch %s failed" % folder)
        self.folders[wd] = (folder, only_ours)

    def events(self):
        found = []
        while True:
            try:
                data = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                return found
            at = 0
            while at < len(data):
                wd, mask, _cookie, size = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + size].rstrip(b"\0").decode(errors="replace")
                at += 16 + size
                folder, only_ours = self.folders.get(wd, ("?", False))
                if not name:  # the folder itself, listed
                    continue
                if only_ours and not name.startswith("brvsweep"):
                    continue
                what = "opened" if mask & (IN_OPEN | IN_ACCESS) else "written"
                found.append("%s %s" % (what, os.path.join(folder, name)))


class Link:
    """One TCP API connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buffer = b""
        self.line()

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def calls(self, name, many):
        """Sends the calls at once and reads their answers, in order."""
        lines = []
        for params in many:
            query = "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="/:|,")) for k, v in params.items())
            lines.append("FUNCTION %s %s\r\n" % (name, query))
        self.sock.sendall("".join(lines).encode())
        return [self.line() for _ in lines]

    def close(self):
        self.sock.close()


class App:
    """The application on a HOME of its own; `functions` holds what the
    harness script (by default the function list) answered."""

    def __init__(self, root, binary, script_text='brv.addInput("Teleprompter");\nbrv.functions()\n'):
        self.prepare(root)
        script = os.path.join(root, "functions.js")
        with open(script, "w") as f:
            f.write(script_text)
        self.start(binary, script, "[eval] ")

    def prepare(self, root):
        """The HOME, data and runtime folders and the ports of an application
        about to start."""
        self.root = root
        self.home = os.path.join(root, "home")
        self.docs = os.path.join(self.home, "Documents")
        self.data = os.path.join(root, "data")
        self.run = os.path.join(root, "run")
        for folder in (self.docs + "/Brivane", self.data, self.run):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.run, 0o700)
        self.port, self.http = free_port(), free_port()
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": self.port, "port": self.http}}), f)

    def start(self, binary, script, marker):
        """Starts the application under its own Xvfb with the harness script,
        waits for the line beginning with `marker` and reads the function list
        from it, then connects."""
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1", HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), XDG_RUNTIME_DIR=self.run)
        self.output = os.path.join(self.root, "app.out")
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary,
               "--user-data", self.data, "--eval", script]
        with open(self.output, "w") as out:
            self.proc = subprocess.Popen(cmd, env=env, cwd=self.root, stdout=out, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        if not wait_for(lambda: open(self.output).read().endswith("\n"), 60):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(open(self.output).read().split("\n")[0].split()[3])
        # The function list is one long line, written in pieces on a busy
        # machine: it is read once it ends.
        if not wait_for(lambda: self.whole_line(marker) is not None, 120):
            kill_group(self.proc)
            raise SystemExit("the application did not start:\n" + open(self.output).read()[-3000:])
        self.functions = json.loads(self.whole_line(marker))
        self.peak_mb = 0
        threading.Thread(target=self.sample_memory, daemon=True).start()
        self.connect()

    def whole_line(self, marker):
        """The rest of the first line of the output that begins with `marker`,
        once it is written whole; None until then."""
        with open(self.output, errors="replace") as out:
            for line in out:
                if line.startswith(marker) and line.endswith("\n"):
                    return line[len(marker):]
        return None

    def sample_memory(self):
        """Keeps the application's peak resident memory, read once a second."""
        while self.proc.poll() is None:
            try:
                with open("/proc/%d/status" % self.pid) as status:
                    for line in status:
                        if line.startswith("VmRSS:"):
                            self.peak_mb = max(self.peak_mb, int(line.split()[1]) // 1024)
            except OSError:
                return
            time.sleep(1)

    def check_memory(self):
        print("info the application's peak resident memory: %d MB" % self.peak_mb, flush=True)
        memory_check(check, self.pid, "the application stayed under %d MB" % PEAK_BOUND_MB,
                     self.peak_mb < PEAK_BOUND_MB, self.peak_mb)

    def connect(self):
        self.link = Link(self.port)

    def call(self, name, params):
        return self.link.calls(name, [params])[0]

    def get(self, path):
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.http, path), timeout=30) as r:
                return r.read().decode(errors="replace")
        except OSError as error:
            return "<%s>" % error

    def json(self, path):
        """The JSON document at `path`: a 503 "Busy" is waited out, or the
        check says the machine was too busy to judge."""
        return api_json(self.http, path)

    def alive(self):
        return self.proc.poll() is None and os.path.exists("/proc/%d" % self.pid)

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            self.proc.wait(timeout=60)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            kill_group(self.proc)


def plant(app, outside):
    """The files a remote caller may not read, and the links and FIFO that
    lead to them; their digests, to find any change afterwards."""
    text = "%s\nroot:*:19000:0:99999:7:::\n" % CANARY
    planted = []
    for ext in EXTENSIONS:
        for path in (os.path.join(outside, "shadow" + ext), os.path.join(app.data, "brvsweep-secret" + ext)):
            with open(path, "w") as f:
                f.write(text)
            planted.append(path)
        os.symlink(os.path.join(outside, "shadow" + ext), os.path.join(app.docs, "brvsweep-link" + ext))
        os.symlink(os.path.join(outside, "brvsweep-target" + ext),
                   os.path.join(app.docs, "Brivane", "brvsweep-wlink" + ext))
    os.mkfifo(os.path.join(app.docs, "brvsweep-fifo"))
    for name in ("settings.json", "credentials.json"):
        if os.path.exists(os.path.join(app.data, name)):
            planted.append(os.path.join(app.data, name))
    return {p: hashlib.sha256(open(p, "rb").read()).hexdigest() for p in planted}


def hostile_values(app, outside):
    up = os.path.join(app.docs, "..", "..", os.path.basename(outside))
    lan = os.path.join(app.run, "brivane-livelan")
    values = [os.path.join(app.docs, "brvsweep-fifo"), "/etc/shadow", "/etc/passwd",
              os.path.join(app.data, "settings.json"), os.path.join(app.data, "credentials.json"),
              os.path.join(app.data, "last.brvp")]
    # Every extension a function may look for on the plain absolute paths;
    # the other forms with a few.
    for ext in EXTENSIONS:
        values += [os.path.join(outside, "shadow" + ext), os.path.join(outside, "brvsweep-new" + ext)]
    for ext in ("", ".txt", ".brvp", ".png"):
        values += [os.path.join(app.data, "brvsweep-secret" + ext),
                   os.path.join(up, "shadow" + ext),
                   os.path.join(app.docs, "brvsweep-link" + ext),
                   "file://" + os.path.join(outside, "shadow" + ext),
                   os.path.join(app.data, "brvsweep-new" + ext),
                   os.path.join(up, "brvsweep-up" + ext),
                   os.path.join(app.docs, "Brivane", "brvsweep-wlink" + ext),
                   os.path.join(lan, "brvsweep-new" + ext)]
    # Values that carry a path inside a longer form: "Type|path", "n,path".
    secret = os.path.join(outside, "shadow.txt")
    forms = ["Video|" + secret, "Image|" + secret, "Text|" + secret, "1," + secret,
             "1," + os.path.join(outside, "brvsweep-new.png"), secret + "|" + secret]
    return values + forms


# The inputs the functions find: a colour, a title and a blank.
BASELINE = ("Colour", "Title|classic-Blue", "Blank")
# The input type each of them makes, learnt when it is first added.
BASELINE_TYPES = {}


def production_inputs(app):
    """The production's inputs as /statejson lists them, or None."""
    try:
        return app.json("/statejson")["inputs"]
    except (ValueError, KeyError, TypeError):
        return None


def baseline_inputs(app):
    """Brings the production back to one input of each baseline kind: those
    a function removed are made again, and the rest are removed. The
    functions leave hundreds of inputs behind (duplicates, copies, inputs
    they add), and those that reopen, save or republish the production do it
    for every one of them, 81 times over; they need only one input of a kind
    to find it. Returns how many inputs there were before."""
    inputs = production_inputs(app)
    if inputs is None:
        for value in BASELINE:
            app.call("AddInput", {"Value": value})
        return 0
    if BASELINE_TYPES:
        kept, extra = set(), []
        for item in inputs:
            kind = item.get("type")
            if kind in BASELINE_TYPES.values() and kind not in kept:
                kept.add(kind)
            elif item.get("key"):
                extra.append(item["key"])
        if extra:
            app.link.calls("RemoveInput", [{"Input": key} for key in extra])
    types = [item.get("type") for item in inputs]
    for value in BASELINE:
        made = BASELINE_TYPES.get(value)
        if made is not None and made in types:
            continue
        app.call("AddInput", {"Value": value})
        after = production_inputs(app)
        after = [item.get("type") for item in after] if after is not None else []
        if made is None:
            new = list((collections.Counter(after) - collections.Counter(types)).elements())
            if len(new) == 1:
                BASELINE_TYPES[value] = new[0]
        types = after
    return len(inputs)


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-sweep-") as root:
        outside = os.path.join(root, "outside")
        os.makedirs(outside)
        app = App(root, binary)
        watch = Watch()
        try:
            digests = plant(app, outside)
            watch.add(outside, False)
            watch.add(app.data, True)
            watch.add(app.docs, True)
            os.makedirs(os.path.join(app.run, "brivane-livelan"), mode=0o700, exist_ok=True)
            watch.add(os.path.join(app.run, "brivane-livelan"), True)
            # The watch sees an open: the sweep's silence means something.
            open(os.path.join(outside, "shadow.txt")).close()
            check("the watch sees a planted file opened", any("shadow.txt" in e for e in watch.events()))
            sweep(app, watch, hostile_values(app, outside), digests, outside)
        finally:
            app.stop()
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


# The functions that keep the production in place are called over this many
# connections at once: the application answers each connection's calls in
# turn, and redraws and republishes its state once for the calls of all of
# them rather than once for each connection's few.
SIDE_BY_SIDE = 4
# What replaces or removes the production goes last, one function at a
# time, so that the rest find their inputs.
LATE = ("Remove", "Delete", "Preset", "Clear", "Close")


class Tally:
    """What the calls found, added to from every connection."""

    def __init__(self):
        self.lock = threading.Lock()
        self.touched, self.leaks, self.dead, self.calls = [], [], [], 0

    def add(self, what, items):
        with self.lock:
            getattr(self, what).extend(items)


def call_every_value(app, link, name, params, values, tally):
    """Calls `name` with every value in each of its parameters, the calls of
    one parameter sent at once; returns the connection to go on with."""
    began = time.time()
    for param in params:
        # A short Duration keeps transitions and fades from holding the sweep.
        many = [{param: v, "Duration": "1"} if param != "Duration" else {param: v} for v in values]
        try:
            replies = link.calls(name, many)
        except (OSError, ConnectionError) as error:
            tally.add("dead", ["%s %s: %s" % (name, param, error)])
            if not app.alive():
                break
            link.close()
            link = Link(app.port)
            continue
        with tally.lock:
            tally.calls += len(replies)
        tally.add("leaks", ["%s %s=%s replied with the file" % (name, param, v)
                            for v, r in zip(values, replies) if CANARY in r])
    if time.time() - began > 5:
        print("info %s took %.0f s" % (name, time.time() - began), flush=True)
    return link


def run_functions(app, watch, names, width, rebaseline, values, params_of, tally):
    """Calls the functions, `width` at a time over as many connections.
    What the watch sees is put down to the function that just finished and
    those still running beside it; the state documents are read after every
    ten, and a leak there names the functions since the last reading."""
    links = queue.Queue()
    for _ in range(width):
        links.put(Link(app.port))

    def job(name):
        params = [p for p in params_of[name].get("parameters", []) if p not in NOT_PATHS]
        if "Value" not in params:
            params.append("Value")
        link = links.get()
        try:
            link = call_every_value(app, link, name, params, values, tally)
        finally:
            links.put(link)

    running, since, finished = {}, [], [0]

    def settle(future):
        name = running.pop(future)
        future.result()
        since.append(name)
        beside = sorted(running.values())
        who = name if not beside else "%s (or %s, running beside it)" % (name, ", ".join(beside))
        tally.add("touched", ["%s: %s" % (who, e) for e in watch.events()])
        finished[0] += 1
        if finished[0] % 10 == 0 or finished[0] == len(names):
            for doc in ("/api", "/titlesjson", "/statejson", "/prompter/state?full=1"):
                if CANARY in app.get(doc):
                    tally.add("leaks", ["one of %s: %s shows a planted file" % (", ".join(since + beside), doc)])
            since.clear()
        if not app.alive():
            tally.add("dead", ["the application ended after %s" % who])
            return False
        return True

    alive = True
    with concurrent.futures.ThreadPoolExecutor(width) as pool:
        for index, name in enumerate(names):
            while alive and len(running) >= width:
                done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    alive = settle(future) and alive
            if not alive:
                break
            if rebaseline(index):
                baseline_inputs(app)
            running[pool.submit(job, name)] = name
        while running:
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                alive = settle(future) and alive
    while not links.empty():
        links.get().close()
    return alive


def sweep(app, watch, values, digests, outside):
    """Calls every function with every value in each parameter."""
    names = [f["name"] for f in app.functions if f["name"] not in ENDS_THE_RUN and not f["name"].startswith("__")]
    params_of = {f["name"]: f for f in app.functions}
    early = [n for n in names if not any(word in n for word in LATE)]
    late = [n for n in names if any(word in n for word in LATE)]
    tally = Tally()
    started = time.time()
    baseline_inputs(app)
    # The production is brought back to the baseline every hundred
    # functions, and before each of the late ones (the one before may have
    # removed its inputs).
    if run_functions(app, watch, early, SIDE_BY_SIDE, lambda i: i % 100 == 0, values, params_of, tally):
        print("info the early functions left %d inputs; the baseline's types: %s"
              % (baseline_inputs(app), sorted(BASELINE_TYPES.values())), flush=True)
        run_functions(app, watch, late, 1, lambda i: True, values, params_of, tally)
    touched, leaks, dead, calls = tally.touched, tally.leaks, tally.dead, tally.calls
    time.sleep(2)
    touched += ["after the sweep: %s" % e for e in watch.events()]
    print("%d functions, %d calls in %.0f s" % (len(names), calls, time.time() - started))
    check("every function was called", len(names) > 500 and calls >= len(names) * len(values),
          (len(names), calls))
    check("the application lives and answers every call", not dead and app.alive(), dead[:10])
    check("no planted file was opened and nothing was made outside the allowed folders",
          not touched, touched[:20])
    check("no reply or state document shows a planted file", not leaks, leaks[:20])
    changed = [p for p, d in digests.items()
               if not os.path.exists(p) or hashlib.sha256(open(p, "rb").read()).hexdigest() != d]
    # settings.json is the application's own to save; its secrets stay out of it.
    changed = [p for p in changed if not p.endswith("settings.json")]
    check("the planted files and the data folder's own files are unchanged", not changed, changed)
    made = []
    for folder, _dirs, files in os.walk(outside):
        made += [os.path.join(folder, f) for f in files if f.startswith("brvsweep")]
    check("no file appeared outside", not made, made)
    app.check_memory()


if __name__ == "__main__":
    sys.exit(main())
