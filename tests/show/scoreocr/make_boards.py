#!/usr/bin/python3
"""Draws scoreboard stills for the OCR reading checks (Pillow).

    make_boards.py OUT_DIR

Writes a slanted seven-segment clock "12:34", printed figures "87" in
DejaVu Sans Bold, white-on-black "HOME" and Cyrillic "ДИНАМО", each sharp,
blurred and as JPEG of quality 40 (ImageMagick's convert), and
OUT_DIR/boards.json: one entry per picture with its region (the keys of a
scoreboard OCR region) and the text it shows.

    make_boards.py --board OUT.png HOME AWAY

Draws one whole board of 1280 x 720 instead: the clock "12:34" and "HOME"
above, the two scores below, and writes OUT.png.json, the four regions as
fractions of the board.
"""
import json
import math
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 640, 360
FONT_DIR = "/usr/share/fonts/truetype"

# Segments as rectangles of a 60 x 100 cell: a, b, c, d, e, f, g.
SEGMENTS = {
    "a": (8, 0, 52, 12), "b": (48, 6, 60, 50), "c": (48, 50, 60, 94),
    "d": (8, 88, 52, 100), "e": (0, 50, 12, 94), "f": (0, 6, 12, 50), "g": (8, 44, 52, 56),
}
DIGITS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg",
    "5": "acdfg", "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}


def font(name, size):
    for root, _, files in os.walk(FONT_DIR):
        if name in files:
            return ImageFont.truetype(os.path.join(root, name), size)
    raise SystemExit("font not found: " + name)


def seven_segment(text, slant_deg):
    """Lit segments on a dark face; tops lean right by slant_deg."""
    img = Image.new("RGB", (W, H), (20, 20, 24))
    d = ImageDraw.Draw(img)
    g = math.tan(math.radians(slant_deg))
    x0, top, cell, gap = 150, 120, 60, 22
    mid = top + 50

    def poly(rect, ox):
        l, t, r, b = rect
        pts = [(ox + l, top + t), (ox + r, top + t), (ox + r, top + b), (ox + l, top + b)]
        return [(x + g * (mid - y), y) for x, y in pts]

    x = x0
    for ch in text:
        if ch == ":":
            for cy in (top + 28, top + 72):
                d.polygon(poly((0, cy - top - 6, 12, cy - top + 6), x), fill=(255, 60, 40))
            x += 12 + gap
            continue
        for s in DIGITS[ch]:
            d.polygon(poly(SEGMENTS[s], x), fill=(255, 60, 40))
        x += cell + gap
    region = {"x": (x0 - 30) / W, "y": (top - 20) / H, "w": (x - x0 + 60) / W, "h": 140 / H,
              "kind": "Digits", "skew": slant_deg}
    return img, region


def printed(text, face, size, fg, bg, kind, language="Auto"):
    img = Image.new("RGB", (W, H), bg)
    d = ImageDraw.Draw(img)
    f = font(face, size)
    l, t, r, b = d.textbbox((0, 0), text, font=f)
    x, y = (W - (r - l)) // 2 - l, (H - (b - t)) // 2 - t
    d.text((x, y), text, font=f, fill=fg)
    pad = size // 3
    region = {"x": (x + l - pad) / W, "y": (y + t - pad) / H, "w": (r - l + 2 * pad) / W,
              "h": (b - t + 2 * pad) / H, "kind": kind, "language": language}
    return img, region


def board(out, home, away):
    """Four panels: the clock, the home team's name, both scores."""
    panels = [
        (seven_segment("12:34", 8), (0, 0), "Clock", "Clock"),
        (printed("HOME", "DejaVuSans-Bold.ttf", 80, (250, 250, 250), (0, 0, 0), "Text", "English"),
         (W, 0), "Team", "Home Name"),
        (printed(home, "DejaVuSans-Bold.ttf", 110, (10, 10, 10), (235, 235, 230), "Number"), (0, H),
         "Home", "Home Score"),
        (printed(away, "DejaVuSans-Bold.ttf", 110, (10, 10, 10), (235, 235, 230), "Number"), (W, H),
         "Away", "Away Score"),
    ]
    canvas = Image.new("RGB", (2 * W, 2 * H), (0, 0, 0))
    regions = []
    for (img, region), (ox, oy), name, field in panels:
        canvas.paste(img, (ox, oy))
        r = dict(region)
        r.update({"x": (region["x"] * W + ox) / (2 * W), "y": (region["y"] * H + oy) / (2 * H),
                  "w": region["w"] / 2, "h": region["h"] / 2, "id": name.lower(), "name": name,
                  "field": field})
        regions.append(r)
    canvas.save(out)
    with open(out + ".json", "w", encoding="utf-8") as f:
        json.dump(regions, f)


def main():
    if len(sys.argv) < 2 or (sys.argv[1] == "--board" and len(sys.argv) != 5) or (sys.argv[1].startswith("-") and sys.argv[1] != "--board"):
        print("usage: tests/show/scoreocr/make_boards.py OUT_DIR | --board OUT.png HOME AWAY", file=sys.stderr)
        sys.exit(2)
    if sys.argv[1] == "--board":
        board(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    boards = {
        "clock": seven_segment("12:34", 8) + ("12:34",),
        "figures": printed("87", "DejaVuSans-Bold.ttf", 110, (10, 10, 10), (235, 235, 230), "Number")
        + ("87",),
        "home": printed("HOME", "DejaVuSans-Bold.ttf", 80, (250, 250, 250), (0, 0, 0), "Text", "English")
        + ("HOME",),
        "dinamo": printed("ДИНАМО", "DejaVuSans-Bold.ttf", 72, (20, 20, 20), (240, 240, 240), "Text",
                          "Russian") + ("ДИНАМО",),
    }
    entries = []
    for name, (img, region, text) in boards.items():
        sharp = os.path.join(out, name + ".png")
        img.save(sharp)
        blurred = os.path.join(out, name + "-blur.png")
        img.filter(ImageFilter.GaussianBlur(1.5)).save(blurred)
        jpeg = os.path.join(out, name + "-q40.jpg")
        subprocess.run(["convert", sharp, "-quality", "40", jpeg], check=True)
        for path, variant in ((sharp, "sharp"), (blurred, "blur"), (jpeg, "jpeg")):
            entries.append({"name": name, "variant": variant, "path": path, "region": region, "text": text})
    with open(os.path.join(out, "boards.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
