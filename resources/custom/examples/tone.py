"""A test tone with a level meter: plays a sine of "freq" Hz at "level" and
draws a bar as high as the level."""
import numpy as np

import brv

brv.knob("freq", 50, 2000, default=440, step=1, label="Frequency (Hz)")
brv.slider("level", 0, 1, default=0.25, label="Level")
_phase = [0.0]


def process(f):
    n = f.samples
    level = float(f.ctl.get("level", 0.25))
    step = 2 * np.pi * float(f.ctl.get("freq", 440)) / 48000.0
    wave = level * np.sin(_phase[0] + step * np.arange(n, dtype=np.float64))
    _phase[0] = (_phase[0] + step * n) % (2 * np.pi)
    out = f.aout
    out[:, 0] = wave
    out[:, 1] = wave
    f.out[:] = (16, 16, 16, 255)
    bar = int(f.height * level)
    if bar:
        f.out[f.height - bar:, : f.width // 8] = (40, 200, 90, 255)
    return f.out
