#!/usr/bin/env python3
"""Runs a check that is judged by what it prints, and judges its exit status
as well: ctest's PASS_REGULAR_EXPRESSION passes a test whose output matches
whatever its exit status says, so a script that prints the right lines and
then fails (or one that is meant to fail and exits 0) would pass there.

    python3 tools/expect_output.py [--exit N] [--pass REGEX]... [--fail REGEX]...
                                   -- COMMAND [ARGUMENT...]

  --exit  the exit status the command must end with (0); a check of a
          script's own failure names the status that failure gives
  --pass  a regular expression the output (standard output and error
          together) must match; each one given must
  --fail  a regular expression the output must not match
The patterns are Python's, with "." matching line ends too, as ctest's do.
The command's output is passed through as it comes. The exit status is 0
when the command ended as expected, 1 otherwise (each reason on a FAIL
line), 2 on wrong arguments. A stop signal to this runner is passed on to
the command, and the command gets SIGTERM when this runner ends."""
import argparse
import re
import signal
import subprocess
import sys

STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def pattern(text):
    try:
        return re.compile(text, re.S)
    except re.error as e:
        raise argparse.ArgumentTypeError(f"{text!r} is no regular expression: {e}")


def set_death_signal():
    """The command gets SIGTERM when this runner ends, however it ends."""
    import ctypes

    try:
        ctypes.CDLL(None).prctl(1, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def run(command):
    """(exit status, output) of `command`, its output echoed line by line."""
    try:
        p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             preexec_fn=set_death_signal)
    except OSError as e:
        return None, f"{command[0]}: {e.strerror}\n"

    def pass_on(number, frame):
        p.send_signal(number)

    for number in STOP_SIGNALS:
        signal.signal(number, pass_on)
    out = bytearray()
    for line in p.stdout:
        out += line
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()
    return p.wait(), out.decode("utf-8", "replace")


def faults(status, output, args):
    """What is wrong with the command's end, one line each."""
    found = []
    if status is None:
        found.append("the command did not start")
    elif status < 0:
        found.append(f"the command was ended by signal {-status}, expected exit status {args.exit}")
    elif status != args.exit:
        found.append(f"the command exited {status}, expected {args.exit}")
    for p in args.passes:
        if not p.search(output):
            found.append(f"the output does not match {p.pattern!r}")
    for p in args.fails:
        m = p.search(output)
        if m:
            found.append(f"the output matches {p.pattern!r} ({m.group(0)[:200]!r})")
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exit", type=int, default=0)
    parser.add_argument("--pass", dest="passes", type=pattern, action="append", default=[])
    parser.add_argument("--fail", dest="fails", type=pattern, action="append", default=[])
    if "--" not in argv:
        parser.print_usage(sys.stderr)
        print("expect_output.py: the command goes after --", file=sys.stderr)
        return 2
    split = argv.index("--")
    args = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    if not command:
        parser.error("no command after --")
    status, output = run(command)
    found = faults(status, output, args)
    for line in found:
        print(f"FAIL {' '.join(command[:2])}: {line}", flush=True)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
