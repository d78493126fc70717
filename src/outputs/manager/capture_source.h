// What the outputs manager asks of the compositor's captures: one capture
// slot per group key, pictures delivered synchronously on the render thread
// with their age in frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/view_kind.h"

namespace brv::out {

class CaptureSource {
 public:
  using PixelCallback = std::function<void(std::vector<std::uint8_t>&& bytes, int lag)>;
  using SurfaceCallback = std::function<void(std::shared_ptr<void> surface, int lag)>;
  virtual ~CaptureSource() = default;
  // Delivers zero or more pictures of the view; returns their number.
  virtual int captureAll(const std::string& id, const ViewKind& view, int width, int height, int format,
                         const PixelCallback& callback, std::int64_t frame) = 0;
  // The same as GPU surfaces; -1 when surfaces cannot be had.
  virtual int captureSurfaces(const std::string& id, const ViewKind& view, int width, int height, int format,
                              const SurfaceCallback& callback, std::int64_t frame) {
    return -1;
  }
  virtual void releaseCapture(const std::string& id) = 0;
  using PixelReturn = std::function<void(std::vector<std::uint8_t>&& bytes)>;
  // Where the pixels delivered for `id` go once no one holds them, to be
  // reused for its next pictures; empty when they are simply freed. Callable
  // on any thread, also after the capture or the source is gone.
  virtual PixelReturn pixelReturn(const std::string& id) { return {}; }
  // The steady time in microseconds that drawn frame `frame` stands for;
  // -1 when not known (the outputs then stamp it on their own frame grid).
  virtual std::int64_t frameSlotUs(std::int64_t frame) const { return -1; }
};

}  // namespace brv::out
