#!/usr/bin/env python3
"""Every Python check, benchmark and tool that writes the application's
settings.json or starts it on a data folder of its own gives every listener
a free port of its own through the kit (own_ports, write_settings), so that
no two applications started side by side meet on a default port (the call
server's and the Web Controller's above all). A settings.json opened for
writing whose next lines dump no own_ports(...), or a file that names
--user-data and neither writes its settings through the kit nor starts the
application through a helper that does, fails here, named with its line.
The C++ test programs are read the same way: a writeFile of settings.json
whose lines around give no withOwnPorts(...), or a file that starts the
application on a data folder ("--user-data") with no withOwnPorts(...), no
helper that writes such settings (startAppOnTcpPort, HarnessRun) and no
network namespace of its own (unshare), fails.

    python3 tests/tools/own_ports_scan.py [root]"""
import os
import re
import sys

FOLDERS = ("tests", "bench", "tools")
# Helpers that start the application with settings of the kit's: a file
# that starts it through one of them needs no settings of its own.
STARTERS = re.compile(r"^\s*from (app_run|low_screen_kit|show_app) import|^\s*import (app_run|low_screen_kit)\b", re.M)
THROUGH_KIT = re.compile(r"\bown_ports\(|\bwrite_settings\(")
WRITES = re.compile(r"open\([^\n]*[\"']settings\.json[\"'][^\n]*,\s*[\"']w[\"']")
NEAR = 5
CPP = (".cpp", ".h")
CPP_OWN = re.compile(r"\bwithOwnPorts\(")
CPP_STARTERS = re.compile(r"\b(startAppOnTcpPort|HarnessRun)\b|\"unshare\"")
CPP_WRITES = re.compile(r"\bwriteFile\(")
# Files that name --user-data without starting the application on it.
NOT_STARTERS = {
    "tools/outside_kit.py",
    "tests/tools/own_ports_scan.py",
    "tests/tools/script_arguments_test.py",
    "tests/app/startup_test.cpp",  # the command line's parser only
}


def cpp_faults(rel, text):
    """The C++ test program's settings.json writes and starts (see above)."""
    found = []
    lines = text.splitlines()
    for number, line in enumerate(lines):
        if '"settings.json"' not in line and '/settings.json"' not in line:
            continue
        around = lines[max(0, number - 2 * NEAR):number + NEAR + 1]
        if (any(CPP_WRITES.search(near) for near in lines[max(0, number - 2):number + 1])
                and not any(CPP_OWN.search(near) for near in around)):
            found.append("%s:%d: settings.json written without withOwnPorts: %s" % (rel, number + 1, line.strip()))
    if ('"--user-data"' in text and rel not in NOT_STARTERS and not CPP_OWN.search(text)
            and not CPP_STARTERS.search(text)):
        found.append("%s: starts the application with --user-data and gives its listeners no ports "
                     "of their own (withOwnPorts)" % rel)
    return found


def faults(root):
    found = []
    for folder in FOLDERS:
        for top, folders, names in os.walk(os.path.join(root, folder)):
            folders[:] = [f for f in folders if f not in ("fixtures", "__pycache__")]
            for name in sorted(names):
                path = os.path.join(top, name)
                rel = os.path.relpath(path, root)
                # The benchmarks' C++ programs measure one application at a
                # time, by hand: the test programs are read.
                if name.endswith(CPP) and folder == "tests":
                    with open(path, encoding="utf-8", errors="replace") as f:
                        found += cpp_faults(rel, f.read())
                    continue
                if not name.endswith(".py"):
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                lines = text.splitlines()
                for number, line in enumerate(lines):
                    if rel != "tools/outside_kit.py" and WRITES.search(line) and not any(
                            "own_ports(" in after for after in lines[number:number + NEAR + 1]):
                        found.append("%s:%d: settings.json written without own_ports: %s"
                                     % (rel, number + 1, line.strip()))
                if ("--user-data" in text and rel not in NOT_STARTERS and not THROUGH_KIT.search(text)
                        and not STARTERS.search(text)):
                    found.append("%s: starts the application with --user-data and gives its listeners "
                                 "no ports of their own (own_ports, write_settings)" % rel)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if len(sys.argv) > 2 or not os.path.isdir(os.path.join(root, "tests")):
        print("usage: own_ports_scan.py [source folder]: %s holds no tests folder" % root, file=sys.stderr)
        return 2
    found = faults(root)
    for fault in found:
        print("FAIL " + fault)
    print("%s" % ("every settings.json of a check gives each listener a port of its own" if not found
                  else "%d fault(s)" % len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
