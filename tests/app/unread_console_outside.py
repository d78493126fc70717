#!/usr/bin/env python3
"""Checks from outside that a console nobody reads holds nothing: the
application runs on an Xvfb of this check's own with its standard output
and error pipes that are never read (a launcher or a supervising script
that never drains them), once as two pipes and once as one (2>&1), and
then with both a terminal whose reader stops (a pseudo-terminal never read
stands in for one paused with Ctrl-S or a stalled remote session). A TCP
controller adds two inputs and sends 3,000 cuts between them, each
answered; the state read after says the last cut is on air; once the
console is read at last, the as-run lines come out of it; a SIGTERM by the
application's process id ends it by its shutdown while the console is
full again.

    python3 tests/app/unread_console_outside.py build/brivane

The application and the Xvfb are stopped by their process ids."""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import Tcp, check, own_xvfb, program_argument, stop_tree, wait_running, write_settings  # noqa: E402

CUTS = 3000


CONSOLES = {"two": "two pipes", "one": "one pipe", "terminal": "a terminal never read"}


def read_for(fd, seconds):
    """What the descriptor `fd` (a pipe or a terminal's far end) gives
    within `seconds`."""
    got = b""
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:  # a terminal whose last writer closed it
                break
            if not chunk:
                break
            got += chunk
    return got


def run(binary, console):
    """One start of the application; whether every check held."""
    print("---- standard output and error as %s" % CONSOLES[console])
    good = True
    terminal = None  # the far end of the pseudo-terminal, never read until the cuts are answered
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        home = os.path.join(folder, "home")
        os.makedirs(home)
        settings = write_settings(data)
        port = settings["web"]["tcpPort"]
        log = os.path.join(data, "logs", "brivane.log")
        xvfb, display = own_xvfb(screen="1280x720x24", options=())
        app = None
        try:
            env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", BRV_TEST="1")
            # Neither pipe nor the terminal is read until the cuts are answered.
            if console == "terminal":
                terminal, near = pty.openpty()
                app = subprocess.Popen([binary, "--user-data", data], env=env, stdin=subprocess.DEVNULL,
                                       stdout=near, stderr=near)
                os.close(near)
                console_fd = terminal
            else:
                app = subprocess.Popen([binary, "--user-data", data], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT if console == "one" else subprocess.PIPE)
                console_fd = app.stdout.fileno()
            if not check("the application runs", wait_running(app, log, 240), app.poll()):
                return False
            tcp = Tcp(port, timeout=60)
            for colour in ("FF0000", "0000FF"):
                reply = tcp.ask("FUNCTION AddInput Value=Colour|#" + colour)
                good &= check("AddInput answers", reply.startswith("FUNCTION OK"), reply)
            started = time.monotonic()
            answered = 0
            last = ""
            try:
                for n in range(CUTS):
                    last = tcp.ask("FUNCTION Cut Input=%d" % (n % 2 + 1))
                    if not last.startswith("FUNCTION OK"):
                        break
                    answered += 1
            except OSError as e:  # a timeout: the application stopped answering
                last = repr(e)
            took = time.monotonic() - started
            print("%d cuts answered in %.1f s" % (answered, took))
            good &= check("every cut is answered with the console unread", answered == CUTS,
                          "%d of %d, last %s" % (answered, CUTS, last))
            # The last cut was to input 2.
            try:
                tally = tcp.ask("TALLY")
            except OSError as e:
                tally = repr(e)
            good &= check("the state read after has the last cut on air",
                          tally.startswith("TALLY OK ") and tally[len("TALLY OK "):].find("1") + 1 == 2,
                          tally)
            if not good:
                return False
            out = read_for(console_fd, 10)
            lines = [l for l in out.decode(errors="replace").splitlines() if l.startswith("[asrun]")]
            print("read %d bytes of standard output at last, %d as-run lines" % (len(out), len(lines)))
            good &= check("the as-run lines come once the console is read", len(lines) > 1000,
                          out[-300:])
            # The console fills again; the shutdown is not held by it.
            for n in range(CUTS):
                tcp.ask("FUNCTION Cut Input=%d" % (n % 2 + 1))
            asked = time.monotonic()
            app.send_signal(signal.SIGTERM)  # by its process id
            try:
                app.wait(120)
            except subprocess.TimeoutExpired:
                pass
            print("ended %.1f s after the SIGTERM" % (time.monotonic() - asked))
            good &= check("a SIGTERM ends it by its shutdown with the console unread", app.poll() == 0,
                          app.poll())
        finally:
            if app:
                stop_tree(app)
            stop_tree(xvfb)
            if terminal is not None:
                os.close(terminal)
    return good


def main():
    binary = program_argument()
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed")
        return 77
    good = True
    for console in CONSOLES:
        good = run(binary, console) and good
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
