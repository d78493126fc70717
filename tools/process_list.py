"""What the test tools read of the machine's processes, and the start of an
X server that chooses its own display; no process is ended here."""
import os
import subprocess


def processes():
    """(pid, state, parent pid, process group) of every process, from the
    fields of /proc/<pid>/stat after the command name (which may itself
    hold blanks and parentheses)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            yield int(entry), fields[0], int(fields[1]), int(fields[2])
        except (OSError, ValueError, IndexError):
            continue


def start_xvfb(screen="1920x1080x24", options=("-noreset",), **popen):
    """An X server and its display name (":N"), or None as the name when it
    did not start (the caller stops the process). The server chooses a
    free display itself (-displayfd), so two starting at the same moment
    never end up on one display. `popen` goes to subprocess.Popen."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"]
                            + list(options), pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, **popen)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        return xvfb, None
    return xvfb, ":" + number.strip().decode()


if __name__ == "__main__":
    import sys

    print("tools/process_list.py is a module of the test tools, imported by them: it is no program to run",
          file=sys.stderr)
    sys.exit(2)
