"""Draws a title card with Pillow: a coloured band with the text, and a
button that flashes it."""
from PIL import Image, ImageDraw

import brv

brv.text("title", default="Brivane", label="Title")
brv.color("band", default="#204080", label="Band colour")
brv.slider("height", 0.1, 0.5, default=0.25, label="Band height")
brv.button("flash", label="Flash")

_flash = [0]


def process(f):
    if "flash" in f.events:
        _flash[0] = 15
    image = Image.new("RGBA", (f.width, f.height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    band = int(f.height * float(f.ctl.get("height", 0.25)))
    top = f.height - band - f.height // 10
    colour = str(f.ctl.get("band", "#204080"))
    if _flash[0] > 0:
        _flash[0] -= 1
        colour = "#FFFFFF"
    draw.rectangle([0, top, f.width, top + band], fill=colour)
    draw.text((f.width // 20, top + band // 3), str(f.ctl.get("title", "")), fill="#FFFFFF")
    return image
