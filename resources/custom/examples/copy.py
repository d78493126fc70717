"""Shows its input unchanged."""
import brv

brv.video_in("in", "Input")


def process(f):
    img = f.video["in"]
    if img is None:
        return None
    f.out[:] = img
    return f.out
