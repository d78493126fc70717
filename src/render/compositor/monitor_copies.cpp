// Monitor copies: a widget asks for a view at its pixel size and gets the
// newest copy whose GPU work has finished, from a ring of four that the
// render thread draws in turn, so that no texture is sampled while drawn.
// A copy is drawn only in the frame after someone asked for it, so a view
// that does not paint in a frame costs that frame nothing; a view that can
// be drawn at the copy's size is drawn straight into it (shown_size.cpp).
#include <algorithm>
#include <cmath>
#include <utility>

#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"

namespace brv::render {

namespace {

// Copies that no view asked for or looked at during this many frames are
// removed.
constexpr std::int64_t kCopyLifetime = 31;

int evenAtLeast16(double value) {
  const int v = static_cast<int>(value);
  return std::max(16, v - (v & 1));
}

}  // namespace

Compositor::DisplayTexture Compositor::display(const ViewKind& view, int width, int height,
                                               bool drawNext) {
  const int W = publishedWidth_.load(), H = publishedHeight_.load();
  const int w = std::clamp(width, 16, std::max(16, W));
  const int h = std::clamp(height, 16, std::max(16, H));
  const double aspect = double(W) / (H < 2 ? 1 : H);
  int copyWidth, copyHeight;
  if (double(w) / h <= aspect) {
    copyWidth = evenAtLeast16(w);
    copyHeight = evenAtLeast16(std::round(w / aspect));
  } else {
    copyHeight = evenAtLeast16(h);
    copyWidth = evenAtLeast16(std::round(aspect * h));
  }
  const std::string key = std::to_string(view.kind) + "|" + view.key + "|" +
                          std::to_string(view.index) + "|" + std::to_string(copyWidth) + "x" +
                          std::to_string(copyHeight);
  Gpu* device = gpu();
  std::lock_guard lock(copiesMutex_);
  auto& entry = copies_[key];
  if (!entry) entry = std::make_unique<MonitorCopy>();
  entry->view = view;
  entry->width = copyWidth;
  entry->height = copyHeight;
  entry->lastRequest = frameCounter.load();
  const std::int64_t completed = device ? static_cast<std::int64_t>(device->completedFrame.load())
                                        : 0;
  int best = -1;
  for (int i = 0; i < 4; ++i) {
    const std::int64_t s = entry->stamp[i];
    if (entry->ring[i].tex && s >= 1 && s <= completed && (best < 0 || s > entry->stamp[best]))
      best = i;
  }
  if (drawNext || best < 0) entry->wanted = true;
  if (best < 0 || !device) return {};
  const RenderTarget& t = entry->ring[best];
  return {device->nativeTexture(t.tex), t.width, t.height, true, entry->stamp[best]};
}

std::size_t Compositor::monitorCopyCount() const {
  std::lock_guard lock(copiesMutex_);
  return copies_.size();
}

// Under the copies lock.
void Compositor::drawMonitorCopies() {
  for (auto it = copies_.begin(); it != copies_.end();) {
    MonitorCopy& c = *it->second;
    if (frameNumber_ - c.lastRequest >= kCopyLifetime) {
      for (RenderTarget& t : c.ring)
        if (t.tex) retired_.emplace_back(frameNumber_ + 10, std::exchange(t, RenderTarget{}));
      it = copies_.erase(it);
      continue;
    }
    if (!c.wanted) {
      ++it;
      continue;
    }
    c.wanted = false;
    // A frame that draws nothing new leaves the newest copy standing.
    if (reuse_ && c.drawnAt >= validSince_) {
      ++it;
      continue;
    }
    c.drawnAt = frameNumber_;
    const int slot = c.next;
    RenderTarget& target = c.ring[slot];
    if (target.tex && (target.width != c.width || target.height != c.height))
      retired_.emplace_back(frameNumber_ + 10, std::exchange(target, RenderTarget{}));
    if (!target.tex) {
      target.create(c.width, c.height, TexFormat::RGBA8);
      // Named before its first pass: the views read it from their own
      // contexts, so its pixels must reach the device with every pass.
      if (Gpu* device = gpu(); device && target.tex) device->nativeTexture(target.tex);
    }
    // The view at the copy's size, else copied from its full-size picture:
    // scaled by the CPU when the CPU made that picture this frame.
    if (!drawAtSize(c.view, target)) {
      GpuTex* picture = viewTexture(c.view);
      int stride = 0;
      const std::shared_ptr<const QByteArray> pixels =
          cpuPictures_ && picture && gpu() ? gpu()->pendingFill(picture, &stride) : nullptr;
      if (pixels && scaledFromCpu(target, *pixels, stride, picture->width, picture->height))
        picture = nullptr;
      else
        target.bind(true, {0, 0, 0, 1});
      if (picture) {
        BlitOpts copy;
        copy.blend = false;
        blit(picture, rectMatrix(0, 0, c.width, c.height, c.width, c.height), copy);
      }
    }
    c.stamp[slot] = 0;
    c.pending = slot;
    c.next = (slot + 1) % 4;
    ++it;
  }
}

void Compositor::stampMonitorCopies(std::int64_t submitted) {
  std::lock_guard lock(copiesMutex_);
  for (auto& [key, c] : copies_)
    if (c->pending >= 0) {
      c->stamp[c->pending] = submitted;
      c->pending = -1;
    }
}

}  // namespace brv::render
