#!/usr/bin/env python3
"""A private sound server for the checks that play or record through one:
PulseAudio (start_pulseaudio) or PipeWire with its session manager and its
PulseAudio server (start_pipewire), each answering on the folders of the
environment it is given. tools/install-deps.sh installs both: a machine
without one lacks it (the check skips, missing() names it), but one that is
installed and does not answer is a fault the check is there to find
(did_not_start fails it with the end of the server's log). Every check that
starts a sound server starts it here.

As a program, for a shell-scripted check:

    python3 tools/sound_server.py pulseaudio LOG [ARGUMENT...]

starts `pulseaudio --daemonize=no --exit-idle-time=-1` with its log in LOG
and the arguments given, prints "ready" once `pactl info` answers, and then
runs until the server ends or it is sent SIGTERM (which it passes on); when
the server does not answer it prints the FAIL line with the log's end and
exits 1. The server is stopped by its process id."""
import os
import shutil
import signal
import subprocess
import sys
import time

PULSEAUDIO = ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1"]
PIPEWIRE_SCRIPT = "pipewire & sleep 0.5; wireplumber & pipewire-pulse & wait"


def missing(tools):
    """The first of `tools` that is not installed here, or None."""
    return next((tool for tool in tools if shutil.which(tool) is None), None)


def _answered(answers, process, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if process.poll() is not None:
            return False
        if answers():
            return True
        time.sleep(0.2)
    return False


def pactl_answers(env):
    """Whether `pactl info` answers on the server `env` names."""
    def answers():
        try:
            return subprocess.run(["pactl", "info"], env=env, capture_output=True, timeout=30).returncode == 0
        except subprocess.TimeoutExpired:
            return False
    return answers


def stop(process, seconds=30):
    """Ends a server started here, by its process id (its group, for
    PipeWire's)."""
    if process is None or process.poll() is not None:
        return
    group = getattr(process, "brv_group", False)
    try:
        os.killpg(process.pid, signal.SIGTERM) if group else process.terminate()
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL) if group else process.kill()
        except ProcessLookupError:
            pass
        process.wait(10)
    except ProcessLookupError:
        process.wait(10)


def start_pulseaudio(env, log, arguments=(), answers=None, seconds=60):
    """A PulseAudio with `arguments`, logging to `log`: the process once
    `answers()` (pactl info on `env` by default) is true, else None (and the
    server stopped)."""
    server = subprocess.Popen(PULSEAUDIO + ["--log-target=file:" + log] + list(arguments), env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not _answered(answers or pactl_answers(env), server, seconds):
        stop(server)
        return None
    return server


def start_pipewire(env, log, answers, seconds=120):
    """PipeWire, its session manager and its PulseAudio server in their own
    D-Bus session and process group: the group's leader once `answers()`,
    else None (and the group stopped)."""
    with open(log, "a") as out:
        group = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", PIPEWIRE_SCRIPT], env=env,
                                 stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    group.brv_group = True
    if not _answered(answers, group, seconds):
        stop(group)
        return None
    return group


def did_not_start(what, log):
    """A server tools/install-deps.sh installs that does not start is a
    fault, not a lack of the machine: the FAIL line with its log's end, and
    the status the check ends with."""
    try:
        with open(log, errors="replace") as f:
            tail = f.read()[-1500:]
    except OSError:
        tail = "(no log)"
    print("FAIL %s did not start (it is installed: tools/install-deps.sh); its log ends:\n%s" % (what, tail),
          flush=True)
    return 1


def main(argv):
    if len(argv) < 3 or argv[1] != "pulseaudio":
        print("usage: tools/sound_server.py pulseaudio LOG [ARGUMENT...]", file=sys.stderr)
        return 2
    log = argv[2]
    server = start_pulseaudio(dict(os.environ), log, argv[3:])
    if server is None:
        return did_not_start("the private PulseAudio", log)
    ending = []

    def end(*_):
        # Passed on only: the wait below is this thread's, and sees it end.
        ending.append(True)
        server.terminate()

    signal.signal(signal.SIGTERM, end)
    print("ready", flush=True)
    status = server.wait()
    return 0 if ending else status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
