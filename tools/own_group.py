#!/usr/bin/env python3
"""Runs a command (a shell-scripted check) in a process group of its own and
ends that whole group when the command ends or when whatever started this
runner (ctest, a shell, a time limit) ends first, however it ends.

    python3 tools/own_group.py COMMAND [ARGUMENT...]

The exit status is the command's (128 + N when signal N ended it). The
group's processes are what the command started: a daemon, an X server that
`xvfb-run` forks, a test program, their children whose parents ended.
 - The command ends: what it left in its group gets SIGTERM, and SIGKILL
   after 5 s.
 - This runner gets SIGTERM, SIGINT or SIGHUP (ctest's time limit, a stop
   of the whole run, its starter's end through the death signal it asks
   for): the group gets SIGTERM, and SIGKILL after 10 s.
 - This runner is killed (SIGKILL): a watcher it forked, in a session of its
   own and deaf to stop signals, sees the end of a pipe only the runner
   held, and kills the group.
A GoogleTest program the command starts stays in the group (it sees the
group as watched) rather than taking one of its own."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_list import processes  # noqa: E402

STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
# tests/support/program_group.cpp adds no watcher of its own in this group.
WATCHED_GROUP = "BRV_TEST_PROCESS_GROUP"


def group_alive(group):
    """Whether a live (not zombie) process is left in process group `group`."""
    return any(state != "Z" and pgid == group for _, state, _, pgid in processes())


def end_group(group, grace, reap=None):
    """SIGTERM to the group, SIGKILL after `grace` seconds, until none of it
    is alive. `reap` (the runner's wait for its child) lets the leader's
    zombie go."""
    try:
        os.killpg(group, signal.SIGTERM)
    except ProcessLookupError:
        return
    end = time.monotonic() + grace
    while time.monotonic() < end:
        if reap:
            reap()
        if not group_alive(group):
            return
        time.sleep(0.05)
    for _ in range(200):
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            return
        if reap:
            reap()
        if not group_alive(group):
            return
        time.sleep(0.05)


def start_watcher(group, read_end):
    """Forks the watcher: it waits for the end of the pipe (the runner's end,
    however it ends) and then ends the group, unless the runner did."""
    if os.fork() != 0:
        return
    try:
        os.setsid()
        for number in STOP_SIGNALS + (signal.SIGQUIT, signal.SIGPIPE):
            signal.signal(number, signal.SIG_IGN)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.closerange(3, read_end)
        os.closerange(read_end + 1, 65536)
        while os.read(read_end, 1):
            pass
        end_group(group, 10)
    finally:
        os._exit(0)


def set_death_signal():
    """This process gets SIGTERM when its parent ends (PR_SET_PDEATHSIG)."""
    import ctypes

    try:
        ctypes.CDLL(None).prctl(1, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def main():
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        print("usage: python3 tools/own_group.py COMMAND [ARGUMENT...]", file=sys.stderr)
        return 2
    starter = os.getppid()
    stopped = []

    def stop(number, _frame):
        stopped.append(number)

    for number in STOP_SIGNALS:
        signal.signal(number, stop)
    set_death_signal()
    if os.getppid() != starter:  # it ended before the tie was made
        return 128 + signal.SIGTERM
    read_end, write_end = os.pipe()  # both close-on-exec: the command holds neither
    # The command leads a group of its own from before its first line; a
    # shell in between names the group (its own pid) to the programs the
    # command starts, then becomes the command.
    child = subprocess.Popen(["sh", "-c", WATCHED_GROUP + '=$$ exec "$@"', "sh"] + sys.argv[1:],
                             process_group=0)
    start_watcher(child.pid, read_end)
    os.close(read_end)
    status = None
    while status is None:
        if stopped:
            end_group(child.pid, 10, reap=child.poll)
            child.wait()
            return 128 + stopped[0]
        try:
            status = child.wait(0.1)
        except subprocess.TimeoutExpired:
            pass
    end_group(child.pid, 5)
    os.close(write_end)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
