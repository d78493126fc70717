#!/usr/bin/env python3
"""The operator's clicks on a busy machine: how long a click on an input
card's Cut button takes to reach the program's state while the show plays
and records, the main window maximised on a 1920x1080 screen.

The show (as show_cost_bench's small show): a looping 1080p clip on program
with a looping 720p clip as a quarter-size picture over it, that clip also
an input of its own, and three colour inputs, recorded to MP4 (x264, 6
Mbit/s) at 1080p30. With --ten: ten looping 1080p inputs, input 1 on
program and recorded, the multiview of all ten on a fullscreen output
(under the main window, which is raised over it).

The application and the busy loops (--loops spinning processes, 96 by
default: with the application's threads a load of about 100; in one
session of their own, another program of the machine, or with
--loops-session shared in the application's) share the cores of --cores;
this script, the X server and the window manager (openbox, when installed)
run on --helper-cores. A TCP controller asks for the whole state (XML)
every 20 s. The operator then clicks the Cut button of a card (xdotool,
moved there first) --clicks times, every --gap seconds, on another input
each time; a click's time runs from the start of xdotool's click to the
TCP API's push that the input is on program (SUBSCRIBE ACTS, "Input N 1"),
which the application sends from its frame loop. xdotool sends the click
at its start and then waits a while of its own, so its return comes after
the push of a fast click; its run is printed. The cards' places come from
the harness once the show is open (the window's own layout, read before
the first click); nothing else of the harness runs. With --button go the
card's GO button is clicked instead: its time holds the QuickPlay
transition (a 500 ms fade by default; --quickplay names another effect,
e.g. Wipe or Slide), the input being on program at its end.

Printed: each click's time, their p50, p90 and max, clicks not reached
within --timeout, the application's CPU by thread while clicking, the
controller's calls, and the machine's load.

    python3 bench/operator_clicks.py build/brivane [--ten] [--button cut|go] [--clicks 20]
        [--quickplay Fade] [--gap 2] [--loops N] [--loops-session own|shared] [--cores 0-3]
        [--helper-cores 4-14] [--warmup 30] [--timeout 15]
Everything it starts is stopped by its process id however it ends.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from outside_kit import Tcp, free_port, own_xvfb, progress_phase, stop_tree, wait_for, watch_progress  # noqa: E402
from show_app import app_folders, end, write_settings  # noqa: E402

CONTROLLER_GAP = 20.0
# The card's buttons by their tips: Cut puts the input on program at once,
# GO (QuickPlay) through the QuickPlay transition.
BUTTON_TIPS = {"cut": "Switch this Input directly to Output", "go": "QuickPlay"}


def cores(text):
    """The cores of "0-3,6" as a set."""
    found = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        found.update(range(int(first), int(last or first) + 1))
    return found


def make_clip(path, size, seconds, rate=None):
    args = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=%s:rate=30" % size,
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", str(seconds),
            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30"]
    if rate:
        args += ["-b:v", rate]
    subprocess.run(args + ["-c:a", "aac", "-shortest", path], check=True, timeout=600)


def show(folder, ten):
    """The preset's text and the inputs' count."""
    if ten:
        clip = os.path.join(folder, "main.mp4")
        make_clip(clip, "1920x1080", 30, "6M")
        inputs = [{"key": "in-%d" % n, "number": n, "title": "Camera %d" % n, "type": "Video", "loop": True,
                   "state": "Running", "source": {"path": clip}} for n in range(1, 11)]
        for i in inputs[1:]:
            i["audio"] = {"muted": True}
        state = {"active": "in-1", "preview": "in-2", "inputs": inputs}
    else:
        big, small = os.path.join(folder, "big.mp4"), os.path.join(folder, "small.mp4")
        make_clip(big, "1920x1080", 10)
        make_clip(small, "1280x720", 10)
        inputs = [{"key": "in-big", "number": 1, "title": "Big", "type": "Video", "loop": True, "state": "Running",
                   "source": {"path": big},
                   "layers": [{"input": "in-small", "enabled": True,
                               "position": {"zoom": 0.5, "panX": 0.5, "panY": 0.5}}]},
                  {"key": "in-small", "number": 2, "title": "Small", "type": "Video", "loop": True,
                   "state": "Running", "source": {"path": small}}]
        inputs += [{"key": "in-c%d" % n, "number": n, "title": "Colour %d" % n, "type": "Colour",
                    "source": {"colour": "#%02x4060" % (40 * n)}} for n in range(3, 6)]
        state = {"active": "in-big", "preview": "in-small", "inputs": inputs}
    return json.dumps({"format": "Brivane-preset", "version": "1.0.30", "state": state}), len(inputs)


LOCATE = r"""
var cards = "";
for (var i = 0; i < 240; ++i) {
  cards = brv.widgetRects("", "InputCard");
  if (cards.split(";").length >= %d) break;
  brv.sleep(250);
}
brv.sleep(3000);
JSON.stringify({cards: brv.widgetRects("", "InputCard"), cuts: brv.tipButtons("", "%s")});
"""


def rects(text):
    out = []
    for entry in text.split(";"):
        values = entry.split(" ", 1)[0].split(",")
        if len(values) == 4:
            out.append(tuple(int(v) for v in values))
    return out


def cut_buttons(located, count):
    """The Cut button's centre of each input 1..count, in the main window's
    coordinates: the cards in reading order are the inputs by number."""
    cards = sorted(rects(located["cards"]), key=lambda r: (r[1], r[0]))[:count]
    cuts = rects(located["cuts"])
    places = []
    for x, y, w, h in cards:
        inside = [c for c in cuts if x <= c[0] < x + w and y <= c[1] < y + h]
        if not inside:
            return None
        c = inside[0]
        places.append((c[0] + c[2] // 2, c[1] + c[3] // 2))
    return places if len(places) == count else None


class Acts:
    """The TCP API's pushes of SUBSCRIBE ACTS, each line with its arrival on
    the monotonic clock."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=None)
        self.lines = []
        self.cond = threading.Condition()
        self.sock.sendall(b"SUBSCRIBE ACTS\r\n")
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        buffer = b""
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            now = time.monotonic()
            with self.cond:
                while b"\n" in buffer:
                    line, buffer = buffer.split(b"\n", 1)
                    self.lines.append((now, line.decode(errors="replace").strip()))
                self.cond.notify_all()

    def wait(self, line, after, timeout):
        """When `line` came at or after index `after`, else None."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for at, text in self.lines[after:]:
                    if text == line:
                        return at
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


def controller(port, calls, stop):
    """The whole state asked for every CONTROLLER_GAP seconds; each call's
    time and size kept in `calls`."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=120)
    buffer = b""

    def line():
        nonlocal buffer
        while b"\n" not in buffer:
            chunk = sock.recv(65536)
            if not chunk:
                raise OSError("closed")
            buffer += chunk
        text, buffer = buffer.split(b"\n", 1)
        return text.decode(errors="replace").strip()

    try:
        line()  # greeting
        while not stop.is_set():
            sent = time.monotonic()
            sock.sendall(b"XML\r\n")
            head = line()
            size = int(head.split()[1]) if head.startswith("XML ") and head.split()[1].isdigit() else 0
            while len(buffer) < size:
                chunk = sock.recv(65536)
                if not chunk:
                    raise OSError("closed")
                buffer += chunk
            buffer = buffer[size:]
            calls.append((time.monotonic() - sent, size))
            stop.wait(CONTROLLER_GAP)
    except OSError:
        pass
    finally:
        sock.close()


def thread_cpu(pid):
    """The process's CPU seconds: all, its GUI thread's (the thread whose
    id is the process's), the software renderer's threads' (llvmpipe-N)."""
    tick = os.sysconf("SC_CLK_TCK")

    def seconds(path):
        try:
            with open(path) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick
        except (OSError, IndexError, ValueError):
            return 0.0

    total, gui, renderer = seconds("/proc/%d/stat" % pid), 0.0, 0.0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        tasks = []
    for task in tasks:
        used = seconds("/proc/%d/task/%s/stat" % (pid, task))
        if int(task) == pid:
            gui += used
        else:
            try:
                with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                    if f.read().startswith("llvmpipe"):
                        renderer += used
            except OSError:
                pass
    return [total, gui, renderer]


def spin(until):
    while time.monotonic() < until:
        pass


def pct(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))] if ordered else 0.0


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/brivane")
    parser.add_argument("--ten", action="store_true", help="ten 1080p inputs and the multiview")
    parser.add_argument("--clicks", type=int, default=20)
    parser.add_argument("--gap", type=float, default=2.0)
    parser.add_argument("--timeout", type=float, default=15.0)
    parser.add_argument("--button", choices=sorted(BUTTON_TIPS), default="cut")
    parser.add_argument("--quickplay", default="Fade", help="the QuickPlay transition's effect (GO)")
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--helper-cores", default="4-14")
    parser.add_argument("--loops", type=int, default=96,
                        help="busy loops on --cores (with the application's threads a load of about 100)")
    parser.add_argument("--warmup", type=float, default=30.0)
    parser.add_argument("--loops-session", choices=("own", "shared"), default="own",
                        help="the loops in one session of their own (another program of the machine, "
                             "scheduled apart from the application's) or in the application's")
    args = parser.parse_args()
    watch_progress("operator_clicks.py")
    progress_phase("starting the application")
    if not (os.path.isfile(args.binary) and os.access(args.binary, os.X_OK)):
        parser.error("%s is not a program (make build makes build/brivane)" % args.binary)
    app_cores, helper_cores = cores(args.cores), cores(args.helper_cores)
    os.sched_setaffinity(0, helper_cores)
    wm = shutil.which("openbox")

    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = own_xvfb("1920x1080x24")
        app = openbox = None
        loops, groups = [], []
        stop = threading.Event()
        try:
            env = dict(os.environ, DISPLAY=display)
            if wm:
                openbox = subprocess.Popen([wm, "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                time.sleep(1)
            home, data, _ = app_folders(folder)
            tcp_port = free_port()
            rec = os.path.join(folder, "rec")
            write_settings(data, tcp_port, display={"outputSize": "1920x1080", "frameRate": "NTSC 30p"},
                           options={"startMaximised": True, "quickPlayTransition": args.quickplay},
                           outputs={"multiView": [{"preset": 9 if args.ten else 0}]},
                           recording={"folder": rec, "recorders": [
                               {"enabled": True, "format": "MP4", "filename": "show.mp4", "size": "1920x1080",
                                "frameRate": "", "bitRateMbps": 6, "profile": "H264High", "hwEncoder": False,
                                "audio": True}]})
            text, count = show(folder, args.ten)
            preset = os.path.join(folder, "show.brvp")
            with open(preset, "w") as f:
                f.write(text)
            script = os.path.join(folder, "locate.js")
            with open(script, "w") as f:
                f.write(LOCATE % (count, BUTTON_TIPS[args.button]))
            out_path = os.path.join(folder, "app.txt")
            app_env = dict(env, QT_QPA_PLATFORM="xcb", HOME=home)
            with open(out_path, "w") as out:
                app = subprocess.Popen(["taskset", "-c", args.cores, os.path.abspath(args.binary),
                                        "--user-data", data, "--eval", script, preset],
                                       env=app_env, cwd=folder, stdout=out, stderr=subprocess.STDOUT)

            def located():
                with open(out_path, errors="replace") as f:
                    for line in f:
                        if line.startswith("[eval] "):
                            return line[len("[eval] "):].strip()
                return None

            if not wait_for(lambda: located() or app.poll() is not None, 180, step=0.2) or not located():
                raise SystemExit("the application did not start:\n" + open(out_path).read()[-3000:])
            places = cut_buttons(json.loads(located()), count)
            if not places:
                raise SystemExit("no such button found on every card: " + located())
            def windows():
                return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Brivane"], env=env,
                                      capture_output=True, text=True).stdout.split()

            sizes = []
            for w in windows():
                geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], env=env,
                                          capture_output=True, text=True).stdout
                g = dict(line.split("=", 1) for line in geometry.split())
                sizes.append((int(g["WIDTH"]) * int(g["HEIGHT"]), w, g))
            if not sizes:
                raise SystemExit("no main window on the display")
            # The main window is the largest that is no fullscreen output.
            main_window = max(s for s in sizes)[1]
            tcp = Tcp(tcp_port, timeout=120)
            for command in (["FUNCTION Play Input=%d" % n for n in range(1, 11 if args.ten else 3)]
                            + (["FUNCTION SetOutputFullscreen Value=MultiView", "FUNCTION FullscreenOn Value=1"]
                               if args.ten else []) + ["FUNCTION StartRecording"]):
                tcp.ask(command)
            if args.ten:
                if not wait_for(lambda: len(windows()) > len(sizes), 30, step=0.5):
                    raise SystemExit("the multiview's fullscreen output did not open")
                subprocess.run(["xdotool", "windowactivate", "--sync", main_window], env=env, timeout=30)
            acts = Acts(tcp_port)
            calls = []
            threading.Thread(target=controller, args=(tcp_port, calls, stop), daemon=True).start()

            quiet = os.getloadavg()[0]
            count_loops = max(0, args.loops)
            until = time.monotonic() + args.warmup + args.clicks * (args.gap + args.timeout) + 60
            if args.loops_session == "own":
                # One program of the machine's own, apart from the
                # application's session: a leader in a new session (its
                # process group) with the loops beneath it.
                leader = os.fork()
                if leader == 0:
                    try:
                        os.setsid()
                        os.sched_setaffinity(0, app_cores)
                        for _ in range(count_loops):
                            if os.fork() == 0:
                                spin(until)
                                os._exit(0)
                        while True:
                            os.wait()
                    finally:
                        os._exit(0)
                groups.append(leader)
            else:
                for _ in range(count_loops):
                    pid = os.fork()
                    if pid == 0:
                        try:
                            os.sched_setaffinity(0, app_cores)
                            spin(until)
                        finally:
                            os._exit(0)
                    loops.append(pid)
            print("Clicks on an input card's %s button, %s, main window %sx%s maximised on a 1920x1080 screen "
                  "%s; the application and %d busy loops (%s) on cores %s; a controller asking for the state "
                  "every %.0f s" % (
                      "GO (QuickPlay, %s)" % args.quickplay if args.button == "go" else "Cut", "ten looping 1080p inputs with the multiview on a fullscreen output, recording input 1"
                      if args.ten else "the small show (two looping clips, one over the other, and three colours), "
                      "recording", sizes[[s[1] for s in sizes].index(main_window)][2]["WIDTH"],
                      sizes[[s[1] for s in sizes].index(main_window)][2]["HEIGHT"],
                      "under openbox" if wm else "without a window manager (none installed)", count_loops,
                      "one session of their own" if args.loops_session == "own" else "in the application's session",
                      args.cores, CONTROLLER_GAP))
            print("load before the loops %.1f; warming up %.0f s" % (quiet, args.warmup))
            time.sleep(args.warmup)
            print("clicking: load %s" % load())
            cpu_before, clicks_started = thread_cpu(app.pid), time.monotonic()
            program = 1
            times, sends, missed = [], [], 0
            targets = [2, 1] if not args.ten else list(range(2, 11)) + [1]
            for k in range(args.clicks):
                progress_phase("click %d of %d" % (k + 1, args.clicks))
                target = targets[k % len(targets)]
                if target == program:
                    target = targets[(k + 1) % len(targets)]
                x, y = places[target - 1]
                subprocess.run(["xdotool", "mousemove", "--window", main_window, str(x), str(y)], env=env,
                               check=True, timeout=30)
                time.sleep(0.3)
                with acts.cond:
                    seen = len(acts.lines)
                clicked = time.monotonic()
                subprocess.run(["xdotool", "click", "1"], env=env, check=True, timeout=30)
                sends.append(time.monotonic() - clicked)
                at = acts.wait("ACTS OK Input %d 1" % target, seen, args.timeout)
                if at is None:
                    missed += 1
                    print("  click %2d on input %2d: not on program within %.0f s" % (k + 1, target, args.timeout))
                else:
                    program = target
                    times.append(at - clicked)
                    print("  click %2d on input %2d: %.3f s" % (k + 1, target, times[-1]))
                time.sleep(max(0.0, args.gap - (time.monotonic() - clicked)))
            print("clicks done: load %s" % load())
            spent = [b - a for a, b in zip(cpu_before, thread_cpu(app.pid))]
            span = time.monotonic() - clicks_started
            print("the application's CPU while clicking: %.2f cores (GUI thread %.2f, the software renderer's "
                  "threads %.2f, the rest %.2f)" % (spent[0] / span, spent[1] / span, spent[2] / span,
                                                   (spent[0] - spent[1] - spent[2]) / span))
            ms = [t * 1000 for t in times]
            print("click to program: p50 %.0f ms, p90 %.0f ms, max %.0f ms over %d clicks (%d not reached in %.0f s)"
                  % (pct(ms, 0.5), pct(ms, 0.9), max(ms) if ms else 0.0, len(ms), missed, args.timeout))
            print("xdotool's own run (inside each click's time): p50 %.0f ms, max %.0f ms" % (
                pct(sends, 0.5) * 1000, max(sends) * 1000 if sends else 0.0))
            print("the controller's XML calls: %d, %s" % (
                len(calls), ", ".join("%.0f ms (%d kB)" % (c[0] * 1000, c[1] / 1000) for c in calls)))
        finally:
            stop.set()
            for group in groups:
                try:
                    os.killpg(group, 9)  # the leader's process group, by its id
                    os.waitpid(group, 0)
                except OSError:
                    pass
            for pid in loops:
                try:
                    os.kill(pid, 9)  # by its process id
                    os.waitpid(pid, 0)
                except OSError:
                    pass
            end(app)
            if openbox and openbox.poll() is None:
                openbox.terminate()
                try:
                    openbox.wait(10)
                except subprocess.TimeoutExpired:
                    openbox.kill()
                    openbox.wait()
            stop_tree(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
