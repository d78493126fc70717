"""Inverts the colours of its input; "amount" blends from the original (0)
to the negative (1)."""
import numpy as np

import brv

brv.video_in("in", "Input")
brv.slider("amount", 0, 1, default=1.0, label="Amount")


def process(f):
    img = f.video["in"]
    if img is None:
        return None
    a = float(f.ctl.get("amount", 1.0))
    out = f.out
    if a >= 1.0:
        np.subtract(255, img[..., :3], out=out[..., :3])
    elif a <= 0.0:
        out[..., :3] = img[..., :3]
    else:
        rgb = img[..., :3].astype(np.float32)
        out[..., :3] = (rgb + (255.0 - 2.0 * rgb) * a + 0.5).astype(np.uint8)
    out[..., 3] = img[..., 3]
    return out
