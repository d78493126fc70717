#!/usr/bin/env python3
"""Outside check of title drawing: build/tools/title_render paints the
fixtures of tests/titles/data, and ffmpeg reads pixels back from the PNGs.

    python3 tests/titles/title_render_outside.py build
"""
import os
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import build_argument  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")


def pixel(png, x, y):
    out = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", png, "-vf", f"crop=1:1:{x}:{y}",
         "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
        check=True, capture_output=True).stdout
    return tuple(out[:4])


def render(tool, src, size, out, *extra):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([tool, src, size, out, *extra], capture_output=True, text=True,
                          env=env, timeout=60)


def main():
    build = build_argument(os.path.join("tools", "title_render"))
    tool = os.path.join(build, "tools", "title_render")
    failures = []

    def expect(cond, what):
        print(("ok   " if cond else "FAIL ") + what)
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "data")
        for fixture in ("two_boxes.brvptitle", "two_boxes.gtzip"):
            for w, h in ((1920, 1080), (960, 540)):
                k = 1920 // w
                out = os.path.join(tmp, f"{fixture}-{w}.png")
                r = render(tool, os.path.join(DATA, fixture), f"{w}x{h}", out, "--data", data)
                expect(r.returncode == 0, f"{fixture} {w}x{h} renders ({r.stderr.strip()})")
                if r.returncode:
                    continue
                expect(pixel(out, 150 // k, 150 // k) == (255, 0, 0, 255), f"{fixture} {w}x{h} red box")
                expect(pixel(out, 450 // k, 350 // k) == (0, 0, 255, 255), f"{fixture} {w}x{h} blue box")
                expect(pixel(out, 10, 10)[3] == 0, f"{fixture} {w}x{h} transparent page")

        out = os.path.join(tmp, "fade.png")
        r = render(tool, os.path.join(DATA, "fade_box.brvptitle"), "1920x1080", out, "--progress", "0")
        expect(r.returncode == 0 and pixel(out, 150, 150)[3] == 0, "a Fade entrance at progress 0 is invisible")

        # A hostile package: names that climb out of the cache folder.
        evil = os.path.join(tmp, "evil.gtzip")
        with zipfile.ZipFile(evil, "w") as z:
            with zipfile.ZipFile(os.path.join(DATA, "two_boxes.gtzip")) as boxes:
                z.writestr("document.xml", boxes.read("document.xml"))
            z.writestr("resources.xml", '<r><resource filename="a.png"><source guid="../../x"/></resource>'
                       '<resource filename="..\\..\\evil"><source guid="g1"/></resource>'
                       '<resource filename="/abs"><source guid="g2"/></resource></r>')
            z.writestr("../../x", "X")
            z.writestr("g1", "E")
            z.writestr("g2", "A")
        out = os.path.join(tmp, "evil.png")
        r = render(tool, evil, "960x540", out, "--data", data)
        expect(r.returncode == 0, "the hostile package renders")
        expect("../../x" in r.stderr, "the skipped entry is logged")
        files = subprocess.run(["find", os.path.join(data, "gt"), "-type", "f"], capture_output=True,
                               text=True).stdout.split()
        evil_dirs = {f.split("/gt/")[1].split("/")[0] for f in files}
        expect(len(evil_dirs) == 1 and all("/gt/" in f for f in files) and len(files) == 2,
               f"only files under the package's own folder: {files}")
        expect(not os.path.exists(os.path.join(tmp, "x")) and not os.path.exists(os.path.join(tmp, "evil")),
               "nothing written outside data/gt")

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all title render checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
