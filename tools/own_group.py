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
 - This runner is killed (SIGKILL) at any moment: a watcher it forked before
   anything else, in a session of its own and deaf to stop signals, sees the
   end of a pipe only the runner held, and kills the group. The command's
   first process waits for the watcher's word before it runs the command,
   so no command runs unwatched: a runner killed before the watcher knew the
   group leaves a process that ends without running it.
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
# What the runner tells its watcher when it has ended the group itself.
ENDED = b"ended"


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


def start_watcher(alive, group_from, go):
    """Forks the watcher, before the command exists. It reads the command's
    group from `group_from`, tells the command to run through `go`, and then
    waits for the end of `alive` (the runner's end, however it ends), after
    which it ends the group, unless the runner said it had ended it. When
    the runner ends before naming the group, the watcher ends too, and with
    it the last holder of `go`: the command's first process sees the pipe's
    end and exits without running the command. Returns the fds the runner
    keeps: the ends of `alive` and `group_from` it writes."""
    alive_read, alive_write = alive
    group_read, group_write = group_from
    if os.fork() != 0:
        os.close(alive_read)
        os.close(group_read)
        os.close(go)
        return alive_write, group_write
    try:
        os.setsid()
        for number in STOP_SIGNALS + (signal.SIGQUIT, signal.SIGPIPE):
            signal.signal(number, signal.SIG_IGN)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        keep = sorted((alive_read, group_read, go))
        low = 3
        for fd in keep:
            os.closerange(low, fd)
            low = fd + 1
        os.closerange(low, 65536)
        named = b""
        while True:
            chunk = os.read(group_read, 32)
            if not chunk:
                break
            named += chunk
        if not named.strip().isdigit():
            return  # the runner ended before the command was named
        group = int(named)
        os.write(go, b"go\n")
        os.close(go)
        told = b""
        while True:
            chunk = os.read(alive_read, 16)
            if not chunk:
                break
            told += chunk
        if told != ENDED:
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
    # Every pipe is close-on-exec: the command holds none but `go`'s read end,
    # handed to its first process alone.
    alive = os.pipe()
    group_from = os.pipe()
    go_read, go_write = os.pipe()
    alive_write, group_write = start_watcher(alive, group_from, go_write)
    # The command leads a group of its own from before its first line; a
    # shell in between waits for the watcher's word, names the group (its
    # own pid) to the programs the command starts, then becomes the command.
    # (bash, not sh: dash names no descriptor above 9.)
    child = subprocess.Popen(["bash", "-c", 'read -r word <&%d && [ "$word" = go ] || exit 125\n'
                              'exec %d<&-\n%s=$$ exec "$@"' % (go_read, go_read, WATCHED_GROUP),
                              "bash"] + sys.argv[1:], process_group=0, pass_fds=(go_read,))
    os.close(go_read)
    os.write(group_write, b"%d" % child.pid)
    os.close(group_write)
    status = None
    while status is None:
        if stopped:
            end_group(child.pid, 10, reap=child.poll)
            child.wait()
            status = -stopped[0]
            break
        try:
            status = child.wait(0.1)
        except subprocess.TimeoutExpired:
            pass
    else:
        end_group(child.pid, 5)
    os.write(alive_write, ENDED)
    os.close(alive_write)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
