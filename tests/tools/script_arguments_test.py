#!/usr/bin/env python3
"""The scripts and tools the pages show, given wrong arguments, print their
usage and exit non-zero before they do anything (nothing is started, served
or written); a missing picture read by ocr_read is an error exit too, and
every outside check given a program that is not there names itself in its
usage.

    script_arguments_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile


def cases(source, build, tmp):
    """(what, command, exit code, pattern the output must hold)."""
    brivane = os.path.join(build, "brivane")
    ocr = os.path.join(build, "tools", "ocr_read")
    package = os.path.join(source, "tools", "make-update-package.sh")
    rtmp = os.path.join(source, "tests", "outputs", "rtmp_loopback.sh")
    server = os.path.join(source, "tools", "fake_update_server.py")
    png = os.path.join(source, "tools", "png_pixel.py")
    fmt = os.path.join(source, "tools", "format-changed.py")
    ocr_check = os.path.join(source, "tests", "show", "scoreocr", "ocr_reading_outside.py")
    missing = os.path.join(tmp, "missing")
    py = sys.executable
    # The outside checks run with the system's python3 (numpy and the other
    # Debian packages of tools/install-deps.sh are its modules).
    system_py = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else py
    usage = r"usage: "
    return [
        ("rtmp_loopback.sh without the test program", ["bash", rtmp], 2, usage + r"tests/outputs/rtmp_loopback\.sh"),
        ("rtmp_loopback.sh with a program that is not there", ["bash", rtmp, missing], 2, usage),
        ("rtmp_loopback.sh with a folder", ["bash", rtmp, tmp], 2, usage),
        ("make-update-package.sh without arguments", ["bash", package], 2, usage + r"tools/make-update-package\.sh"),
        ("make-update-package.sh without DIR", ["bash", package, brivane], 2, usage),
        ("make-update-package.sh with a binary that is not there", ["bash", package, missing, tmp], 2,
         missing + r" is not a program"),
        ("make-update-package.sh with an unknown option", ["bash", package, brivane, tmp + "/p", "--sign"], 2,
         r"unknown option --sign"),
        ("make-update-package.sh --key without its file", ["bash", package, brivane, tmp + "/p", "--key"], 2, usage),
        ("fake_update_server.py without PKG_DIR", [py, server], 2, usage),
        ("fake_update_server.py --help", [py, server, "--help"], 0, usage + r"tools/fake_update_server\.py"),
        ("fake_update_server.py with a folder without feed.json", [py, server, tmp], 2, r"holds no feed\.json"),
        ("fake_update_server.py --port-file without its file", [py, server, tmp, "--port-file"], 2, usage),
        ("png_pixel.py without a file", [py, png], 2, r"tools/png_pixel\.py FILE"),
        ("png_pixel.py with a point that is no point", [py, png, os.path.join(source, "docs", "main-window.png"),
                                                        "ten,2"], 2, r"ten,2 is not a point"),
        ("png_pixel.py with a file that is not there", [py, png, missing], 2, r"png_pixel: " + missing),
        ("format-changed.py with an unknown option", [py, fmt, "--fix"], 2, usage),
        ("format-changed.py with BASE and --base-file", [py, fmt, "HEAD", "--base-file", missing], 2,
         r"not both"),
        ("ocr_read without a picture", [ocr], 2, usage + r"ocr_read"),
        ("ocr_read --help", [ocr, "--help"], 2, usage + r"ocr_read"),
        ("ocr_read with a picture that is not there", [ocr, missing + ".png"], 1, r'"error":"No picture"'),
        ("outside_checks_listed.py without its folders",
         [py, os.path.join(source, "tests", "tools", "outside_checks_listed.py")], 2, usage),
        ("fake_ptz_camera.py without its ports", [py, os.path.join(source, "tools", "fake_ptz_camera.py")], 2, usage),
        ("timeline_check.py without its files", [py, os.path.join(source, "tools", "timeline_check.py")], 1, usage),
        ("build-times.py with an unknown option", [py, os.path.join(source, "tools", "build-times.py"), "--fast"],
         2, usage),
        ("brv_dsp_against_sox.sh without brv-dsp", ["bash", os.path.join(source, "tests", "audio",
                                                                        "brv_dsp_against_sox.sh")], 2, usage),
        ("brv_dsp_against_sox.sh with a program that is not there",
         ["bash", os.path.join(source, "tests", "audio", "brv_dsp_against_sox.sh"), missing], 2, usage),
        ("widget_includes.sh without its folders",
         ["bash", os.path.join(source, "tests", "layering", "widget_includes.sh")], 1, usage),
        ("registry_calls.sh without the source folder",
         ["bash", os.path.join(source, "tests", "layering", "registry_calls.sh")], 1, usage),
        ("engine_composition_includes.sh without the source folder",
         ["bash", os.path.join(source, "tests", "layering", "engine_composition_includes.sh")], 1, usage),
        ("ocr_reading_outside.py without the build folder", [py, ocr_check], 2, usage),
        ("ocr_reading_outside.py with a folder without the tool", [py, ocr_check, tmp], 2, usage),
    ] + [
        # Every outside check, given a program (or build folder) that is not
        # there, names itself in its usage before it starts anything.
        ("%s with a program that is not there" % script, [system_py, os.path.join(source, script), missing], 2,
         usage + r"python3 " + re.escape(script))
        for script in outside_checks(source) if not script.endswith("ocr_reading_outside.py")
    ]


def outside_checks(source):
    found = []
    for folder, _, files in os.walk(os.path.join(source, "tests")):
        found += [os.path.relpath(os.path.join(folder, f), source) for f in files if f.endswith("_outside.py")]
    return sorted(found)


def main():
    if len(sys.argv) != 3:
        print("usage: script_arguments_test.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 2
    source, build = (os.path.abspath(a) for a in sys.argv[1:])
    failures = 0
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory(prefix="brv-args-") as tmp:
        for what, command, code, pattern in cases(source, build, tmp):
            try:
                r = subprocess.run(command, capture_output=True, text=True, timeout=30, env=env, cwd=tmp,
                                   stdin=subprocess.DEVNULL)
                returncode, output = r.returncode, r.stdout + r.stderr
            except subprocess.TimeoutExpired:
                returncode, output = None, "still running after 30 s (it took the arguments as valid)"
            ok = returncode == code and re.search(pattern, output) is not None
            print(("ok    " if ok else "FAIL  ") + "%s: exit %s (want %d)" % (what, returncode, code))
            if not ok:
                print("      output: " + output.strip().replace("\n", "\n              ")[:600])
                failures += 1
        # Nothing was made or written on the way.
        left = sorted(os.listdir(tmp))
        print(("ok    " if not left else "FAIL  ") + "no file was written: %s" % left)
        failures += bool(left)
    print("all checks passed" if not failures else "%d check(s) failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
