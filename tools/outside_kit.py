"""Small pieces the outside checks share: a free (or reserved) loopback
port that no other check running beside has chosen, the application's
settings with such a port for every listener (own_ports, write_settings),
waiting for a condition, printing a check, stopping a started program
with everything it started (or killing its process group), a client of
the TCP API, reading the HTTP API's JSON documents (api_json), which
waits out a 503 "Busy" and fails the check when it lasts, and the
Last Preset of a data folder as the application opens it
(last_preset_text), a bound on a program's resident memory, judged
only where no sanitizer counts in it (memory_check), and a check's exit
status with the parts it did not run for what the machine lacks (lacks,
verdict)."""
import fcntl
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_list import processes, start_xvfb  # noqa: E402


# A check's lines reach its log as they are printed, so a check that is
# killed (its time limit, a run ended from outside) leaves what it had
# found: a pipe would hold them in the buffer and lose them with the process.
for _stream in (sys.stdout, sys.stderr):
    if hasattr(_stream, "reconfigure"):
        _stream.reconfigure(line_buffering=True)

_CLAIMS = os.path.join(tempfile.gettempdir(), "brivane-test-ports")
_claimed = []


def _claim(port):
    """Claims `port` for this check until its process ends: an exclusive
    lock on a file named after the port, which the kernel drops when the
    process ends however it ends. False while another live check, or this
    one, holds it: a second open of the file is a lock of its own."""
    os.makedirs(_CLAIMS, exist_ok=True)
    fd = os.open(os.path.join(_CLAIMS, str(port)), os.O_RDWR | os.O_CREAT, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(fd)
        return False
    _claimed.append(fd)
    return True


def free_port(kind=socket.SOCK_STREAM):
    """A loopback port (TCP, or UDP with kind=socket.SOCK_DGRAM) that is free
    now and that no other check running beside this one has chosen: a port
    stays free between the choice and the application's listen, which on a
    busy machine takes seconds, and two checks choosing the same one would
    talk to each other's application. Chosen below the kernel's ephemeral
    range, so that no other process's bind(0) or outgoing connection takes
    it meanwhile."""
    while True:
        port = random.randint(20000, 32000)
        if not _claim(port):
            continue
        with socket.socket(socket.AF_INET, kind) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                os.close(_claimed.pop())  # taken by a program that is no check
                continue
        return port


_held = []


def reserved_port():
    """A loopback TCP port chosen as free_port() chooses one, then kept bound
    here, not listening, until this check ends, so that no other process
    (a check's helper server, a program not using free_port()) binds it
    meanwhile. SO_REUSEADDR is set after the bind: the application, which
    binds with SO_REUSEADDR, can listen on it; anyone else is refused."""
    while True:
        port = free_port()
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            s.close()
            continue
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        _held.append(s)
        return port


# Where the application listens: (the settings blob's path, its key, the
# socket kind). The OSC server listens only when a check turns it on, but
# a port of its own costs nothing and holds when one does.
LISTENERS = (
    (("web",), "tcpPort", socket.SOCK_STREAM),  # the TCP API
    (("web",), "port", socket.SOCK_STREAM),  # the Web Controller and the HTTP API
    (("web",), "callPort", socket.SOCK_STREAM),  # the call server
    (("ext", "osc"), "port", socket.SOCK_DGRAM),  # OSC
)


def own_ports(settings=None):
    """A copy of an application's settings (a dict as settings.json holds
    it) with a free port of its own for every listener they leave unset,
    so that no two applications started side by side meet on a default
    port, and with no free-space floor for remote callers' saves unless
    the settings set one, so that a check of anything else does not
    depend on how full the machine's disk is. Ports and choices already
    set (the web turned off, a port of the check's own, a floor) stay as
    they are. Write what it returns."""
    import copy

    settings = copy.deepcopy(settings) if settings else {}
    taken = set()
    for path, key, _ in LISTENERS:
        blob = settings
        for name in path:
            blob = blob.get(name) if isinstance(blob, dict) else None
        if isinstance(blob, dict) and isinstance(blob.get(key), int):
            taken.add(blob[key])
    for path, key, kind in LISTENERS:
        blob = settings
        for name in path:
            blob = blob.setdefault(name, {})
        if key not in blob:
            port = free_port(kind)
            while port in taken:
                port = free_port(kind)
            taken.add(port)
            blob[key] = port
    settings.setdefault("web", {}).setdefault("remoteFreeSpaceMB", 0)
    return settings


def write_settings(data, settings=None):
    """Writes the settings.json of an application's data folder `data`
    (made when missing) with own_ports(settings), and returns what it
    wrote."""
    import json

    settings = own_ports(settings)
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(settings, f)
    return settings


def wait_for(predicate, seconds, step=0.1):
    """True as soon as the predicate holds, else its last answer."""
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def wait_running(proc, log, seconds, line="Brivane is running"):
    """True once the application's log `log` holds `line`, that it runs; as
    soon as `proc` (the application's Popen) has ended, or once `seconds`
    pass, whether the line is there by then. An application that ended is
    not waited for over the whole bound."""

    def up():
        try:
            with open(log, errors="replace") as f:
                return line in f.read()
        except OSError:
            return False

    end = time.time() + seconds
    while time.time() < end:
        if up():
            return True
        if proc.poll() is not None:
            return up()
        time.sleep(0.1)
    return up()


def own_xvfb(screen="1920x1080x24", options=("-noreset",)):
    """An X server of the check's own: its process and display name (":N").
    The server chooses a free display itself (-displayfd), so two checks
    starting one at the same moment never end up on one server (choosing a
    number that has no lock file and then waiting for its socket could find
    another check's server there, which goes when that check ends). Stop it
    with stop_tree."""
    xvfb, display = start_xvfb(screen, options)
    if display is None:
        stop_tree(xvfb)
        raise SystemExit("Xvfb did not start")
    return xvfb, display


def _descendants(pid):
    """Process ids started by `pid`, children before their own children."""
    children = {}
    for child, _, parent, _ in processes():
        children.setdefault(parent, []).append(child)
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(0), []):
            found.append(child)
            todo.append(child)
    return found


def files_open_below(pid, folder):
    """The files below `folder` that process `pid` holds open, from its
    /proc/<pid>/fd links: a writer that closed its file no longer holds it."""
    below = os.path.realpath(folder) + os.sep
    found = []
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return found
    for fd in fds:
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith(below):
            found.append(target)
    return sorted(found)


def _alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _signal(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


def stop_tree(proc, seconds=15):
    """Stops a started program and every process it started, by their process
    ids: signalling only `xvfb-run` would leave the application and its X
    server running. The deepest ones go first (the application before its X
    server); what has not ended after `seconds` is killed (after 5 s when
    the check is ending on a stop signal)."""
    if proc is None:
        return
    if ending():
        seconds = min(seconds, 5)
    # xvfb-run starts its X server again when the one it waits for ends, and
    # a stop signal ends it without its own tidying up: held still while its
    # children are stopped, it starts none that would run on after it.
    # Its own tidying up, the folder of the X server's cookie, is done here.
    held = proc.poll() is None and "xvfb-run" in _command_line(proc.pid)
    cookies = set()
    if held:
        _signal(proc.pid, signal.SIGSTOP)
    try:
        for _ in range(5):
            pids = list(reversed(_descendants(proc.pid)))
            if not pids:
                break
            for pid in pids:
                found = re.search(r" -auth (/tmp/xvfb-run\.[A-Za-z0-9]+)/Xauthority( |$)", _command_line(pid))
                if held and found:
                    cookies.add(found.group(1))
                _signal(pid, signal.SIGTERM)
                end = time.time() + seconds
                while _alive(pid) and time.time() < end:
                    time.sleep(0.1)
                if _alive(pid):
                    _signal(pid, signal.SIGKILL)
    finally:
        if held:
            _signal(proc.pid, signal.SIGKILL)
            proc.wait()
            for folder in cookies:
                shutil.rmtree(folder, ignore_errors=True)
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()  # killed, it goes, however long a loaded machine takes


def wait_or_stop(proc, seconds, stop=None, drain=False):
    """The end of a started program that ends by itself in a normal run (the
    application quits once its script has ended): waits up to `seconds` for
    it, then stops it with `stop(proc)` (stop_tree when none is given). A
    check ending on a stop signal (its starter gone, a time limit, a stop of
    the whole run) waits for no graceful end: the program is stopped at
    once, so nothing runs on after the run that started it. With `drain`,
    what the program still writes to its pipes is read and dropped while it
    is waited for (no thread of the check reads them). Returns the
    program's exit status, None when it still runs."""
    if not ending():
        try:
            if drain:
                proc.communicate(timeout=seconds)
                return proc.returncode
            return proc.wait(seconds)
        except subprocess.TimeoutExpired:
            pass
    (stop or stop_tree)(proc)
    return proc.poll()


def kill_group(proc):
    """Kills a program started with start_new_session=True and everything in
    its process group, and reaps it: for a check giving up on a start, so
    that the application and its X server do not run on after it."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


def _group_alive(pgid):
    """Whether a live (not zombie) process is left in process group `pgid`."""
    return any(state != "Z" and group == pgid for _, state, _, group in processes())


def stop_group(proc, seconds=30):
    """Stops a program started with start_new_session=True and everything in
    its process group, and returns once none of them runs. Waiting for
    `xvfb-run` alone is not enough: it ends at once on SIGTERM while the
    application is still saving into its data folder, so a check that then
    removes its temporary folder races the application's last writes. What
    has not ended after `seconds` is killed (after 5 s when the check is
    ending on a stop signal)."""
    if proc is None:
        return
    if ending():
        seconds = min(seconds, 5)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    end = time.time() + seconds
    while _group_alive(proc.pid) and time.time() < end:
        if proc.poll() is None:
            try:
                proc.wait(0.1)
            except subprocess.TimeoutExpired:
                pass
        else:
            time.sleep(0.1)
    if _group_alive(proc.pid):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        while _group_alive(proc.pid):
            time.sleep(0.1)
    proc.wait()


def _script_name():
    """The running check as the pages write it, from the source folder."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return os.path.relpath(os.path.abspath(sys.argv[0]), root)


def program_argument(default="build/brivane"):
    """The program an outside check is given (its first argument, else
    `default`) as an absolute path. When that names no program (or the
    argument is -h or --help) the check prints its usage on standard error and
    exits with code 2 before it starts anything."""
    given = sys.argv[1] if len(sys.argv) > 1 else default
    if given not in ("-h", "--help") and os.path.isfile(given) and os.access(given, os.X_OK):
        return os.path.abspath(given)
    import __main__

    script = _script_name()
    summary = ((__main__.__doc__ or "").strip().splitlines() or [""])[0]
    print("usage: python3 %s [%s]" % (script, default), file=sys.stderr)
    if summary:
        print(summary, file=sys.stderr)
    if given not in ("-h", "--help"):
        print("%s is not a program (make build makes build/brivane)" % given, file=sys.stderr)
    sys.exit(2)


def build_argument(program, default="build"):
    """The build folder an outside check is given (its first argument, else
    `default`) as an absolute path, when it holds `program`; else the usage
    and exit code 2, as program_argument does."""
    given = sys.argv[1] if len(sys.argv) > 1 else default
    path = os.path.join(given, program)
    if given not in ("-h", "--help") and os.path.isfile(path) and os.access(path, os.X_OK):
        return os.path.abspath(given)
    import __main__

    script = _script_name()
    summary = ((__main__.__doc__ or "").strip().splitlines() or [""])[0]
    print("usage: python3 %s [%s]   (the build folder)" % (script, default), file=sys.stderr)
    if summary:
        print(summary, file=sys.stderr)
    if given not in ("-h", "--help"):
        print("%s holds no %s (make build makes it)" % (given, program), file=sys.stderr)
    sys.exit(2)


class NeverAnswered(SystemExit):
    """The application answered 503 "Busy" (its GUI thread did not answer
    within its time) to every request for as long as the check waits: the
    check fails saying so. A GUI thread stuck for good answers nothing
    else, so this is the hang the check exists to find, not a reason to
    skip it."""

    def __init__(self, path, seconds):
        print("FAIL %s answered HTTP 503 Busy to every request for %.0f s: the application's GUI "
              "thread never answered in the check's whole wait (stuck, or the machine held it off "
              "the processor for all of it)" % (path, seconds), flush=True)
        super().__init__(1)


class ApiError(SystemExit):
    """The HTTP API answered something no state document is: the check fails
    with the status and the start of the body, not a parse error."""

    def __init__(self, path, status, body):
        print("FAIL %s answered HTTP %s: %r" % (path, status, body[:200]), flush=True)
        super().__init__(1)


def api_get(port, path, headers=None, timeout=30):
    """(status, text) of one GET of the application's HTTP API on loopback;
    status 0 when no answer came."""
    import urllib.error
    import urllib.request

    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as r:
            return r.status, r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")
    except (OSError, ValueError) as e:
        return 0, str(e)


def api_json(port, path="/api/brivane", until=None, seconds=120, headers=None, get=None):
    """The JSON document the HTTP API answers at `path`, once it answers 200
    (and `until(document)` holds, when given). A 503 "Busy" or no answer is
    a reason to ask again; when `seconds` pass with every answer a 503 the
    check fails saying so (NeverAnswered). Another
    status, or a body that is no JSON, ends the check as failed, naming the
    status (ApiError). With `until`, the last document is returned once the
    time is up, for the check to judge. `get(path)` may replace the plain
    GET, returning (status, text)."""
    import json

    get = get or (lambda p: api_get(port, p, headers))
    start = time.monotonic()
    document = None
    status, text = 0, ""
    while True:
        status, text = get(path)
        if status == 200:
            try:
                document = json.loads(text)
            except ValueError:
                raise ApiError(path, status, text)
            if until is None or until(document):
                return document
        elif status not in (0, 503):
            raise ApiError(path, status, text)
        if time.monotonic() - start >= seconds:
            if document is not None:
                return document
            if status == 503:
                raise NeverAnswered(path, time.monotonic() - start)
            raise ApiError(path, status or "none (no answer)", text)
        time.sleep(0.25)


class LogCount:
    """How often `text` was written to the application's log `path`
    (logs/brivane.log) since this count began, read whole while the program
    rotates its log past its size bound (the file renamed to brivane.1.log,
    the one before removed, a new brivane.log begun). The file being read
    stays open through its rename and is read to its end once a new file
    stands at the path; a whole file that went by between two looks is read
    from its rotated name. A thread looks five times a second, so no file
    goes by unread between the check's own looks."""

    def __init__(self, path, text):
        self.path, self.text = path, text.encode()
        self.rotated = (path[:-4] if path.endswith(".log") else path) + ".1.log"
        self.found, self.carry, self.file = 0, b"", None
        self.lock = threading.Lock()
        try:
            self.file = open(path, "rb")
            self.file.seek(0, os.SEEK_END)
        except OSError:
            pass
        threading.Thread(target=self._follow, daemon=True).start()

    def _follow(self):
        while True:
            time.sleep(0.2)
            self.count()

    def _feed(self, data):
        """Counts in the whole lines of what was read; a line's start waits
        for its end."""
        whole, _, self.carry = (self.carry + data).rpartition(b"\n")
        self.found += whole.count(self.text)

    def _finish(self):
        """The end of a file read whole: its last line needs no newline."""
        self.found += self.carry.count(self.text)
        self.carry = b""

    def _read_held(self):
        if self.file:
            self._feed(self.file.read())

    def count(self):
        with self.lock:
            self._read_held()
            while True:
                try:
                    at_path = os.stat(self.path).st_ino
                except OSError:
                    return self.found  # between the rename and the new file
                held = os.fstat(self.file.fileno()).st_ino if self.file else None
                if held == at_path:
                    return self.found
                # A new file stands at the path: the held one is written whole.
                self._read_held()
                self._finish()
                if self.file:
                    self.file.close()
                try:
                    with open(self.rotated, "rb") as gone:
                        if held is not None and os.fstat(gone.fileno()).st_ino != held:
                            self._feed(gone.read())
                            self._finish()
                except OSError:
                    pass
                try:
                    self.file = open(self.path, "rb")
                except OSError:
                    self.file = None
                    return self.found
                self._read_held()


def check(name, ok, detail=""):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, str(detail)[:400]))
    return bool(ok)


_lacked = []


def lacks(reason):
    """A part of the check not run because the machine lacks what it needs
    (a tool tools/install-deps.sh installs is not there): said as a skip, and
    the check then ends with 77 (skipped) rather than a pass (verdict). What
    is installed and does not start is no lack: that part fails."""
    print("skipped: " + reason, flush=True)
    _lacked.append(reason)


def browser_for_half(window_size):
    """Chromium for a check's page half, started before the application
    (tools/chromium_start.py): where this machine lacks it the half is not
    run and the check ends as skipped (lacks), so None; an installed
    Chromium that does not start raises chromium_start.DidNotStart, and the
    check fails."""
    import chromium_start
    lacking = chromium_start.missing()
    if lacking:
        lacks("the browser checks: " + lacking)
        return None
    return chromium_start.start(("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                                 "--window-size=" + window_size))


def verdict(good):
    """The exit status of a check whose parts gave `good`: 1 when one
    failed, 77 when all that ran passed but a part was not run (lacks), 0
    when all ran and passed. A check never passes for a part it did not run."""
    if not good:
        return 1
    if _lacked:
        print("skipped: passed all it ran, but not " + "; ".join(_lacked), flush=True)
        return 77
    return 0


def under_address_sanitizer(pid):
    """Whether process `pid` runs with AddressSanitizer's runtime (the build
    of `make asan`): its maps name the runtime's library."""
    try:
        with open("/proc/%d/maps" % pid) as maps:
            return any("libasan" in line for line in maps)
    except OSError:
        return False


def built_with_address_sanitizer(binary):
    """Whether the program file `binary` loads AddressSanitizer's runtime
    (the build of `make asan`): its list of libraries names it."""
    try:
        with open(binary, "rb") as program:
            return b"libasan.so" in program.read()
    except OSError:
        return False


def memory_check(report, pid, name, ok, detail=""):
    """report(name, ok, detail), a check of a bound on the resident memory
    of process `pid`; under AddressSanitizer, whose shadow memory, red zones
    and quarantine of freed blocks count in that figure at several times
    what the program itself holds, the figure is printed and not judged
    (the bound is judged in every other build)."""
    if not under_address_sanitizer(pid):
        return report(name, ok, detail)
    print("info %s: %s, not judged under AddressSanitizer" % (name, detail), flush=True)
    return True


class Tcp:
    """The application's line protocol: one command, one answer line."""

    def __init__(self, port, timeout=60):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def program(self):
        """The 1-based number of the input on program, 0 when none."""
        tally = self.ask("TALLY")[len("TALLY OK "):]
        return tally.find("1") + 1


_progress = {"phase": "starting", "since": time.monotonic(), "watching": False}


def progress_phase(what):
    """Names what a benchmark does from now on in its progress lines."""
    _progress["phase"], _progress["since"] = what, time.monotonic()


def watch_progress(name, every=30):
    """For a benchmark: a line on standard error every `every` seconds with
    how long it has run, the phase progress_phase last named and the
    machine's load, so that a slow run is told from a stuck one. At its
    bound (BRV_BENCH_BOUND seconds, an hour unless set, 0 for none) it says
    on standard output and error whether the machine was too busy (its load
    above its processor count) or the run is stuck, and ends as a stop
    signal ends it, stopping what it started."""
    if _progress["watching"]:
        return
    _progress["watching"] = True
    text = os.environ.get("BRV_BENCH_BOUND", "")
    bound = int(text) if text.isdigit() else 3600
    start = time.monotonic()
    processors = os.cpu_count() or 1

    def load():
        with open("/proc/loadavg") as f:
            return float(f.read().split()[0])

    def watch():
        beat = every
        while True:
            stop = bound if 0 < bound < beat else beat
            time.sleep(max(0.0, start + stop - time.monotonic()))
            now = time.monotonic()
            phase, since = _progress["phase"], _progress["since"]
            if 0 < bound <= stop:
                busy = load() > processors
                line = ("[progress] %s stopped at its bound of %d s, in %s: %s (load %.1f on %d processors); "
                        "the figures above are all it measured. BRV_BENCH_BOUND=<seconds> sets another bound, "
                        "0 none." % (name, bound, phase,
                                     "the machine was too busy to finish in time" if busy else
                                     "not finished although the machine was not overloaded, so it is stuck "
                                     "or needs a longer bound", load(), processors))
                print(line, flush=True)
                print(line, file=sys.stderr, flush=True)
                os.kill(os.getpid(), signal.SIGTERM)
                return
            print("[progress] %s: %d s, %s for %d s; load %.1f on %d processors"
                  % (name, now - start, phase, now - since, load(), processors), file=sys.stderr, flush=True)
            beat += every

    threading.Thread(target=watch, daemon=True).start()


_signalled = []
_starter = []


def ending():
    """Whether the check is ending because it was told to (SIGTERM or SIGHUP:
    ctest's time limit, a stop of the whole run, its starter's end through
    the death signal) or its starter is gone, rather than by its own last
    line."""
    return bool(_signalled) or bool(_starter) and os.getppid() != _starter[0]


def _left_running():
    """The live processes this check started that still run: its
    descendants, among them those whose own parent ended (they come to the
    check, which is their subreaper). Zombies of the check are reaped."""
    return _look_for_what_runs()[0]


def _look_for_what_runs():
    """(the live descendants, whether the look was settled). A look is not
    settled when a child was reaped or a descendant was seen dead: a process
    that ends just after forking a child leaves that child to the check,
    and the list of /proc taken before the fork may have missed it, so only
    a settled look that finds none means none is left."""
    settled = True
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
        settled = False
    found = _descendants(os.getpid())
    live = [pid for pid in found if _alive(pid)]
    return live, settled and len(live) == len(found)


def _settled_look():
    """The live descendants, from a settled look when none is found."""
    left, settled = _look_for_what_runs()
    for _ in range(100):
        if left or settled:
            break
        time.sleep(0.01)
        left, settled = _look_for_what_runs()
    return left


def _command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()[:200]
    except OSError:
        return "?"


# Every start of a process by the check (subprocess, and all that use it)
# holds this lock from its fork to its exec; once the check is stopping, no
# start begins. A start under way when the end comes finishes first, so its
# process is there to be found and stopped.
_starts = threading.Lock()
_stopping = []


def _guard_starts():
    """Wraps subprocess's start of a child in the lock above."""
    execute = subprocess.Popen._execute_child

    def guarded(self, *args, **kwargs):
        with _starts:
            if _stopping:
                raise RuntimeError("the check is ending: no process starts now")
            return execute(self, *args, **kwargs)

    subprocess.Popen._execute_child = guarded


def _stop_starting():
    """No process starts after this returns (see _starts)."""
    got = _starts.acquire(timeout=30)
    _stopping.append(True)
    if got:
        _starts.release()


def _report(text):
    """Writes `text` to standard error, ignoring any error: a report made
    where nobody reads it (a closed pipe) must not stop what follows it."""
    try:
        sys.stdout.flush()
    except (OSError, ValueError):
        pass
    try:
        os.write(2, text.encode(errors="replace"))
    except OSError:
        pass


def _end_what_was_left():
    """At the check's end, however it ends (its last line, an exception, a
    stop signal): whatever it started and did not stop is named, stopped by
    its process id (SIGTERM, then SIGKILL after 10 s) and, when the check
    ended on its own, fails it. No process starts from then on, and what
    the ones being stopped start on their way out (an X server that
    `xvfb-run` forks as it is ended, coming to the check as subreaper) is
    found and stopped too: the check ends once none is left."""
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_IGN)
    _stop_starting()
    left = _settled_look()
    if not left:
        return
    # What is on its way out (a browser's last children) is given a moment.
    end = time.time() + 5
    while left and time.time() < end:
        time.sleep(0.1)
        left = _settled_look()
    if not left:
        return
    # Everything is stopped before anything is said: the check's standard
    # output may be a pipe whose reader is gone (ctest ended), where a print
    # raises and would end this sweep with the processes still running.
    named, killed = {}, set()
    give_up = time.time() + 60
    while left and time.time() < give_up:
        for pid in reversed(left):
            if pid not in named:
                named[pid] = (time.time(), _command_line(pid))
                send = signal.SIGTERM
            elif pid not in killed and time.time() - named[pid][0] >= 10:
                killed.add(pid)
                send = signal.SIGKILL
            else:
                continue
            _signal(pid, send)
        time.sleep(0.1)
        left = _settled_look()
    for pid in left:
        _signal(pid, signal.SIGKILL)
    _left_running()
    _report("".join("FAIL left running by the check: %d %s\n" % (pid, command)
                    for pid, (_, command) in sorted(named.items())))
    os._exit(128 + _signalled[0] if _signalled else 1)


def _stop_with_signal(number, _frame):
    """A stop signal ends the check through its own clean-up (its finally
    blocks stop what it started), then _end_what_was_left."""
    _signalled.append(number)
    signal.signal(number, signal.SIG_DFL)
    raise SystemExit(128 + number)


def _guard_this_check():
    """Ties the check's life to whatever started it (ctest, a shell, a time
    limit around them): when that ends first, the check gets SIGTERM and
    ends, with everything it started, instead of running on under init. The
    check is the subreaper of what it starts, so a program whose parent
    (xvfb-run) ended is still found and stopped at its end."""
    import atexit
    import ctypes

    if getattr(sys, "_brv_guarded", False):
        return
    sys._brv_guarded = True
    parent = os.getppid()
    _starter.append(parent)
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
        libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass
    _guard_starts()
    signal.signal(signal.SIGTERM, _stop_with_signal)
    signal.signal(signal.SIGHUP, _stop_with_signal)
    atexit.register(_end_what_was_left)
    if os.getppid() != parent:  # it ended before the tie was made
        os.kill(os.getpid(), signal.SIGTERM)


if __name__ != "__main__" and threading.current_thread() is threading.main_thread():
    _guard_this_check()


if __name__ == "__main__":
    print("tools/outside_kit.py is a module of the outside checks, imported by them: it is no program to run", file=sys.stderr)
    sys.exit(2)


def wayback_document(data, manifest):
    """The preset document the parts of a state of the way back's store in
    the data folder `data` put together, `manifest` being its manifest."""
    import json

    def part(name):
        with open(os.path.join(data, "wayback", "parts", name[:2], name), encoding="utf-8") as f:
            return json.load(f)

    doc = part(manifest["rest"])
    if "saved" in manifest:
        doc["saved"] = manifest["saved"]
    doc["state"]["inputs"] = [part(name) for name in manifest.get("inputs", [])]
    ext = {}
    for key, entry in manifest.get("ext", {}).items():
        blob = part(entry["part"]) if "part" in entry else None
        if "chunks" in entry:
            rows = [row for name in entry["chunks"] for row in part(name)]
            if "rows" in entry:
                blob[entry["rows"]] = rows
            else:
                blob = rows
        ext[key] = blob
    doc["state"]["ext"] = ext
    return doc


def last_preset_text(data):
    """The Last Preset of the data folder `data` as the application opens
    it, as JSON text: the way back's state the timed autosave keeps
    (wayback/states/last.json, its parts put together) when it was written
    no earlier than last.brvp, else last.brvp, which a quit or a flush
    writes whole; "" when there is neither or a part is missing."""
    import json

    file = os.path.join(data, "last.brvp")
    state = os.path.join(data, "wayback", "states", "last.json")

    def mtime(path):
        try:
            return os.stat(path).st_mtime_ns
        except OSError:
            return None

    if mtime(state) is not None and (mtime(file) is None or mtime(state) >= mtime(file)):
        try:
            with open(state, encoding="utf-8") as f:
                manifest = json.load(f)
            return json.dumps(wayback_document(data, manifest), ensure_ascii=False)
        except (OSError, ValueError, KeyError, TypeError):
            return ""
    try:
        with open(file, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""
