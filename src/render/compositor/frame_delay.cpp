// The per-input frame delay: a ring of output-size pictures per input; the
// result is the picture of that many compositor frames ago, holding on the
// first recorded one until the ring has filled. A new source under the
// input's key (another input in its place) starts the ring afresh.
#include <algorithm>

#include "render/compositor/compositor.h"

namespace brv::render {

GpuTex* Compositor::frameDelay(const std::string& key, const RenderTarget& target, int frames,
                               std::uint64_t feed) {
  DelayRing& ring = delayRings_[key];
  const std::size_t length = static_cast<std::size_t>(std::max(frames, 0)) + 1;
  if (ring.feed != feed) {
    ring.feed = feed;
    ring.write = 0;
    ring.filled = 0;
  }
  if (ring.targets.size() != length) {
    for (RenderTarget& t : ring.targets) t.dispose();
    ring.targets.clear();
    ring.targets.resize(length);
    for (RenderTarget& t : ring.targets) t.create(width_, height_, TexFormat::RGBA8);
    ring.write = 0;
    ring.filled = 0;
  }
  ring.targets[ring.write].bind(true, {0, 0, 0, 0});
  BlitOpts copy;
  copy.blend = false;
  if (target.tex) blit(target.tex, rectMatrix(0, 0, width_, height_), copy);
  ring.write = (ring.write + 1) % length;
  const std::size_t before = ring.filled;
  ring.filled = std::min(before + 1, length);
  // Until the ring is full the first recorded picture holds.
  return before + 1 < length ? ring.targets[0].tex : ring.targets[ring.write].tex;
}

}  // namespace brv::render
