#!/usr/bin/env python3
"""Every outside check (a tests/**/*_outside.py script, or a *_outside.py or
*_outside.sh script beside a tool under tools/) is a ctest entry and
docs/README.md shows the command that runs it, as ctest runs it with the
build folder named "build".

    outside_checks_listed.py SOURCE_DIR BUILD_DIR CTEST [--pretend tests/x/y_outside.py]

ctest --show-only=json-v1 in BUILD_DIR lists the entries and their commands.
--pretend adds a script that is not there, to show the check names it."""
import json
import os
import subprocess
import sys


OUTSIDE_ENDINGS = ("_outside.py", "_outside.sh")


def outside_scripts(source):
    found = []
    for top in ("tests", "tools"):
        for folder, _, files in os.walk(os.path.join(source, top)):
            for name in files:
                if name.endswith(OUTSIDE_ENDINGS):
                    found.append(os.path.relpath(os.path.join(folder, name), source))
    return sorted(found)


def ctest_commands(build, ctest):
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True,
                             text=True, check=True).stdout
    return [t["command"] for t in json.loads(listing)["tests"] if t.get("command")]


def as_typed(command, source, build):
    """The command line a reader types in the source folder with the build
    folder "build": paths in the checkout become relative ones. The runner
    that gives a shell-scripted check its own process group under ctest
    (tools/own_group.py) is left out: a reader runs the script itself."""
    runner = os.path.join(source, "tools", "own_group.py")
    if len(command) > 2 and os.path.basename(command[0]) == "python3" and \
            os.path.realpath(command[1]) == runner:
        command = command[2:]
    words = []
    for i, word in enumerate(command):
        if i == 0 and os.path.basename(word) == "python3" and word != "/usr/bin/python3":
            words.append("python3")  # the first python3 on the PATH, as ctest found it
            continue
        if i == 0 and os.path.basename(word) == "bash":
            words.append("bash")
            continue
        # The build folder itself first: inside the checkout under another
        # name (build-asan) it would otherwise read as a folder of the
        # checkout.
        if word == build:
            words.append("build")
            continue
        for root, shown in ((os.path.join(build, ""), "build/"), (os.path.join(source, ""), "")):
            if word.startswith(root):
                word = shown + word[len(root):]
                break
        words.append(word)
    return " ".join(words)


def main(argv):
    if len(argv) < 4 or not os.path.isdir(argv[1]) or not os.path.isdir(argv[2]):
        print("usage: outside_checks_listed.py SOURCE_DIR BUILD_DIR CTEST [--pretend tests/x/y_outside.py]",
              file=sys.stderr)
        return 2
    source, build, ctest = (os.path.realpath(a) if i < 2 else a for i, a in enumerate(argv[1:4]))
    pretend = [argv[i + 1] for i, a in enumerate(argv) if a == "--pretend"]
    with open(os.path.join(source, "docs", "README.md")) as f:
        readme = f.read()
    typed = {}
    for command in ctest_commands(build, ctest):
        for word in command:
            if word.endswith(OUTSIDE_ENDINGS) and os.path.isfile(word):
                typed[os.path.relpath(os.path.realpath(word), source)] = as_typed(command, source, build)
    faults = []
    for script in outside_scripts(source) + pretend:
        if script not in typed:
            faults.append("%s is no ctest entry: add it in tests/CMakeLists.txt (a check that needs "
                          "what the machine lacks exits with 77 and says why)" % script)
        elif typed[script] not in readme:
            faults.append("docs/README.md does not show the command `%s`" % typed[script])
    for fault in faults:
        print(fault)
    print("%d outside checks, %d faults" % (len(outside_scripts(source)) + len(pretend), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
