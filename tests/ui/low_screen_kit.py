"""What the low-screen checks share: the 1920 x 520 screen they run on, the
application started on one of its own (with or without a window manager),
reading a real window's place on it from outside (xwininfo, and the frame
the window manager drew) and the tally of the checks."""
import contextlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check as report, own_ports, own_xvfb, program_argument, stop_tree  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

SCREEN = (1920, 520)


def x_tool(display, *args):
    run = subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=30)
    return run.stdout


def client_rect(display, title):
    """The inside on the screen of the window whose title is `title` or
    begins with it and a space, and the frame's extents (left, right, top,
    bottom; zero without a window manager)."""
    ids = x_tool(display, "xdotool", "search", "--onlyvisible", "--name", "^%s( |$)" % re.escape(title)).split()
    if not ids:
        return None, None
    info = x_tool(display, "xwininfo", "-id", ids[-1])
    field = lambda name: int(info.split(name + ":")[1].split()[0])
    rect = (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))
    extents = x_tool(display, "xprop", "-id", ids[-1], "_NET_FRAME_EXTENTS")
    frame = (0, 0, 0, 0)
    if "=" in extents:
        frame = tuple(int(v) for v in extents.split("=")[1].split(","))
    return rect, frame


def inside(rect, frame):
    x, y, w, h = rect
    left, right, top, bottom = frame
    return x - left >= 0 and y - top >= 0 and x + w + right <= SCREEN[0] and y + h + bottom <= SCREEN[1]


def wait_inside(display, title, seconds=30):
    """The window's place once it lies inside the screen, or as it stands
    after a long while: on a loaded machine the window manager's placement
    and the window's move inside can come late."""
    deadline = time.monotonic() + seconds
    while True:
        rect, frame = client_rect(display, title)
        if (rect is not None and inside(rect, frame)) or time.monotonic() > deadline:
            return rect, frame
        time.sleep(0.2)


RESULTS = []


def check(name, ok, detail=""):
    RESULTS.append(report(name, ok, detail))


@contextlib.contextmanager
def application(binary, with_wm, script, fill, settings=None):
    """The application on an X server of its own with the low screen, under
    openbox with `with_wm` (or under the window manager that command line
    starts, given the display), with `settings` beside its own (no web or TCP
    server, a free port of its own for every listener), running the script `script` (beside this file) with %DIR% (its
    data folder) and each key of `fill` replaced. Yields the
    display, the data folder and the process, whose output the caller
    reads; the application, the window manager and the X server are stopped
    by their process ids, however the run ends."""
    xvfb, display = own_xvfb("%dx%dx24" % SCREEN)
    wm = app = None
    try:
        if with_wm:
            command = ["openbox"] if with_wm is True else list(with_wm) + [display]
            wm = subprocess.Popen(command, env=dict(os.environ, DISPLAY=display),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with tempfile.TemporaryDirectory() as data:
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports(dict(settings or {}, web={"tcpEnabled": False, "enabled": False})), f)
            with open(os.path.join(HERE, script)) as f:
                text = f.read().replace("%DIR%", data)
            for key, value in fill.items():
                text = text.replace(key, value)
            path = os.path.join(data, "script.js")
            with open(path, "w") as f:
                f.write(text)
            env = dict(os.environ, BRV_TEST="1", DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       HOME=data, XDG_CONFIG_HOME=data)
            # The application's own output is kept: when it ends before it
            # is stopped (a sanitizer's report, an abort), its status and
            # last lines say why the windows after that were never measured.
            errors_path = os.path.join(data, "application-errors.log")
            with open(errors_path, "w") as errors:
                app = subprocess.Popen([binary, "--user-data", data, "--eval", path], env=env,
                                       stdout=subprocess.PIPE, stderr=errors, text=True)
            yield display, data, app
            ended_by_itself(app, errors_path)
            stop_tree(app)
            app = None
    finally:
        stop_tree(app)
        stop_tree(wm)
        stop_tree(xvfb)


REPORT_START = re.compile(r"runtime error:|ERROR: AddressSanitizer|^SUMMARY: ")


def ended_by_itself(app, errors_path, lines=30):
    """A failed check when the application has already ended with a status
    other than 0 (by a signal too) before the check stops it: the check
    names the status and the first line of a sanitizer's report, and the
    report (else the last lines the application wrote on its standard
    error) is printed below it."""
    try:
        status = app.wait(1)
    except subprocess.TimeoutExpired:
        return
    if status == 0:
        return
    with open(errors_path, errors="replace") as f:
        text = f.read().splitlines()
    start = next((i for i, line in enumerate(text) if REPORT_START.search(line)), None)
    shown = text[start:start + lines] if start is not None else text[-lines:]
    check("the application runs until the check stops it", False,
          "ended with status %d%s" % (status, ": " + text[start].strip() if start is not None else ""))
    for line in shown:
        print("     " + line)


WAYS = [("without a window manager", False, {}), ("under openbox", True, {})]


def run_both_ways(run, ways=WAYS):
    """Calls run(binary, label, with_wm, settings) for each way (by default
    without a window manager and under openbox); the exit code of the
    checks."""
    binary = program_argument()
    for label, with_wm, settings in ways:
        run(binary, label, with_wm, settings)
    failed = RESULTS.count(False)
    print("%d passed, %d failed" % (len(RESULTS) - failed, failed))
    return 1 if failed or not RESULTS else 0


if __name__ == "__main__":
    print("tests/ui/low_screen_kit.py is a module of the low-screen checks, imported by them: it is no program to run",
          file=sys.stderr)
    sys.exit(2)
