#!/usr/bin/python3
"""Every Settings page, Input Settings tab and Audio Settings tab under two
themes, from outside: the running application under Xvfb shows each one
(theme_gallery_outside.js) and saves its picture into the build folder
(theme_gallery/<theme>/); this check reads the pictures back and asserts
that each page area is drawn in the theme's window colour, that no page
scrolls sideways (it fits its window at the window's own size) and that
every enabled text contrasts with what it is drawn on by at least 4.5 : 1
(the WCAG ratio of relative luminances). Given a theme's name after the
program, it shows the pages under that theme alone (ctest runs one check per
theme, side by side).

    tests/ui/theme_gallery_outside.py build/brivane [Charcoal8|Blue]
"""
import json
import os
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402

# The window colour (slot 0) and text colour (slot 8) of the two themes.
THEMES = {"Charcoal8": ("#1E2328", "#D8DADD"), "Blue": ("#1B2B44", "#E3EAF4")}
MIN_CONTRAST = 4.5


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def luminance(pixels):
    """Relative luminance of sRGB pixels (any shape ending in 3)."""
    c = numpy.asarray(pixels, dtype=float) / 255.0
    c = numpy.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    return c @ numpy.array([0.2126, 0.7152, 0.0722])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (numpy.maximum(la, lb) + 0.05) / (numpy.minimum(la, lb) + 0.05)


def most_common(pixels):
    """The most common colour (the lowest of equally common ones). Each pixel
    is packed into one number first: counting rows of three took most of the
    check's own time."""
    flat = pixels.reshape(-1, 3).astype(numpy.uint32)
    packed = (flat[:, 0] << 16) | (flat[:, 1] << 8) | flat[:, 2]
    values, counts = numpy.unique(packed, return_counts=True)
    value = int(values[counts.argmax()])
    return numpy.array([value >> 16, (value >> 8) & 255, value & 255], dtype=pixels.dtype)


def text_contrast(picture, rect):
    """The background of `rect` (its most common colour), the colour that
    stands out most from it (the text's) and their contrast ratio."""
    x, y, w, h = rect
    crop = picture[max(y, 0):y + h, max(x, 0):x + w]
    if crop.size == 0:
        return None
    background = most_common(crop)
    ratios = contrast(crop.reshape(-1, 3), background)
    best = ratios.argmax()
    return background, crop.reshape(-1, 3)[best], float(ratios[best])


def page_background(picture, rect):
    """The most common colour of the page area's edges: the page's own
    background, where its margins show."""
    x, y, w, h = rect
    area = picture[y:y + h, x:x + w]
    edges = numpy.concatenate([area[:6].reshape(-1, 3), area[-6:].reshape(-1, 3),
                               area[:, :6].reshape(-1, 3)])
    return most_common(edges)


def hex_of(pixel):
    return "#%02X%02X%02X" % tuple(int(v) for v in pixel)


def main() -> int:
    binary = program_argument()
    themes = dict(THEMES)
    if len(sys.argv) > 2:
        if len(sys.argv) > 3 or sys.argv[2] not in THEMES:
            print("usage: /usr/bin/python3 tests/ui/theme_gallery_outside.py build/brivane [%s]"
                  % "|".join(THEMES), file=sys.stderr)
            return 2
        themes = {sys.argv[2]: THEMES[sys.argv[2]]}
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(os.path.dirname(binary), "theme_gallery")
    for theme in themes:
        os.makedirs(os.path.join(out, theme), exist_ok=True)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
        return ok

    with tempfile.TemporaryDirectory() as data:
        write_settings(data, {"web": {"tcpEnabled": False, "enabled": False}})
        with open(os.path.join(here, "theme_gallery_outside.js")) as f:
            script = (f.read().replace("%DIR%", json.dumps(out))
                      .replace("%THEMES%", json.dumps(list(themes))))
        path = os.path.join(data, "theme_gallery_outside.js")
        with open(path, "w") as f:
            f.write(script)
        lines, code = app_run.run_with_snapshot(binary, data, path,
                                                os.path.join(data, "end.png"), timeout=280)

    pages = []
    for line in lines:
        if line.startswith("[log] page "):
            pages.append(json.loads(line[len("[log] page "):]))
        elif line.startswith("[log]") or line.startswith("[error]"):
            print(line)
    check("[log] gallery done" in lines, "the script ran to its end")
    check(code == 0, "exit code 0 (was %s)" % code)

    for theme, (window_colour, _) in themes.items():
        shown = [p for p in pages if p["theme"] == theme]
        for kind in ("settings", "input", "audio"):
            check(len([p for p in shown if p["window"] == kind]) >= 5,
                  "%s: the %s window's pages were shown" % (theme, kind))
        for page in shown:
            name = "%s %s ▸ %s" % (theme, page["window"], page["tab"])
            if not check(page["png"] and os.path.exists(page["png"]), name + ": a picture"):
                continue
            picture = numpy.asarray(Image.open(page["png"]).convert("RGB"))
            areas = page["areas"]
            check(areas.get("tab") == page["tab"], name + ": the tab is selected")
            check(areas.get("sideways") is False, name + ": the page fits its window's width")
            background = page_background(picture, areas["page"])
            check(max(abs(int(a) - b) for a, b in zip(background, rgb(window_colour))) <= 3,
                  "%s: page background %s, the theme's is %s" %
                  (name, hex_of(background), window_colour))
            for text in areas["texts"]:
                if not text["enabled"]:
                    continue
                measured = text_contrast(picture, text["rect"])
                if measured is None:
                    continue
                back, front, ratio = measured
                check(ratio >= MIN_CONTRAST,
                      "%s: %s \"%s\" %s on %s, contrast %.2f" %
                      (name, text["kind"], text["text"], hex_of(front), hex_of(back), ratio))

    print("%d pages under %d themes, pictures in %s" % (len(pages), len(themes), out))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
