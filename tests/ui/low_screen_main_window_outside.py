#!/usr/bin/python3
"""The main window on a low screen, from outside: the application on an X
server of its own with a 1920 x 520 screen, once without a window manager
(a kiosk), once so but not maximised, and once under openbox, with two
inputs. The window is measured
as it opened, with the docked Audio Mixer shown, after the mixer is hidden
again and with the Command Palette open; each time the check reads the
real window's place (xwininfo, and the frame the window manager drew),
takes a picture of the whole screen, and checks that

- the window and its frame lie inside the screen, at the size it opened
  with (showing and hiding the mixer gives no other),
- its bottom bar and status bar lie inside the screen, and the bottom bar
  on the screen is the one the window draws (the screen's picture there
  matches the window's own picture),
- each input card's lower edge, under its buttons, shows in the card list
  and on the screen,
- the Command Palette lies inside the screen.

    tests/ui/low_screen_main_window_outside.py build/brivane

The application, the window manager and the X server are stopped by their
process ids, however the run ends."""
import os
import sys

from PIL import Image, ImageChops, ImageStat

from low_screen_kit import SCREEN, WAYS, application, check, inside, run_both_ways, wait_inside, x_tool

def rects(text):
    return [tuple(int(v) for v in part.split(",")) for part in text.split(";") if part.strip()]


def measure(display, data, label, number, name, widgets, opened):
    """The checks of one step; the size the window opened with, once known."""
    bars, card_list, stripes = (rects(part) for part in widgets.split("|"))
    rect, frame = wait_inside(display, "Brivane")
    shot = os.path.join(data, "screen-%d.png" % number)
    x_tool(display, "import", "-window", "root", shot)
    name = "%s, %s" % (label, name)
    if rect is None:
        check(name + ": the main window is on the screen", False, "no such window")
        return opened
    x, y, w, h = rect
    check(name + ": the main window and its frame lie inside the screen", inside(rect, frame),
          "window %s, frame %s" % (rect, frame))
    if opened is not None:
        check(name + ": the main window keeps the size it opened with", (w, h) == opened,
              "%s, opened %s" % ((w, h), opened))
    if len(bars) < 3:
        check(name + ": the top, bottom and status bars are there", False, "%s" % (bars,))
        return opened or (w, h)
    for bar, what in ((bars[1], "bottom bar"), (bars[2], "status bar")):
        bottom = y + bar[1] + bar[3]
        check(name + ": its %s lies inside the screen" % what, bottom <= SCREEN[1], "bottom at %d" % bottom)
    own = Image.open(os.path.join(data, "own-%d.png" % number)).convert("RGB")
    screen = Image.open(shot).convert("RGB")
    bx, by, bw, bh = bars[1]
    if own.size == (w, h) and y + by + bh <= SCREEN[1]:
        diff = ImageChops.difference(screen.crop((x + bx, y + by, x + bx + bw, y + by + bh)),
                                     own.crop((bx, by, bx + bw, by + bh)))
        mean = sum(ImageStat.Stat(diff).mean) / 3
        check(name + ": the screen shows the window's own bottom bar", mean < 6, "mean difference %.1f" % mean)
    elif own.size != (w, h):
        check(name + ": the window's picture has its size", False, "%s vs %s" % (own.size, (w, h)))
    if card_list:
        lx, ly, lw, lh = card_list[0]
        check(name + ": the cards are there", len(stripes) >= 2, "%d" % len(stripes))
        hidden = [(sx, sy, sw, sh) for sx, sy, sw, sh in stripes
                  if not (ly <= sy and sy + sh <= ly + lh and y + sy + sh <= SCREEN[1])]
        check(name + ": every card's lower edge, under its buttons, shows in the list", not hidden,
              "hidden %s, list %s" % (hidden, card_list[0]))
    return opened or (w, h)


def run(binary, label, with_wm, settings):
    script = "low_screen_main_window_outside.js"
    with application(binary, with_wm, script, {}, settings) as (display, data, app):
        opened = None
        steps = 0
        for line in app.stdout:
            if line.startswith("[log] done"):
                break
            if not line.startswith("[log] step "):
                continue
            head, _, widgets = line[len("[log] step "):].rstrip("\n").partition("|")
            number, _, name = head.partition(" ")
            number = int(number)
            if name.startswith("with the Command Palette"):
                rect, frame = wait_inside(display, "Command Palette")
                check("%s: the Command Palette lies inside the screen" % label,
                      rect is not None and inside(rect, frame), "palette %s" % (rect,))
            else:
                opened = measure(display, data, label, number, name, widgets, opened)
            open(os.path.join(data, "seen-%d" % number), "w").close()
            steps += 1
        check("%s: all 4 steps measured" % label, steps == 4, "%d" % steps)


if __name__ == "__main__":
    # Also a window that does not start maximised, the size it is built
    # with cut to the screen.
    sys.exit(run_both_ways(run, WAYS + [("without a window manager, not maximised", False,
                                         {"options": {"startMaximised": False}})]))
